#include "Base/ObserverList.h"
#include "Platform/Host.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Shared/CaptureClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <QColor>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace CaptureClipboardTestsFixtures {

QByteArray pngOf(QColor colour)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixelColor(3, 2, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PasteboardItem textItem(const QString& text)
{
    PasteboardItem item;
    item.setString(text);
    return item;
}

// What the event-tap thread sees.
bool containsScreenshotOffMain(CaptureClipboard::Tracker& tracker)
{
    bool result = false;
    std::thread([&] { result = tracker.containsScreenshot(); }).join();
    return result;
}

class CaptureClipboardTest : public ::testing::Test {
protected:
    MemoryPasteboard& board() { return sim->simPasteboard(); }
    CaptureClipboard::Tracker& tracker() { return *clipboard.tracker; }
    void post(SystemEvent event) { sim->simSystemEvents().post(event); }
    void anotherApplicationCopies() { board().write({textItem(QStringLiteral("copied elsewhere"))}); }

    SimHost::Scope sim;
    CaptureClipboard clipboard = CaptureClipboard::general();
    const QByteArray png = pngOf(Qt::darkCyan);
};

}  // namespace CaptureClipboardTestsFixtures

using namespace CaptureClipboardTestsFixtures;

TEST_F(CaptureClipboardTest, CopyPutsOnlyThePNGOnThePasteboardAndMarksIt)
{
    board().write({textItem(QStringLiteral("before"))});
    EXPECT_FALSE(tracker().containsScreenshot());

    ASSERT_TRUE(clipboard.copy(png));
    const auto items = board().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].types(), QStringList{PasteboardType::png});
    EXPECT_EQ(items[0].data(PasteboardType::png), png);
    EXPECT_TRUE(tracker().containsScreenshot());
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));
    EXPECT_TRUE(tracker().hasTimer());
    EXPECT_EQ(&tracker(), CaptureClipboard::general().tracker.get());
}

TEST_F(CaptureClipboardTest, AnotherCopyIsSeenAtOnceOnTheMainThreadAndOffItOnlyAfterAMainThreadCheck)
{
    ASSERT_TRUE(clipboard.copy(png));
    anotherApplicationCopies();
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));
    std::thread([&] { tracker().refreshIfNeeded(); }).join();  // off the main thread: nothing
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));

    EXPECT_FALSE(tracker().containsScreenshot());
    EXPECT_FALSE(containsScreenshotOffMain(tracker()));
    EXPECT_FALSE(tracker().hasTimer());
}

TEST_F(CaptureClipboardTest, TheThreeSecondCheckRepeatsWhileTheScreenshotStaysAndDropsItOnceChanged)
{
    ASSERT_TRUE(clipboard.copy(png));
    sim->clock().advance(2.9);
    EXPECT_TRUE(tracker().hasTimer());
    sim->clock().advance(3.2);  // two checks: nothing changed
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));
    EXPECT_TRUE(tracker().hasTimer());

    anotherApplicationCopies();
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));
    EXPECT_EQ(sim->clock().nextDueIn(), seconds(2.9));
    sim->clock().advance(2.9);
    EXPECT_FALSE(containsScreenshotOffMain(tracker()));
    EXPECT_FALSE(tracker().hasTimer());
    EXPECT_EQ(sim->clock().pending(), 0u);
}

// Where the pasteboard reports every change (the X11 clipboard) the tracker follows the reports and
// never polls.
class ReportingPasteboard : public MemoryPasteboard {
public:
    ReportingPasteboard() : MemoryPasteboard(Pasteboard::generalName) { }
    bool reportsChanges() const override { return true; }
    Subscription addChangeObserver(std::function<void()> observer) override { return m_observers.add(std::move(observer)); }
    void outsideCopy()
    {
        write({textItem(QStringLiteral("copied elsewhere"))});
        m_observers.notify();
    }

private:
    ObserverList<> m_observers;
};

TEST_F(CaptureClipboardTest, WhereChangesAreReportedTheReportDropsTheMarkAndNothingPolls)
{
    const auto reporting = std::make_shared<ReportingPasteboard>();
    CaptureClipboard own(reporting);
    ASSERT_TRUE(own.copy(png));
    EXPECT_FALSE(own.tracker->hasTimer());
    EXPECT_TRUE(own.tracker->followsChangeReports());
    EXPECT_EQ(sim->clock().pending(), 0u);
    reporting->outsideCopy();
    EXPECT_FALSE(containsScreenshotOffMain(*own.tracker));
    EXPECT_FALSE(own.tracker->followsChangeReports());

    // Paused, it follows nothing; resuming with the screenshot still there follows again.
    ASSERT_TRUE(own.copy(png));
    post(SystemEvent::screenIsLocked);
    EXPECT_FALSE(own.tracker->followsChangeReports());
    post(SystemEvent::screenIsUnlocked);
    EXPECT_TRUE(own.tracker->followsChangeReports());
    EXPECT_TRUE(own.tracker->containsScreenshot());
}

TEST_F(CaptureClipboardTest, ANewCopyReplacesTheMark)
{
    ASSERT_TRUE(clipboard.copy(png));
    anotherApplicationCopies();
    ASSERT_TRUE(clipboard.copy(pngOf(Qt::red)));
    EXPECT_TRUE(tracker().containsScreenshot());
    sim->clock().advance(10);
    EXPECT_TRUE(tracker().containsScreenshot());
}

TEST_F(CaptureClipboardTest, ARefusedItemChangesNeitherThePasteboardNorTheMark)
{
    ASSERT_TRUE(clipboard.copy(png));
    const auto count = board().changeCount();
    EXPECT_FALSE(clipboard.copy(QByteArray()));
    EXPECT_EQ(board().changeCount(), count);
    EXPECT_EQ(board().data(PasteboardType::png), png);
    EXPECT_TRUE(tracker().containsScreenshot());
}

// A write that fails must not leave the user's clipboard empty, and marks nothing.
TEST_F(CaptureClipboardTest, AFailedWriteKeepsTheUsersClipboardAndSetsNoMark)
{
    board().write({textItem(QStringLiteral("the user's text"))});
    board().setFailsWrites(true);
    EXPECT_FALSE(clipboard.copy(png));
    EXPECT_EQ(board().string(), QStringLiteral("the user's text"));
    EXPECT_FALSE(tracker().containsScreenshot());
    EXPECT_FALSE(tracker().hasTimer());

    // With an earlier screenshot still there, the failure leaves that screenshot and its mark.
    board().setFailsWrites(false);
    ASSERT_TRUE(clipboard.copy(png));
    board().setFailsWrites(true);
    EXPECT_FALSE(clipboard.copy(pngOf(Qt::red)));
    EXPECT_EQ(board().data(PasteboardType::png), png);
    EXPECT_TRUE(tracker().containsScreenshot());
}

// Each pause event stops the check; its resume event checks at once and starts it again.
TEST_F(CaptureClipboardTest, EachPauseEventStopsTheCheckAndItsResumeChecksAtOnce)
{
    const std::pair<SystemEvent, SystemEvent> pairs[] = {
        {SystemEvent::willSleep, SystemEvent::didWake},
        {SystemEvent::screensDidSleep, SystemEvent::screensDidWake},
        {SystemEvent::sessionDidResignActive, SystemEvent::sessionDidBecomeActive},
        {SystemEvent::screenIsLocked, SystemEvent::screenIsUnlocked},
    };
    for (const auto& [pause, resume] : pairs) {
        SCOPED_TRACE(int(pause));
        ASSERT_TRUE(clipboard.copy(png));
        post(pause);
        EXPECT_TRUE(tracker().isPaused());
        EXPECT_FALSE(tracker().hasTimer());
        EXPECT_EQ(sim->clock().pending(), 0u);
        sim->clock().advance(30);
        EXPECT_TRUE(tracker().containsScreenshot());

        post(resume);  // the screenshot is still there: the check starts again
        EXPECT_FALSE(tracker().isPaused());
        EXPECT_TRUE(tracker().hasTimer());

        post(pause);
        anotherApplicationCopies();
        post(resume);  // changed meanwhile: dropped at once, no check started
        EXPECT_FALSE(containsScreenshotOffMain(tracker()));
        EXPECT_FALSE(tracker().hasTimer());
    }
    post(SystemEvent::powerStateDidChange);
    EXPECT_FALSE(tracker().isPaused());
}

TEST_F(CaptureClipboardTest, OverlappingPausesResumeOnlyWhenTheLastEnds)
{
    ASSERT_TRUE(clipboard.copy(png));
    post(SystemEvent::screensDidSleep);
    post(SystemEvent::screenIsLocked);
    post(SystemEvent::screensDidWake);
    EXPECT_TRUE(tracker().isPaused());
    EXPECT_FALSE(tracker().hasTimer());

    // A copy while paused marks but starts no check.
    anotherApplicationCopies();
    ASSERT_TRUE(clipboard.copy(png));
    EXPECT_TRUE(tracker().containsScreenshot());
    EXPECT_FALSE(tracker().hasTimer());

    post(SystemEvent::screenIsUnlocked);
    EXPECT_TRUE(tracker().hasTimer());
    EXPECT_TRUE(tracker().containsScreenshot());
}

TEST_F(CaptureClipboardTest, EventsBeforeTheFirstCopyAreNotFollowed)
{
    post(SystemEvent::screenIsLocked);
    ASSERT_TRUE(clipboard.copy(png));
    EXPECT_FALSE(tracker().isPaused());
    EXPECT_TRUE(tracker().hasTimer());
}

TEST_F(CaptureClipboardTest, AMarkFromAnotherThreadStartsTheCheckOnTheMainThread)
{
    bool copied = false;
    std::thread([&] { copied = clipboard.copy(png); }).join();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(containsScreenshotOffMain(tracker()));
    EXPECT_FALSE(tracker().hasTimer());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tracker().hasTimer());
}

TEST_F(CaptureClipboardTest, ATrackerOfAnotherPasteboardMarksButNeverChecksOrPauses)
{
    CaptureClipboard other(std::make_shared<MemoryPasteboard>(QStringLiteral("Apple CFPasteboard find")));
    ASSERT_TRUE(other.copy(png));
    EXPECT_TRUE(other.tracker->containsScreenshot());
    EXPECT_FALSE(other.tracker->hasTimer());
    EXPECT_EQ(sim->clock().pending(), 0u);
    post(SystemEvent::screenIsLocked);
    EXPECT_FALSE(other.tracker->isPaused());
    EXPECT_FALSE(tracker().containsScreenshot());  // the general one knows nothing of it
}

// The whole path on this machine's clipboard (the offscreen platform's).
TEST(CaptureClipboardOnLinux, APNGComesBackByteIdenticalAndIsRecognisedUntilReplaced)
{
    QGuiApplication::clipboard()->clear();
    SimHost::Options options;
    options.pasteboard = makeLinuxPasteboard();
    SimHost::Scope sim(std::move(options));
    Pasteboard& board = Host::current().pasteboard();
    const auto start = board.changeCount();
    const QByteArray png = pngOf(Qt::darkMagenta);

    CaptureClipboard clipboard = CaptureClipboard::general();
    ASSERT_TRUE(clipboard.copy(png));
    EXPECT_EQ(board.changeCount(), start + 1);
    EXPECT_EQ(board.data(PasteboardType::png), png);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), png);
    EXPECT_TRUE(clipboard.tracker->containsScreenshot());
    sim->clock().advance(3);
    EXPECT_TRUE(containsScreenshotOffMain(*clipboard.tracker));

    ASSERT_TRUE(clipboard.copy(pngOf(Qt::yellow)));  // our own copy replaces our own
    EXPECT_EQ(board.changeCount(), start + 2);
    EXPECT_TRUE(clipboard.tracker->containsScreenshot());

    QGuiApplication::clipboard()->setText(QStringLiteral("another program's copy"));
    EXPECT_EQ(board.changeCount(), start + 3);
    EXPECT_TRUE(containsScreenshotOffMain(*clipboard.tracker));
    sim->clock().advance(3);
    EXPECT_FALSE(containsScreenshotOffMain(*clipboard.tracker));
    EXPECT_EQ(board.changeCount(), start + 3);
}
