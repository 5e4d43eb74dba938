#include "ProgramOnX11.h"
#include "WindowManagerWaits.h"
#include "XServerSuite.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <optional>

// The snap preview as the running program shows it, over an xclock on a real X server with
// openbox: without a compositor (a shaped ring) and with xcompmgr (translucent). Screenshots in
// build/screenshots/snapping/.
namespace SnapPreviewOnX11 {

const QString previewTitle = QStringLiteral("Tovrane Snap Preview");

QString activeWindow(XServer& server)
{
    return server.run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}).trimmed();
}

// The window under the pointer at that point, as X reports it (an input-transparent window is
// passed over).
QString windowUnderPointer(XServer& server, int x, int y)
{
    server.xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    const QString shell = server.xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    for (const QString& line : shell.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("WINDOW="))) return line.mid(7);
    return {};
}

QString screenshot(XServer& server, const QString& name)
{
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    server.run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), path});
    return path;
}

}  // namespace SnapPreviewOnX11

using namespace SnapPreviewOnX11;

class SnapPreviewOnX11Test : public XServerSuite { };

TEST_F(SnapPreviewOnX11Test, ThePreviewLiesOverTheClockWithoutTakingFocusOrClicksWithAndWithoutACompositor)
{
    TempFolder home;
    const QStringList environment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("HOME=") + home.path(),
                                     QStringLiteral("XDG_CONFIG_HOME=") + home.path() + QStringLiteral("/config"),
                                     QStringLiteral("XDG_DATA_HOME=") + home.path() + QStringLiteral("/data")};
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_snap_preview_helper");

    s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("400x300+100+100")});
    ASSERT_TRUE(waitUntil([&] { return x11tests::findWindowNamed(*s_server, QStringLiteral("xclock")).has_value(); }));
    x11tests::XProbe probe(s_server->display());
    ASSERT_TRUE(probe.connected());
    // xclock takes no keyboard focus: whatever is active before the preview stays so.
    const QString activeBefore = activeWindow(*s_server);

    for (const bool composited : {false, true}) {
        int compositor = composited ? s_server->spawn({QStringLiteral("xcompmgr")}) : 0;
        // The helper says whether it found a compositor: started once xcompmgr has taken the
        // compositing manager's selection.
        if (composited) {
            ASSERT_TRUE(waitUntil([&] { return probe.selectionOwned("_NET_WM_CM_S0"); })) << "xcompmgr took no selection";
        }
        const QString said = home.file(QStringLiteral("said.txt"));
        QFile::remove(said);
        const int shown = s_server->spawn(
            {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" 100 100 400 300 > \"$1\""), helper, said},
            environment);
        QString answer;
        waitUntil([&] {
            QFile file(said);
            if (file.open(QIODevice::ReadOnly)) answer = QString::fromUtf8(file.readAll()).trimmed();
            return !answer.isEmpty();
        });
        ASSERT_EQ(answer, composited ? QStringLiteral("composited") : QStringLiteral("plain"));

        std::optional<x11tests::XWindow> preview;
        ASSERT_TRUE(waitUntil([&] {
            preview = x11tests::findWindowNamed(*s_server, previewTitle);
            return preview && preview->frame == QRect(106, 106, 388, 288);
        })) << (preview ? QStringLiteral("%1,%2 %3x%4")
                              .arg(preview->frame.x())
                              .arg(preview->frame.y())
                              .arg(preview->frame.width())
                              .arg(preview->frame.height())
                              .toStdString()
                        : "no preview");
        // The accent ring on screen (once faded in): bluish on the preview's left edge.
        const QString name = composited ? QStringLiteral("preview-composited.png") : QStringLiteral("preview-plain.png");
        QString shot;
        EXPECT_TRUE(waitUntil([&] {
            shot = screenshot(*s_server, name);
            const QImage image(shot);
            if (image.isNull()) return false;
            const QColor ring = image.pixelColor(107, 250);
            return ring.blue() > ring.red() + 30;
        })) << composited;
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());

        EXPECT_EQ(activeWindow(*s_server), activeBefore) << composited;
        EXPECT_FALSE(activeWindow(*s_server).contains(preview->id)) << composited;
        const QString under = windowUnderPointer(*s_server, 300, 250);
        EXPECT_FALSE(under.isEmpty());
        EXPECT_NE(under.toULongLong(), preview->id.toULongLong(nullptr, 16)) << composited;

        s_server->kill(shown);
        if (compositor) s_server->kill(compositor);
    }
}
