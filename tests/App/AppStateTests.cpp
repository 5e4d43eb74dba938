#include "App/AppState.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/LoginItem.h"
#include "Platform/Permissions.h"
#include "Platform/Processes.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimLoginItem.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimProcesses.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The simulated host before the state is made, the step taken with it, and what must hold after.
struct AppStateCase {
    const char* name;
    std::function<void(SimHost&)> before;
    std::function<void(AppState&, SimHost&)> step;
    std::function<void(const AppState&, int announcements, const LogCapture&)> expect;
};

}  // namespace

TEST(AppState, PublishesWhatTheProbesAndTheLoginItemSay)
{
    const std::vector<AppStateCase> cases = {
        {"unchanged probes announce nothing", [](SimHost&) {},
         [](AppState& s, SimHost&) {
             s.refreshPermissions();
             s.refreshLoginItem();
         },
         [](const AppState& s, int announcements, const LogCapture&) {
             EXPECT_EQ(announcements, 0);
             EXPECT_TRUE(s.accessibilityGranted.value());
         }},
        {"a permission taken away is announced once and stored", [](SimHost&) {},
         [](AppState& s, SimHost& host) {
             host.simPermissions().setInputMonitoring(false);
             s.refreshPermissions();
             s.refreshPermissions();
         },
         [](const AppState& s, int announcements, const LogCapture&) {
             EXPECT_EQ(announcements, 1);
             EXPECT_TRUE(s.accessibilityGranted.value());
             EXPECT_FALSE(s.inputMonitoringGranted.value());
         }},
        {"accessibility and input monitoring granted, tap not running: not all good", [](SimHost&) {}, [](AppState&, SimHost&) {},
         [](const AppState& s, int, const LogCapture&) {
             EXPECT_TRUE(s.accessibilityGranted.value());
             EXPECT_TRUE(s.inputMonitoringGranted.value());
             EXPECT_FALSE(s.allGood());
         }},
        {"everything granted, pasteboard access needs setup: all good",
         [](SimHost& host) {
             host.simPermissions().setOperatingSystemVersion({26, 0, 0});
             host.simPermissions().setPasteboardAccessBehavior(SystemPermissions::pasteboardAsk);
         },
         [](AppState& s, SimHost&) { s.eventTapRunning = true; },
         [](const AppState& s, int announcements, const LogCapture&) {
             EXPECT_EQ(s.pasteboardAccess.value(), PasteboardAccess::Status::needsSetup);
             EXPECT_TRUE(s.allGood());
             EXPECT_EQ(announcements, 1);
         }},
        {"full disk access granted after creation stays false",
         [](SimHost& host) { host.simPermissions().setFullDiskAccess(false); },
         [](AppState& s, SimHost& host) {
             host.simPermissions().setFullDiskAccess(true);
             s.refreshPermissions();
         },
         [](const AppState& s, int announcements, const LogCapture&) {
             EXPECT_FALSE(s.fullDiskAccessGranted);
             EXPECT_EQ(announcements, 0);
         }},
        {"start at login that stays awaiting approval ends false",
         [](SimHost& host) { host.simLoginItem().script([](SimLoginItem::State& s) { s.needsApproval = true; }); },
         [](AppState& s, SimHost&) { s.setLaunchAtLogin(true); },
         [](const AppState& s, int, const LogCapture& log) {
             EXPECT_FALSE(s.launchAtLogin.value());
             EXPECT_EQ(log.count(QStringLiteral("设置开机自启失败")), 0);
         }},
        {"a failing call logs the line and the switch flips back",
         [](SimHost& host) {
             host.simLoginItem().script([](SimLoginItem::State& s) {
                 s.status = LoginItem::Status::enabled;
                 s.unregisterFails = LoginItem::Error::refused;
             });
         },
         [](AppState& s, SimHost&) {
             EXPECT_TRUE(s.launchAtLogin.value());
             s.setLaunchAtLogin(false);
         },
         [](const AppState& s, int announcements, const LogCapture& log) {
             EXPECT_TRUE(s.launchAtLogin.value());
             EXPECT_EQ(announcements, 0);
             EXPECT_EQ(log.count(QStringLiteral("设置开机自启失败：") + LoginItem::description(LoginItem::Error::refused)), 1);
         }},
        {"the login item enabled by the system shows on refresh", [](SimHost&) {},
         [](AppState& s, SimHost& host) {
             host.simLoginItem().setStatus(LoginItem::Status::enabled);
             s.refreshLoginItem();
         },
         [](const AppState& s, int announcements, const LogCapture&) {
             EXPECT_TRUE(s.launchAtLogin.value());
             EXPECT_EQ(announcements, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope sim;
        c.before(sim.host());
        AppState state;
        LogCapture log;
        int announcements = 0;
        // The announcement comes before the field holds its new value.
        const bool before = state.launchAtLogin.value();
        bool sawOldValue = true;
        auto sub = state.observeWillChange([&] {
            ++announcements;
            sawOldValue = sawOldValue && state.launchAtLogin.value() == before;
        });
        c.step(state, sim.host());
        c.expect(state, announcements, log);
        EXPECT_TRUE(sawOldValue);
    }
}

TEST(AppState, PermissionsAreBothProbedBeforeEitherIsStored)
{
    SimHost::Scope sim;
    sim->simPermissions().setAccessibility(false);
    sim->simPermissions().setInputMonitoring(false);
    AppState state;
    // An observer of the first field that takes the second permission away again must not change
    // what the refresh stores for it: both were read before either was stored.
    auto sub = state.accessibilityGranted.subscribe([&](bool granted) {
        if (granted) sim->simPermissions().setInputMonitoring(false);
    });
    sim->simPermissions().setAccessibility(true);
    sim->simPermissions().setInputMonitoring(true);
    state.refreshPermissions();
    EXPECT_TRUE(state.accessibilityGranted.value());
    EXPECT_TRUE(state.inputMonitoringGranted.value());
}

namespace {

// A process of /bin/sleep that the test reaps itself.
pid_t spawnSleep(const char* seconds)
{
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
    if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

QString readWhenThere(const QString& path, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            if (data.endsWith("end\n")) return QString::fromUtf8(data);
        }
        QThread::msleep(20);
    }
    return {};
}

}  // namespace

TEST(AppStateRelaunch, WaitsForTheOldProcessThenStartsTheSameBundleWhateverItsPathHolds)
{
    TempFolder temp;
    const QString bundle = temp.file(QStringLiteral("a b $(touch INJECTED) `touch INJECTED` 'q' \"d\" ;&|*/Tovrane.app"));
    const QString macOS = bundle + QStringLiteral("/Contents/MacOS");
    ASSERT_TRUE(QDir().mkpath(macOS));
    const QString record = macOS + QStringLiteral("/arguments");
    const QString ended = macOS + QStringLiteral("/ended");
    // The stand-in program records whether the old process had ended when it started, and its
    // arguments.
    {
        QFile script(macOS + QStringLiteral("/Tovrane"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
                     "{ if [ -e \"$d/ended\" ]; then echo after; else echo before; fi; "
                     "for a in \"$@\"; do echo \"arg:$a\"; done; echo end; } > \"$d/arguments.tmp\"\n"
                     "mv \"$d/arguments.tmp\" \"$d/arguments\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }

    for (const bool showSettings : {true, false}) {
        SCOPED_TRACE(showSettings);
        QFile::remove(record);
        QFile::remove(ended);
        SimHost::Options options;
        options.processes = makeLinuxProcesses();
        SimHost::Scope sim(std::move(options));

        const pid_t old = spawnSleep("0.3");
        ASSERT_GT(old, 0);
        AppState::relaunch(showSettings, bundle, old);
        EXPECT_EQ(sim->simApplication().terminateRequests(), 1);

        // Wait for the old process to end without reaping it (a zombie still answers kill -0),
        // mark that it ended, then reap it: the relaunch may only start after the mark.
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, id_t(old), &info, WEXITED | WNOWAIT), 0);
        QFile mark(ended);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.close();
        ASSERT_EQ(waitpid(old, nullptr, 0), old);

        const QString text = readWhenThere(record, 10000);
        const QString expected = showSettings ? QStringLiteral("after\narg:--show-settings\nend\n")
                                              : QStringLiteral("after\nend\n");
        EXPECT_EQ(text.toStdString(), expected.toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("INJECTED"))));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("INJECTED"))));
}

TEST(AppStateRelaunch, PathAndProcessReachTheShellOnlyAsParametersAndAFailedStartStillTerminates)
{
    SimHost::Scope sim;
    const QString bundle = QStringLiteral("/Apps/x\"; rm -rf ~; \"/Tovrane.app");
    {
        AppState::relaunch(true, bundle, 4242);
        const auto started = sim->simProcesses().started();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].program, QStringLiteral("/bin/sh"));
        ASSERT_EQ(started[0].arguments.size(), 4);
        EXPECT_EQ(started[0].arguments[0], QStringLiteral("-c"));
        EXPECT_FALSE(started[0].arguments[1].contains(QStringLiteral("4242")));
        EXPECT_FALSE(started[0].arguments[1].contains(QStringLiteral("Apps")));
        EXPECT_EQ(started[0].arguments[1], AppState::relaunchScript(true));
        EXPECT_EQ(started[0].arguments.mid(2), (QStringList{bundle, QStringLiteral("4242")}));
        EXPECT_EQ(sim->simApplication().terminateRequests(), 1);
    }
    LogCapture log;
    sim->simProcesses().setFails(true);
    AppState::relaunch(false, bundle, 4242);
    EXPECT_EQ(sim->simApplication().terminateRequests(), 2);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, Log::Level::error);
}
