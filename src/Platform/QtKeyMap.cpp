#include "Platform/QtKeyMap.h"

#include <QKeyEvent>

#include <unordered_map>

namespace QtKeyMap {
namespace {

// Mac virtual key codes (ANSI places).
namespace Mac {
enum : std::uint16_t {
    a = 0,
    s = 1,
    d = 2,
    f = 3,
    h = 4,
    g = 5,
    z = 6,
    x = 7,
    c = 8,
    v = 9,
    isoSection = 10,
    b = 11,
    q = 12,
    w = 13,
    e = 14,
    r = 15,
    y = 16,
    t = 17,
    n1 = 18,
    n2 = 19,
    n3 = 20,
    n4 = 21,
    n6 = 22,
    n5 = 23,
    equal = 24,
    n9 = 25,
    n7 = 26,
    minus = 27,
    n8 = 28,
    n0 = 29,
    rightBracket = 30,
    o = 31,
    u = 32,
    leftBracket = 33,
    i = 34,
    p = 35,
    returnKey = 36,
    l = 37,
    j = 38,
    quote = 39,
    k = 40,
    semicolon = 41,
    backslash = 42,
    comma = 43,
    slash = 44,
    n = 45,
    m = 46,
    period = 47,
    tab = 48,
    space = 49,
    grave = 50,
    deleteKey = 51,
    escape = 53,
    rightCommand = 54,
    command = 55,
    shift = 56,
    capsLock = 57,
    option = 58,
    control = 59,
    rightShift = 60,
    rightOption = 61,
    rightControl = 62,
    function = 63,
    f17 = 64,
    kpDecimal = 65,
    kpMultiply = 67,
    kpPlus = 69,
    kpClear = 71,
    volumeUp = 72,
    volumeDown = 73,
    mute = 74,
    kpDivide = 75,
    kpEnter = 76,
    kpMinus = 78,
    f18 = 79,
    f19 = 80,
    kpEquals = 81,
    kp0 = 82,
    kp1 = 83,
    kp2 = 84,
    kp3 = 85,
    kp4 = 86,
    kp5 = 87,
    kp6 = 88,
    kp7 = 89,
    f20 = 90,
    kp8 = 91,
    kp9 = 92,
    f5 = 96,
    f6 = 97,
    f7 = 98,
    f3 = 99,
    f8 = 100,
    f9 = 101,
    f11 = 103,
    f13 = 105,
    f16 = 106,
    f14 = 107,
    f10 = 109,
    f12 = 111,
    f15 = 113,
    help = 114,
    home = 115,
    pageUp = 116,
    forwardDelete = 117,
    f4 = 118,
    end = 119,
    f2 = 120,
    pageDown = 121,
    f1 = 122,
    left = 123,
    right = 124,
    down = 125,
    up = 126,
};
}  // namespace Mac

const std::unordered_map<int, std::uint16_t>& qtKeys()
{
    static const std::unordered_map<int, std::uint16_t> table{
        {Qt::Key_A, Mac::a},
        {Qt::Key_B, Mac::b},
        {Qt::Key_C, Mac::c},
        {Qt::Key_D, Mac::d},
        {Qt::Key_E, Mac::e},
        {Qt::Key_F, Mac::f},
        {Qt::Key_G, Mac::g},
        {Qt::Key_H, Mac::h},
        {Qt::Key_I, Mac::i},
        {Qt::Key_J, Mac::j},
        {Qt::Key_K, Mac::k},
        {Qt::Key_L, Mac::l},
        {Qt::Key_M, Mac::m},
        {Qt::Key_N, Mac::n},
        {Qt::Key_O, Mac::o},
        {Qt::Key_P, Mac::p},
        {Qt::Key_Q, Mac::q},
        {Qt::Key_R, Mac::r},
        {Qt::Key_S, Mac::s},
        {Qt::Key_T, Mac::t},
        {Qt::Key_U, Mac::u},
        {Qt::Key_V, Mac::v},
        {Qt::Key_W, Mac::w},
        {Qt::Key_X, Mac::x},
        {Qt::Key_Y, Mac::y},
        {Qt::Key_Z, Mac::z},
        {Qt::Key_0, Mac::n0},
        {Qt::Key_1, Mac::n1},
        {Qt::Key_2, Mac::n2},
        {Qt::Key_3, Mac::n3},
        {Qt::Key_4, Mac::n4},
        {Qt::Key_5, Mac::n5},
        {Qt::Key_6, Mac::n6},
        {Qt::Key_7, Mac::n7},
        {Qt::Key_8, Mac::n8},
        {Qt::Key_9, Mac::n9},
        // Shifted digits and symbols of a US layout.
        {Qt::Key_ParenRight, Mac::n0},
        {Qt::Key_Exclam, Mac::n1},
        {Qt::Key_At, Mac::n2},
        {Qt::Key_NumberSign, Mac::n3},
        {Qt::Key_Dollar, Mac::n4},
        {Qt::Key_Percent, Mac::n5},
        {Qt::Key_AsciiCircum, Mac::n6},
        {Qt::Key_Ampersand, Mac::n7},
        {Qt::Key_Asterisk, Mac::n8},
        {Qt::Key_ParenLeft, Mac::n9},
        {Qt::Key_Minus, Mac::minus},
        {Qt::Key_Underscore, Mac::minus},
        {Qt::Key_Equal, Mac::equal},
        {Qt::Key_Plus, Mac::equal},
        {Qt::Key_BracketLeft, Mac::leftBracket},
        {Qt::Key_BraceLeft, Mac::leftBracket},
        {Qt::Key_BracketRight, Mac::rightBracket},
        {Qt::Key_BraceRight, Mac::rightBracket},
        {Qt::Key_Backslash, Mac::backslash},
        {Qt::Key_Bar, Mac::backslash},
        {Qt::Key_Semicolon, Mac::semicolon},
        {Qt::Key_Colon, Mac::semicolon},
        {Qt::Key_Apostrophe, Mac::quote},
        {Qt::Key_QuoteDbl, Mac::quote},
        {Qt::Key_Comma, Mac::comma},
        {Qt::Key_Less, Mac::comma},
        {Qt::Key_Period, Mac::period},
        {Qt::Key_Greater, Mac::period},
        {Qt::Key_Slash, Mac::slash},
        {Qt::Key_Question, Mac::slash},
        {Qt::Key_QuoteLeft, Mac::grave},
        {Qt::Key_AsciiTilde, Mac::grave},
        {Qt::Key_Return, Mac::returnKey},
        {Qt::Key_Enter, Mac::kpEnter},
        {Qt::Key_Tab, Mac::tab},
        {Qt::Key_Backtab, Mac::tab},
        {Qt::Key_Space, Mac::space},
        {Qt::Key_Backspace, Mac::deleteKey},
        {Qt::Key_Escape, Mac::escape},
        {Qt::Key_Delete, Mac::forwardDelete},
        {Qt::Key_Insert, Mac::help},
        {Qt::Key_Help, Mac::help},
        {Qt::Key_Home, Mac::home},
        {Qt::Key_End, Mac::end},
        {Qt::Key_PageUp, Mac::pageUp},
        {Qt::Key_PageDown, Mac::pageDown},
        {Qt::Key_Left, Mac::left},
        {Qt::Key_Right, Mac::right},
        {Qt::Key_Down, Mac::down},
        {Qt::Key_Up, Mac::up},
        {Qt::Key_F1, Mac::f1},
        {Qt::Key_F2, Mac::f2},
        {Qt::Key_F3, Mac::f3},
        {Qt::Key_F4, Mac::f4},
        {Qt::Key_F5, Mac::f5},
        {Qt::Key_F6, Mac::f6},
        {Qt::Key_F7, Mac::f7},
        {Qt::Key_F8, Mac::f8},
        {Qt::Key_F9, Mac::f9},
        {Qt::Key_F10, Mac::f10},
        {Qt::Key_F11, Mac::f11},
        {Qt::Key_F12, Mac::f12},
        {Qt::Key_F13, Mac::f13},
        {Qt::Key_F14, Mac::f14},
        {Qt::Key_F15, Mac::f15},
        {Qt::Key_F16, Mac::f16},
        {Qt::Key_F17, Mac::f17},
        {Qt::Key_F18, Mac::f18},
        {Qt::Key_F19, Mac::f19},
        {Qt::Key_F20, Mac::f20},
        // Qt's Control is Command and Qt's Meta is Control, as on macOS.
        {Qt::Key_Control, Mac::command},
        {Qt::Key_Meta, Mac::control},
        {Qt::Key_Alt, Mac::option},
        {Qt::Key_Shift, Mac::shift},
        {Qt::Key_CapsLock, Mac::capsLock},
        {Qt::Key_VolumeUp, Mac::volumeUp},
        {Qt::Key_VolumeDown, Mac::volumeDown},
        {Qt::Key_VolumeMute, Mac::mute},
        {Qt::Key_Clear, Mac::kpClear},
    };
    return table;
}

// The keys of the numeric keypad, when Qt marks the key with the keypad modifier.
const std::unordered_map<int, std::uint16_t>& qtKeypadKeys()
{
    static const std::unordered_map<int, std::uint16_t> table{
        {Qt::Key_0, Mac::kp0},
        {Qt::Key_1, Mac::kp1},
        {Qt::Key_2, Mac::kp2},
        {Qt::Key_3, Mac::kp3},
        {Qt::Key_4, Mac::kp4},
        {Qt::Key_5, Mac::kp5},
        {Qt::Key_6, Mac::kp6},
        {Qt::Key_7, Mac::kp7},
        {Qt::Key_8, Mac::kp8},
        {Qt::Key_9, Mac::kp9},
        {Qt::Key_Period, Mac::kpDecimal},
        {Qt::Key_Comma, Mac::kpDecimal},
        {Qt::Key_Asterisk, Mac::kpMultiply},
        {Qt::Key_Plus, Mac::kpPlus},
        {Qt::Key_Minus, Mac::kpMinus},
        {Qt::Key_Slash, Mac::kpDivide},
        {Qt::Key_Equal, Mac::kpEquals},
        {Qt::Key_Enter, Mac::kpEnter},
        {Qt::Key_Clear, Mac::kpClear},
    };
    return table;
}

// X11 key codes (the evdev code plus 8): the physical place of the key.
const std::unordered_map<quint32, std::uint16_t>& x11Keys()
{
    static const std::unordered_map<quint32, std::uint16_t> table{
        {9, Mac::escape},
        {10, Mac::n1},
        {11, Mac::n2},
        {12, Mac::n3},
        {13, Mac::n4},
        {14, Mac::n5},
        {15, Mac::n6},
        {16, Mac::n7},
        {17, Mac::n8},
        {18, Mac::n9},
        {19, Mac::n0},
        {20, Mac::minus},
        {21, Mac::equal},
        {22, Mac::deleteKey},
        {23, Mac::tab},
        {24, Mac::q},
        {25, Mac::w},
        {26, Mac::e},
        {27, Mac::r},
        {28, Mac::t},
        {29, Mac::y},
        {30, Mac::u},
        {31, Mac::i},
        {32, Mac::o},
        {33, Mac::p},
        {34, Mac::leftBracket},
        {35, Mac::rightBracket},
        {36, Mac::returnKey},
        {37, Mac::command},
        {38, Mac::a},
        {39, Mac::s},
        {40, Mac::d},
        {41, Mac::f},
        {42, Mac::g},
        {43, Mac::h},
        {44, Mac::j},
        {45, Mac::k},
        {46, Mac::l},
        {47, Mac::semicolon},
        {48, Mac::quote},
        {49, Mac::grave},
        {50, Mac::shift},
        {51, Mac::backslash},
        {52, Mac::z},
        {53, Mac::x},
        {54, Mac::c},
        {55, Mac::v},
        {56, Mac::b},
        {57, Mac::n},
        {58, Mac::m},
        {59, Mac::comma},
        {60, Mac::period},
        {61, Mac::slash},
        {62, Mac::rightShift},
        {63, Mac::kpMultiply},
        {64, Mac::option},
        {65, Mac::space},
        {66, Mac::capsLock},
        {67, Mac::f1},
        {68, Mac::f2},
        {69, Mac::f3},
        {70, Mac::f4},
        {71, Mac::f5},
        {72, Mac::f6},
        {73, Mac::f7},
        {74, Mac::f8},
        {75, Mac::f9},
        {76, Mac::f10},
        {79, Mac::kp7},
        {80, Mac::kp8},
        {81, Mac::kp9},
        {82, Mac::kpMinus},
        {83, Mac::kp4},
        {84, Mac::kp5},
        {85, Mac::kp6},
        {86, Mac::kpPlus},
        {87, Mac::kp1},
        {88, Mac::kp2},
        {89, Mac::kp3},
        {90, Mac::kp0},
        {91, Mac::kpDecimal},
        {94, Mac::isoSection},
        {95, Mac::f11},
        {96, Mac::f12},
        {104, Mac::kpEnter},
        {105, Mac::rightCommand},
        {106, Mac::kpDivide},
        {108, Mac::rightOption},
        {110, Mac::home},
        {111, Mac::up},
        {112, Mac::pageUp},
        {113, Mac::left},
        {114, Mac::right},
        {115, Mac::end},
        {116, Mac::down},
        {117, Mac::pageDown},
        {118, Mac::help},
        {119, Mac::forwardDelete},
        {121, Mac::mute},
        {122, Mac::volumeDown},
        {123, Mac::volumeUp},
        {125, Mac::kpEquals},
        {133, Mac::control},
        {134, Mac::rightControl},
        {191, Mac::f13},
        {192, Mac::f14},
        {193, Mac::f15},
        {194, Mac::f16},
        {195, Mac::f17},
        {196, Mac::f18},
        {197, Mac::f19},
        {198, Mac::f20},
    };
    return table;
}

// What a Mac keyboard adds to the flags of a key by itself.
EventFlags keyFlags(std::uint16_t code)
{
    switch (code) {
    case Mac::left:
    case Mac::right:
    case Mac::down:
    case Mac::up: return EventFlag::numericPad | EventFlag::secondaryFn;
    case Mac::home:
    case Mac::end:
    case Mac::pageUp:
    case Mac::pageDown:
    case Mac::forwardDelete:
    case Mac::help:
    case Mac::f1:
    case Mac::f2:
    case Mac::f3:
    case Mac::f4:
    case Mac::f5:
    case Mac::f6:
    case Mac::f7:
    case Mac::f8:
    case Mac::f9:
    case Mac::f10:
    case Mac::f11:
    case Mac::f12:
    case Mac::f13:
    case Mac::f14:
    case Mac::f15:
    case Mac::f16:
    case Mac::f17:
    case Mac::f18:
    case Mac::f19:
    case Mac::f20: return EventFlag::secondaryFn;
    case Mac::kpDecimal:
    case Mac::kpMultiply:
    case Mac::kpPlus:
    case Mac::kpClear:
    case Mac::kpDivide:
    case Mac::kpEnter:
    case Mac::kpMinus:
    case Mac::kpEquals:
    case Mac::kp0:
    case Mac::kp1:
    case Mac::kp2:
    case Mac::kp3:
    case Mac::kp4:
    case Mac::kp5:
    case Mac::kp6:
    case Mac::kp7:
    case Mac::kp8:
    case Mac::kp9: return EventFlag::numericPad;
    default: return 0;
    }
}

// The flag of a modifier key itself.
EventFlags modifierKeyFlag(std::uint16_t code)
{
    switch (code) {
    case Mac::command:
    case Mac::rightCommand: return EventFlag::command;
    case Mac::shift:
    case Mac::rightShift: return EventFlag::shift;
    case Mac::option:
    case Mac::rightOption: return EventFlag::option;
    case Mac::control:
    case Mac::rightControl: return EventFlag::control;
    case Mac::function: return EventFlag::secondaryFn;
    default: return 0;
    }
}

}  // namespace

EventFlags flags(Qt::KeyboardModifiers modifiers)
{
    EventFlags f = 0;
    if (modifiers & Qt::ShiftModifier) f |= EventFlag::shift;
    if (modifiers & Qt::ControlModifier) f |= EventFlag::command;
    if (modifiers & Qt::AltModifier) f |= EventFlag::option;
    if (modifiers & Qt::MetaModifier) f |= EventFlag::control;
    if (modifiers & Qt::KeypadModifier) f |= EventFlag::numericPad;
    return f;
}

std::optional<MacKey> fromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, bool keyDown)
{
    std::optional<std::uint16_t> code;
    if (nativeScanCode != 0) {
        if (auto it = x11Keys().find(nativeScanCode); it != x11Keys().end()) code = it->second;
    }
    if (!code && (modifiers & Qt::KeypadModifier)) {
        if (auto it = qtKeypadKeys().find(qtKey); it != qtKeypadKeys().end()) code = it->second;
    }
    if (!code) {
        if (auto it = qtKeys().find(qtKey); it != qtKeys().end()) code = it->second;
    }
    if (!code) return std::nullopt;

    EventFlags f = (flags(modifiers) & ~EventFlag::numericPad) | keyFlags(*code);
    if (const EventFlags own = modifierKeyFlag(*code)) f = keyDown ? (f | own) : (f & ~own);
    return MacKey{*code, f};
}

std::optional<MacKey> fromQt(const QKeyEvent& event)
{
    return fromQt(event.key(), event.modifiers(), event.nativeScanCode(), event.type() != QEvent::KeyRelease);
}

std::optional<quint8> x11KeyCode(std::uint16_t macKeyCode)
{
    static const std::unordered_map<std::uint16_t, quint8> reverse = [] {
        std::unordered_map<std::uint16_t, quint8> table;
        for (const auto& [x11, mac] : x11Keys())
            if (x11 <= 255) table.emplace(mac, static_cast<quint8>(x11));
        return table;
    }();
    const auto it = reverse.find(macKeyCode);
    if (it == reverse.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint16_t> readX11KeyCode(quint32 x11KeyCode)
{
    switch (x11KeyCode) {
    case 37: return Mac::control;
    case 105: return Mac::rightControl;
    case 133: return Mac::command;
    case 134: return Mac::rightCommand;
    default: break;
    }
    const auto it = x11Keys().find(x11KeyCode);
    if (it == x11Keys().end()) return std::nullopt;
    return it->second;
}

EventFlags hardwareKeyFlags(std::uint16_t macKeyCode) { return keyFlags(macKeyCode); }

}  // namespace QtKeyMap
