#include "StatusMenuFixture.h"

#include "Platform/EventSystem.h"
#include "Platform/MenuTracking.h"
#include "support/LogCapture.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The answer of one release, once it came.
struct Answer {
    std::optional<bool> value;
    std::function<void(bool)> receiver()
    {
        return [this](bool released) { value = released; };
    }
};

int lines(const LogCapture& log, const char* text) { return log.count(QString::fromUtf8(text)); }

}  // namespace

TEST(ActiveMenuTracker, WithNothingOpenTheReleaseAnswersFalseAtOnceAndLogsNothing)
{
    SimHost::Scope sim;
    ActiveMenuTracker tracker(MenuTrackingCenter::application(), true);
    LogCapture log;
    Answer answer;
    tracker.releaseInputForCapture(0.5, 0.25, answer.receiver());
    EXPECT_EQ(answer.value, false);
    EXPECT_EQ(lines(log, "capture.menuRelease"), 0);
}

TEST(ActiveMenuTracker, TheOpenStatusMenuIsClosedAndTheReleaseAnswersBeforeAnyTimePasses)
{
    StatusMenuFixture f;
    ActiveMenuTracker tracker(MenuTrackingCenter::application(), true);
    f.make(&tracker);
    ASSERT_TRUE(f.item().click());
    QMenu* menu = f.menu->menu();
    ASSERT_TRUE(menu->isVisible());
    // Seen through the notification and reported by the menu itself: one menu.
    EXPECT_EQ(tracker.notificationMenus().size(), 1u);
    EXPECT_EQ(tracker.delegateMenus().size(), 1u);
    EXPECT_EQ(tracker.liveMenus(), std::vector<QMenu*>{menu});

    LogCapture log;
    Answer answer;
    const Duration start = f.sim->clock().uptime();
    tracker.releaseInputForCapture(0.5, 0.25, answer.receiver());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(tracker.notificationMenus().empty());
    EXPECT_TRUE(tracker.delegateMenus().empty());
    f.settle();  // the main loop's next turn, no popup left
    EXPECT_EQ(answer.value, true);
    EXPECT_EQ(f.sim->clock().uptime(), start);
    EXPECT_EQ(lines(log, "capture.menuRelease requested menus=1 trackingMode=true"), 1);
    EXPECT_EQ(lines(log, "capture.menuRelease done elapsedMs=0 remaining=0"), 1);
    // The monitor was told the menu closed.
    EXPECT_FALSE(f.performance.menuVisible);
}

TEST(ActiveMenuTracker, AMenuThatNeverReportsItsEndIsForgottenAfterTheTimeOut)
{
    SimHost::Scope sim;
    MenuTrackingCenter center;  // only what the test posts
    ActiveMenuTracker tracker(center, true);
    QMenu menu;  // never shown: closing it reports nothing
    center.post(MenuTrackingCenter::Event::didBeginTracking, &menu);
    tracker.addDelegateMenu(&menu);

    LogCapture log;
    Answer answer;
    tracker.releaseInputForCapture(0.5, 0.25, answer.receiver());
    QCoreApplication::processEvents();
    sim->clock().advance(0.49);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.value);
    EXPECT_EQ(tracker.liveMenus().size(), 1u);

    sim->clock().advance(0.01);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.value, true);
    EXPECT_TRUE(tracker.notificationMenus().empty());
    EXPECT_TRUE(tracker.delegateMenus().empty());
    EXPECT_EQ(lines(log, "capture.menuRelease requested menus=1 trackingMode=false"), 1);
    EXPECT_EQ(lines(log, "capture.menuRelease done elapsedMs=500 remaining=0"), 1);

    // The finish action left among the waiters runs harmlessly at the next idle moment.
    tracker.resumeWaitersIfIdle();
    EXPECT_EQ(tracker.waiterCount(), 0u);
}

TEST(ActiveMenuTracker, ADestroyedMenuIsNotCountedAndOneMenuRecordedTwiceCountsOnce)
{
    SimHost::Scope sim;
    MenuTrackingCenter center;
    ActiveMenuTracker tracker(center, true);
    auto gone = std::make_unique<QMenu>();
    QMenu kept;
    center.post(MenuTrackingCenter::Event::didBeginTracking, gone.get());
    tracker.addDelegateMenu(gone.get());
    center.post(MenuTrackingCenter::Event::didBeginTracking, &kept);
    tracker.addDelegateMenu(&kept);
    gone.reset();
    EXPECT_EQ(tracker.liveMenus(), std::vector<QMenu*>{&kept});
    EXPECT_EQ(tracker.notificationMenus().size(), 1u);  // pruned by the read

    LogCapture log;
    Answer answer;
    tracker.releaseInputForCapture(0.5, 0.25, answer.receiver());
    EXPECT_EQ(lines(log, "capture.menuRelease requested menus=1 trackingMode=false"), 1);

    // Its end reported: released without waiting for the time-out.
    center.post(MenuTrackingCenter::Event::didEndTracking, &kept);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.value, true);

    // A destroyed menu alone is nothing to release.
    auto alone = std::make_unique<QMenu>();
    center.post(MenuTrackingCenter::Event::didBeginTracking, alone.get());
    alone.reset();
    Answer second;
    tracker.releaseInputForCapture(0.5, 0.25, second.receiver());
    EXPECT_EQ(second.value, false);
}

TEST(ActiveMenuTracker, InTrackingModeWithNoRecordedMenuItWaitsOnlyForTheDefaultMode)
{
    SimHost::Scope sim;
    MenuTrackingCenter center;  // does not see the popup below
    ActiveMenuTracker tracker(center, true);
    QMenu popup;
    popup.addAction(QStringLiteral("一项"));
    popup.popup(QPoint(10, 10));
    ASSERT_TRUE(MenuTracking::isEventTracking());

    LogCapture log;
    Answer answer;
    tracker.releaseInputForCapture(0.5, 0.25, answer.receiver());
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.value);
    EXPECT_TRUE(popup.isVisible());  // no menu step: nothing was closed

    sim->clock().advance(0.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.value, true);
    EXPECT_EQ(lines(log, "capture.menuRelease requested menus=0 trackingMode=true"), 1);
    EXPECT_EQ(lines(log, "capture.menuRelease done elapsedMs=250 remaining=0"), 1);
    popup.hide();
    QCoreApplication::processEvents();
}

TEST(ActiveMenuTracker, NotificationsFromAnotherThreadAreHandledOnTheMainThread)
{
    SimHost::Scope sim;
    MenuTrackingCenter center;
    ActiveMenuTracker tracker(center, true);
    QMenu menu;
    std::thread poster([&] { center.post(MenuTrackingCenter::Event::didBeginTracking, &menu); });
    poster.join();
    EXPECT_TRUE(tracker.notificationMenus().empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tracker.notificationMenus().size(), 1u);
}
