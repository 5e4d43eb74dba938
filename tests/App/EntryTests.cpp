#include "App/CommandLine.h"
#include "App/FormerName.h"
#include "App/StartupMode.h"
#include "App/TestRuns.h"
#include "Platform/Host.h"
#include "Platform/LoginItem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimLoginItem.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QStringList withProgram(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane"));
    return arguments;
}

}  // namespace

TEST(Entry, ArgumentsChooseTheMode)
{
    const struct {
        QStringList arguments;
        StartupMode mode;
    } cases[] = {
        {{}, StartupMode::normal},
        {{QStringLiteral("--show-settings")}, StartupMode::normal},
        {{QStringLiteral("--extract-worker")}, StartupMode::worker},
        // The worker wins over a one-shot switch with its path, in either order.
        {{QStringLiteral("--extract-pdf-text"), QStringLiteral("/a.pdf"), QStringLiteral("--extract-worker")},
         StartupMode::worker},
        {{QStringLiteral("--extract-worker"), QStringLiteral("--extract-image-text"), QStringLiteral("/a.png")},
         StartupMode::worker},
        {{QStringLiteral("--extract-image-text"), QStringLiteral("/a.png")}, StartupMode::helper},
        // A one-shot switch in last position is no request.
        {{QStringLiteral("--extract-pdf-text")}, StartupMode::normal},
        {{QStringLiteral("--guide-test")}, StartupMode::guideTest},
        {{QStringLiteral("--guide-test=1")}, StartupMode::normal},
        {{QStringLiteral("--GUIDE-TEST")}, StartupMode::normal},
        {{QStringLiteral("--self-test")}, StartupMode::selfTest},
        {{QStringLiteral("x"), QStringLiteral("--self-test-terminal")}, StartupMode::selfTest},
        {{QStringLiteral("--self-test-window=1")}, StartupMode::normal},
        {{QStringLiteral("--extract-worker=1")}, StartupMode::normal},
        {{QStringLiteral("--network-transfer")}, StartupMode::transfer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startupMode(withProgram(c.arguments)), c.mode) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(Entry, EachOfTheNineSelfTestSwitchesAndNoneWithASuffix)
{
    const QStringList names{"--self-test",
                            "--self-test-window",
                            "--self-test-search",
                            "--self-test-system-search",
                            "--self-test-corvel",
                            "--self-test-file-dialog",
                            "--self-test-keyboard",
                            "--self-test-terminal",
                            "--self-test-composition"};
    for (const QString& name : names) {
        EXPECT_TRUE(SelfTest::isRequested(withProgram({QStringLiteral("a"), name, QStringLiteral("b")}))) << name.toStdString();
        EXPECT_FALSE(SelfTest::isRequested(withProgram({name + QStringLiteral("x")}))) << name.toStdString();
        EXPECT_FALSE(SelfTest::isRequested(withProgram({name + QStringLiteral("=1")}))) << name.toStdString();
    }
    EXPECT_FALSE(SelfTest::isRequested(withProgram({QStringLiteral("--self-test-"), QStringLiteral("--guide-test")})));
}

TEST(Entry, EverySwitchTheProgramUsesIsAcceptedAndOthersAreRefusedByName)
{
    using Action = CommandLine::Decision::Action;
    const struct {
        QStringList arguments;
        Action action;
        const char* text;  // what the printed text holds
    } cases[] = {
        {{}, Action::run, ""},
        {{QStringLiteral("--show-settings")}, Action::run, ""},
        // Files and links are left to the program, a lone dash too.
        {{QStringLiteral("/tmp/a b.txt"), QStringLiteral("https://example.com/x"), QStringLiteral("-")}, Action::run, ""},
        {{QStringLiteral("--extract-worker")}, Action::run, ""},
        {{QStringLiteral("--extract-pdf-text"), QStringLiteral("/a.pdf"), QStringLiteral("--ocr")}, Action::run, ""},
        // A value is taken as it is, also when it looks like a switch.
        {{QStringLiteral("--extract-image-text"), QStringLiteral("-odd.png")}, Action::run, ""},
        {{QStringLiteral("--self-test-file-dialog"), QStringLiteral("/tmp/f"), QStringLiteral("m1"),
          QStringLiteral("--from-finder"), QStringLiteral("--finder-denied"), QStringLiteral("--isolated-summon")},
         Action::run,
         ""},
        {{QStringLiteral("--guide-test")}, Action::run, ""},
        {{QStringLiteral("--self-test-composition")}, Action::run, ""},
        // The program's commands, which a launch hands to the running instance.
        {{QStringLiteral("--clipboard-history")}, Action::run, ""},
        {{QStringLiteral("--capture-text"), QStringLiteral("--file-search")}, Action::run, ""},
        {{QStringLiteral("--help")}, Action::help, "--clipboard-history"},
        {{QStringLiteral("--clipboard-history=1")}, Action::refuse, "unknown switch '--clipboard-history=1'"},
        // Qt's own switches, with one dash or two, with their value apart or after "=".
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--style=fusion"), QStringLiteral("-reverse")},
         Action::run,
         ""},
        {{QStringLiteral("--help")}, Action::help, "--self-test-terminal"},
        {{QStringLiteral("--bogus"), QStringLiteral("-h")}, Action::refuse, "unknown switch '--bogus'"},
        {{QStringLiteral("-h"), QStringLiteral("--bogus")}, Action::help, "--show-settings"},
        {{QStringLiteral("--version")}, Action::version, "Tovrane 2.3.4\n"},
        {{QStringLiteral("--guide-test=1")}, Action::refuse, "unknown switch '--guide-test=1'"},
        {{QStringLiteral("--HELP")}, Action::refuse, "unknown switch '--HELP'"},
        {{QStringLiteral("-reverse=1")}, Action::refuse, "unknown switch '-reverse=1'"},
        {{QStringLiteral("--extract-pdf-text")}, Action::refuse, "switch '--extract-pdf-text' needs 1 value after it"},
        {{QStringLiteral("-platform")}, Action::refuse, "switch '-platform' needs 1 value after it"},
    };
    for (const auto& c : cases) {
        const CommandLine::Decision decision = CommandLine::decide(withProgram(c.arguments), QStringLiteral("2.3.4"));
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(decision.action, c.action) << decision.text.toStdString();
        EXPECT_TRUE(decision.text.contains(QString::fromUtf8(c.text))) << decision.text.toStdString();
        EXPECT_EQ(decision.exitStatus(), c.action == Action::refuse ? 2 : 0);
    }
    // A build outside a bundle has no version of its own.
    EXPECT_EQ(CommandLine::decide(withProgram({QStringLiteral("--version")}), std::nullopt).text,
              QStringLiteral("Tovrane (development build)\n"));
}

class FormerNameTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    TempFolder support;
    LogCapture log;

    QString oldFolder() const { return support.file(QStringLiteral("Peldrix")); }
    QString newFolder() const { return support.file(QStringLiteral("Tovrane")); }
    void makeFolder(const QString& path, const QString& marker)
    {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile file(QDir(path).filePath(marker));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool has(const QString& folder, const QString& marker) const { return QFile::exists(QDir(folder).filePath(marker)); }
    int moveLines() const { return log.count(QStringLiteral("数据文件夹")); }
};

TEST_F(FormerNameTest, OnlyTheOldFolderIsMovedWithItsContents)
{
    makeFolder(oldFolder(), QStringLiteral("history.json"));
    FormerName::moveDataFolder(support.path());
    EXPECT_FALSE(QFile::exists(oldFolder()));
    EXPECT_TRUE(has(newFolder(), QStringLiteral("history.json")));
    EXPECT_EQ(log.count(QStringLiteral("数据文件夹从 Peldrix 改名为 Tovrane")), 1);
}

TEST_F(FormerNameTest, BothNeitherOrOnlyTheNewFolderAreLeftAloneSilently)
{
    FormerName::moveDataFolder(support.path());  // neither
    EXPECT_FALSE(QFile::exists(newFolder()));

    makeFolder(newFolder(), QStringLiteral("new"));
    FormerName::moveDataFolder(support.path());  // only new
    EXPECT_TRUE(has(newFolder(), QStringLiteral("new")));

    makeFolder(oldFolder(), QStringLiteral("old"));
    FormerName::moveDataFolder(support.path());  // both
    EXPECT_TRUE(has(oldFolder(), QStringLiteral("old")));
    EXPECT_TRUE(has(newFolder(), QStringLiteral("new")));
    EXPECT_FALSE(has(newFolder(), QStringLiteral("old")));
    EXPECT_EQ(moveLines(), 0);
}

TEST_F(FormerNameTest, AFailingMoveIsLoggedKeepsTheOldFolderAndIsTriedAgainNextLaunch)
{
    makeFolder(oldFolder(), QStringLiteral("history.json"));
    // A move to another file system: no copy is made.
    FormerName::moveDataFolder(support.path(), [](const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("Invalid cross-device link");
    });
    EXPECT_TRUE(has(oldFolder(), QStringLiteral("history.json")));
    EXPECT_FALSE(QFile::exists(newFolder()));
    EXPECT_EQ(log.count(QStringLiteral("数据文件夹改名失败：Invalid cross-device link")), 1);

    FormerName::moveDataFolder(support.path());
    EXPECT_TRUE(has(newFolder(), QStringLiteral("history.json")));
    EXPECT_FALSE(QFile::exists(oldFolder()));
}

TEST(FormerNameLoginItem, TheLoginItemIsRegisteredAgainOnceFromTheBundle)
{
    using S = LoginItem::Status;
    using E = LoginItem::Error;
    const struct {
        const char* name;
        bool fromBundle;
        S status;
        std::optional<E> unregisterFails, registerFails;
        bool flagAfter;
        int unregisterCalls, registerCalls;
        const char* line;
    } cases[] = {
        {"outside the bundle", false, S::enabled, {}, {}, false, 0, 0, nullptr},
        {"not registered", true, S::notRegistered, {}, {}, true, 0, 0, nullptr},
        {"awaiting approval", true, S::requiresApproval, {}, {}, true, 0, 0, nullptr},
        {"not found", true, S::notFound, {}, {}, true, 0, 0, nullptr},
        {"enabled", true, S::enabled, {}, {}, true, 1, 1, "开机自启已重新登记到 /opt/Tovrane.app"},
        {"unregister fails", true, S::enabled, E::removeFailed, {}, false, 1, 0, "重新登记开机自启失败："},
        {"register fails", true, S::enabled, {}, E::writeFailed, false, 1, 1, "重新登记开机自启失败："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope sim;
        LogCapture log;
        sim->simLoginItem().script([&](SimLoginItem::State& s) {
            s.status = c.status;
            s.unregisterFails = c.unregisterFails;
            s.registerFails = c.registerFails;
        });
        FormerName::refreshLoginItem(c.fromBundle, QStringLiteral("/opt/Tovrane.app"));
        EXPECT_EQ(sim->host().userDefaults().boolean(FormerName::loginItemRefreshedKey).value_or(false), c.flagAfter);
        EXPECT_EQ(sim->simLoginItem().state().unregisterCalls, c.unregisterCalls);
        EXPECT_EQ(sim->simLoginItem().state().registerCalls, c.registerCalls);
        if (c.line) {
            EXPECT_EQ(log.count(QString::fromUtf8(c.line)), 1);
        }

        // Once the flag is set, later launches leave the item alone; a failed unregister is tried
        // again by the next launch.
        FormerName::refreshLoginItem(c.fromBundle, QStringLiteral("/opt/Tovrane.app"));
        const int calls = sim->simLoginItem().state().unregisterCalls;
        EXPECT_EQ(calls, c.unregisterFails ? 2 : c.unregisterCalls);
    }
}

TEST_F(FormerNameTest, TheTestRunsMoveTheFolderButLeaveTheLoginItemAlone)
{
    for (bool testRun : {true, false}) {
        SCOPED_TRACE(testRun);
        SimHost::Scope host;
        host->simLoginItem().setStatus(LoginItem::Status::enabled);
        makeFolder(oldFolder(), QStringLiteral("history.json"));
        QDir(newFolder()).removeRecursively();
        FormerName::atLaunch(testRun, support.path(), true, QStringLiteral("/opt/Tovrane.app"));
        EXPECT_TRUE(has(newFolder(), QStringLiteral("history.json")));
        EXPECT_EQ(host->simLoginItem().state().registerCalls, testRun ? 0 : 1);
        EXPECT_EQ(host->host().userDefaults().boolean(FormerName::loginItemRefreshedKey).has_value(), !testRun);
    }
}
