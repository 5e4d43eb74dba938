#include "Platform/DesktopKeys.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/WindowLevel.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/ShortcutRecorderButton.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace ShortcutRecorderTestsFixtures {

// A window with one recorder bound to an owner's value, shown and active.
class ShortcutRecorderTest : public ::testing::Test {
protected:
    explicit ShortcutRecorderTest(std::optional<DesktopKeys::Style> keyNames = std::nullopt)
    {
        if (keyNames) registerDesktopKeys(sim->services(), *keyNames);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        recorder.read = [this] { return stored; };
        recorder.write = [this](const std::optional<WinShortcut>& s) {
            stored = s;
            ++writes;
        };
        button = recorder.makeButton(window.get());
        layout->addWidget(button);
        show(*window);
    }

    static void show(QWidget& w)
    {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    void setLayout(KeyboardLayoutKind layout) { FrontAppTracker::shared().keyboardLayout.write(layout); }
    bool recordingFlag() const { return FrontAppTracker::shared().recordingShortcut.read(); }
    void startRecording(ShortcutRecorderButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(b->isRecording());
    }

    SimHost::Scope sim;
    std::optional<WinShortcut> stored = WinShortcut{5, WinModifiers::ctrl};
    int writes = 0;
    ShortcutRecorder recorder;
    std::unique_ptr<QWidget> window;
    ShortcutRecorderButton* button = nullptr;
};

// The same on a desktop that names keys as Linux does, with a PC keyboard's Ctrl, Alt and Super.
class PcShortcutRecorderTest : public ShortcutRecorderTest {
protected:
    PcShortcutRecorderTest() : ShortcutRecorderTest(DesktopKeys::Style::pc) { }
};

}  // namespace ShortcutRecorderTestsFixtures

using namespace ShortcutRecorderTestsFixtures;

TEST_F(ShortcutRecorderTest, RecordsKeysWithModifiersTranslatedByTheKeyboardLayout)
{
    const auto mac = KeyboardLayoutKind::mac, windows = KeyboardLayoutKind::windows;
    // Qt's Control is the Mac's Command, Qt's Meta its Control, Qt's Alt its Option.
    struct Case {
        const char* name;
        KeyboardLayoutKind layout;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<WinShortcut> expected;  // none: nothing recorded, the old value kept
    };
    const Case cases[] = {
        {"Escape alone cancels", windows, Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {"Shift+Escape", windows, Qt::Key_Escape, Qt::ShiftModifier, WinShortcut{53, WinModifiers::shift}},
        {"Control+Escape", windows, Qt::Key_Escape, Qt::MetaModifier, WinShortcut{53, WinModifiers::ctrl}},
        {"Option+Escape", windows, Qt::Key_Escape, Qt::AltModifier, WinShortcut{53, WinModifiers::alt}},
        {"Command+Escape", windows, Qt::Key_Escape, Qt::ControlModifier, WinShortcut{53, WinModifiers::win}},
        {"a letter alone", windows, Qt::Key_K, Qt::NoModifier, WinShortcut{40, 0}},
        {"Command+letter, Mac layout", mac, Qt::Key_K, Qt::ControlModifier, WinShortcut{40, WinModifiers::alt}},
        {"Command+letter, Windows layout", windows, Qt::Key_K, Qt::ControlModifier, WinShortcut{40, WinModifiers::win}},
        {"Option+letter, Mac layout", mac, Qt::Key_K, Qt::AltModifier, WinShortcut{40, WinModifiers::win}},
        {"Option+letter, Windows layout", windows, Qt::Key_K, Qt::AltModifier, WinShortcut{40, WinModifiers::alt}},
        {"Control+Shift+F5", mac, Qt::Key_F5, Qt::MetaModifier | Qt::ShiftModifier,
         WinShortcut{96, WinModifiers::ctrl | WinModifiers::shift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = stored = WinShortcut{5, WinModifiers::ctrl};
        recorder.update(*button);
        setLayout(c.layout);
        startRecording(button);
        EXPECT_TRUE(recordingFlag());
        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_FALSE(button->isRecording());
        EXPECT_FALSE(recordingFlag());
        EXPECT_EQ(stored, c.expected ? c.expected : before);
        EXPECT_EQ(button->shortcut(), stored);
        EXPECT_EQ(button->text(), stored->title());
        // An accepted shortcut takes the keyboard focus away from the button.
        EXPECT_EQ(button->hasFocus(), !c.expected.has_value());
    }
}

TEST_F(PcShortcutRecorderTest, RecordsTheKeysPressedOnAPcKeyboardAndShowsThemAsPressed)
{
    setLayout(KeyboardLayoutKind::windows);
    struct Case {
        const char* title;
        Qt::KeyboardModifiers modifiers;  // Qt's Control is the Ctrl key, Meta the Super key
        std::int64_t expected;
    };
    const Case cases[] = {
        {"Ctrl+Alt+S", Qt::ControlModifier | Qt::AltModifier, WinModifiers::ctrl | WinModifiers::alt},
        {"Super+Alt+S", Qt::MetaModifier | Qt::AltModifier, WinModifiers::win | WinModifiers::alt},
        {"Ctrl+Shift+S", Qt::ControlModifier | Qt::ShiftModifier, WinModifiers::ctrl | WinModifiers::shift},
        {"Ctrl+Super+S", Qt::ControlModifier | Qt::MetaModifier, WinModifiers::ctrl | WinModifiers::win},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        startRecording(button);
        QTest::keyClick(button, Qt::Key_S, c.modifiers);
        EXPECT_EQ(stored, (WinShortcut{1, c.expected}));
        EXPECT_EQ(button->text(), QString::fromLatin1(c.title));
    }
    // Escape with Ctrl is a key like any other; alone it cancels.
    startRecording(button);
    QTest::keyClick(button, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(stored, (WinShortcut{53, WinModifiers::ctrl}));
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Esc"));
}

TEST_F(ShortcutRecorderTest, AModifierPressedAloneIsNotRecorded)
{
    startRecording(button);
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt, Qt::Key_CapsLock, Qt::Key_Super_L})
        QTest::keyPress(button, key, key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_TRUE(button->isRecording());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(button->text(), QStringLiteral("请按快捷键（Esc 取消）"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("请按快捷键（Esc 取消）"));
}

TEST_F(ShortcutRecorderTest, ARefusedShortcutShowsTheOwnersMessageOnTheWindowAndStoresNothing)
{
    recorder.validationMessage = [](const WinShortcut& s) -> std::optional<QString> {
        if (s.modifiers == 0) return QStringLiteral("<b>请使用带修饰键的组合或功能键。</b>");
        return std::nullopt;
    };
    recorder.update(*button);
    startRecording(button);
    QTest::keyClick(button, Qt::Key_G);
    EXPECT_FALSE(button->isRecording());
    EXPECT_FALSE(recordingFlag());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(stored, (WinShortcut{5, WinModifiers::ctrl}));
    const auto boxes = window->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("<b>请使用带修饰键的组合或功能键。</b>"));
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);  // text from the owner is never markup
    EXPECT_EQ(boxes[0]->windowModality(), Qt::WindowModal);
    boxes[0]->close();
}

TEST_F(ShortcutRecorderTest, OneRecorderAtATimeAndEveryStopClearsTheFlag)
{
    auto* second = recorder.makeButton(window.get());
    window->layout()->addWidget(second);
    second->show();

    startRecording(button);
    startRecording(second);
    EXPECT_FALSE(button->isRecording());
    EXPECT_TRUE(recordingFlag());
    EXPECT_EQ(ShortcutRecorderButton::activeRecorder(), second);
    EXPECT_EQ(button->text(), stored->title());  // the stopped one shows its shortcut again

    // Deactivating the window stops it.
    QWidget other;
    show(other);
    EXPECT_FALSE(second->isRecording());
    EXPECT_FALSE(recordingFlag());
    show(*window);

    // Disabling it (its owner's enabled state) stops it.
    startRecording(second);
    recorder.update(*second, false);
    EXPECT_FALSE(second->isRecording());
    EXPECT_FALSE(recordingFlag());
    recorder.update(*second, true);

    // A disabled button does not start.
    second->setEnabled(false);
    QTest::mouseClick(second, Qt::LeftButton);
    second->startRecording();
    EXPECT_FALSE(second->isRecording());
    second->setEnabled(true);

    // Destroying the recording button clears the flag.
    startRecording(second);
    delete second;
    EXPECT_FALSE(recordingFlag());
    EXPECT_EQ(ShortcutRecorderButton::activeRecorder(), nullptr);

    // A button that is not the active one leaves the flag alone when it stops.
    startRecording(button);
    auto* idle = recorder.makeButton(window.get());
    idle->setEnabled(false);
    delete idle;
    EXPECT_TRUE(recordingFlag());

    // Hiding the window stops the recording.
    window->hide();
    EXPECT_FALSE(button->isRecording());
    EXPECT_FALSE(recordingFlag());
}

TEST_F(ShortcutRecorderTest, ACommandShortcutOfAWindowActionReachesTheRecorder)
{
    int fired = 0;
    auto* close = new QAction(window.get());
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    window->addAction(close);
    QObject::connect(close, &QAction::triggered, [&] { ++fired; });

    // The action works while nothing records.
    QTest::keyClick(button, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);

    setLayout(KeyboardLayoutKind::windows);
    startRecording(button);
    QTest::keyClick(button, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(stored, (WinShortcut{13, WinModifiers::win}));
}

TEST_F(ShortcutRecorderTest, RecordersOnDifferentHostsDoNotShareTheActiveOne)
{
    startRecording(button);
    {
        SimHost::Scope other;
        EXPECT_EQ(ShortcutRecorderButton::activeRecorder(), nullptr);
        EXPECT_FALSE(FrontAppTracker::shared().recordingShortcut.read());
    }
    EXPECT_EQ(ShortcutRecorderButton::activeRecorder(), button);
}

TEST(WinShortcutTitle, NamesModifiersInWindowsOrderThenTheKey)
{
    SimHost::Scope sim;
    using WinModifiers::ctrl, WinModifiers::alt, WinModifiers::win, WinModifiers::shift;
    const std::pair<WinShortcut, QString> cases[] = {
        {{0, ctrl | alt | win}, QStringLiteral("Ctrl+Win+Alt+A")},
        {{9, ctrl | shift}, QStringLiteral("Ctrl+Shift+V")},
        {{123, win}, QStringLiteral("Win+\u2190")},
        {{111, 0}, QStringLiteral("F12")},
        {{76, alt}, QStringLiteral("Alt+Enter")},
        {{10, ctrl}, QStringLiteral("Ctrl+键 10")},
    };
    for (const auto& [shortcut, title] : cases) EXPECT_EQ(shortcut.title(), title);
    EXPECT_EQ(WinShortcut::names().size(), 74u);
}

TEST(SideButtonsModifiers, TranslateBetweenWindowsModifiersAndEventFlags)
{
    using WinModifiers::ctrl, WinModifiers::alt, WinModifiers::win, WinModifiers::shift;
    const auto mac = KeyboardLayoutKind::mac, windows = KeyboardLayoutKind::windows;
    EXPECT_EQ(SideButtons::flags(alt, mac), EventFlag::command);
    EXPECT_EQ(SideButtons::flags(alt, windows), EventFlag::option);
    EXPECT_EQ(SideButtons::flags(win, mac), EventFlag::option);
    EXPECT_EQ(SideButtons::flags(ctrl | shift, mac), EventFlag::control | EventFlag::shift);
    // Other flags (Caps Lock, Fn, numeric pad, device bits) do not count.
    const EventFlags noise = EventFlag::capsLock | EventFlag::secondaryFn | EventFlag::numericPad | EventFlag::leftCommand;
    EXPECT_EQ(SideButtons::modifiers(EventFlag::command | noise, windows), win);
    EXPECT_EQ(SideButtons::modifiers(noise, mac), 0);
    for (std::int64_t m = 0; m < 16; ++m)
        for (auto layout : {mac, windows}) EXPECT_EQ(SideButtons::modifiers(SideButtons::flags(m, layout), layout), m);
}
