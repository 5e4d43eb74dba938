#include "Shared/UI/Symbol.h"

#include "Base/Log.h"
#include "Shared/AppBundle.h"
#include "Shared/SvgDrawing.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

QString& symbolFolderOverride()
{
    static QString folder;
    return folder;
}

}  // namespace

const QStringList& Symbol::names()
{
    static const QStringList all = {
        QStringLiteral("gauge.with.dots.needle.50percent"),
        QStringLiteral("memorychip"),
        QStringLiteral("thermometer.medium"),
        QStringLiteral("fan"),
        QStringLiteral("arrow.down.circle.fill"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("keyboard"),
        QStringLiteral("keyboard.fill"),
        QStringLiteral("computermouse"),
        QStringLiteral("computermouse.fill"),
        QStringLiteral("doc.on.clipboard"),
        QStringLiteral("doc.on.clipboard.fill"),
        QStringLiteral("square.grid.2x2"),
        QStringLiteral("hand.raised"),
        QStringLiteral("xmark"),
        QStringLiteral("minus.circle.fill"),
        QStringLiteral("app.dashed"),
        QStringLiteral("display.2"),
        QStringLiteral("lock.shield"),
        QStringLiteral("xmark.rectangle"),
        QStringLiteral("gearshape"),
        QStringLiteral("gearshape.fill"),
        QStringLiteral("arrow.triangle.2.circlepath"),
        QStringLiteral("arrow.triangle.2.circlepath.circle"),
        QStringLiteral("power"),
        QStringLiteral("clock.arrow.circlepath"),
        QStringLiteral("pause.circle"),
        QStringLiteral("play.circle"),
        QStringLiteral("viewfinder"),
        QStringLiteral("text.viewfinder"),
        QStringLiteral("macwindow.on.rectangle"),
        QStringLiteral("arrow.clockwise.circle.fill"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("doc.text.magnifyingglass"),
        QStringLiteral("rectangle.split.2x1.fill"),
        QStringLiteral("display"),
        QStringLiteral("leaf.fill"),
        QStringLiteral("photo"),  // the clipboard image view while it loads
        // the clipboard preview pane
        QStringLiteral("doc.on.doc"),
        QStringLiteral("play.fill"),
        QStringLiteral("pause.fill"),
        QStringLiteral("chevron.right"),
        QStringLiteral("chevron.down"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("folder"),
        QStringLiteral("pencil"),
        QStringLiteral("pencil.tip.crop.circle"),
        QStringLiteral("eye.slash"),
        QStringLiteral("safari"),
        QStringLiteral("checkmark"),
        QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("icloud.and.arrow.down"),
        QStringLiteral("arrow.down.circle"),
        QStringLiteral("return"),
        // the clipboard panel view
        QStringLiteral("magnifyingglass"),
        QStringLiteral("line.3.horizontal.decrease"),
        QStringLiteral("line.3.horizontal.decrease.circle.fill"),
        QStringLiteral("pin"),
        QStringLiteral("pin.fill"),
        QStringLiteral("folder.fill"),
        QStringLiteral("folder.badge.plus"),
        QStringLiteral("folder.badge.magnifyingglass"),
        QStringLiteral("chevron.left"),
        QStringLiteral("laptopcomputer"),
        QStringLiteral("pc"),
        QStringLiteral("desktopcomputer"),
        QStringLiteral("note.text"),
        // the clipboard history rows
        QStringLiteral("text.alignleft"),
        QStringLiteral("link"),
        QStringLiteral("pin.slash"),
        QStringLiteral("eye"),
        QStringLiteral("ellipsis"),
        // the system features of the search panel
        QStringLiteral("wifi"),
        QStringLiteral("wave.3.right"),
        QStringLiteral("network"),
        QStringLiteral("shield"),
        QStringLiteral("speaker.wave.2"),
        QStringLiteral("mic"),
        QStringLiteral("rectangle.on.rectangle"),
        QStringLiteral("moon"),
        QStringLiteral("circle.lefthalf.filled"),
        QStringLiteral("bell"),
        QStringLiteral("moon.fill"),
        QStringLiteral("person.crop.circle"),
        QStringLiteral("internaldrive"),
        QStringLiteral("battery.75percent"),
        QStringLiteral("lock.display"),
        QStringLiteral("character.cursor.ibeam"),
        QStringLiteral("command"),
        QStringLiteral("hand.draw"),
        QStringLiteral("printer"),
        QStringLiteral("info.circle"),
        QStringLiteral("waveform.path.ecg"),
        QStringLiteral("externaldrive"),
        QStringLiteral("terminal"),
        QStringLiteral("clock"),
        QStringLiteral("globe"),
        QStringLiteral("airplayaudio"),
        QStringLiteral("person.2"),
        QStringLiteral("person.2.circle"),
        QStringLiteral("video"),
        QStringLiteral("rectangle.dashed"),
        QStringLiteral("accessibility"),
        // the file search view
        QStringLiteral("arrow.down.right.and.arrow.up.left"),
        QStringLiteral("arrow.uturn.backward"),
        QStringLiteral("arrow.up.arrow.down"),
        QStringLiteral("plus"),
        QStringLiteral("text.magnifyingglass"),
        QStringLiteral("folder.badge.questionmark"),
        QStringLiteral("line.3.horizontal.decrease.circle"),
        QStringLiteral("arrow.up.forward"),
        // the search panel's result menu
        QStringLiteral("arrow.up.forward.app"),
        QStringLiteral("trash"),
        QStringLiteral("doc.text.viewfinder"),
        QStringLiteral("square.and.arrow.down"),
        QStringLiteral("rotate.right"),
        QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
        QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
        QStringLiteral("hand.tap"),
        // the capture size card
        QStringLiteral("lock.fill"),
        QStringLiteral("lock.open"),
        // the capture toolbar and its style menus
        QStringLiteral("arrow.up.right"),
        QStringLiteral("line.diagonal"),
        QStringLiteral("rectangle"),
        QStringLiteral("oval"),
        QStringLiteral("scribble"),
        QStringLiteral("highlighter"),
        QStringLiteral("point.3.filled.connected.trianglepath.dotted"),
        QStringLiteral("checkerboard.rectangle"),
        QStringLiteral("rectangle.fill"),
        QStringLiteral("lightbulb.max"),
        QStringLiteral("text.cursor"),
        QStringLiteral("1.circle"),
        QStringLiteral("cursorarrow"),
        QStringLiteral("point.3.connected.trianglepath.dotted"),
        QStringLiteral("arrow.uturn.forward"),
        QStringLiteral("lineweight"),
        QStringLiteral("arrow.right"),
        QStringLiteral("arrow.left"),
        QStringLiteral("arrow.left.and.right"),
        QStringLiteral("arrowtriangle.right.fill"),
        QStringLiteral("arrowtriangle.right"),
        QStringLiteral("arrow.up.and.down.text.horizontal"),
        QStringLiteral("drop.halffull"),
        QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"),
        QStringLiteral("point.bottomleft.forward.to.point.topright.scurvepath"),
        QStringLiteral("text.aligncenter"),
        QStringLiteral("text.alignright"),
        QStringLiteral("bold"),
        // the search panel's filters
        QStringLiteral("doc.text"),
        QStringLiteral("doc.richtext"),
        QStringLiteral("film"),
        QStringLiteral("music.note"),
        QStringLiteral("archivebox"),
        QStringLiteral("chevron.left.forwardslash.chevron.right"),
        QStringLiteral("ruler"),
        QStringLiteral("bookmark"),
        QStringLiteral("arrow.counterclockwise"),
        QStringLiteral("sidebar.left"),
        QStringLiteral("rectangle.topthird.inset.filled"),
        // the works page
        QStringLiteral("sparkles"),
        QStringLiteral("envelope.fill"),
        QStringLiteral("paperplane.fill"),
    };
    return all;
}

QString Symbol::folder()
{
    if (!symbolFolderOverride().isEmpty()) return symbolFolderOverride();
    return AppBundle::main().resourcesPath() + QStringLiteral("/symbols");
}

void Symbol::setFolder(const QString& folder) { symbolFolderOverride() = folder; }

namespace {

QImage renderSymbol(const QString& name, double pointSize, QFont::Weight weight, QColor color, double devicePixelRatio)
{
    // Names are file names: nothing that could leave the folder.
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
    const QString path = Symbol::folder() + QLatin1Char('/') + name + QStringLiteral(".svg");
    const std::unique_ptr<SvgDrawing> drawing = plainName && QFile::exists(path) ? SvgDrawing::open(path) : nullptr;
    if (!drawing) {
        Log::app().error(QStringLiteral("找不到符号：%1").arg(name));
        return {};
    }
    SvgDrawing& renderer = *drawing;
    const int side = std::max(1, int(std::lround(pointSize * devicePixelRatio)));
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(side, side) : QSizeF(renderer.defaultSize());
        QSizeF fitted = natural.scaled(side, side, Qt::KeepAspectRatio);
        const QRectF target((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height());
        renderer.render(painter, target);
        // Heavier weights: draw the shape again, shifted by a fraction of a pixel each way.
        if (weight > QFont::Medium) {
            const double shift = side * (weight >= QFont::Bold ? 0.03 : 0.018);
            for (const QPointF d : {QPointF(shift, 0), QPointF(-shift, 0), QPointF(0, shift), QPointF(0, -shift)})
                renderer.render(painter, target.translated(d));
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        if (!color.isValid()) color = QApplication::palette().color(QPalette::WindowText);
        painter.fillRect(result.rect(), color);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Drawn symbols by folder, name, size, weight, colour and pixel ratio: rows and buttons ask for the
// same few many times, and parsing the SVG is the costly part. Only symbols that were found are kept.
struct SymbolCache {
    std::mutex lock;
    QHash<QString, QImage> images;
};

SymbolCache& symbolCache()
{
    static SymbolCache cache;
    return cache;
}

}  // namespace

QImage Symbol::image(const QString& name, double pointSize, QFont::Weight weight, QColor color, double devicePixelRatio)
{
    if (!color.isValid()) color = QApplication::palette().color(QPalette::WindowText);
    const QString key = folder() + QLatin1Char('\n') + name + QLatin1Char('\n') + QString::number(pointSize) + QLatin1Char(' ')
                        + QString::number(int(weight)) + QLatin1Char(' ') + QString::number(quint64(color.rgba64()), 16)
                        + QLatin1Char(' ') + QString::number(devicePixelRatio);
    SymbolCache& cache = symbolCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto found = cache.images.constFind(key); found != cache.images.cend()) return *found;
    }
    QImage made = renderSymbol(name, pointSize, weight, color, devicePixelRatio);
    if (made.isNull()) return made;
    std::lock_guard guard(cache.lock);
    if (cache.images.size() >= 1024) cache.images.clear();
    cache.images.insert(key, made);
    return made;
}

QPixmap Symbol::pixmap(const QString& name, double pointSize, QFont::Weight weight, QColor color, double devicePixelRatio)
{
    const QImage img = image(name, pointSize, weight, color, devicePixelRatio);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QIcon Symbol::icon(const QString& name, double pointSize, QFont::Weight weight, QColor color)
{
    const QPalette palette = QApplication::palette();
    const QImage normal = image(name, pointSize, weight, color.isValid() ? color : palette.color(QPalette::WindowText), 2.0);
    if (normal.isNull()) return {};
    QIcon result;
    result.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
    result.addPixmap(QPixmap::fromImage(image(name, pointSize, weight, disabled, 2.0)), QIcon::Disabled);
    return result;
}
