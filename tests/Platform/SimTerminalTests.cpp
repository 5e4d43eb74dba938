// The simulated terminal on a real pseudo-terminal: the program's bracketed-paste mode as it writes
// it (also split between reads), pastes with line feeds as carriage returns, and the close button
// hanging the program up.
#include "Platform/Accessibility.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimTerminalSession.h"
#include "Platform/Workspace.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace SimTerminalTestsFixtures {

class SimTerminalScenario : public ::testing::Test {
protected:
    SimHost::Scope sim;
    TempFolder temp;

    // A command file holding `script` (after its "#!/bin/sh" line), opened as a user would.
    std::shared_ptr<SimTerminal> open(const QString& name, const QByteArray& script)
    {
        const QString path = temp.file(name + QStringLiteral(".command"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0700);
        EXPECT_TRUE(sim->host().workspace().open(QUrl::fromLocalFile(path)));
        const auto app = sim->desktop().applicationWithBundleID(SimTerminal::defaultBundleID());
        return app ? std::dynamic_pointer_cast<SimTerminal>(sim->application(app->pid)) : nullptr;
    }
    // Polls a real child's progress, at most `limit`.
    static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void paste(const QString& text)
    {
        PasteboardItem item;
        item.setString(text);
        sim->simPasteboard().write({item});
        sim->events().press(55);
        sim->events().press(9);
        sim->events().release(9);
        sim->events().release(55);
        ASSERT_TRUE(sim->events().settle());
    }
    // Closes the session's window with its close button, as a user would.
    static void pressCloseButton(SimTerminal& terminal, const SimTerminalSession& session)
    {
        const auto window = terminal.windowOf(session);
        ASSERT_TRUE(window);
        Accessibility& ax = Host::current().accessibility();
        AXAnyValue button;
        ASSERT_EQ(ax.copyAttributeValue(*window, QStringLiteral("AXCloseButton"), button), AXError::success);
        ASSERT_TRUE(button.element());
        ASSERT_EQ(ax.performAction(*button.element(), QStringLiteral("AXPress")), AXError::success);
    }
    QByteArray fileBytes(const QString& name)
    {
        QFile file(temp.file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

}  // namespace SimTerminalTestsFixtures

using namespace SimTerminalTestsFixtures;

TEST_F(SimTerminalScenario, PastesFollowTheProgramsBracketedModeAlsoWhenItsSequenceIsSplit)
{
    struct Case {
        const char* name;
        QByteArray modes;  // what the program writes, with a pause between the parts
        std::vector<bool> seen;
        QByteArray received;
    };
    const std::vector<Case> cases{
        {"on, split", "printf '\\033[?20'; sleep 0.3; printf '04h'", {true}, "\x1b[200~a\rb\r\x1b[201~"},
        {"on then off, split",
         "printf '\\033[?2004h'; sleep 0.3; printf '\\033[?200'; sleep 0.3; printf '4l'",
         {true, false},
         "a\rb\r"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = QStringLiteral("out%1").arg(++n);
        auto terminal = open(QStringLiteral("modes%1").arg(n),
                             "stty raw -echo\n" + c.modes + "\nexec cat > '" + QFile::encodeName(temp.file(out)) + "'\n");
        ASSERT_TRUE(terminal);
        SimTerminalSession* session = terminal->frontSession();
        ASSERT_TRUE(session);
        // The file is made after the modes were written; the paste that follows at once sees
        // them, however late the terminal's reader thread would have got to them.
        ASSERT_TRUE(eventually([&] { return QFile::exists(temp.file(out)); }));
        paste(QStringLiteral("a\nb\n"));
        EXPECT_EQ(session->modeChanges(), c.seen) << session->output().toStdString();
        EXPECT_TRUE(eventually([&] { return fileBytes(out) == c.received; })) << fileBytes(out).toStdString();
    }
}

TEST_F(SimTerminalScenario, AProgramWaitsForInputOnlyOnceItHasReadItAllAndSleeps)
{
    struct Case {
        const char* name;
        // Makes "ready" itself once it is about to do what the case is about: with a program of
        // its own (touch) the file would be there while the shell still sleeps waiting for it.
        QByteArray script;
        bool readsInput;
    };
    const std::vector<Case> cases{
        {"reads", "stty raw -echo\n: > ready1\nexec cat > out1\n", true},
        {"leaves its input unread", "stty raw -echo\n: > ready2\nexec sleep 60\n", false},
        {"keeps running", "stty raw -echo\n: > ready3\nwhile :; do :; done\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QByteArray folder = QFile::encodeName(temp.path());
        auto terminal = open(QStringLiteral("waits%1").arg(n), "cd '" + folder + "'\n" + c.script);
        ASSERT_TRUE(terminal);
        SimTerminalSession* session = terminal->frontSession();
        ASSERT_TRUE(session);
        ASSERT_TRUE(eventually([&] { return QFile::exists(temp.file(QStringLiteral("ready%1").arg(n))); }));
        if (std::string(c.name) == "keeps running") {
            EXPECT_FALSE(session->waitingForInput());
            EXPECT_FALSE(terminal->programsWaitingForInput());
        } else {
            EXPECT_TRUE(eventually([&] { return session->waitingForInput(); }));
            paste(QStringLiteral("x"));
            if (c.readsInput) {
                EXPECT_TRUE(eventually([&] { return session->waitingForInput(); }));
                // Waiting again means what it was sent has been read and written out.
                EXPECT_EQ(fileBytes(QStringLiteral("out%1").arg(n)), QByteArray("x"));
            } else {
                EXPECT_FALSE(session->waitingForInput());  // the paste lies unread
            }
        }
        sim->desktop().terminate(terminal->pid());
    }
}

TEST_F(SimTerminalScenario, TheCloseButtonHangsTheProgramUp)
{
    struct Case {
        const char* name;
        QByteArray script;  // says "ready" once its signal handling is in place
        int endedBy;
    };
    // A program that ignores the hang-up is killed 2 s later on the world's clock.
    const std::vector<Case> cases{{"ends on SIGHUP", "echo ready\nexec sleep 60\n", SIGHUP},
                                  {"ignores SIGHUP", "trap '' HUP\necho ready\nsleep 60\n", SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = open(QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('-')), c.script);
        ASSERT_TRUE(terminal);
        SimTerminalSession* session = terminal->frontSession();
        ASSERT_TRUE(session);
        ASSERT_TRUE(eventually([&] { return session->output().contains("ready"); })) << session->output().toStdString();
        const int pid = session->pid();
        ASSERT_NO_FATAL_FAILURE(pressCloseButton(*terminal, *session));
        ASSERT_TRUE(eventually([&] { return session->hungUp(); }));
        if (c.endedBy == SIGKILL) {
            // Still there just before the 2 s are up (and it has had the hang-up for a while).
            sim->clock().advance(1.9);
            EXPECT_FALSE(eventually([&] { return session->reaped(); }, std::chrono::milliseconds(300)));
            EXPECT_EQ(::kill(pid, 0), 0);
            sim->clock().advance(0.1);
        }
        EXPECT_TRUE(eventually([&] { return session->reaped(); }));
        EXPECT_EQ(session->endedBySignal(), std::optional<int>(c.endedBy));
        EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped: no such process
        EXPECT_EQ(terminal->frontSession(), nullptr);
    }
}

TEST_F(SimTerminalScenario, WhatTheProgramWritesOnItsHangUpIsReadToTheEnd)
{
    // On its hang-up the program writes more than the terminal holds unread and ends at once: the
    // last of it is still waiting to be read when the program is reaped.
    auto terminal = open(QStringLiteral("farewell"),
                         "trap 'head -c 300000 /dev/zero | tr \\\\0 x; echo; echo last-line; exit 0' HUP\n"
                         "echo ready\nwhile :; do sleep 0.05; done\n");
    ASSERT_TRUE(terminal);
    SimTerminalSession* session = terminal->frontSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return session->output().contains("ready"); })) << session->output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressCloseButton(*terminal, *session));
    ASSERT_TRUE(eventually([&] { return session->reaped(); }));
    EXPECT_TRUE(eventually([&] { return session->output().contains("last-line"); })) << session->output().size() << " bytes read";
    EXPECT_GE(session->output().count('x'), 300000);
}

TEST_F(SimTerminalScenario, TheProgramLeadsAGroupInTheStartersSessionAndItsChildrenShareTheHangUp)
{
    // The child started before the trap keeps the default hang-up; the shell ignores it and writes
    // down how its child ended.
    const QByteArray folder = QFile::encodeName(temp.path());
    auto terminal = open(QStringLiteral("group"),
                         "cd '" + folder + "'\nsleep 60 &\ntrap '' HUP\necho ready\nwait $!\necho $? > child\n");
    ASSERT_TRUE(terminal);
    SimTerminalSession* session = terminal->frontSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return session->output().contains("ready"); })) << session->output().toStdString();
    const pid_t pid = session->pid();
    // A session of its own would be scheduled as a group of its own (see SimTerminalSession).
    EXPECT_EQ(::getsid(pid), ::getsid(0));
    EXPECT_EQ(::getpgid(pid), pid);

    ASSERT_NO_FATAL_FAILURE(pressCloseButton(*terminal, *session));
    EXPECT_TRUE(eventually([&] { return session->reaped(); }));
    EXPECT_EQ(fileBytes(QStringLiteral("child")), QByteArray("129\n"));  // 128 + SIGHUP
    EXPECT_EQ(session->endedBySignal(), std::nullopt);
}

TEST_F(SimTerminalScenario, WithoutAProgramAPasteIsStillRecordedWithCarriageReturns)
{
    auto terminal = sim->launch<SimTerminal>();
    sim->desktop().activate(terminal->pid());
    ASSERT_TRUE(sim->events().settle());
    paste(QStringLiteral("x\ny"));
    EXPECT_EQ(terminal->input(), QByteArray("\x1b[200~x\ry\x1b[201~"));
}
