#include "Base/SerialQueue.h"
#include "Platform/Sim/SimHost.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

using Change = Workspace::ActivationChange;

TEST(SimWorkspace, FollowsTheDesktopsFrontApplication)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const auto notes = sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
    sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes 2"));
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("com.example.Notes")).size(), 2u);
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, QStringLiteral(TOVRANE_BUNDLE_ID));

    // (change, the application named, the front application the workspace answers meanwhile)
    using Seen = std::tuple<Change, std::optional<QString>, std::optional<QString>>;
    std::vector<Seen> seen;
    Subscription observing = workspace.addActivationObserver([&](Change change, const auto& app) {
        seen.emplace_back(change, app ? app->localizedName : std::nullopt, workspace.frontmostApplication()->localizedName);
    });
    sim->desktop().activate(notes.pid);
    EXPECT_EQ(workspace.frontmostApplication()->pid, notes.pid);
    sim->desktop().terminate(notes.pid);
    const QString own = QStringLiteral("Tovrane"), name = QStringLiteral("Notes");
    const std::vector<Seen> expected{{Change::willActivate, name, own}, {Change::didActivate, name, name},
                                     {Change::willActivate, own, name}, {Change::didActivate, own, own}};
    EXPECT_EQ(seen, expected);

    observing.cancel();
    sim->desktop().activate(sim->desktop().applications().back().pid);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(SimWorkspace, ActivatingARunningApplicationBringsItToTheFront)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const auto notes = sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
    int heard = 0;
    Subscription observing = workspace.addActivationObserver([&](Change change, const auto& app) {
        heard += change == Change::didActivate && app && app->pid == notes.pid;
    });
    EXPECT_TRUE(workspace.activate(notes.pid));
    EXPECT_EQ(workspace.frontmostApplication()->pid, notes.pid);
    EXPECT_EQ(heard, 1);
    sim->desktop().terminate(notes.pid);
    EXPECT_FALSE(workspace.activate(notes.pid));
    EXPECT_NE(workspace.frontmostApplication()->pid, notes.pid);
}

TEST(SimWorkspace, ChangesMadeOffTheMainThreadAreDeliveredOnIt)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    int calls = 0;
    bool onMain = false;
    const auto counting = workspace.addInputSourceObserver([&] {
        ++calls;
        onMain = MainQueue::isCurrent();
    });
    std::thread([&] { sim->simWorkspace().setInputSourceID(QStringLiteral("com.apple.inputmethod.SCIM.ITABC")); }).join();
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(workspace.currentInputSourceID(), QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));

    // An activation made on another thread reaches the workspace and its observers on this one.
    const auto mail = sim->desktop().launch(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"));
    std::vector<Change> activations;
    const auto activating = workspace.addActivationObserver([&](Change change, const auto&) { activations.push_back(change); });
    std::thread([&] { sim->desktop().activate(mail.pid); }).join();
    EXPECT_TRUE(activations.empty());
    EXPECT_TRUE(workspace.frontmostApplication()->bundleIdentifier == QStringLiteral(TOVRANE_BUNDLE_ID));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, (std::vector<Change>{Change::willActivate, Change::didActivate}));
    EXPECT_EQ(workspace.frontmostApplication()->pid, mail.pid);

    // An observer removed before the queued delivery is not called.
    Subscription removed = workspace.addInputSourceObserver([&] { calls += 100; });
    std::thread([&] { sim->simWorkspace().setInputSourceID(std::nullopt); }).join();
    removed.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
}

TEST(SimWorkspace, OpeningIsRecordedAndFailsAsScripted)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const QUrl address(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"));
    EXPECT_TRUE(workspace.open(address));
    sim->simWorkspace().setOpenSucceeds(false);
    EXPECT_FALSE(workspace.open(address));
    EXPECT_FALSE(workspace.open(QUrl()));
    EXPECT_EQ(sim->simWorkspace().openedURLs(), (QList<QUrl>{address, address}));
}

TEST(SimSystemEvents, PostsToObserversAndReportsLowPowerChangesOnce)
{
    SimHost::Scope sim;
    SystemEvents& events = Host::current().systemEvents();
    std::vector<SystemEvent> seen;
    const auto observing = events.addObserver([&](SystemEvent e) { seen.push_back(e); });
    sim->simSystemEvents().post(SystemEvent::screenIsLocked);
    sim->simSystemEvents().setLowPowerMode(true);
    sim->simSystemEvents().setLowPowerMode(true);
    EXPECT_TRUE(events.lowPowerMode());
    EXPECT_EQ(seen, (std::vector<SystemEvent>{SystemEvent::screenIsLocked, SystemEvent::powerStateDidChange}));
}
