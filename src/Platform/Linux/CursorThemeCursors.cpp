#include "Platform/Linux/CursorThemeCursors.h"

#include "Base/BoundedFile.h"
#include "Platform/Linux/XcbOwned.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The X resources of the display (the root window's RESOURCE_MANAGER text), or an empty text.
QString displayResources()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return {};
    }
    QString text;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    static const char name[] = "RESOURCE_MANAGER";
    const XcbOwned<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr)};
    if (screen && atom && atom->atom != XCB_ATOM_NONE) {
        const XcbOwned<xcb_get_property_reply_t> reply{
            xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1 << 16), nullptr)};
        if (reply)
            text = QString::fromLocal8Bit(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                          xcb_get_property_value_length(reply.get()));
    }
    xcb_disconnect(c);
    return text;
}

// The value of resource "Xcursor.<name>" in a resources text.
std::optional<QString> xcursorResource(const QString& resources, const QString& name)
{
    const QString key = QStringLiteral("Xcursor.") + name;
    for (const QString& line : resources.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed() != key) continue;
        const QString value = line.mid(colon + 1).trimmed();
        if (!value.isEmpty()) return value;
    }
    return std::nullopt;
}

// The "Inherits" value of the "[Icon Theme]" group of a theme's index.theme, read through the
// bounded reader (a FIFO or a huge file in its place gives nothing).
QString themeInherits(const QString& index)
{
    const BoundedFile::Contents contents = BoundedFile::read(index, 1024 * 1024, BoundedFile::Links::followed);
    if (!contents.data) return {};
    bool inGroup = false;
    for (const QByteArray& raw : contents.data->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Icon Theme]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || equals < 0 || line.left(equals).trimmed() != "Inherits") continue;
        return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

}  // namespace

std::vector<CursorThemeCursors::XcursorPicture> CursorThemeCursors::readXcursorFile(const QString& path)
{
    // Theme folders are often links, and rightly: they are followed; a FIFO or a huge file is not read.
    const BoundedFile::Contents contents = BoundedFile::read(path, xcursorFileLimit, BoundedFile::Links::followed);
    if (!contents.data) return {};
    return parseXcursor(*contents.data);
}

std::vector<CursorThemeCursors::XcursorPicture> CursorThemeCursors::parseXcursor(const QByteArray& data)
{
    const auto u32 = [&](qint64 at, quint32& out) {
        if (at < 0 || at + 4 > data.size()) return false;
        const auto* b = reinterpret_cast<const uchar*>(data.constData()) + at;
        out = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        return true;
    };
    quint32 headerSize = 0, version = 0, count = 0;
    if (!data.startsWith("Xcur") || !u32(4, headerSize) || !u32(8, version) || !u32(12, count) || count > 1024) return {};
    constexpr quint32 imageType = 0xfffd0002;
    std::vector<XcursorPicture> pictures;
    for (quint32 i = 0; i < count; ++i) {
        quint32 type = 0, subtype = 0, position = 0;
        const qint64 entry = qint64(headerSize) + 12 * qint64(i);
        if (!u32(entry, type) || !u32(entry + 4, subtype) || !u32(entry + 8, position)) return {};
        if (type != imageType) continue;
        if (std::any_of(pictures.begin(), pictures.end(), [&](const XcursorPicture& p) { return p.nominal == subtype; }))
            continue;
        quint32 chunkHeader = 0, width = 0, height = 0, xhot = 0, yhot = 0;
        if (!u32(position, chunkHeader) || !u32(position + 16, width) || !u32(position + 20, height) || !u32(position + 24, xhot)
            || !u32(position + 28, yhot))
            continue;
        if (width == 0 || height == 0 || width > 1024 || height > 1024 || xhot > width || yhot > height) continue;
        const qint64 pixels = qint64(position) + chunkHeader;
        if (chunkHeader < 36 || pixels + qint64(width) * height * 4 > data.size()) continue;
        XcursorPicture picture;
        picture.nominal = subtype;
        picture.xhot = xhot;
        picture.yhot = yhot;
        picture.bitmap = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        for (quint32 y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(picture.bitmap.scanLine(int(y)));
            for (quint32 x = 0; x < width; ++x) u32(pixels + (qint64(y) * width + x) * 4, line[x]);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

CursorThemeCursors::Options CursorThemeCursors::fromEnvironment()
{
    Options o;
    // The search path of the X cursor library: XCURSOR_PATH, else its built-in folders.
    QString path = qEnvironmentVariable("XCURSOR_PATH");
    if (path.isEmpty())
        path = QStringLiteral("~/.local/share/icons:~/.icons:/usr/share/icons:/usr/share/pixmaps:/usr/X11R6/lib/X11/icons");
    for (QString folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (folder.startsWith(QLatin1Char('~'))) folder = QDir::homePath() + folder.mid(1);
        o.searchPath << folder;
    }
    const QString resources = qEnvironmentVariableIsEmpty("XCURSOR_THEME") || qEnvironmentVariableIsEmpty("XCURSOR_SIZE")
                                  ? displayResources()
                                  : QString();
    if (const QString theme = qEnvironmentVariable("XCURSOR_THEME").trimmed(); !theme.isEmpty())
        o.theme = theme;
    else if (const auto resource = xcursorResource(resources, QStringLiteral("theme")))
        o.theme = *resource;
    bool ok = false;
    int size = qEnvironmentVariable("XCURSOR_SIZE").trimmed().toInt(&ok);
    if (!ok || size <= 0) {
        if (const auto resource = xcursorResource(resources, QStringLiteral("size"))) size = resource->toInt(&ok);
    }
    if (ok && size > 0 && size <= 512) o.size = size;
    return o;
}

CursorThemeCursors::CursorThemeCursors(Options options) : m_options(std::move(options)) { }

CursorThemeCursors::CursorThemeCursors(std::function<Options()> options) : m_makeOptions(std::move(options)) { }

const CursorThemeCursors::Options& CursorThemeCursors::options() const
{
    if (!m_options) m_options = m_makeOptions ? m_makeOptions() : Options{};
    return *m_options;
}

QStringList CursorThemeCursors::names(Shape shape)
{
    using S = Shape;
    switch (shape) {
    case S::arrow: return {"left_ptr", "default", "arrow", "top_left_arrow"};
    case S::crosshair: return {"crosshair", "cross", "tcross"};
    case S::pointingHand: return {"pointer", "hand2", "pointing_hand", "hand1"};
    case S::openHand: return {"grab", "openhand", "hand1"};
    case S::closedHand: return {"grabbing", "closedhand", "fleur"};
    case S::iBeam: return {"text", "xterm", "ibeam"};
    case S::resizeLeftRight: return {"ew-resize", "sb_h_double_arrow", "h_double_arrow", "col-resize"};
    case S::resizeUpDown: return {"ns-resize", "sb_v_double_arrow", "v_double_arrow", "row-resize"};
    case S::frameResizeLeft: return {"ew-resize", "sb_h_double_arrow", "w-resize", "left_side"};
    case S::frameResizeRight: return {"ew-resize", "sb_h_double_arrow", "e-resize", "right_side"};
    case S::frameResizeTop: return {"ns-resize", "sb_v_double_arrow", "n-resize", "top_side"};
    case S::frameResizeBottom: return {"ns-resize", "sb_v_double_arrow", "s-resize", "bottom_side"};
    case S::frameResizeTopLeft: return {"nwse-resize", "size_fdiag", "bd_double_arrow", "nw-resize", "top_left_corner"};
    case S::frameResizeBottomRight: return {"nwse-resize", "size_fdiag", "bd_double_arrow", "se-resize", "bottom_right_corner"};
    case S::frameResizeTopRight: return {"nesw-resize", "size_bdiag", "fd_double_arrow", "ne-resize", "top_right_corner"};
    case S::frameResizeBottomLeft: return {"nesw-resize", "size_bdiag", "fd_double_arrow", "sw-resize", "bottom_left_corner"};
    }
    return {};
}

QString CursorThemeCursors::fileInTheme(const QString& theme, const QString& name, int depth) const
{
    // Theme names are folder names: nothing that leaves the search folders.
    if (depth > 8 || theme.isEmpty() || theme.contains(QLatin1Char('/')) || theme == QLatin1String("..")) return {};
    for (const QString& folder : options().searchPath) {
        const QString path = folder + QLatin1Char('/') + theme + QLatin1String("/cursors/") + name;
        if (QFileInfo(path).isFile()) return path;
    }
    for (const QString& folder : options().searchPath) {
        const QString index = folder + QLatin1Char('/') + theme + QLatin1String("/index.theme");
        if (!QFileInfo(index).isFile()) continue;
        const QString inherits = themeInherits(index);
        for (const QString& parent : inherits.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (parent.trimmed() == theme) continue;
            if (QString found = fileInTheme(parent.trimmed(), name, depth + 1); !found.isEmpty()) return found;
        }
        break;
    }
    return {};
}

QString CursorThemeCursors::file(const QString& name) const { return fileInTheme(options().theme, name, 0); }

std::optional<Cursors::Image> CursorThemeCursors::image(Shape shape) const
{
    if (const auto it = m_cache.find(shape); it != m_cache.end()) return it->second;
    std::optional<Image> result;
    for (const QString& name : names(shape)) {
        const QString path = file(name);
        if (path.isEmpty()) continue;
        const std::vector<XcursorPicture> pictures = readXcursorFile(path);
        if (pictures.empty()) continue;
        Image image;
        const XcursorPicture* nominal = nullptr;
        const auto distance = [&](const XcursorPicture& p) { return std::abs(int(p.nominal) - options().size); };
        for (const XcursorPicture& picture : pictures) {
            image.representations.push_back({picture.bitmap, picture.bitmap.size()});
            // The size and hot spot are those of the picture nearest the configured size.
            if (!nominal || distance(picture) < distance(*nominal)) nominal = &picture;
        }
        const double unit = nominal->nominal > 0 ? double(options().size) / double(nominal->nominal) : 1.0;
        image.size = {nominal->bitmap.width() * unit, nominal->bitmap.height() * unit};
        image.hotSpot = {nominal->xhot * unit, nominal->yhot * unit};
        result = std::move(image);
        break;
    }
    m_cache[shape] = result;
    return result;
}

void CursorThemeCursors::hide()
{
    if (m_hidden++ == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void CursorThemeCursors::unhide()
{
    if (m_hidden == 0) return;
    if (--m_hidden == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}
