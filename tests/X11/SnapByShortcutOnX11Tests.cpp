#include "ProgramOnX11.h"
#include "XServerSuite.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace snap_on_x11 {

// The program from its bundle on an X server of the test's own (openbox with its default
// configuration, which binds Super+Shift+arrows itself), window snapping driven by the real key
// claims of the event tap through xdotool, frames read back with xwininfo and xprop as a user's
// tools see them.
class SnapByShortcutOnX11 : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"xdotool", "xprop", "xwininfo", "xclock"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            EXPECT_TRUE(m_app.waitForFinished(10000));
        }
        if (s_server) s_server->endClients();
    }

    void start()
    {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        const QString data = m_home.path() + QStringLiteral("/data");
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
        QFile entry(data + QStringLiteral("/applications/org.example.Terminal.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nExec=xterm\nName=Terminal\nStartupWMClass=XTerm\n");
        entry.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_home.path() + QStringLiteral("/none"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        const QString runtime = m_home.path() + QStringLiteral("/runtime");
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::SeparateChannels);
        m_app.start(program, {});
        ASSERT_TRUE(m_app.waitForStarted());
        ASSERT_TRUE(x11tests::programLogged(m_app, m_log, QStringLiteral("事件拦截已启动")))
            << x11tests::programOutcome(m_app, m_log);
    }

    bool logged(const QString& text)
    {
        return waitUntil([&] {
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            return m_log.contains(text);
        });
    }

    QString run(const QStringList& arguments) { return s_server->run(arguments); }

    QString activeWindow() { return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed(); }

    // A client of `pid`'s first visible window; empty until it is mapped.
    QString windowOf(int pid)
    {
        QString id;
        waitUntil([&] {
            id = s_server
                     ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(pid)})
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                     .value(0);
            return !id.isEmpty();
        });
        return id;
    }

    // Starts a client and waits until it is the active window; its window.
    QString startActive(const QStringList& arguments)
    {
        const int pid = s_server->spawn(arguments);
        const QString window = windowOf(pid);
        EXPECT_FALSE(window.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; })) << arguments.join(QLatin1Char(' ')).toStdString();
        return window;
    }

    // The window's frame: its place and size from xwininfo grown by its _NET_FRAME_EXTENTS.
    QRect frame(const QString& window)
    {
        const QString info = run({QStringLiteral("xwininfo"), QStringLiteral("-id"), window});
        const auto field = [&](const char* name) {
            const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        QRect r(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
        const QString extents = run(
            {QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto numbers = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
        if (numbers.hasMatch())
            r.adjust(-numbers.captured(1).toInt(), -numbers.captured(3).toInt(), numbers.captured(2).toInt(),
                     numbers.captured(4).toInt());
        return r;
    }

    // The first desktop's work area from _NET_WORKAREA.
    QRect workArea()
    {
        const QString out = run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const auto m = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(out);
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }

    bool frameBecomes(const QString& window, const QRect& expected)
    {
        return waitUntil([&] { return frame(window) == expected; });
    }

    // The windows the window manager shows (stacking list, not hidden).
    bool shown(const QString& window)
    {
        const QString state = run({QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
        return !state.contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
    }

    TempFolder m_home;
    QProcess m_app;
    QString m_log;
};

TEST_F(SnapByShortcutOnX11, SuperArrowsSnapRestoreAndMinimiseAnXterm)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+150+120")});
    ASSERT_FALSE(term.isEmpty());
    const QRect before = frame(term);
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const int half = area.width() / 2;

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Left")});
    // xterm sizes itself in whole character cells: the frame starts at the left half's corner and
    // is at most the half, within one cell.
    ASSERT_TRUE(waitUntil([&] {
        const QRect f = frame(term);
        return f.topLeft() == area.topLeft() && f.width() <= half && f.width() > half - 12 && f.height() <= area.height()
               && f.height() > area.height() - 20;
    })) << m_log.toStdString();

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Right")});
    EXPECT_TRUE(frameBecomes(term, before)) << "restored";

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Left")});
    ASSERT_TRUE(waitUntil([&] { return frame(term).topLeft() == area.topLeft() && frame(term).width() <= half; }));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});  // snap assist finds nothing else; harmless
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Up")});
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frame(term);
        return f.topLeft() == area.topLeft() && f.height() <= area.height() / 2 && f.height() > area.height() / 2 - 20;
    })) << "top left";

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Right")});  // top right
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Up")});  // maximised
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Down")});  // restored
    ASSERT_TRUE(frameBecomes(term, before));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Down")});  // at no position: minimised
    EXPECT_TRUE(waitUntil([&] { return !shown(term); }));

    // openbox holds Super+Shift+Left, Right and Up: each is logged once, by the key's name, and Super
    // with the arrows alone was claimed.
    m_log += QString::fromUtf8(m_app.readAllStandardError());
    for (const QString& arrow : {QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑")})
        EXPECT_EQ(m_log.count(QStringLiteral("Super+Shift+%1 已被其他程序占用").arg(arrow)), 1)
            << arrow.toStdString() << m_log.toStdString();
    EXPECT_FALSE(m_log.contains(QStringLiteral("Super+← 已被其他程序占用")));
    EXPECT_FALSE(m_log.contains(QStringLiteral("键码"))) << "a key named by its code";
}

TEST_F(SnapByShortcutOnX11, SnapAssistOffersTheOtherWindowsAndReturnPlacesTheFirst)
{
    start();
    const int clockPID = s_server->spawn(
        {QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("200x200+700+500")});
    const QString clock = windowOf(clockPID);
    ASSERT_FALSE(clock.isEmpty());
    const QString other = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+600+100")});
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+100+100")});
    ASSERT_FALSE(term.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QRect area = workArea();
    // The other xterm carries an icon of its own (as most programs set _NET_WM_ICON): a red 7 × 7
    // square (xprop sets at most 64 numbers), which its card shows scaled up.
    QString icon = QStringLiteral("7,7");
    for (int i = 0; i < 7 * 7; ++i) icon += QStringLiteral(",0xffe01010");
    run({QStringLiteral("xprop"), QStringLiteral("-id"), other, QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
         QStringLiteral("32") + QString(2 + 7 * 7, QLatin1Char('c')), QStringLiteral("-set"), QStringLiteral("_NET_WM_ICON"),
         icon});
    ASSERT_TRUE(run({QStringLiteral("xprop"), QStringLiteral("-id"), other, QStringLiteral("_NET_WM_ICON")})
                    .contains(QLatin1String("Icon (7 x 7)")));

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+Left")});
    // The assist panel takes the keyboard.
    ASSERT_TRUE(waitUntil([&] {
        const QString active = activeWindow();
        return !active.isEmpty() && active != term
               && s_server->xdotool({QStringLiteral("getwindowname"), active}).trimmed() == QStringLiteral("Tovrane Snap Assist");
    })) << m_log.toStdString();

    // What the user sees: the left xterm and the panel over the right half.
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shot = folder + QStringLiteral("/assist-x11.png");
    QFile::remove(shot);
    // The panel, and in it the red icon of the other xterm's card: the card is drawn a moment
    // after the panel maps.
    int red = 0;
    EXPECT_TRUE(waitUntil([&] {
        QFile::remove(shot);
        run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
        const QImage image(shot);
        red = 0;
        for (int y = area.y(); y < area.y() + area.height() && y < image.height(); ++y)
            for (int x = area.x() + area.width() / 2; x < area.x() + area.width() && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            }
        return red >= 40 * 40;
    })) << red
        << " red pixels on the panel";

    // The first card is the front-most other window: the other xterm.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const int rightEdge = area.x() + area.width();
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frame(other);
        return f.x() == area.x() + area.width() / 2 && f.right() + 1 <= rightEdge && f.right() + 1 > rightEdge - 12;
    })) << m_log.toStdString();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == other; }));
}

}  // namespace snap_on_x11
