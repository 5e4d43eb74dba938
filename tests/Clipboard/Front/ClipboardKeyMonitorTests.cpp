#include "ControllerTestSupport.h"

#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Shared/UI/SearchField.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

// The panel opened over the simulated "Notes" with three texts, newest first: "third", "第二条",
// "first". Keys go through the application as the panel's focused search field receives them.
class ClipboardKeyMonitorTest : public ControllerTest {
protected:
    void SetUp() override
    {
        makeController();
        notes = sim->world().launch<SimSingleLineApplication>(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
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
