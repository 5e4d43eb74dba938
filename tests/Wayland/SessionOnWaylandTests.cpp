// The program on a Wayland session of the test's own (headless sway): it says once what the
// session lets it do, its command-line actions reach the running instance, and its self-test counts
// only what the session really did.
#include "ProgramOnWayland.h"
#include "WaylandSessionSuite.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>

namespace session_on_wayland_tests {

using namespace std::chrono_literals;

class SessionOnWayland : public WaylandSessionSuite {
protected:
    // The program run to its end in the session with folders of its own (at most `limit`); its
    // output, and its exit status in `status` (-1 when it did not end).
    QString runProgram(const QStringList& arguments, int* status, std::chrono::milliseconds limit)
    {
        TempFolder home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString& variable : s_session->environment())
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"), arguments);
        const bool ended = process.waitForFinished(int(limit.count()));
        if (!ended) {
            process.kill();
            process.waitForFinished(2000);
        }
        *status = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    // The titles of the session's windows, as the compositor lists them.
    QString tree() { return s_session->swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}); }

    // The whole output as the compositor shows it, into build/screenshots/wayland/ for a reviewer.
    void screenshot(const QString& name)
    {
        const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/wayland"));
        QDir().mkpath(folder);
        int status = -1;
        s_session->run({QStringLiteral("grim"), folder + u'/' + name}, {}, &status);
        EXPECT_EQ(status, 0) << "grim " << name.toStdString();
    }

    // A window as the compositor lists it.
    struct Node {
        qint64 id = 0;
        QString name;
        QString appId;
        bool floating = false;
        bool focused = false;
    };
    std::vector<Node> windows()
    {
        std::vector<Node> out;
        std::function<void(const QJsonObject&, bool)> walk = [&](const QJsonObject& node, bool inFloating) {
            if (node.contains(QStringLiteral("pid")))
                out.push_back({node.value(QStringLiteral("id")).toInteger(), node.value(QStringLiteral("name")).toString(),
                               node.value(QStringLiteral("app_id")).toString(), inFloating,
                               node.value(QStringLiteral("focused")).toBool()});
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                    walk(child.toObject(), inFloating || QLatin1String(key) == QLatin1String("floating_nodes"));
        };
        walk(QJsonDocument::fromJson(tree().toUtf8()).object(), false);
        return out;
    }
    std::optional<Node> window(const std::function<bool(const Node&)>& where)
    {
        for (const Node& node : windows())
            if (where(node)) return node;
        return std::nullopt;
    }
};

// The first start shows the table of what the session allows, in Chinese, and logs it in one line;
// a later launch with a command's switch hands it to the running program, whose panel then opens
// and takes the keyboard.
TEST_F(SessionOnWayland, FirstStartSaysWhatTheSessionAllowsAndACommandLineActionOpensThePanel)
{
    ProgramOnWayland program(*s_session);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForSession([&] { return program.log().contains(QStringLiteral("已显示本会话能做什么的说明")); }, 60s))
        << program.log().toStdString();
    const QString log = program.log();
    // What is real is said so, what is forbidden too; on one line.
    const qsizetype at = log.indexOf(QStringLiteral("Wayland（sway）："));
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(at).section(u'\n', 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("剪贴板历史 可以（通过 data-control"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("粘贴到前台程序 可以（通过 virtual-keyboard"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("窗口吸附 不可以（Wayland 不让程序移动别的程序的窗口）"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("双击 Control、Win 和 Alt 的习惯 不可以"))) << line.toStdString();
    // The notice is a window of the session (a Wayland client: the compositor lists it by title),
    // floating at its own size.
    const QString noticeTitle = QStringLiteral("Tovrane 在这个会话里能做什么");
    std::optional<Node> notice;
    ASSERT_TRUE(
        waitForSession([&] { return (notice = window([&](const Node& n) { return n.name == noticeTitle; })).has_value(); }, 20s))
        << tree().toStdString();
    EXPECT_TRUE(notice->floating) << tree().toStdString();
    screenshot(QStringLiteral("session-notice.png"));

    // A second launch hands the command over and ends at once.
    int status = -2;
    const QString second = runProgram({QStringLiteral("--clipboard-history")}, &status, 30s);
    EXPECT_EQ(status, 0) << second.toStdString();
    ASSERT_TRUE(waitForSession([&] { return program.log().contains(QStringLiteral("命令行要求：clipboardHistory")); }, 20s))
        << program.log().toStdString();
    // The command is all it does: no settings window opens with it.
    EXPECT_FALSE(program.log().contains(QStringLiteral("显示设置窗口"))) << program.log().toStdString();
    // The panel, another window of the program, is the focused one (the compositor gave it the
    // keyboard), and a panel, not a tile of the screen.
    const auto programsOther = [&](const Node& n) { return n.focused && n.appId == notice->appId && n.id != notice->id; };
    std::optional<Node> panel;
    EXPECT_TRUE(waitForSession([&] { return (panel = window(programsOther)).has_value(); }, 20s)) << tree().toStdString();
    EXPECT_TRUE(panel && panel->floating) << tree().toStdString();
    screenshot(QStringLiteral("clipboard-panel.png"));

    // The file search's command likewise: its panel, with the keyboard.
    status = -2;
    const QString third = runProgram({QStringLiteral("--file-search")}, &status, 30s);
    EXPECT_EQ(status, 0) << third.toStdString();
    std::optional<Node> search;
    EXPECT_TRUE(waitForSession(
        [&] {
            return (search = window([&](const Node& n) { return programsOther(n) && (!panel || n.id != panel->id); }))
                .has_value();
        },
        20s))
        << tree().toStdString();
    EXPECT_TRUE(search && search->floating) << tree().toStdString();
    screenshot(QStringLiteral("file-search-panel.png"));
}

// The self-test runs what the session really does and skips the rest with its reasons; nothing of
// the simulated Mac shows in it.
TEST_F(SessionOnWayland, TheSelfTestCountsOnlyWhatTheSessionDid)
{
    int status = -2;
    const QString out = runProgram({QStringLiteral("--self-test")}, &status, 240s);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("✅ 剪贴板历史的命令打开面板，面板拿到键盘"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("⏭ 窗口吸附：跳过，Wayland 不让程序移动别的程序的窗口"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("✅ 截下整个屏幕"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("✅ 剪贴板经过合成器写入再读回"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 passed, 0 failed, 14 skipped"))) << out.toStdString();
    // No check passed on the simulated Mac.
    for (const QString& line : out.split(u'\n')) {
        if (!line.contains(QStringLiteral("✅"))) continue;
        for (const char* simulated : {"Win+V", "USB Optical Mouse", "com.apple.keylayout", "Finder"}) {
            EXPECT_FALSE(line.contains(QString::fromUtf8(simulated))) << line.toStdString();
        }
    }
}

}  // namespace session_on_wayland_tests

namespace session_on_wayland_tests {

// With Qt on xcb (Xwayland) the program is still on the Wayland session, which still forbids what
// it forbids: the snapping group is not run against Xwayland's windows.
TEST_F(SessionOnWayland, OnXwaylandTheSessionIsStillWayland)
{
    int status = -2;
    const QString out = runProgram({QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--self-test-window")},
                                   &status, 120s);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("⏭ 窗口吸附：跳过，Wayland 不让程序移动别的程序的窗口"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("0 passed, 0 failed, 1 skipped"))) << out.toStdString();
}

}  // namespace session_on_wayland_tests
