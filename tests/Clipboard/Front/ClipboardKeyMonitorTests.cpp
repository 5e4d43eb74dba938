#include "ControllerTestSupport.h"
#include "ImageCaptureSupport.h"

#include "Capture/ScreenPins.h"
#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/SystemSound.h"
#include "Shared/UI/SearchField.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

// The panel opened over the simulated "Notes" with three texts, newest first: "third", "第二条",
// "first". Keys go through the application as the panel's focused search field receives them.
class ClipboardKeyMonitorTest : public ControllerTest {
protected:
    void SetUp() override
    {
        makeController();
        notes = sim->launch<SimSingleLineApplication>(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
        sim->desktop().activate(notes->pid());
        for (const char* text : {"first", "第二条", "third"}) {
            sim->clock().advance(1);
            history->add(textCapture(QString::fromUtf8(text)), 200, 0, false, now());
        }
        showAtPointer();
        controller->model().refresh(false);
        deliver();
        field = controller->panel().findChild<ClipboardPanelView*>()->searchField();
        ASSERT_TRUE(field);
        field->setFocus();
        target = field;
    }
    // Sends a key press (and its release) to the focused widget; true when something took it.
    bool press(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &up);
        deliver();
        return down.isAccepted();
    }
    QString fieldValue() { return valueOf(*notes->field()); }
    // Adds a capture as the newest item and selects it.
    ClipboardItem addSelected(const ClipboardCapture& capture)
    {
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        ClipboardPanelModel& m = controller->model();
        m.refresh(false);
        deliver();
        m.select(m.results().front());
        return m.results().front();
    }
    static ClipboardCapture pngCapture()
    {
        return image_capture_support::imageCapture(image_fixtures::encode(image_fixtures::halves(48, 32), "png"));
    }
    bool lightboxShown() { return controller->lightboxLoaded() && controller->lightbox().isVisible(); }
    // The hover card of the row of `text`, shown with the pointer on the panel.
    HoverPreviewPanel* hoverCardFor(const QString& text)
    {
        const QPoint centre = controller->panel().frameGeometry().center();
        sim->simPointer().moveTo({double(centre.x()), double(centre.y())});
        controller->model().setHoveredID(std::nullopt);
        controller->model().setHoveredID(idOf(text));
        sim->clock().advance(ClipboardHoverPreview::showDelay);
        deliver();
        return controller->hoverPreview().panel();
    }
    // Reports the pointer entering (or leaving) the card.
    static void pointerOnCard(HoverPreviewPanel& card, bool inside)
    {
        const QPointF centre = card.geometry().center();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), centre);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, inside ? static_cast<QEvent*>(&enter) : &leave);
    }

    std::shared_ptr<SimSingleLineApplication> notes;
    QLineEdit* field = nullptr;
    QWidget* target = nullptr;
};

TEST_F(ClipboardKeyMonitorTest, DownThenReturnPastesTheSecondRow)
{
    press(Qt::Key_Down);
    EXPECT_EQ(controller->model().selection(), 1);
    press(Qt::Key_Return);
    runScheduled();
    EXPECT_EQ(fieldValue(), QStringLiteral("第二条"));
    EXPECT_FALSE(controller->panel().isVisible());
}

TEST_F(ClipboardKeyMonitorTest, OptionAndADigitPastesThatVisibleRowButNotOnRepeat)
{
    controller->model().setShowsQuickPasteNumbers(true);
    // Qt's Alt is Option.
    // A key held down from before repeats: taken, nothing pasted.
    EXPECT_TRUE(press(Qt::Key_3, Qt::AltModifier, true));
    runScheduled();
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(fieldValue(), QString());
    EXPECT_TRUE(press(Qt::Key_3, Qt::AltModifier));
    runScheduled();
    EXPECT_EQ(fieldValue(), QStringLiteral("first"));
    EXPECT_FALSE(controller->panel().isVisible());
}

TEST_F(ClipboardKeyMonitorTest, EscapeClosesThePreviewFirstThenThePanel)
{
    controller->model().setPreviewOpen(true);
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->model().isPreviewOpen());
    EXPECT_TRUE(controller->panel().isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->panel().isVisible());
    // Hidden, the panel's monitor is gone: a key elsewhere is left alone.
    QLineEdit other;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(&other, &escape);
    EXPECT_FALSE(controller->panel().isVisible());
}

TEST_F(ClipboardKeyMonitorTest, WhileAnInputMethodComposesEveryKeyGoesToIt)
{
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(field, &preedit);
    deliver();
    for (int key : {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Return, Qt::Key_Space}) press(key);
    press(Qt::Key_3, Qt::AltModifier);
    runScheduled();
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(controller->model().selection(), 0);
    EXPECT_EQ(fieldValue(), QString());
}

// Command-A and Command-Z leave the search field its own text editing unless the field is empty.
TEST_F(ClipboardKeyMonitorTest, CommandShortcutsGiveWayToTheSearchFieldsText)
{
    ClipboardPanelModel& m = controller->model();
    // Qt's Control is Command.
    EXPECT_TRUE(press(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(m.batchIDs().size(), 3u);
    // Nothing to restore: Command-Z is the field's.
    EXPECT_FALSE(history->canUndo());
    m.setBatchIDs({});
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(history->items().size(), 3u);

    history->deleteItems({history->items().front().id});
    deliver();
    ASSERT_TRUE(history->canUndo());
    field->setText(QStringLiteral("fir"));
    deliver();
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(m.batchIDs().empty());
    EXPECT_EQ(field->selectedText(), QStringLiteral("fir"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(history->items().size(), 2u);

    field->setText(QString());
    deliver();
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(history->items().size(), 3u);
}

TEST_F(ClipboardKeyMonitorTest, HoldingOptionShowsTheQuickPasteNumbers)
{
    controller->panel().activateWindow();
    deliver();
    ASSERT_TRUE(controller->panel().isActiveWindow());
    ClipboardPanelModel& m = controller->model();
    m.setShowsQuickPasteNumbers(false);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(field, &down);
    EXPECT_TRUE(m.showsQuickPasteNumbers());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, {});
    QApplication::sendEvent(field, &up);
    EXPECT_FALSE(m.showsQuickPasteNumbers());
}

// A rule holds only for exactly its modifiers among Shift, Control, Option and Command.
TEST_F(ClipboardKeyMonitorTest, ShortcutsMatchOnlyTheirExactModifiers)
{
    ClipboardPanelModel& m = controller->model();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::size_t batch;  // the batch afterwards
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_A, Qt::MetaModifier, 0},  // Control-A is the field's
        {Qt::Key_A, Qt::ControlModifier | Qt::KeypadModifier, 3},  // the keypad flag does not count
        {Qt::Key_Down, Qt::ShiftModifier, 2},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " with " << c.modifiers.toInt());
        m.setBatchIDs({});
        m.select(history->items().back());
        press(c.key, c.modifiers);
        EXPECT_EQ(m.batchIDs().size(), c.batch);
    }
}

// In the inline editor Return is a line break, Command-Return saves and Escape ends only the editing.
TEST_F(ClipboardKeyMonitorTest, TheInlineEditorsKeys)
{
    ClipboardPanelModel& m = controller->model();
    m.beginEditText(*m.selectedItem());
    deliver();
    ASSERT_TRUE(m.isEditingText());
    // A text view of the panel stands for the editor that has the keyboard.
    QPlainTextEdit editor(&controller->panel());
    editor.show();
    editor.setFocus();
    target = &editor;
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(m.isEditingText());
    press(Qt::Key_Return);
    EXPECT_TRUE(m.isEditingText());
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("\n"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(m.isEditingText());
    EXPECT_TRUE(controller->panel().isVisible());

    m.beginEditText(*m.selectedItem());
    deliver();
    editor.setFocus();  // ending the editing gave the search field the keyboard
    m.setTextDraft(QStringLiteral("third, edited"));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_FALSE(m.isEditingText());
    EXPECT_EQ(history->items().back().text, QStringLiteral("third, edited"));
    EXPECT_TRUE(controller->panel().isVisible());
}

// Command (or Control) shortcuts that work on the panel itself or its selection.
TEST_F(ClipboardKeyMonitorTest, PanelShortcutsActOnThePanelAndItsSelection)
{
    ClipboardPanelModel& m = controller->model();
    EXPECT_TRUE(press(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_TRUE(m.isPreviewOpen());
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(m.isPreviewOpen());
    target = controller->panel().focusWidget();
    ASSERT_TRUE(target);

    const bool pinned = m.isWindowPinned();
    EXPECT_TRUE(press(Qt::Key_T, Qt::MetaModifier));  // Control-T
    EXPECT_NE(m.isWindowPinned(), pinned);

    const QUuid selected = m.selectedItem()->id;
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::ControlModifier, true));  // held: nothing
    EXPECT_EQ(history->items().size(), 3u);
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::ControlModifier));
    ASSERT_EQ(history->items().size(), 2u);
    for (const ClipboardItem& item : history->items()) EXPECT_NE(item.id, selected);
    EXPECT_TRUE(controller->panel().isVisible());
}

// Space opens the lightbox only with the preview open, no query and an unmasked image selected;
// otherwise it goes on to the search field.
TEST_F(ClipboardKeyMonitorTest, SpaceOpensTheLightboxOnlyForAnImageInTheOpenPreview)
{
    ClipboardPanelModel& m = controller->model();
    const QString picture = temp.file(QStringLiteral("shot.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image_fixtures::encode(image_fixtures::halves(20, 10), "png"));
    }
    ClipboardCapture imageFiles;
    imageFiles.kind = ClipboardItem::Kind::files;
    imageFiles.fileURLs = QList<QUrl>{QUrl::fromLocalFile(picture)};
    imageFiles.fingerprint = QStringLiteral("files:shot");
    const ClipboardItem files = addSelected(imageFiles);
    const ClipboardItem image = addSelected(pngCapture());
    history->setNote(QStringLiteral("截图"), std::nullopt, image.id);  // found by the query below
    const ClipboardItem masked = addSelected(
        image_capture_support::imageCapture(image_fixtures::encode(image_fixtures::halves(30, 30), "png")));
    history->setMasked(true, {masked.id});
    struct Case {
        const char* name;
        QUuid item;
        bool preview;
        QString query;
        bool repeat;
        bool opens;
        bool consumed;
    };
    const Case cases[] = {
        {"an image", image.id, true, {}, false, true, true},
        {"image files", files.id, true, {}, false, true, true},
        {"held down", image.id, true, {}, true, false, true},
        {"preview closed", image.id, false, {}, false, false, false},
        {"a query", image.id, true, QStringLiteral("截图"), false, false, false},
        {"a text", idOf(QStringLiteral("third")), true, {}, false, false, false},
        {"a masked image", masked.id, true, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (controller->lightboxLoaded()) controller->lightbox().close();
        m.setQuery(c.query);
        m.refresh(false);
        deliver();
        for (const ClipboardItem& item : m.results())
            if (item.id == c.item) m.select(item);
        ASSERT_TRUE(m.selectedItem());
        ASSERT_EQ(m.selectedItem()->id, c.item);
        m.setPreviewOpen(c.preview);
        deliver();
        target = controller->panel().focusWidget();
        EXPECT_EQ(press(Qt::Key_Space, {}, c.repeat), c.consumed);
        EXPECT_EQ(lightboxShown(), c.opens);
    }
}

TEST_F(ClipboardKeyMonitorTest, TheLightboxTogglesFollowsTheSelectionAndEscapeClosesOnlyIt)
{
    ClipboardPanelModel& m = controller->model();
    addSelected(pngCapture());
    m.setPreviewOpen(true);
    deliver();
    target = controller->panel().focusWidget();
    press(Qt::Key_Space);
    ASSERT_TRUE(lightboxShown());
    press(Qt::Key_Space);
    EXPECT_FALSE(lightboxShown());

    // Moving the selection to a text closes it.
    press(Qt::Key_Space);
    ASSERT_TRUE(lightboxShown());
    press(Qt::Key_Down);
    EXPECT_EQ(m.selectedItem()->text, QStringLiteral("third"));
    EXPECT_FALSE(lightboxShown());

    // Escape closes only the lightbox, from the panel and from the lightbox's own window.
    for (bool fromLightbox : {false, true}) {
        SCOPED_TRACE(fromLightbox ? "lightbox" : "panel");
        press(Qt::Key_Up);
        press(Qt::Key_Space);
        ASSERT_TRUE(lightboxShown());
        QWidget* window = fromLightbox ? controller->lightbox().panel() : &controller->panel();
        QWidget* keys = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
        QApplication::sendEvent(keys, &escape);
        EXPECT_FALSE(lightboxShown());
        EXPECT_TRUE(m.isPreviewOpen());
        EXPECT_TRUE(controller->panel().isVisible());
    }
    // Another window's Escape is left alone without a lightbox.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QLineEdit other;
    QApplication::sendEvent(&other, &escape);
    EXPECT_TRUE(m.isPreviewOpen());
}

// A click, a scroll or a key in the panel closes the hover card unless the pointer is on the card.
TEST_F(ClipboardKeyMonitorTest, InputInThePanelDismissesTheHoverCardUnlessThePointerIsOnIt)
{
    const std::vector<std::pair<const char*, std::function<void()>>> inputs{
        {"click", [&] { QTest::mouseClick(field, Qt::LeftButton); }},
        {"scroll",
         [&] {
             QWheelEvent wheel(QPointF(5, 5), QPointF(field->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(field, &wheel);
         }},
        {"key", [&] { press(Qt::Key_Right); }},
    };
    for (const auto& [name, input] : inputs) {
        for (bool onCard : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << (onCard ? " on the card" : " off the card"));
            controller->hoverPreview().cancel();
            HoverPreviewPanel* card = hoverCardFor(QStringLiteral("first"));
            ASSERT_TRUE(card);
            if (onCard) pointerOnCard(*card, true);
            input();
            EXPECT_EQ(controller->hoverPreview().panel() != nullptr, onCard);
            EXPECT_TRUE(controller->panel().isVisible());
        }
    }
}

// Text selected in the hover card (the pointer on it): Return pastes it, Command-C copies it, and
// either closes the card; a held key does neither.
TEST_F(ClipboardKeyMonitorTest, TheHoverCardsSelectedTextIsPastedOrCopied)
{
    auto selectInCard = [&](const QString& row) {
        HoverPreviewPanel* card = hoverCardFor(row);
        if (!card) return false;
        pointerOnCard(*card, true);
        card->card()->selectableText()->textView()->selectAll();
        return controller->hoverPreview().selectedText() == row;
    };
    ASSERT_TRUE(selectInCard(QStringLiteral("第二条")));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier, true));
    EXPECT_NE(sim->simPasteboard().string(), QStringLiteral("第二条"));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("第二条"));
    EXPECT_EQ(controller->hoverPreview().panel(), nullptr);
    EXPECT_TRUE(controller->panel().isVisible());

    ASSERT_TRUE(selectInCard(QStringLiteral("first")));
    EXPECT_TRUE(press(Qt::Key_Return, {}, true));
    runScheduled();
    EXPECT_EQ(fieldValue(), QString());
    EXPECT_NE(controller->hoverPreview().panel(), nullptr);
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    runScheduled();
    // The card's text, not the selected row ("third").
    EXPECT_EQ(fieldValue(), QStringLiteral("first"));
    EXPECT_EQ(controller->hoverPreview().panel(), nullptr);
    EXPECT_FALSE(controller->panel().isVisible());
}

// The shortcuts on the selected item, and what they do with nothing selected. The panel is pinned
// open so that saving and floating leave it up.
TEST_F(ClipboardKeyMonitorTest, ShortcutsOnTheSelectedItem)
{
    auto chooser = sim->services().service<FolderChooser>([] { return std::make_shared<ScriptedFolderChooser>(); });
    const auto& requests = static_cast<ScriptedFolderChooser&>(*chooser).requests();
    auto beeps = [&] { return sim->services().service<SystemSound>()->beepCount(); };
    const int beepsBefore = beeps();
    ClipboardPanelModel& m = controller->model();
    m.toggleWindowPin();
    const QUuid third = idOf(QStringLiteral("third"));
    const QUuid first = idOf(QStringLiteral("first"));
    history->setMasked(true, {first});
    auto item = [&](const QUuid& id) {
        for (const ClipboardItem& i : history->items())
            if (i.id == id) return i;
        return ClipboardItem();
    };
    auto selecting = [&](const QUuid& id) {
        return [&, id] {
            m.setQuery(QString());
            deliver();
            m.select(item(id));
        };
    };
    auto nothingSelected = [&] {
        m.setQuery(QStringLiteral("无此内容"));
        deliver();
    };
    auto pins = [] { return ScreenPins::shared().windows().size(); };
    const std::size_t pinsBefore = pins();
    struct Case {
        const char* name;
        std::function<void()> before;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Command-S, nothing selected", nothingSelected, Qt::Key_S, Qt::ControlModifier, true,
         [&] { EXPECT_TRUE(requests.empty()); }},
        {"Control-S", selecting(third), Qt::Key_S, Qt::MetaModifier, true, [&] { EXPECT_EQ(requests.size(), 1u); }},
        {"Command-Shift-C, nothing selected", nothingSelected, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false,
         [&] { EXPECT_FALSE(sim->simPasteboard().string()); }},
        {"Control-Shift-C", selecting(third), Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, true,
         [&] { EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("third")); }},
        {"Command-P", selecting(third), Qt::Key_P, Qt::ControlModifier, true, [&] { EXPECT_TRUE(item(third).pinned); }},
        {"Control-P", selecting(third), Qt::Key_P, Qt::MetaModifier, true, [&] { EXPECT_FALSE(item(third).pinned); }},
        {"Command-G", selecting(third), Qt::Key_G, Qt::ControlModifier, true, [&] { EXPECT_TRUE(m.isEditingGroup()); }},
        {"Escape in the group editor",
         [] {},
         Qt::Key_Escape,
         {},
         true,
         [&] {
             EXPECT_FALSE(m.isEditingGroup());
             EXPECT_TRUE(controller->panel().isVisible());
         }},
        {"F3, nothing selected", nothingSelected, Qt::Key_F3, {}, false, [&] { EXPECT_EQ(pins(), pinsBefore); }},
        {"F3 on a masked text",
         selecting(first),
         Qt::Key_F3,
         {},
         true,
         [&] {
             EXPECT_EQ(pins(), pinsBefore);
             EXPECT_EQ(beeps(), beepsBefore);
         }},
        {"F3 on a text", selecting(third), Qt::Key_F3, {}, true, [&] { EXPECT_EQ(pins(), pinsBefore + 1); }},
        {"F3 on an image",
         [&] { addSelected(pngCapture()); },
         Qt::Key_F3,
         {},
         true,
         [&] {
             ASSERT_EQ(pins(), pinsBefore + 2);
             EXPECT_EQ(ScreenPins::shared().windows().back()->picture().pixels, QSize(48, 32));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        target = controller->panel().focusWidget();
        ASSERT_TRUE(target);
        EXPECT_EQ(press(c.key, c.modifiers), c.consumed);
        c.check();
    }
    ScreenPins::shared().closeAll();
}

// Command-Up/Down move the selected item the way the arrow points on screen: in a panel that opened
// above the caret (the list bottom-up) Command-Down moves it one place up in the stored order.
TEST_F(ClipboardKeyMonitorTest, CommandArrowsReorderThePinnedList)
{
    ClipboardPanelModel& m = controller->model();
    for (const char* text : {"first", "第二条", "third"}) history->togglePin(idOf(QString::fromUtf8(text)));
    struct Case {
        const char* name;
        ClipboardFilter filter;
        bool opensAbove;
        int key;
        int delta;  // in the stored order; 0: the key passes
    };
    const Case cases[] = {
        {"below, Up", ClipboardFilter::pinned, false, Qt::Key_Up, -1},
        {"below, Down", ClipboardFilter::pinned, false, Qt::Key_Down, 1},
        {"above, Down", ClipboardFilter::pinned, true, Qt::Key_Down, -1},
        {"above, Up", ClipboardFilter::pinned, true, Qt::Key_Up, 1},
        {"all", ClipboardFilter::all, false, Qt::Key_Up, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.setFilter(c.filter);
        m.setOpensAbove(c.opensAbove);
        deliver();
        m.select(m.results()[1]);
        const QUuid moved = m.results()[1].id;
        target = controller->panel().focusWidget();
        // A key that passes goes on to the search field (which may take it for itself).
        const bool taken = press(c.key, Qt::ControlModifier);
        EXPECT_TRUE(taken || c.delta == 0);
        m.setFilter(ClipboardFilter::pinned);
        deliver();
        EXPECT_EQ(m.results()[1 + c.delta].id, moved) << texts(m.results()).join(QLatin1Char(',')).toStdString();
    }
}

// Whatever editor of the panel has the keyboard, its composition takes every key; once the text is
// committed the editor's keys act again.
TEST_F(ClipboardKeyMonitorTest, WhileAnyEditorComposesEveryKeyGoesToIt)
{
    ClipboardPanelModel& m = controller->model();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"inline editor", [&] { m.beginEditText(*m.selectedItem()); }, [&] { return m.isEditingText(); }},
        {"note editor", [&] { m.beginNote(*m.selectedItem()); }, [&] { return m.isEditingNote(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        deliver();
        ASSERT_TRUE(c.isOpen());
        target = controller->panel().focusWidget();
        ASSERT_TRUE(target && target != field) << (target ? target->metaObject()->className() : "none");
        QInputMethodEvent preedit(QStringLiteral("bei"), {});
        QApplication::sendEvent(target, &preedit);
        press(Qt::Key_Escape);
        ASSERT_TRUE(c.isOpen());
        press(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(c.isOpen());
        EXPECT_EQ(history->items().back().text, QStringLiteral("third"));

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("北"));
        QApplication::sendEvent(target, &commit);
        EXPECT_TRUE(press(Qt::Key_Escape));
        EXPECT_FALSE(c.isOpen());
        EXPECT_TRUE(controller->panel().isVisible());
    }
}
