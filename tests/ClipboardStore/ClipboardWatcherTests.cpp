#include "ClipboardStore/ClipboardWatcher.h"

#include "Base/ObserverList.h"
#include "Platform/ClipboardOwner.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Shared/CaptureClipboard.h"
#include "StoreOpsSupport.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <functional>
#include <utility>
#include <vector>

namespace watcher_tests {

QByteArray encoded(const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
QByteArray pngData(int width = 4, int height = 3) { return encoded("PNG", width, height); }
QByteArray tiffData() { return encoded("TIFF", 5, 2); }

QByteArray gifData(int frames) { return image_fixtures::gif(frames); }

// `data` padded after its end to exactly `size` bytes (image readers stop at the image's end).
QByteArray padded(QByteArray data, qsizetype size)
{
    data.append(QByteArray(size - data.size(), '\0'));
    return data;
}

PasteboardItem item(std::initializer_list<std::pair<QString, QByteArray>> flavours)
{
    PasteboardItem result;
    for (const auto& [type, data] : flavours) result.setData(data, type);
    return result;
}

PasteboardItem fileItem(const QString& url) { return item({{PasteboardType::fileURL, url.toUtf8()}}); }

// A pasteboard that is written once more by someone else while the watcher reads a flavour.
class ChangingPasteboard : public MemoryPasteboard {
public:
    ChangingPasteboard() : MemoryPasteboard(QStringLiteral("test")) { }
    std::optional<QByteArray> data(const QString& type) const override
    {
        auto result = MemoryPasteboard::data(type);
        if (std::exchange(changeOnRead, std::nullopt))
            const_cast<ChangingPasteboard*>(this)->write({item({{PasteboardType::string, "newer"}})});
        return result;
    }
    mutable std::optional<bool> changeOnRead;
};

// The contents of one change as a pasteboard read them the moment it heard of it.
class HeldChange : public MemoryPasteboard {
public:
    explicit HeldChange(const Pasteboard& from) : MemoryPasteboard(Pasteboard::generalName), m_count(from.changeCount())
    {
        write(from.items());
    }
    std::int64_t changeCount() const override { return m_count; }
    bool holdsItsChange() const override { return true; }

private:
    std::int64_t m_count;
};

// A pasteboard that reports each outside change, and whose contents are read in the background:
// the reads wait until the test runs them (on the main thread, with the pasteboard as it is then,
// or with `holds` as it was when the read was asked for).
class ReportingPasteboard : public MemoryPasteboard {
public:
    ReportingPasteboard() : MemoryPasteboard(Pasteboard::generalName) { }

    bool reportsChanges() const override { return true; }
    bool reportsChangesOnlyWhileFocused() const override { return whileFocused; }
    Subscription addChangeObserver(std::function<void()> observer) override { return m_observers.add(std::move(observer)); }
    bool readInBackground(std::function<void(const Pasteboard&)> work) override
    {
        if (holds) {
            auto held = std::make_shared<HeldChange>(*this);
            m_reads.push_back([held, work = std::move(work)](const Pasteboard&) { work(*held); });
            return true;
        }
        m_reads.push_back(std::move(work));
        return true;
    }
    bool readTimedOut() const override { return timesOut; }

    // Another program's copy, reported.
    void outsideCopy(const QString& text)
    {
        write({item({{PasteboardType::string, text.toUtf8()}})});
        m_observers.notify();
    }
    // Runs the reads asked for so far, in order; how many ran.
    std::size_t runReads()
    {
        auto reads = std::exchange(m_reads, {});
        for (auto& read : reads) read(*this);
        return reads.size();
    }

    bool timesOut = false;
    bool holds = false;
    bool whileFocused = false;

private:
    ObserverList<> m_observers;
    std::vector<std::function<void(const Pasteboard&)>> m_reads;
};

}  // namespace watcher_tests

using namespace watcher_tests;

class ClipboardWatcherTest : public StoreOpsTest {
protected:
    MemoryPasteboard& pasteboard() { return sim->simPasteboard(); }
    void copy(std::vector<PasteboardItem> items) { ASSERT_TRUE(pasteboard().write(items)); }
    void copyText(const QString& text) { copy({item({{PasteboardType::string, text.toUtf8()}})}); }
    std::unique_ptr<ClipboardWatcher> makeWatcher(std::shared_ptr<Pasteboard> board = {})
    {
        auto made = std::make_unique<ClipboardWatcher>(*store, board ? board : sim->sharedPasteboard(),
                                                       [this] { return config; });
        made->onLocalCapture = [this](const ClipboardCapture& capture) { captures.push_back(capture); };
        return made;
    }

    ClipboardConfig config;
    std::vector<ClipboardCapture> captures;
    std::unique_ptr<ClipboardWatcher> watcher = makeWatcher();
};

TEST_F(ClipboardWatcherTest, QuickChecksWithinTheDelayGiveOneCheckAfterTheLast)
{
    watcher->start();
    copyText(QStringLiteral("one"));
    watcher->scheduleQuickCheck();
    sim->clock().advance(0.1);
    watcher->scheduleQuickCheck();
    sim->clock().advance(0.17);
    EXPECT_TRUE(captures.empty());
    sim->clock().advance(0.01);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("one")});
    EXPECT_FALSE(watcher->hasQuickCheck());

    // A quick check asked for while stopped does nothing, and a pending one dies with stop().
    copyText(QStringLiteral("two"));
    watcher->scheduleQuickCheck();
    watcher->stop();
    watcher->scheduleQuickCheck();
    sim->clock().advance(5);
    EXPECT_EQ(captures.size(), 1u);
}

TEST_F(ClipboardWatcherTest, OnlyChangesMadeWhileRunningAreRecordedByThePoll)
{
    copyText(QStringLiteral("before start"));
    watcher->start();
    sim->clock().advance(1.5);
    EXPECT_TRUE(captures.empty());

    copyText(QStringLiteral("while running"));
    sim->clock().advance(1.49);
    EXPECT_TRUE(captures.empty());
    sim->clock().advance(0.01);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("while running")});

    watcher->stop();
    EXPECT_FALSE(watcher->hasTimer());
    copyText(QStringLiteral("while stopped"));
    sim->clock().advance(3);
    watcher->start();
    watcher->check();
    copyText(QStringLiteral("after restart"));
    sim->clock().advance(1.5);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("while running"), QStringLiteral("after restart")}));
}

TEST_F(ClipboardWatcherTest, TheProgramsOwnWriteIsSkippedAndTheNextOutsideChangeRecorded)
{
    watcher->start();
    copyText(QStringLiteral("own"));
    watcher->ownChangeCount = pasteboard().changeCount();
    watcher->check();
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(watcher->lastChangeCount, pasteboard().changeCount());
    copyText(QStringLiteral("outside"));
    watcher->check();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("outside")});
}

TEST_F(ClipboardWatcherTest, ACopyInAnApplicationRecordsItAsTheSourceEvenAfterASwitch)
{
    const auto editor = sim->launch<SimApplication>(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto other = sim->launch<SimApplication>(QStringLiteral("com.example.other"), QStringLiteral("Other"));
    watcher->start();

    sim->desktop().activate(editor->pid());
    copyText(QStringLiteral("from the editor"));
    sim->clock().advance(1.5);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].sourceApp, QStringLiteral("com.example.editor"));

    // Copied in the editor; the user switches before the next poll and the switch checks at once
    // with the application that was in front.
    copyText(QStringLiteral("copied just before a switch"));
    sim->desktop().activate(other->pid());
    watcher->check(QStringLiteral("com.example.editor"));
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(captures[1].sourceApp, QStringLiteral("com.example.editor"));

    // An excluded source records nothing, and the content is not looked at again once the front
    // application is one that is not excluded.
    config.excludedApps = {QStringLiteral("com.example.other")};
    copyText(QStringLiteral("secret"));
    watcher->check();
    sim->desktop().activate(editor->pid());
    watcher->check();
    sim->clock().advance(3);
    EXPECT_EQ(captures.size(), 2u);
}

TEST_F(ClipboardWatcherTest, WhereTheWindowSystemNamesTheClipboardsOwnerTheCopyIsCreditedToItNotToTheFront)
{
    const auto front = sim->launch<SimApplication>(QStringLiteral("com.example.files"), QStringLiteral("Files"));
    sim->desktop().activate(front->pid());
    ClipboardOwner::Answer owner{true, QStringLiteral("com.example.terminal")};
    HostServices::current().service<ClipboardOwner>()->ask = [&] { return owner; };
    watcher->start();

    copyText(QStringLiteral("from the terminal"));
    watcher->check();
    // Named by the owner even when the check comes with the application that was in front.
    copyText(QStringLiteral("just before a switch"));
    watcher->check(QStringLiteral("com.example.files"));
    // An owner that names no application: unknown, never the application in front.
    owner = {true, std::nullopt};
    copyText(QStringLiteral("from a shell tool"));
    watcher->check();
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures[0].sourceApp, QStringLiteral("com.example.terminal"));
    EXPECT_EQ(captures[1].sourceApp, QStringLiteral("com.example.terminal"));
    EXPECT_EQ(captures[2].sourceApp, std::nullopt);

    // The owner decides the exclusion too.
    config.excludedApps = {QStringLiteral("com.example.vault")};
    owner = {true, QStringLiteral("com.example.vault")};
    copyText(QStringLiteral("secret"));
    watcher->check();
    EXPECT_EQ(captures.size(), 3u);

    // Where the window system cannot tell, the front application is the source.
    owner = {};
    copyText(QStringLiteral("untold"));
    watcher->check();
    ASSERT_EQ(captures.size(), 4u);
    EXPECT_EQ(captures[3].sourceApp, QStringLiteral("com.example.files"));
    HostServices::current().service<ClipboardOwner>()->ask = nullptr;
}

TEST_F(ClipboardWatcherTest, NothingIsReadFromTheGeneralPasteboardWithoutAccessOrWithTheHistoryOff)
{
    sim->simPermissions().setOperatingSystemVersion({26, 0, 0});
    watcher->start();
    for (const int behaviour : {SystemPermissions::pasteboardAsk, SystemPermissions::pasteboardAlwaysDeny}) {
        sim->simPermissions().setPasteboardAccessBehavior(behaviour);
        copyText(QStringLiteral("guarded"));
        const int reads = pasteboard().readCount();
        watcher->check();
        EXPECT_EQ(pasteboard().readCount(), reads) << behaviour;
    }
    sim->simPermissions().setPasteboardAccessBehavior(SystemPermissions::pasteboardAlwaysAllow);
    config.enabled = false;
    copyText(QStringLiteral("history off"));
    const int reads = pasteboard().readCount();
    watcher->check();
    EXPECT_EQ(pasteboard().readCount(), reads);
    config.enabled = true;
    copyText(QStringLiteral("allowed"));
    watcher->check();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("allowed")});
}

TEST_F(ClipboardWatcherTest, ThePollStopsWhilePausedAndResumesWithACheckOnceEveryCauseHasEnded)
{
    watcher->start();
    auto& events = sim->simSystemEvents();
    events.post(SystemEvent::willSleep);
    events.post(SystemEvent::screenIsLocked);
    EXPECT_TRUE(watcher->isPaused());
    EXPECT_FALSE(watcher->hasTimer());
    copyText(QStringLiteral("during sleep"));
    watcher->scheduleQuickCheck();
    sim->clock().advance(10);
    EXPECT_TRUE(captures.empty());

    events.post(SystemEvent::didWake);
    EXPECT_TRUE(captures.empty());  // still locked
    events.post(SystemEvent::screenIsUnlocked);
    EXPECT_EQ(captures.size(), 1u);  // the check on resuming, at once
    EXPECT_TRUE(watcher->hasTimer());

    const std::pair<SystemEvent, SystemEvent> pairs[] = {
        {SystemEvent::willSleep, SystemEvent::didWake},
        {SystemEvent::screensDidSleep, SystemEvent::screensDidWake},
        {SystemEvent::screenIsLocked, SystemEvent::screenIsUnlocked},
        {SystemEvent::sessionDidResignActive, SystemEvent::sessionDidBecomeActive},
    };
    for (const auto& [pause, resume] : pairs) {
        const std::size_t before = captures.size();
        events.post(pause);
        EXPECT_FALSE(watcher->hasTimer()) << int(pause);
        copyText(QStringLiteral("pause %1").arg(int(pause)));
        sim->clock().advance(5);
        EXPECT_EQ(captures.size(), before) << int(pause);
        events.post(resume);
        EXPECT_EQ(captures.size(), before + 1) << int(resume);
        EXPECT_TRUE(watcher->hasTimer()) << int(resume);
    }

    // Events while stopped change nothing: the next start is not paused.
    watcher->stop();
    events.post(SystemEvent::willSleep);
    watcher->start();
    EXPECT_FALSE(watcher->isPaused());
}

TEST_F(ClipboardWatcherTest, LowPowerModePollsEveryThreeSeconds)
{
    watcher->start();
    sim->simSystemEvents().setLowPowerMode(true);
    sim->simSystemEvents().post(SystemEvent::powerStateDidChange);
    EXPECT_TRUE(watcher->lowPowerMode());
    copyText(QStringLiteral("slow"));
    sim->clock().advance(2.9);
    EXPECT_TRUE(captures.empty());
    sim->clock().advance(0.1);
    EXPECT_EQ(captures.size(), 1u);
}

TEST_F(ClipboardWatcherTest, AChangeDuringTheReadAddsNothingAndTheNextCheckRecordsTheNewerContent)
{
    auto changing = std::make_shared<ChangingPasteboard>();
    auto own = makeWatcher(changing);
    own->start();
    changing->write({item({{PasteboardType::string, "older"}, {PasteboardType::html, "<b>older</b>"}})});
    changing->changeOnRead = true;
    own->check();
    EXPECT_TRUE(captures.empty());
    own->check();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("newer")});
}

TEST_F(ClipboardWatcherTest, TheWatcherGoneLeavesNothingBehindOnTheClock)
{
    watcher->start();
    watcher->scheduleQuickCheck();
    watcher.reset();
    copyText(QStringLiteral("after"));
    sim->clock().advance(10);
    sim->simSystemEvents().post(SystemEvent::willSleep);
    EXPECT_TRUE(captures.empty());
}

// Where the pasteboard reports changes and is read in the background (another program's X11
// clipboard), each report is read at once, nothing polls, and a read counts only for the change it
// was made for.
class ClipboardWatcherWithReportsTest : public ClipboardWatcherTest {
protected:
    void SetUp() override
    {
        watcher = makeWatcher(board);
        watcher->start();
    }
    std::shared_ptr<ReportingPasteboard> board = std::make_shared<ReportingPasteboard>();
};

TEST_F(ClipboardWatcherWithReportsTest, EachReportedCopyIsReadAtOnceAndNothingPolls)
{
    EXPECT_TRUE(watcher->followsChangeReports());
    EXPECT_FALSE(watcher->hasTimer());
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        board->outsideCopy(text);
        EXPECT_EQ(board->runReads(), 1u) << text.toStdString();
    }
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));

    // A change nobody reported is not found by a poll: there is none.
    ASSERT_TRUE(board->write({item({{PasteboardType::string, "unreported"}})}));
    sim->clock().advance(60);
    EXPECT_EQ(board->runReads(), 0u);
    EXPECT_EQ(captures.size(), 3u);
    // The early checks still look.
    watcher->scheduleQuickCheck();
    sim->clock().advance(0.18);
    board->runReads();
    EXPECT_EQ(captures.size(), 4u);
}

// The start line says which copies are heard: every one, or (a compositor that tells the clipboard
// only to a focused program) those the program learns of while one of its windows has the focus.
TEST_F(ClipboardWatcherWithReportsTest, TheStartLineSaysWhichCopiesAreHeard)
{
    const struct {
        bool whileFocused;
        const char* line;
    } cases[] = {
        {false, "剪贴板监视已开始：此后的每次复制都会收到通知"},
        {true, "剪贴板监视已开始：只在本程序的窗口有焦点时收到复制的通知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        watcher->stop();
        board->whileFocused = c.whileFocused;
        LogCapture log;
        watcher->start();
        EXPECT_EQ(log.count(QStringLiteral("剪贴板监视已开始")), 1);
        EXPECT_EQ(log.count(QString::fromUtf8(c.line)), 1);
    }
}

TEST_F(ClipboardWatcherWithReportsTest, AReadThatFindsANewerChangeLeavesItToThatChangesRead)
{
    board->outsideCopy(QStringLiteral("older"));
    board->outsideCopy(QStringLiteral("newer"));
    EXPECT_EQ(board->runReads(), 2u);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("newer")});
    ASSERT_EQ(captures.size(), 1u);
}

// Where each change's contents are held as they were when it was heard, a copy replaced before its
// read ran is still recorded, before the one that replaced it; a read that outlived its run still
// adds nothing.
TEST_F(ClipboardWatcherWithReportsTest, ContentsHeldAtEachChangeAreEachRecordedInOrderHoweverLateTheReadsRun)
{
    board->holds = true;
    board->outsideCopy(QStringLiteral("older"));
    board->outsideCopy(QStringLiteral("newer"));
    EXPECT_EQ(board->runReads(), 2u);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("older"), QStringLiteral("newer")}));

    board->outsideCopy(QStringLiteral("read across a restart"));
    watcher->stop();
    watcher->start();
    board->runReads();
    EXPECT_EQ(captures.size(), 2u);
}

TEST_F(ClipboardWatcherWithReportsTest, ReadsThatTimedOutOrOutlivedTheirRunAddNothing)
{
    // The owner stopped answering: whatever was read is dropped, and the next copy is read anew.
    board->timesOut = true;
    board->outsideCopy(QStringLiteral("partial"));
    board->runReads();
    board->timesOut = false;
    EXPECT_TRUE(captures.empty());

    // Stopped, or stopped and started again, while the read was on its way.
    board->outsideCopy(QStringLiteral("read while stopping"));
    watcher->stop();
    board->runReads();
    board->outsideCopy(QStringLiteral("read across a restart"));
    watcher->stop();
    watcher->start();
    EXPECT_FALSE(watcher->hasTimer());
    board->runReads();
    EXPECT_TRUE(captures.empty());

    // Reports while stopped or paused are not read; resuming reads the latest content once.
    watcher->stop();
    board->outsideCopy(QStringLiteral("while stopped"));
    EXPECT_EQ(board->runReads(), 0u);
    watcher->start();
    sim->simSystemEvents().post(SystemEvent::screenIsLocked);
    board->outsideCopy(QStringLiteral("while locked"));
    EXPECT_EQ(board->runReads(), 0u);
    sim->simSystemEvents().post(SystemEvent::screenIsUnlocked);
    EXPECT_FALSE(watcher->hasTimer());
    board->runReads();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("while locked")});
}

TEST_F(ClipboardWatcherWithReportsTest, TheWatcherGoneBeforeItsReadEndsIsNotCalled)
{
    board->outsideCopy(QStringLiteral("late"));
    watcher.reset();
    EXPECT_EQ(board->runReads(), 1u);
    EXPECT_TRUE(captures.empty());
    board->outsideCopy(QStringLiteral("after"));
    EXPECT_EQ(board->runReads(), 0u);
}

// What one pasteboard's content becomes.
class ClipboardCaptureTest : public ::testing::Test {
protected:
    std::optional<ClipboardCapture> capture(std::vector<PasteboardItem> items, bool recordImages = true,
                                            std::optional<QString> source = QStringLiteral("com.example.app"))
    {
        MemoryPasteboard board(QStringLiteral("test"));
        board.write(items);
        return ClipboardWatcher::capture(board, recordImages, source);
    }
    SimHost::Scope sim;
};

TEST_F(ClipboardCaptureTest, EveryMarkerTypeBesideTextRecordsNothing)
{
    ASSERT_EQ(ClipboardWatcher::ignoredTypes.size(), 8);
    for (const QString& marker : ClipboardWatcher::ignoredTypes) {
        // On a later item too: markers are looked for on the whole pasteboard.
        EXPECT_FALSE(capture({item({{PasteboardType::string, "password"}}), item({{marker, ""}})})) << marker.toStdString();
    }
    EXPECT_TRUE(capture({item({{PasteboardType::string, "password"}, {QStringLiteral("org.nspasteboard.concealedtype"), ""}})}));
    EXPECT_FALSE(capture({}));
}

TEST_F(ClipboardCaptureTest, TextKeepsItsFlavoursWithinTheLimits)
{
    const QByteArray rtf = "{\\rtf1 x}";
    const QByteArray html = "<b>x</b>";
    const auto text = capture(
        {item({{PasteboardType::string, " x \n"}, {PasteboardType::rtf, rtf}, {PasteboardType::html, html}})});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, ClipboardItem::Kind::text);
    EXPECT_EQ(text->text, QStringLiteral(" x \n"));  // not trimmed
    EXPECT_EQ(text->extras, (std::map<QString, QByteArray>{{PasteboardType::rtf, rtf}, {PasteboardType::html, html}}));
    EXPECT_EQ(text->fingerprint, ClipboardStore::fingerprint({"text", " x \n"}));
    EXPECT_EQ(text->sourceApp, QStringLiteral("com.example.app"));

    struct Case {
        const char* name;
        QString text;
        qsizetype rtfBytes;
        std::optional<QString> source;
        std::size_t extras;
    };
    const Case cases[] = {
        {"65,536 units keep the flavours", QString(65'536, QLatin1Char('a')), 10, std::nullopt, 2},
        {"65,537 units lose them", QString(65'537, QLatin1Char('a')), 10, std::nullopt, 0},
        {"an RTF flavour over 2 MiB alone is left out", QStringLiteral("t"), 2'097'153, std::nullopt, 1},
        {"an RTF flavour of 2 MiB is kept", QStringLiteral("t"), 2'097'152, std::nullopt, 2},
        {"the heavy rich-text application gives none", QStringLiteral("t"), 10, QStringLiteral("com.microsoft.Word"), 0},
    };
    for (const Case& c : cases) {
        const auto got = capture({item({{PasteboardType::string, c.text.toUtf8()},
                                        {PasteboardType::rtf, QByteArray(c.rtfBytes, 'r')},
                                        {PasteboardType::html, html}})},
                                 true, c.source);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->extras.size(), c.extras) << c.name;
        if (c.extras == 1) {
            EXPECT_EQ(got->extras.count(PasteboardType::html), 1u) << c.name;
        }
    }
}

TEST_F(ClipboardCaptureTest, TextOverTheLimitRecordsNothingAndBlankTextFallsThroughToTheImage)
{
    const QByteArray png = pngData();
    const QByteArray atLimit(2'097'152, 'a');
    EXPECT_TRUE(capture({item({{PasteboardType::string, atLimit}})}));
    EXPECT_FALSE(capture({item({{PasteboardType::string, atLimit + 'a'}, {PasteboardType::png, png}})}));
    // Three-byte characters: the limit is in UTF-8 bytes, not in characters.
    EXPECT_FALSE(capture({item({{PasteboardType::string, QString(699'051, QChar(0x4E2D)).toUtf8()}})}));

    const QString blank = QStringLiteral(" \t\n\r\v\f") + QChar(0x85) + QChar(0x2028) + QChar(0x2029);
    const auto image = capture({item({{PasteboardType::string, blank.toUtf8()}, {PasteboardType::png, png}})});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, ClipboardItem::Kind::image);
    EXPECT_EQ(image->png, png);
    EXPECT_FALSE(capture({item({{PasteboardType::string, blank.toUtf8()}})}));
}

TEST_F(ClipboardCaptureTest, FileURLsOnEveryItemGiveOneFilesCapture)
{
    const auto files = capture(
        {fileItem(QStringLiteral("file:///tmp/a/../%E6%96%87%20b.txt")), fileItem(QStringLiteral("file:///tmp/./dir/"))});
    ASSERT_TRUE(files);
    EXPECT_EQ(files->kind, ClipboardItem::Kind::files);
    EXPECT_EQ(files->fileURLs, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/文 b.txt")),
                                            QUrl::fromLocalFile(QStringLiteral("/tmp/dir/"))}));
    EXPECT_EQ(files->fingerprint,
              ClipboardStore::fingerprint({"files", QStringLiteral("/tmp/文 b.txt").toUtf8() + '\0' + "/tmp/dir"}));

    // A file item beside an item that is no file: the first item's text.
    PasteboardItem first = fileItem(QStringLiteral("file:///tmp/a"));
    first.setString(QStringLiteral("/tmp/a"));
    const auto mixed = capture({first, item({{PasteboardType::string, "other"}})});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->kind, ClipboardItem::Kind::text);
    EXPECT_EQ(mixed->text, QStringLiteral("/tmp/a"));

    // Paths joined over 2 MiB record nothing.
    const QString longName = QStringLiteral("/") + QString(1'048'576, QLatin1Char('n'));
    EXPECT_FALSE(
        capture({fileItem(QUrl::fromLocalFile(longName).toString()), fileItem(QUrl::fromLocalFile(longName + 'x').toString())}));
}

TEST_F(ClipboardCaptureTest, ImagesByFormatAndSize)
{
    const QByteArray png = pngData(4, 3);
    const QByteArray tiff = tiffData();
    const QByteArray stillGif = gifData(1);
    const QByteArray animated = gifData(2);
    const auto gifType = ClipboardWatcher::gifPasteboardType;

    const auto still = capture({item({{gifType, stillGif}, {PasteboardType::png, png}})});
    ASSERT_TRUE(still);
    EXPECT_EQ(still->png, png);
    EXPECT_FALSE(still->gif);
    EXPECT_EQ(still->fingerprint, ClipboardStore::fingerprint({"image", png}));
    EXPECT_EQ(still->imageSize, (Size{4, 3}));

    const auto gif = capture({item({{gifType, animated}, {PasteboardType::png, png}})});
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->gif, animated);
    EXPECT_FALSE(gif->png);
    EXPECT_EQ(gif->fingerprint, ClipboardStore::fingerprint({"gif", animated}));

    const auto fromTiff = capture({item({{PasteboardType::tiff, tiff}})});
    ASSERT_TRUE(fromTiff);
    EXPECT_EQ(fromTiff->tiff, tiff);
    EXPECT_EQ(fromTiff->imageSize, (Size{5, 2}));
    EXPECT_EQ(fromTiff->fingerprint, ClipboardStore::fingerprint({"tiff", tiff}));

    const QByteArray atLimit = padded(png, ClipboardWatcher::maxImageBytes);
    const auto big = capture({item({{PasteboardType::png, atLimit}})});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->png->size(), ClipboardWatcher::maxImageBytes);
    EXPECT_FALSE(capture({item({{PasteboardType::png, atLimit + 'x'}, {PasteboardType::tiff, tiff}})}));
    EXPECT_FALSE(capture({item({{PasteboardType::png, "not an image"}, {PasteboardType::tiff, tiff}})}));
    EXPECT_FALSE(capture({item({{PasteboardType::png, png}})}, /*recordImages=*/false));
}

// The watcher on this machine's clipboard (the offscreen platform's in-process clipboard); another
// program's copy is played by setting the clipboard's data directly.
class ClipboardWatcherOnLinuxTest : public ClipboardWatcherTest {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        board = makeLinuxPasteboard();
        watcher = makeWatcher(board);
        watcher->start();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    static void outsideCopy(const std::function<void(QMimeData&)>& fill)
    {
        auto* data = new QMimeData;
        fill(*data);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    std::shared_ptr<Pasteboard> board;
};

TEST_F(ClipboardWatcherOnLinuxTest, OtherProgramsCopiesBecomeItemsAndPasswordsAndOwnWritesDoNot)
{
    outsideCopy([](QMimeData& data) {
        data.setText(QStringLiteral("剪贴板 text"));
        data.setHtml(QStringLiteral("<b>剪贴板</b>"));
    });
    watcher->check();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].text, QStringLiteral("剪贴板 text"));
    EXPECT_EQ(store->extraData(store->items()[0]).at(PasteboardType::html), QStringLiteral("<b>剪贴板</b>").toUtf8());

    outsideCopy([](QMimeData& data) {
        data.setText(QStringLiteral("hunter2"));
        data.setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    });
    watcher->check();
    EXPECT_EQ(store->items().size(), 1u);

    outsideCopy([](QMimeData& data) {
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one")), QUrl::fromLocalFile(QStringLiteral("/tmp/t w o"))});
    });
    watcher->check();
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(captures[1].kind, ClipboardItem::Kind::files);
    EXPECT_EQ(captures[1].fileURLs,
              (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one")), QUrl::fromLocalFile(QStringLiteral("/tmp/t w o"))}));

    const QByteArray png = pngData(7, 5);
    outsideCopy([&](QMimeData& data) { data.setData(QStringLiteral("image/png"), png); });
    watcher->check();
    ASSERT_EQ(captures.size(), 3u);
    const ClipboardItem* image = nullptr;
    for (const ClipboardItem& item : store->items())
        if (item.kind == ClipboardItem::Kind::image) image = &item;
    ASSERT_TRUE(image && image->imageFile);
    EXPECT_EQ(image->imageWidth, 7);
    settle();
    EXPECT_EQ(blobBytes(*image->imageFile), png);

    // The program's own write through the facility, marked as its own, then another program's copy.
    const auto own = board->write({item({{PasteboardType::string, "written back"}})});
    ASSERT_TRUE(own);
    watcher->ownChangeCount = *own;
    watcher->lastChangeCount = *own;
    sim->clock().advance(1.5);
    EXPECT_EQ(captures.size(), 3u);
    outsideCopy([](QMimeData& data) { data.setText(QStringLiteral("next")); });
    sim->clock().advance(1.5);
    ASSERT_EQ(captures.size(), 4u);
    EXPECT_EQ(captures[3].text, QStringLiteral("next"));
}
