#include "XtermScrollBack.h"

#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

std::optional<QPoint> clientOrigin(XServer& server, const QString& title)
{
    const QString info = server.run({QStringLiteral("xwininfo"), QStringLiteral("-name"), title});
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    if (!x.hasMatch() || !y.hasMatch() || !info.contains(QStringLiteral("IsViewable"))) return std::nullopt;
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

std::optional<QPoint> startXtermScrollBack(XServer& server, const QString& scratch, QPoint at, QString* why)
{
    const QString title = QStringLiteral("Tovrane test xterm");
    const QString printed = QDir(scratch).filePath(QStringLiteral("xterm-printed"));
    const QString wheel = QDir(scratch).filePath(QStringLiteral("xterm-wheel"));
    // Once printed, the terminal's input goes unechoed, byte by byte, into the wheel file (so that
    // nothing printed scrolls the terminal back to its end).
    const QString script = QStringLiteral(
                               "seq 1 300 | awk '{ printf \"%04d %s\\n\", $1, "
                               "substr(\"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP\", 1, ($1 * 7) % 50 + 1) }';"
                               " stty -echo -icanon min 1 time 0; touch '%1'; exec cat > '%2'")
                               .arg(printed, wheel);
    // xterm's own wheel bindings (five lines a click), each also sending one character.
    const QString wheelBindings = QStringLiteral(
        "*VT100.translations: #override <Btn4Down>: scroll-back(5,line,m) string(\"u\")\\n"
        "<Btn5Down>: scroll-forw(5,line,m) string(\"d\")");
    server.spawn({QStringLiteral("xterm"), QStringLiteral("-T"), title, QStringLiteral("-sl"), QStringLiteral("3000"),
                  QStringLiteral("+sb"), QStringLiteral("-xrm"), wheelBindings, QStringLiteral("-geometry"),
                  QStringLiteral("70x36+%1+%2").arg(at.x()).arg(at.y()), QStringLiteral("-e"), QStringLiteral("sh"),
                  QStringLiteral("-c"), script});
    std::optional<QPoint> origin;
    if (!waitUntil([&] { return (origin = clientOrigin(server, title)).has_value(); }, std::chrono::seconds(20))) {
        *why = QStringLiteral("the xterm did not show");
        return std::nullopt;
    }
    if (!waitUntil([&] { return QFile::exists(printed); }, std::chrono::seconds(20))) {
        *why = QStringLiteral("the terminal printed nothing");
        return std::nullopt;
    }
    return origin;
}

int xtermWheelClicks(const QString& scratch)
{
    QFile wheel(QDir(scratch).filePath(QStringLiteral("xterm-wheel")));
    if (!wheel.open(QIODevice::ReadOnly)) return 0;
    const QByteArray sent = wheel.readAll();
    return int(sent.count('u') + sent.count('d'));
}
