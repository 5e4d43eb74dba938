#include "Platform/QtKeyMap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window of the program's own that records the keys typed into it, in the Mac's terms.
class KeyWindow : public QWidget {
public:
    std::vector<std::optional<QtKeyMap::MacKey>> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(QtKeyMap::fromQt(*e)); }
    void keyReleaseEvent(QKeyEvent* e) override { keys.push_back(QtKeyMap::fromQt(*e)); }
};

std::optional<QtKeyMap::MacKey> type(KeyWindow& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                                     QEvent::Type kind = QEvent::KeyPress, quint32 scanCode = 0)
{
    QKeyEvent event(kind, key, mods, scanCode, 0, 0);
    w.keys.clear();
    QApplication::sendEvent(&w, &event);
    EXPECT_EQ(w.keys.size(), 1u);
    return w.keys.empty() ? std::nullopt : w.keys.front();
}

constexpr EventFlags arrowFlags = EventFlag::numericPad | EventFlag::secondaryFn;

TEST(QtKeyMap, KeysTypedIntoAQtWindowMapToMacKeyCodesAndFlags)
{
    KeyWindow window;
    window.show();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::uint16_t code;
        EventFlags flags;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0, 0},
        {Qt::Key_Z, Qt::ShiftModifier, 6, EventFlag::shift},
        {Qt::Key_C, Qt::ControlModifier, 8, EventFlag::command},  // Qt's Control is Command
        {Qt::Key_C, Qt::MetaModifier, 8, EventFlag::control},  // Qt's Meta is Control
        {Qt::Key_V, Qt::AltModifier | Qt::ShiftModifier, 9, EventFlag::option | EventFlag::shift},
        {Qt::Key_0, Qt::NoModifier, 29, 0},
        {Qt::Key_5, Qt::NoModifier, 23, 0},
        {Qt::Key_9, Qt::NoModifier, 25, 0},
        {Qt::Key_Exclam, Qt::ShiftModifier, 18, EventFlag::shift},
        {Qt::Key_Left, Qt::NoModifier, 123, arrowFlags},
        {Qt::Key_Right, Qt::ShiftModifier, 124, arrowFlags | EventFlag::shift},
        {Qt::Key_Down, Qt::NoModifier, 125, arrowFlags},
        {Qt::Key_Up, Qt::KeypadModifier, 126, arrowFlags},
        {Qt::Key_Return, Qt::NoModifier, 36, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 76, EventFlag::numericPad},
        {Qt::Key_Escape, Qt::NoModifier, 53, 0},
        {Qt::Key_Backspace, Qt::NoModifier, 51, 0},  // the Mac's Delete
        {Qt::Key_Delete, Qt::NoModifier, 117, EventFlag::secondaryFn},
        {Qt::Key_Home, Qt::NoModifier, 115, EventFlag::secondaryFn},
        {Qt::Key_F5, Qt::ControlModifier, 96, EventFlag::secondaryFn | EventFlag::command},
        {Qt::Key_7, Qt::KeypadModifier, 89, EventFlag::numericPad},
        // The modifier keys themselves carry their own flag while down.
        {Qt::Key_Control, Qt::ControlModifier, 55, EventFlag::command},
        {Qt::Key_Meta, Qt::MetaModifier, 59, EventFlag::control},
        {Qt::Key_Alt, Qt::AltModifier, 58, EventFlag::option},
        {Qt::Key_Shift, Qt::NoModifier, 56, EventFlag::shift},
    };
    for (const auto& c : cases) {
        const auto got = type(window, c.key, c.mods);
        ASSERT_TRUE(got) << c.key;
        EXPECT_EQ(got->keyCode, c.code) << c.key;
        EXPECT_EQ(got->flags, c.flags) << c.key;
    }

    // Releasing a modifier key clears its own flag; other held modifiers stay.
    const auto shiftUp = type(window, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, QEvent::KeyRelease);
    EXPECT_EQ(shiftUp, (QtKeyMap::MacKey{56, EventFlag::command}));
    // A key the Mac keyboard lacks has no Mac key.
    EXPECT_FALSE(type(window, Qt::Key_Print));
}

TEST(QtKeyMap, TheNativeX11KeyCodeGivesThePlaceWhateverTheLayout)
{
    KeyWindow window;
    // On a French layout the key in the place of A types Q: the Mac key is still A.
    EXPECT_EQ(type(window, Qt::Key_Q, Qt::NoModifier, QEvent::KeyPress, 38), (QtKeyMap::MacKey{0, 0}));
    // Right-hand modifiers have their own codes.
    EXPECT_EQ(type(window, Qt::Key_Control, Qt::ControlModifier, QEvent::KeyPress, 105),
              (QtKeyMap::MacKey{54, EventFlag::command}));
    EXPECT_EQ(type(window, Qt::Key_Meta, Qt::MetaModifier, QEvent::KeyPress, 133), (QtKeyMap::MacKey{59, EventFlag::control}));
    // An unknown native code falls back to the Qt key.
    EXPECT_EQ(type(window, Qt::Key_B, Qt::NoModifier, QEvent::KeyPress, 250), (QtKeyMap::MacKey{11, 0}));
}

TEST(QtKeyMap, AMacKeyCodeGoesBackToTheX11KeyOfTheSamePlace)
{
    // Command is the Control key, Option Alt, Control the Super key, each with its right-hand one.
    const std::pair<std::uint16_t, std::optional<quint8>> cases[] = {
        {0, 38},
        {36, 36},
        {126, 111},
        {55, 37},
        {54, 105},
        {58, 64},
        {61, 108},
        {59, 133},
        {62, 134},
        {56, 50},
        {71, std::nullopt} /* keypad Clear */,
        {63, std::nullopt} /* Fn */,
    };
    for (const auto& [mac, x11] : cases) EXPECT_EQ(QtKeyMap::x11KeyCode(mac), x11) << mac;
    // Every X11 key that names a Mac key is that key's way back.
    for (quint32 code = 8; code < 256; ++code) {
        if (const auto key = QtKeyMap::fromQt(Qt::Key_unknown, Qt::NoModifier, code)) {
            EXPECT_EQ(QtKeyMap::x11KeyCode(key->keyCode), quint8(code)) << code;
        }
    }
}

}  // namespace
