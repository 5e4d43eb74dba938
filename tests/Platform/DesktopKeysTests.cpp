#include "Platform/DesktopKeys.h"
#include "Platform/QtKeyMap.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

const DesktopKeys mac{DesktopKeys::Style::mac};
const DesktopKeys pc{DesktopKeys::Style::pc};

TEST(DesktopKeys, TextsThatNameMacKeysNameThePcKeysOnLinuxAndStayAsTheyAreOnTheMac)
{
    const std::pair<const char*, const char*> cases[] = {
        {"⌘Z", "Ctrl+Z"},
        {"保存（⇧⌘S 另存为）", "保存（Ctrl+Shift+S 另存为）"},
        {"已删除，按 ⌘Z 可撤销", "已删除，按 Ctrl+Z 可撤销"},
        {"⌘Z可撤销", "Ctrl+Z可撤销"},
        {"长截图（⌘L）", "长截图（Ctrl+L）"},
        {"撤销标注  ⇧⌘Z", "撤销标注  Ctrl+Shift+Z"},
        {"⇧C", "Shift+C"},
        {"最近选区 2/3 · R / ⇧R", "最近选区 2/3 · R / Shift+R"},
        {"⌃⌥⇧⌘F3", "Ctrl+Super+Alt+Shift+F3"},
        {"⌘Enter", "Ctrl+Enter"},
        {"⌃←", "Super+←"},
        {"⌘,", "Ctrl+,"},
        // A modifier on its own.
        {"⇧ 格式", "Shift 格式"},
        {"按住 ⌘ 或 Shift 点击仍是多选", "按住 Ctrl 或 Shift 点击仍是多选"},
        {"⌘", "Ctrl"},
        // The symbol with the word on the Mac's key is one key.
        {"Mac 键盘按 ⌥ Option+V，Windows 键盘按 Win+V。", "Mac 键盘按 Alt+V，Windows 键盘按 Super+V。"},
        {"留空时默认使用 ⌥V（Mac 键盘）或 Win+V（Windows 键盘）", "留空时默认使用 Alt+V（Mac 键盘）或 Super+V（Windows 键盘）"},
        {"⌥ Optional", "Alt Optional"},
        // The Windows key before a plus sign, not the word in other places.
        {"Win + Shift + ←  /  →", "Super + Shift + ←  /  →"},
        {"Win+方向键分屏", "Super+方向键分屏"},
        {"任务视图（Win+Tab）", "任务视图（Super+Tab）"},
        {"键盘切换 Win/Mac 模式后", "键盘切换 Win/Mac 模式后"},
        {"Windows 键盘按 Twin+V", "Windows 键盘按 Twin+V"},
        // Alternatives that come out the same are named once; others stay.
        {"Ctrl+O / ⌘O", "Ctrl+O"},
        {"Ctrl+Enter", "Ctrl+Enter"},
        {"1 / 2", "1 / 2"},
        {"", ""},
    };
    for (const auto& [macText, pcText] : cases) {
        const QString given = QString::fromUtf8(macText);
        SCOPED_TRACE(macText);
        EXPECT_EQ(pc.text(given), QString::fromUtf8(pcText));
        // Naming twice changes nothing (widgets name what they are given again).
        EXPECT_EQ(pc.text(pc.text(given)), QString::fromUtf8(pcText));
        EXPECT_EQ(mac.text(given), given);
    }
}

TEST(DesktopKeys, ShortcutsOfTheProgramsOwnKeysAndTheWindowsKey)
{
    const EventFlags commandShift = EventFlag::command | EventFlag::shift;
    EXPECT_EQ(mac.shortcut(commandShift, QStringLiteral("Z")), QStringLiteral("⇧⌘Z"));
    EXPECT_EQ(pc.shortcut(commandShift, QStringLiteral("Z")), QStringLiteral("Ctrl+Shift+Z"));
    EXPECT_EQ(mac.shortcut(EventFlag::control | EventFlag::option, QStringLiteral("A")), QStringLiteral("⌃⌥A"));
    EXPECT_EQ(pc.shortcut(EventFlag::control | EventFlag::option, QStringLiteral("A")), QStringLiteral("Super+Alt+A"));
    EXPECT_EQ(pc.shortcut(EventFlag::option, QString()), QStringLiteral("Alt"));
    EXPECT_EQ(pc.shortcut(0, QStringLiteral("Esc")), QStringLiteral("Esc"));
    // "Ctrl" that stands for the Mac's Control key: the Super key of a PC keyboard.
    const QString fades = QStringLiteral("滚轮缩放，Ctrl 加滚轮调透明度");
    EXPECT_EQ(mac.controlKeyText(fades), fades);
    EXPECT_EQ(pc.controlKeyText(fades), QStringLiteral("滚轮缩放，Super 加滚轮调透明度"));
    EXPECT_EQ(mac.winKey(), QStringLiteral("Win"));
    EXPECT_EQ(pc.winKey(), QStringLiteral("Super"));
    EXPECT_EQ(mac.shortcut(EventFlag::command, mac.backspaceKey()), QStringLiteral("⌘⌫"));
    EXPECT_EQ(pc.shortcut(EventFlag::command, pc.backspaceKey()), QStringLiteral("Ctrl+Backspace"));
}

TEST(DesktopKeys, AKeyTypedIntoTheProgramsWindowIsReadAsTheSessionsTapReadsTheSameKeys)
{
    // X11 key codes of a PC keyboard: S, Control_L, Super_L.
    constexpr quint32 sKey = 39;
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        EventFlags onMac, onPc;
    };
    const Case cases[] = {
        {"Ctrl+Alt+S", Qt::ControlModifier | Qt::AltModifier, EventFlag::command | EventFlag::option,
         EventFlag::control | EventFlag::option},
        {"Super+Alt+S", Qt::MetaModifier | Qt::AltModifier, EventFlag::control | EventFlag::option,
         EventFlag::command | EventFlag::option},
        {"Ctrl+Super+Shift+S", Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier,
         EventFlag::command | EventFlag::control | EventFlag::shift, EventFlag::command | EventFlag::control | EventFlag::shift},
        {"S", Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_S, c.modifiers, sKey, 0, 0);
        const auto onMac = mac.sessionKey(event), onPc = pc.sessionKey(event);
        ASSERT_TRUE(onMac && onPc);
        EXPECT_EQ(onMac->keyCode, 1);
        EXPECT_EQ(onPc->keyCode, 1);
        EXPECT_EQ(onMac->flags, c.onMac);
        EXPECT_EQ(onPc->flags, c.onPc);
    }
    // Posting a shortcut the tap read as Ctrl+Shift: the event stream presses Ctrl for Command.
    EXPECT_EQ(pc.postedFlags(EventFlag::control | EventFlag::shift), EventFlag::command | EventFlag::shift);
    EXPECT_EQ(mac.postedFlags(EventFlag::control | EventFlag::shift), EventFlag::control | EventFlag::shift);
    // A key the Mac keyboard does not have is none either way.
    const QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Launch0, Qt::ControlModifier);
    EXPECT_FALSE(pc.sessionKey(unknown));
}

}  // namespace
