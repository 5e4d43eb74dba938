#include "Platform/Linux/X11CursorScale.h"

#include "Base/Log.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Processes.h"

#include <QList>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const QByteArray resourceManager = QByteArrayLiteral("RESOURCE_MANAGER");
const QByteArray sizeKey = QByteArrayLiteral("Xcursor.size");
constexpr std::chrono::milliseconds cursorSettingTimeout{2000};
constexpr int maxResourcesBytes = 1024 * 1024;

std::optional<QByteArray> resources(X11Connection& x)
{
    const auto text = x.rootText(resourceManager, maxResourcesBytes);
    if (!text) return QByteArray();
    return text->toLatin1();
}

}  // namespace

X11CursorScale::X11CursorScale(Options options) : m_options(std::move(options)) { }

std::optional<QByteArray> X11CursorScale::cursorSize(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != sizeKey) continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!value.isEmpty()) return value;
    }
    return std::nullopt;
}

QByteArray X11CursorScale::withCursorSize(const QByteArray& text, std::optional<QByteArray> size)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    bool placed = false;
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0 && line.left(colon).trimmed() == sizeKey) {
            if (size && !placed) out.push_back(sizeKey + ":\t" + *size);
            placed = true;
            continue;
        }
        out.push_back(line);
    }
    if (size && !placed) out.push_back(sizeKey + ":\t" + *size);
    QByteArray joined = out.join('\n');
    if (!joined.isEmpty()) joined += '\n';
    return joined;
}

std::optional<double> X11CursorScale::scale() const
{
    X11Connection* x = m_options.connection ? m_options.connection() : nullptr;
    if (!x) return std::nullopt;
    if (!m_changed) return 1.0;
    const auto text = resources(*x);
    const auto now = text ? cursorSize(*text) : std::nullopt;
    bool ok = false;
    const int size = now ? now->toInt(&ok) : 0;
    if (!ok || size <= 0) return 1.0;
    return double(size) / double(baseSize());
}

int X11CursorScale::baseSize() const
{
    bool ok = false;
    const int base = m_original ? m_original->toInt(&ok) : defaultSize;
    return ok && base > 0 && base <= 256 ? base : defaultSize;
}

bool X11CursorScale::setScale(double scale)
{
    X11Connection* x = m_options.connection ? m_options.connection() : nullptr;
    if (!x) return false;
    const auto text = resources(*x);
    if (!text) return false;
    scale = std::clamp(scale, 1.0, 4.0);
    if (std::abs(scale - 1.0) < 0.01) {
        if (!m_changed) return true;
        const bool done = x->setRootText(resourceManager, withCursorSize(*text, m_original));
        if (m_originalGnome) setGnomeSize(*m_originalGnome);
        if (done) {
            m_changed = false;
            m_original.reset();
            m_originalGnome.reset();
        }
        return done;
    }
    if (!m_changed) {
        m_original = cursorSize(*text);
        if (m_options.gnome) m_originalGnome = gnomeSize();
    }
    const int size = int(std::lround(baseSize() * scale));
    if (!x->setRootText(resourceManager, withCursorSize(*text, QByteArray::number(size)))) return false;
    m_changed = true;
    if (m_originalGnome) setGnomeSize(QString::number(size));
    return true;
}

std::optional<QString> X11CursorScale::gnomeSize() const
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty() || !m_options.processes) return std::nullopt;
    const auto answer = m_options.processes->run(
        tool, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("cursor-size")},
        cursorSettingTimeout);
    if (!answer || answer->exitCode != 0) return std::nullopt;
    bool ok = false;
    const int size = QString::fromUtf8(answer->output).trimmed().toInt(&ok);
    if (!ok || size <= 0) return std::nullopt;
    return QString::number(size);
}

bool X11CursorScale::setGnomeSize(const QString& size) const
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty() || !m_options.processes) return false;
    const auto answer = m_options.processes->run(
        tool, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("cursor-size"), size},
        cursorSettingTimeout);
    if (!answer || answer->exitCode != 0) {
        Log::mouse().error(QStringLiteral("设置 GNOME 的光标大小失败"));
        return false;
    }
    return true;
}
