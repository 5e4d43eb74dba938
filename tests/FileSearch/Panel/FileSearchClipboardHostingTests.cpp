#include "FileSearchControllerFixture.h"

#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Shared/Localization.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"

#include <QBuffer>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

// The clipboard panel opened inside the search panel: the real clipboard controller over a
// history in a temporary folder, opened with the search controller's host.
class FileSearchClipboardHostingTest : public FileSearchControllerTest {
protected:
    FileSearchClipboardHostingTest()
    {
        auto store = std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/Clipboard"));
        history = store.get();
        clipboard = std::make_unique<ClipboardController>(config, std::move(store), sim->sharedPasteboard(),
                                                          std::make_unique<FakeClipboardSyncService>(),
                                                          ClipboardController::Options{});
        make();
        showOnLeft();
    }
    ~FileSearchClipboardHostingTest() override { clipboard.reset(); }

    QUuid addText(const QString& text)
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = text;
        capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
        return add(capture);
    }
    QUuid addImage()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = png;
        capture.fingerprint = QStringLiteral("picture");
        return add(capture);
    }
    QUuid add(const ClipboardCapture& capture)
    {
        advance(1);
        history->add(capture, 200, 0, false, sim->clock().wallNow());
        return history->items().front().id;
    }
    ClipboardItem item(const QUuid& id)
    {
        for (const ClipboardItem& i : history->items())
            if (i.id == id) return i;
        return {};
    }
    // Opens the clipboard panel inside the search panel, as the delegate does; it takes the keyboard.
    void openHosted()
    {
        clipboard->show(controller->clipboardHost(), {300, 300});
        deliver();
    }
    QLineEdit& field() { return *panel().findChild<QLineEdit*>(QStringLiteral("searchField")); }

    TempFolder temp;
    ClipboardStore* history = nullptr;
    std::unique_ptr<ClipboardController> clipboard;
};

TEST_F(FileSearchClipboardHostingTest, APickedTextIsTypedAtTheFieldsSelection)
{
    field().setFocus();
    model().setQuery(QStringLiteral("find XX here"));
    field().setSelection(5, 2);
    const QUuid lines = addText(QStringLiteral("a\nb "));
    openHosted();
    EXPECT_TRUE(controller->hostingClipboard());
    clipboard->paste(item(lines), {lines});
    deliver();
    EXPECT_EQ(model().query(), QStringLiteral("find a b here"));
    EXPECT_FALSE(controller->hostingClipboard());
    EXPECT_FALSE(clipboard->panel().isVisible());
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(FileSearchClipboardHostingTest, TextsBecomeOneLine)
{
    struct Case {
        std::optional<QString> picked;
        QString typed;
    };
    const Case cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
        {QStringLiteral("\t one\u2028two\u0085 "), QStringLiteral("one two")},
        {QStringLiteral(" \n\t"), QString()},
        {std::nullopt, QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(FileSearchController::insertedText(c.picked), c.typed);

    // Without the field being edited, the text is appended to the query.
    model().setQuery(QStringLiteral("x "));
    panel().setFocus();
    field().clearFocus();
    controller->insert(QStringLiteral("y\n"));
    EXPECT_EQ(model().query(), QStringLiteral("x y"));
    controller->insert(QStringLiteral("  "));
    EXPECT_EQ(model().query(), QStringLiteral("x y"));
}

TEST_F(FileSearchClipboardHostingTest, AnImageIsRefusedAndTheClipboardPanelStays)
{
    const QUuid picture = addImage();
    openHosted();
    clipboard->paste(item(picture), {picture});
    deliver();
    EXPECT_EQ(clipboard->model().copyFeedback(), L("文件搜索框只能粘贴文字"));
    EXPECT_TRUE(clipboard->panel().isVisible());
    EXPECT_TRUE(controller->hostingClipboard());
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(FileSearchClipboardHostingTest, ClosingRefrontsTheSearchAndHidingOtherwiseHidesIt)
{
    openHosted();
    clipboard->close();
    deliver();
    EXPECT_FALSE(controller->hostingClipboard());
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(panel().isKey());

    openHosted();
    clipboard->hide();
    deliver();
    EXPECT_FALSE(panel().isVisible());

    // A search panel made key again in the same turn stays.
    showOnLeft();
    openHosted();
    clipboard->hide();
    controller->summon({300, 300});
    deliver();
    EXPECT_TRUE(panel().isVisible());
}

// Closing the clipboard panel, or picking a text from it, gives the search panel the keyboard
// before the clipboard panel goes: an X11 window manager then has no focus of its own to hand out.
TEST_F(FileSearchClipboardHostingTest, TheSearchPanelAsksForTheKeyboardBeforeTheClipboardPanelGoes)
{
    struct HideWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && seen) seen();
            return false;
        }
    };
    const QUuid text = addText(QStringLiteral("notes"));
    const struct {
        const char* how;
        std::function<void()> leave;
    } cases[] = {
        {"closed", [this] { clipboard->close(); }},
        {"a text picked", [&, this] { clipboard->paste(item(text), {text}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        openHosted();
        ASSERT_TRUE(clipboard->panel().isVisible());
        ASSERT_FALSE(panel().isKey());
        std::optional<bool> keyWhenHidden;
        HideWatch watch;
        watch.seen = [&] {
            if (!keyWhenHidden) keyWhenHidden = panel().isKey();
        };
        clipboard->panel().installEventFilter(&watch);
        c.leave();
        clipboard->panel().removeEventFilter(&watch);
        deliver();
        EXPECT_EQ(keyWhenHidden, std::optional<bool>(true));
        EXPECT_TRUE(panel().isVisible());
        EXPECT_TRUE(panel().isKey());
    }
}

// Summoned again while the clipboard panel over it held the keyboard and has just been hidden: an
// X11 window manager gives the focus of the panel that went to a window of its own choice, and the
// reports of that window and of the search panel reach the program in either order. None of them
// closes the search panel; a choice that keeps the focus does, once the grace is over.
TEST_F(FileSearchClipboardHostingTest, TheWindowManagersChoiceWhenTheClipboardPanelGoesDoesNotCloseTheSearch)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    deliver();
    const struct {
        const char* order;
        std::vector<QWindow*> reports;
    } cases[] = {
        {"its choice, then the search panel", {other.windowHandle(), panel().windowHandle()}},
        {"the search panel, its choice, the search panel",
         {panel().windowHandle(), other.windowHandle(), panel().windowHandle()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        openHosted();
        ASSERT_EQ(QGuiApplication::focusWindow(), clipboard->panel().windowHandle());
        clipboard->hide();
        controller->summon({300, 300});
        for (QWindow* window : c.reports) Q_EMIT qGuiApp->focusWindowChanged(window);
        deliver();
        advance(FileSearchPanel::focusLossGrace * 2);
        deliver();
        EXPECT_TRUE(panel().isVisible());
        EXPECT_TRUE(panel().isKey());
    }

    openHosted();
    clipboard->hide();
    controller->summon({300, 300});
    deliver();
    other.activateWindow();
    deliver();
    EXPECT_TRUE(panel().isVisible());
    advance(FileSearchPanel::focusLossGrace * 2);
    deliver();
    EXPECT_FALSE(panel().isVisible());
}
