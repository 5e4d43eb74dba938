#include "ControllerTestSupport.h"

#include "Clipboard/Controller/LazyTIFFProvider.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardRow.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Permissions.h"
#include "Platform/RunningApplication.h"
#include "Platform/SessionAbilities.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"
#include "Shared/UI/ScreenNotice.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/UI/Symbol.h"
#include "Shared/Localization.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <functional>
#include <sys/stat.h>

namespace {

namespace Keys {
constexpr std::uint16_t shift = 56;
}

}  // namespace

// The simulated "Notes" in front with its focused single-line field; the panel pastes into it.
class ClipboardPasteTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ClipboardController::Options options;
        options.runInBackground = [this](std::function<void()> job) { backgroundJobs.push_back(std::move(job)); };
        makeController(std::move(options));
        notes = sim->launch<SimSingleLineApplication>(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
        sim->desktop().activate(notes->pid());
    }

    QUuid addText(const QString& text, std::map<QString, QByteArray> extras = {})
    {
        ClipboardCapture capture = textCapture(text);
        capture.extras = std::move(extras);
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        return idOf(text);
    }
    QUuid addCapture(ClipboardCapture capture)
    {
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        return history->items().back().id;
    }
    ClipboardItem item(const QUuid& id)
    {
        for (const ClipboardItem& i : history->items())
            if (i.id == id) return i;
        ADD_FAILURE() << "no such item";
        return {};
    }
    // Opens the panel and pastes the record as Return in the search field would.
    void openAndPaste(const QUuid& id)
    {
        showAtPointer();
        ClipboardPanelModel& m = controller->model();
        m.refresh(false);
        m.select(item(id));
        m.pasteSelected();
    }
    QString fieldValue() { return valueOf(*notes->field()); }
    TextRange fieldSelection()
    {
        AXAnyValue range;
        Host::current().accessibility().copyAttributeValue(*notes->field(), QStringLiteral("AXSelectedTextRange"), range);
        TextRange r{-1, -1};
        if (range.value()) range.value()->get(r);
        return r;
    }
    void runBackground()
    {
        auto jobs = std::move(backgroundJobs);
        backgroundJobs.clear();
        for (auto& job : jobs) job();
        deliver();
    }
    std::optional<QString> feedback() { return controller->model().copyFeedback(); }

    std::shared_ptr<SimSingleLineApplication> notes;
    std::vector<std::function<void()>> backgroundJobs;
};

TEST_F(ClipboardPasteTest, TheSelectedTextLandsInTheFrontFieldWithItsRichFlavours)
{
    const std::map<QString, QByteArray> rich{{PasteboardType::html, "<b>你好，世界</b>"}, {PasteboardType::rtf, "{\\rtf1 x}"}};
    const QUuid id = addText(QStringLiteral("你好，世界"), rich);
    addText(QStringLiteral("newer"));
    const std::size_t count = history->items().size();
    const WallTime before = now();

    openAndPaste(id);
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(fieldValue(), QString());  // Command-V comes only after the delay
    runScheduled();

    EXPECT_EQ(fieldValue(), QStringLiteral("你好，世界"));
    EXPECT_EQ(fieldSelection(), (TextRange{5, 0}));
    Pasteboard& board = sim->simPasteboard();
    EXPECT_EQ(board.string(), QStringLiteral("你好，世界"));
    EXPECT_EQ(board.data(PasteboardType::html), rich.at(PasteboardType::html));
    EXPECT_EQ(board.data(PasteboardType::rtf), rich.at(PasteboardType::rtf));
    controller->watcher().check();
    EXPECT_EQ(history->items().size(), count);
    EXPECT_GE(item(id).lastUsed, before);
    EXPECT_TRUE(item(id).lastPasted);
    EXPECT_FALSE(controller->pendingPaste());
}

// A session whose compositor lets no program send keys to another (a Wayland session without a
// virtual keyboard) gets the item on the clipboard and a notice, one per paste, telling which keys
// paste it; where the session allows it the keys are posted as usual and nothing is said.
TEST_F(ClipboardPasteTest, WhereTheSessionPostsNoKeysTheUserIsToldToPaste)
{
    struct Case {
        const char* session;
        bool pasteAllowed;
    } cases[] = {{"virtual keyboard", true}, {"no virtual keyboard", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        SessionAbilities& abilities = *Host::current().services().service<SessionAbilities>();
        abilities.limited = true;
        abilities.rows = {{SessionAbilities::Ability::paste, c.pasteAllowed,
                           c.pasteAllowed ? SessionAbilities::Reason::supported : SessionAbilities::Reason::noProtocol,
                           QStringLiteral("virtual-keyboard")}};
        const QString before = fieldValue();
        const QString texts[] = {QStringLiteral("第一条 %1").arg(QLatin1String(c.session)),
                                 QStringLiteral("第二条 %1").arg(QLatin1String(c.session))};
        for (const QString& text : texts) addText(text);
        for (const QString& text : texts) {
            openAndPaste(idOf(text));
            runScheduled();
            EXPECT_EQ(sim->simPasteboard().string(), text);
        }
        QList<ScreenNotice*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* notice = dynamic_cast<ScreenNotice*>(widget); notice && notice->isVisible()) shown << notice;
        if (c.pasteAllowed) {
            EXPECT_TRUE(fieldValue().endsWith(texts[1])) << fieldValue().toStdString();
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(controller->pasteNotice(), nullptr);
        } else {
            EXPECT_EQ(fieldValue(), before);  // no keys reached the application
            ASSERT_EQ(shown.size(), 1);  // the second paste's notice took the first one's place
            EXPECT_EQ(shown.front(), controller->pasteNotice());
            EXPECT_EQ(shown.front()->text(), QStringLiteral("已放到剪贴板，请按 ⌘V 粘贴"));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no dialog waits for an answer
            runScheduled(ScreenNotice::shownMilliseconds / 1000.0 + 0.1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(controller->pasteNotice(), nullptr);  // gone on its own
        }
    }
}

// Such a session names no other application in front (the program itself stands there, as KWin
// and Mutter name none): a paste from the panel and a plain-text paste each tell the user at once,
// with the keys that paste into most applications; nothing waits for a target to come back.
TEST_F(ClipboardPasteTest, WhereTheSessionNamesNoApplicationInFrontTheNoticeComesAtOnce)
{
    SessionAbilities& abilities = *Host::current().services().service<SessionAbilities>();
    abilities.limited = true;
    abilities.rows = {
        {SessionAbilities::Ability::paste, false, SessionAbilities::Reason::noProtocol, QStringLiteral("virtual-keyboard")}};
    struct Case {
        const char* paste;
        std::function<void(const QString&)> run;
    } cases[] = {
        {"from the panel", [this](const QString& text) { openAndPaste(addText(text)); }},
        {"as plain text",
         [this](const QString& text) {
             PasteboardItem rich;
             rich.setString(text);
             rich.setData("<b>x</b>", PasteboardType::html);
             sim->simPasteboard().write({rich});
             controller->pastePlainTextNow();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paste);
        sim->desktop().activate(sim->desktop().ownApplication().pid);
        const QString text = QStringLiteral("粘贴 %1").arg(QLatin1String(c.paste));
        c.run(text);
        EXPECT_EQ(sim->simPasteboard().string(), text);
        ASSERT_TRUE(controller->pasteNotice());
        EXPECT_TRUE(controller->pasteNotice()->isVisible());
        EXPECT_EQ(static_cast<ScreenNotice*>(controller->pasteNotice())->text(), QStringLiteral("已放到剪贴板，请按 ⌘V 粘贴"));
        EXPECT_FALSE(controller->pendingPaste());
        // At the bottom of the screen, centred.
        const Rect visible = Displays::current().mainDisplay()->visibleFrame;
        const Rect frame = ScreenGeometry::fromQt(controller->pasteNotice()->geometry());
        EXPECT_EQ(frame.minY(), visible.minY() + 20);
        EXPECT_NEAR(frame.midX(), visible.midX(), 1);
        runScheduled(ScreenNotice::shownMilliseconds / 1000.0 + 0.1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(controller->pasteNotice(), nullptr);
        EXPECT_EQ(fieldValue(), QString());
    }
}

TEST_F(ClipboardPasteTest, AClickOnARowOfTheOpenPanelPastesIt)
{
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    editClipboard([](ClipboardConfig& c) { c.clickToPaste = true; });
    addText(QStringLiteral("first"));
    const QUuid id = addText(QStringLiteral("第二条"));
    addText(QStringLiteral("third"));
    showAtPointer();

    auto* list = controller->panel().findChild<ClipboardHistoryList*>();
    ASSERT_TRUE(list);
    list->updateFromModel();
    deliver();
    ClipboardRow* row = nullptr;
    for (ClipboardRow* r : list->findChildren<ClipboardRow*>())
        if (r->isVisible() && r->payload() && r->payload()->item.id == id) row = r;
    ASSERT_TRUE(row);
    // The opened panel with its list, for a reviewer.
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    EXPECT_TRUE(controller->panel().grab().save(folder + QStringLiteral("/panel-with-list.png")));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
    runScheduled();

    EXPECT_EQ(fieldValue(), QStringLiteral("第二条"));
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_TRUE(item(id).lastPasted);
}

TEST_F(ClipboardPasteTest, TheLinuxClipboardHoldsTheTextWithItsHtmlAndRtf)
{
    auto own = std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/Linux"));
    ClipboardCapture capture = textCapture(QStringLiteral("你好"));
    capture.extras = {{PasteboardType::html, "<i>你好</i>"}, {PasteboardType::rtf, "{\\rtf1 y}"}};
    own->add(capture, 200, 0, false, now());
    const ClipboardItem stored = own->items().back();
    ClipboardController linux(config, std::move(own), makeLinuxPasteboard(), std::make_unique<FakeClipboardSyncService>());
    ASSERT_TRUE(linux.write(stored));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("你好"));
    EXPECT_EQ(data->data(QStringLiteral("text/html")), QByteArray("<i>你好</i>"));
    EXPECT_EQ(data->data(QStringLiteral("text/rtf")), QByteArray("{\\rtf1 y}"));
    EXPECT_EQ(linux.watcher().ownChangeCount, linux.pasteboard()->changeCount());
}

TEST_F(ClipboardPasteTest, GuardsDecideWhetherTheKeystrokeLands)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardPasteTest&)> beforePaste;
        std::function<void(ClipboardPasteTest&)> afterPaste;
        bool pasted;
    };
    const std::vector<Case> cases{
        {"nothing in the way", {}, {}, true},
        {"Shift held and let go", [this](auto&) { sim->events().press(Keys::shift); },
         [this](auto&) {
             runScheduled(0.5);
             EXPECT_EQ(fieldValue(), QString());
             sim->events().release(Keys::shift);
         },
         true},
        {"Shift held past the time-out", [this](auto&) { sim->events().press(Keys::shift); },
         [this](auto&) {
             runScheduled(1.6);
             sim->events().release(Keys::shift);
         },
         true},
        {"something copied meanwhile",
         {},
         [this](auto&) {
             PasteboardItem other;
             other.setString(QStringLiteral("elsewhere"));
             sim->simPasteboard().write({other});
         },
         false},
        {"another window of the target focused",
         {},
         [this](auto&) {
             SimAccessibility& ax = sim->simAccessibility();
             const AXUIElement window = ax.addWindow(notes->pid(), {300, 300, 200, 100});
             ax.focus(ax.addTextField(window, {320, 340, 100, 24}, QString()));
         },
         false},
        {"another application in front",
         {},
         [this](auto&) {
             sim->desktop().activate(sim->desktop().launch(QStringLiteral("com.example.Other"), QStringLiteral("Other")).pid);
         },
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sim->desktop().activate(notes->pid());
        const QUuid id = addText(QStringLiteral("pasted ") + QString::fromUtf8(row.name));
        if (row.beforePaste) row.beforePaste(*this);
        openAndPaste(id);
        if (row.afterPaste) row.afterPaste(*this);
        runScheduled();
        EXPECT_EQ(fieldValue(), row.pasted ? item(id).text->toString() : QString());
        // Clear the field for the next row.
        Host::current().accessibility().setAttributeValue(*notes->field(), QStringLiteral("AXValue"), AXAnyValue(QString()));
    }
}

// A window manager gives the focus back a while after the panel hides. The paste waits for it up
// to a second and lands only in the target; when the focus goes elsewhere first, or stays away, it
// is dropped (once away, never late) and the item stays on the clipboard.
TEST_F(ClipboardPasteTest, ThePasteWaitsForTheFocusToComeBackAndLandsOnlyInTheTarget)
{
    const int own = sim->desktop().ownApplication().pid;
    const int other = sim->desktop().launch(QStringLiteral("com.example.Other"), QStringLiteral("Other")).pid;
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> fronts;  // after how long which application comes to the front
        bool pasted;
        int lines;  // "not back in time" lines
    };
    const std::vector<Case> cases{
        {"this program in front, the target back after 0.5 s", {{0.0, own}, {0.5, notes->pid()}}, true, 0},
        {"this program in front, the target back after 0.95 s", {{0.0, own}, {0.95, notes->pid()}}, true, 0},
        {"this program in front past the second", {{0.0, own}, {1.3, notes->pid()}}, false, 1},
        {"another application, then the target again", {{0.0, own}, {0.2, other}, {0.4, notes->pid()}}, false, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        sim->desktop().activate(notes->pid());
        const QUuid id = addText(QStringLiteral("pasted ") + QString::fromUtf8(row.name));
        openAndPaste(id);
        double at = 0;
        for (const auto& [after, pid] : row.fronts) {
            runScheduled(after - at);
            at = after;
            sim->desktop().activate(pid);
        }
        runScheduled(1.5);
        EXPECT_EQ(fieldValue(), row.pasted ? item(id).text->toString() : QString());
        EXPECT_EQ(sim->simPasteboard().string(), item(id).text->toString()) << "the item stays on the clipboard";
        EXPECT_FALSE(controller->pendingPaste());
        EXPECT_EQ(log.count(QStringLiteral("秒内没有回到前台")), row.lines);
        Host::current().accessibility().setAttributeValue(*notes->field(), QStringLiteral("AXValue"), AXAnyValue(QString()));
    }
}

TEST_F(ClipboardPasteTest, WithoutAccessibilityTheItemIsWrittenAndMarkedButNotPasted)
{
    sim->simPermissions().setAccessibility(false);
    const QUuid id = addText(QStringLiteral("older"));
    addText(QStringLiteral("newer"));
    openAndPaste(id);
    runScheduled();
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("older"));
    EXPECT_TRUE(item(id).lastPasted);
    EXPECT_EQ(fieldValue(), QString());
    EXPECT_FALSE(controller->pendingPaste());
}

TEST_F(ClipboardPasteTest, APinnedPanelPastesOnlyTheLastOfTwoQuickPicksAndStaysVisible)
{
    const QUuid first = addText(QStringLiteral("first"));
    const QUuid second = addText(QStringLiteral("second"));
    showAtPointer();
    ClipboardPanelModel& m = controller->model();
    m.toggleWindowPin();
    m.refresh(false);
    m.pasteEffective(item(first));
    sim->clock().advance(0.03);
    m.pasteEffective(item(second));
    deliver();
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_FALSE(controller->panel().allowKey());
    EXPECT_FALSE(panelActive());
    EXPECT_EQ(Host::current().workspace().frontmostApplication()->pid, notes->pid());
    runScheduled();
    EXPECT_EQ(fieldValue(), QStringLiteral("second"));
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_TRUE(controller->panel().allowKey());
}

TEST_F(ClipboardPasteTest, AHostedOpeningInsertsTextAndRefusesTheRest)
{
    const QUuid text = addText(QStringLiteral("for the search"));
    ClipboardCapture files;
    files.kind = ClipboardItem::Kind::files;
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(temp.path())};
    files.fingerprint = QStringLiteral("files");
    const QUuid filesID = addCapture(files);
    std::vector<std::optional<QString>> inserted;
    ClipboardController::Host host;
    host.anchor = Rect(200, 300, 600, 50);
    host.insert = [&](const std::optional<QString>& t) { inserted.push_back(t); };
    const std::int64_t changes = sim->simPasteboard().changeCount();

    showAtPointer(host);
    controller->paste(item(filesID), {filesID});
    EXPECT_EQ(feedback(), L("文件搜索框只能粘贴文字"));
    EXPECT_TRUE(controller->host());
    controller->paste(item(text), {text});
    EXPECT_EQ(inserted, (std::vector<std::optional<QString>>{QStringLiteral("for the search")}));
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_TRUE(item(text).lastPasted);
    EXPECT_EQ(sim->simPasteboard().changeCount(), changes);
}

TEST_F(ClipboardPasteTest, ImagesOfferTheirFlavours)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardCapture&)> fill;
        QStringList types;
    };
    const QImage picture = image_fixtures::halves(4, 4);
    const std::vector<Case> cases{
        {"gif",
         [](ClipboardCapture& c) { c.gif = image_fixtures::gif(2); },
         {ClipboardWatcher::gifPasteboardType, PasteboardType::png, PasteboardType::tiff}},
        {"png",
         [&](ClipboardCapture& c) { c.png = image_fixtures::encode(picture, "PNG"); },
         {PasteboardType::png, PasteboardType::tiff}},
        {"tiff",
         [&](ClipboardCapture& c) { c.tiff = image_fixtures::encode(picture, "TIFF"); },
         {PasteboardType::tiff, PasteboardType::png}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        row.fill(capture);
        capture.imageSize = Size(4, 4);
        capture.fingerprint = QString::fromUtf8(row.name);
        const QUuid id = addCapture(capture);
        ASSERT_TRUE(controller->write(item(id)));
        EXPECT_EQ(sim->simPasteboard().types(), row.types);
        QImage tiff;
        EXPECT_TRUE(tiff.loadFromData(sim->simPasteboard().data(PasteboardType::tiff).value_or(QByteArray()), "TIFF"));
        EXPECT_EQ(tiff.size(), QSize(row.name == std::string("gif") ? 1 : 4, row.name == std::string("gif") ? 1 : 4));
    }
}

// The picture file is read in the background through the bounded reader: one that is missing,
// a FIFO, larger than any picture the history keeps or no picture at all writes nothing, says so
// and is logged once; the file is left as it is.
TEST_F(ClipboardPasteTest, AnUnreadablePictureFileIsUnavailableAndLoggedOnce)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> spoil;
    };
    const std::vector<Case> cases{
        {"missing", [](const QString& path) { QFile::remove(path); }},
        {"fifo",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }},
        {"sparse, 2 GB",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(2) << 30));
         }},
        {"no picture",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("not a picture");
         }},
    };
    int n = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = image_fixtures::encode(image_fixtures::halves(4, 4), "PNG");
        capture.imageSize = Size(4, 4);
        capture.fingerprint = QStringLiteral("picture %1").arg(++n);
        const QUuid id = addCapture(capture);
        const QString path = history->imageURL(item(id))->toLocalFile();
        row.spoil(path);
        LogCapture log;
        const std::int64_t changes = sim->simPasteboard().changeCount();
        for (int attempt = 0; attempt < 2; ++attempt) {
            controller->prepareWrite(item(id), [] { ADD_FAILURE() << "completed"; });
            EXPECT_EQ(sim->simPasteboard().changeCount(), changes) << "nothing is read on the main thread";
            runBackground();
            EXPECT_EQ(feedback(), L("图片文件不可用，无法写入剪贴板"));
        }
        EXPECT_EQ(sim->simPasteboard().changeCount(), changes);
        EXPECT_EQ(log.count(QStringLiteral("图片文件不可用")), 1);
        EXPECT_EQ(QFileInfo(path).exists(), std::string(row.name) != "missing");
    }

    // A readable one is written once its read is done.
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::image;
    capture.png = image_fixtures::encode(image_fixtures::halves(4, 4), "PNG");
    capture.imageSize = Size(4, 4);
    capture.fingerprint = QStringLiteral("fine");
    const QUuid fine = addCapture(capture);
    int completions = 0;
    controller->prepareWrite(item(fine), [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    runBackground();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(sim->simPasteboard().data(PasteboardType::png), capture.png);
}

TEST_F(ClipboardPasteTest, LocalFilesAreCheckedBeforeTheyAreWritten)
{
    QFile(temp.path() + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    const QUrl present = QUrl::fromLocalFile(temp.path() + QStringLiteral("/a.txt"));
    const QUrl missing = QUrl::fromLocalFile(temp.path() + QStringLiteral("/gone.txt"));
    auto filesItem = [&](QList<QUrl> urls, const char* fingerprint) {
        ClipboardCapture files;
        files.kind = ClipboardItem::Kind::files;
        files.fileURLs = std::move(urls);
        files.fingerprint = QString::fromUtf8(fingerprint);
        return addCapture(files);
    };
    const QUuid deleted = filesItem({missing}, "missing");
    const QUuid ok = filesItem({present}, "present");
    showAtPointer();
    int completions = 0;
    auto completed = [&] { ++completions; };
    const std::int64_t before = sim->simPasteboard().changeCount();

    controller->prepareWrite(item(deleted), completed);
    EXPECT_EQ(feedback(), L("正在检查文件…"));
    runBackground();
    EXPECT_EQ(feedback(), L("部分文件已移动、删除或暂不可用"));
    EXPECT_EQ(sim->simPasteboard().changeCount(), before);

    controller->prepareWrite(item(ok), completed);
    PasteboardItem other;
    other.setString(QStringLiteral("copied meanwhile"));
    sim->simPasteboard().write({other});
    runBackground();
    EXPECT_EQ(feedback(), L("剪贴板已更改，请重试"));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("copied meanwhile"));

    controller->prepareWrite(item(ok), completed);
    history->deleteItems({ok});
    runBackground();
    EXPECT_EQ(feedback(), std::nullopt);
    EXPECT_EQ(completions, 0);

    const QUuid again = filesItem({present}, "present again");
    controller->prepareWrite(item(again), completed);
    controller->prepareWrite(item(again), completed);  // the first check ends silently
    runBackground();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(sim->simPasteboard().fileURLs(), std::vector<QUrl>{present});
    EXPECT_EQ(feedback(), std::nullopt);
}

TEST_F(ClipboardPasteTest, RemoteFilesShowTheirProgressAndTheServicesFailure)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::files;
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceName = QStringLiteral("书房的电脑");
    capture.remoteFiles = info;
    capture.fingerprint = QStringLiteral("remote");
    const QUuid id = addCapture(capture);
    showAtPointer();
    int completions = 0;

    // 12.5 % shows as 13; the service's own failure text ends it.
    SyncTransferProgress progress;
    progress.transferID = info.transferID;
    progress.bytesReceived = 1;
    progress.totalBytes = 8;
    sync->progress(progress);
    sync->pullResults.push_back(QStringLiteral("对方已断开连接"));
    controller->prepareWrite(item(id), [&] { ++completions; });
    EXPECT_EQ(feedback(), L("正在从 %@ 接收文件…", info.originDeviceName));
    sim->clock().advance(0.15);
    EXPECT_EQ(feedback(), L("正在从 %@ 接收文件… %ld%%", info.originDeviceName, 13L));
    deliver();
    EXPECT_EQ(feedback(), QStringLiteral("对方已断开连接"));

    // A hide during the pull: no text and no write.
    const std::int64_t changes = sim->simPasteboard().changeCount();
    QFile(temp.path() + QStringLiteral("/r.txt")).open(QIODevice::WriteOnly);
    sync->pullResults.push_back(QList<QUrl>{QUrl::fromLocalFile(temp.path() + QStringLiteral("/r.txt"))});
    controller->prepareWrite(item(id), [&] { ++completions; });
    controller->hide();
    deliver();
    sim->clock().advance(0.3);
    EXPECT_EQ(feedback(), std::nullopt);
    EXPECT_EQ(sim->simPasteboard().changeCount(), changes);

    // A finished pull completes the record and writes its files.
    showAtPointer();
    sync->pullResults.push_back(QList<QUrl>{QUrl::fromLocalFile(temp.path() + QStringLiteral("/r.txt"))});
    controller->prepareWrite(item(id), [&] { ++completions; });
    deliver();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(sim->simPasteboard().fileURLs().size(), 1u);
    EXPECT_FALSE(item(id).isPendingRemoteFiles());
}

TEST_F(ClipboardPasteTest, PlainTextCommandAndCopies)
{
    SystemSound& sound = *Host::current().services().service<SystemSound>();
    const int beeps = sound.beepCount();
    sim->simPasteboard().write({});
    controller->pastePlainTextNow();
    EXPECT_EQ(sound.beepCount(), beeps + 1);

    PasteboardItem rich;
    rich.setString(QStringLiteral("plain only"));
    rich.setData("<b>plain only</b>", PasteboardType::html);
    sim->simPasteboard().write({rich});
    controller->pastePlainTextNow();
    EXPECT_EQ(sim->simPasteboard().types(), QStringList{PasteboardType::string});
    runScheduled();
    EXPECT_EQ(fieldValue(), QStringLiteral("plain only"));
    EXPECT_EQ(sound.beepCount(), beeps + 1);

    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    controller->copyRawText(thirty);
    EXPECT_EQ(feedback(), L("已复制 %@", thirty.left(24)));
    EXPECT_EQ(sim->simPasteboard().string(), thirty);

    const std::size_t count = history->items().size();
    controller->copySensitiveTextLocally(QStringLiteral("secret"));
    controller->watcher().check();
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("secret"));
    EXPECT_EQ(history->items().size(), count);
}

TEST_F(ClipboardPasteTest, ABatchPastesItsPartsJoinedByTheSeparator)
{
    const QUuid a = addText(QStringLiteral("a"));
    const QUuid b = addText(QStringLiteral("b"));
    const QUuid c = addText(QStringLiteral("c"));
    ClipboardCapture files;
    files.kind = ClipboardItem::Kind::files;
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x y")), QUrl::fromLocalFile(QStringLiteral("/tmp/z"))};
    files.fingerprint = QStringLiteral("files");
    const QUuid twoFiles = addCapture(files);
    ClipboardCapture picture;
    picture.kind = ClipboardItem::Kind::image;
    picture.png = image_fixtures::encode(image_fixtures::halves(2, 2), "PNG");
    picture.imageSize = Size(2, 2);
    picture.fingerprint = QStringLiteral("picture");
    const QUuid image = addCapture(picture);
    const std::size_t count = history->items().size();

    struct Case {
        ClipboardBatchSeparator separator;
        std::vector<QUuid> ids;
        std::optional<QString> written;
    };
    const std::vector<Case> cases{
        {ClipboardBatchSeparator::comma, {a, b, c}, QStringLiteral("a, b, c")},
        {ClipboardBatchSeparator::none, {a, b, c}, QStringLiteral("abc")},
        {ClipboardBatchSeparator::newline, {a, b, c}, QStringLiteral("a\nb\nc")},
        {ClipboardBatchSeparator::tab, {c, twoFiles}, QStringLiteral("c\t/tmp/x y\t/tmp/z")},
        {ClipboardBatchSeparator::newline, {image}, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.separator.rawValue().toStdString());
        editClipboard([&](ClipboardConfig& cfg) { cfg.batchSeparator = row.separator; });
        sim->simPasteboard().write({});
        showAtPointer();
        std::vector<ClipboardItem> records;
        for (const QUuid& id : row.ids) records.push_back(item(id));
        controller->pasteBatch(records);
        if (row.written) {
            EXPECT_EQ(sim->simPasteboard().string(), *row.written);
            EXPECT_EQ(sim->simPasteboard().types(), QStringList{PasteboardType::string});
            for (const QUuid& id : row.ids) EXPECT_TRUE(item(id).lastPasted);
        } else {
            EXPECT_FALSE(sim->simPasteboard().string());
            EXPECT_EQ(feedback(), std::nullopt);
        }
        controller->hide();
    }
    controller->watcher().check();
    EXPECT_EQ(history->items().size(), count);
}

TEST_F(ClipboardPasteTest, AJoinedTextMayHaveTwoMebibytesAndNoMore)
{
    editClipboard([](ClipboardConfig& cfg) { cfg.batchSeparator = ClipboardBatchSeparator::comma; });
    ClipboardItem first;
    first.kind = ClipboardItem::Kind::text;
    first.text = QString(1048576 - 2, QLatin1Char('x'));
    ClipboardItem second = first;
    second.text = QString(1048576, QLatin1Char('y'));
    showAtPointer();

    controller->pasteBatch({first, second});  // 1,048,574 + 2 + 1,048,576 bytes
    EXPECT_EQ(sim->simPasteboard().string()->toUtf8().size(), 2097152);

    second.text = QString(1048577, QLatin1Char('y'));
    sim->simPasteboard().write({});
    showAtPointer();
    controller->pasteBatch({first, second});
    EXPECT_EQ(feedback(), L("合并内容太长，请减少选择的条目"));
    EXPECT_FALSE(sim->simPasteboard().string());
}

TEST_F(ClipboardPasteTest, AFilesBatchKeepsDuplicatesAndGivesUpWhenTheClipboardChanges)
{
    QFile(temp.path() + QStringLiteral("/one")).open(QIODevice::WriteOnly);
    QFile(temp.path() + QStringLiteral("/two")).open(QIODevice::WriteOnly);
    const QUrl one = QUrl::fromLocalFile(temp.path() + QStringLiteral("/one"));
    const QUrl two = QUrl::fromLocalFile(temp.path() + QStringLiteral("/two"));
    ClipboardItem first;
    first.id = QUuid::createUuid();
    first.kind = ClipboardItem::Kind::files;
    first.fileURLs = QList<QUrl>{one, two};
    ClipboardItem second = first;
    second.id = QUuid::createUuid();
    second.fileURLs = QList<QUrl>{two};
    showAtPointer();

    controller->pasteFilesBatch({first, second});
    EXPECT_EQ(feedback(), L("正在检查文件…"));
    PasteboardItem other;
    other.setString(QStringLiteral("copied meanwhile"));
    sim->simPasteboard().write({other});
    runBackground();
    EXPECT_EQ(feedback(), L("剪贴板已更改，请重试"));

    controller->pasteFilesBatch({first, second});
    runBackground();
    EXPECT_EQ(sim->simPasteboard().fileURLs(), (std::vector<QUrl>{one, two, two}));
    EXPECT_FALSE(controller->panel().isVisible());

    // A missing file: nothing written.
    second.fileURLs = QList<QUrl>{QUrl::fromLocalFile(temp.path() + QStringLiteral("/gone"))};
    showAtPointer();
    const std::int64_t changes = sim->simPasteboard().changeCount();
    controller->pasteFilesBatch({first, second});
    runBackground();
    EXPECT_EQ(feedback(), L("部分文件已移动、删除或暂不可用"));
    EXPECT_EQ(sim->simPasteboard().changeCount(), changes);
}

TEST_F(ClipboardPasteTest, TheLinuxClipboardMakesTheTiffOnlyWhenAskedAndReleasesTheProvider)
{
    auto own = std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/LinuxImage"));
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::image;
    capture.png = image_fixtures::encode(image_fixtures::halves(4, 4), "PNG");
    capture.imageSize = Size(4, 4);
    capture.fingerprint = QStringLiteral("picture");
    own->add(capture, 200, 0, false, now());
    const ClipboardItem stored = own->items().back();
    ClipboardController linux(config, std::move(own), makeLinuxPasteboard(), std::make_unique<FakeClipboardSyncService>());
    ASSERT_TRUE(linux.write(stored));
    const std::shared_ptr<LazyTIFFProvider> provider = linux.tiffProvider();
    ASSERT_TRUE(provider);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/tiff")));
    EXPECT_EQ(provider->conversions(), 0);
    const std::int64_t count = linux.pasteboard()->changeCount();
    QImage tiff;
    EXPECT_TRUE(tiff.loadFromData(data->data(QStringLiteral("image/tiff")), "TIFF"));
    EXPECT_EQ(provider->conversions(), 1);
    deliver();
    EXPECT_EQ(linux.pasteboard()->changeCount(), count);  // a promised read changes nothing

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    deliver();
    EXPECT_FALSE(provider->holdsPNG());
}
