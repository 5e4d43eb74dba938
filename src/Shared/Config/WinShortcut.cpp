#include "Shared/Config/WinShortcut.h"

#include "Platform/DesktopKeys.h"
#include "Shared/Config/ConfigJson.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/Localization.h"

#include <QStringList>

Json WinShortcut::toJson() const { return Json::object({{"keyCode", keyCode}, {"modifiers", modifiers}}); }

std::optional<WinShortcut> WinShortcut::fromJson(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    const auto keyCode = ConfigJson::asUInt16(JsonField::member(value, "keyCode"));
    const auto modifiers = JsonField::integer(value, "modifiers");
    if (!keyCode || !modifiers.ok()) return std::nullopt;
    return WinShortcut{*keyCode, *modifiers.value};
}

const std::map<std::uint16_t, QString>& WinShortcut::names()
{
    static const std::map<std::uint16_t, QString> table = [] {
        std::map<std::uint16_t, QString> t;
        const std::pair<std::uint16_t, const char*> named[] = {
            {36, "Enter"},
            {76, "Enter"},
            {48, "Tab"},
            {49, "Space"},
            {51, "Backspace"},
            {117, "Delete"},
            {53, "Esc"},
            {115, "Home"},
            {119, "End"},
            {116, "PageUp"},
            {121, "PageDown"},
            {123, "\u2190"},
            {124, "\u2192"},
            {126, "\u2191"},
            {125, "\u2193"},
            {27, "-"},
            {24, "="},
            {33, "["},
            {30, "]"},
            {42, "\\"},
            {41, ";"},
            {39, "'"},
            {43, ","},
            {47, "."},
            {44, "/"},
            {50, "`"},
            // Letters by their place on an ANSI keyboard.
            {0, "A"},
            {11, "B"},
            {8, "C"},
            {2, "D"},
            {14, "E"},
            {3, "F"},
            {5, "G"},
            {4, "H"},
            {34, "I"},
            {38, "J"},
            {40, "K"},
            {37, "L"},
            {46, "M"},
            {45, "N"},
            {31, "O"},
            {35, "P"},
            {12, "Q"},
            {15, "R"},
            {1, "S"},
            {17, "T"},
            {32, "U"},
            {9, "V"},
            {13, "W"},
            {7, "X"},
            {16, "Y"},
            {6, "Z"},
            {29, "0"},
            {18, "1"},
            {19, "2"},
            {20, "3"},
            {21, "4"},
            {23, "5"},
            {22, "6"},
            {26, "7"},
            {28, "8"},
            {25, "9"},
            {122, "F1"},
            {120, "F2"},
            {99, "F3"},
            {118, "F4"},
            {96, "F5"},
            {97, "F6"},
            {98, "F7"},
            {100, "F8"},
            {101, "F9"},
            {109, "F10"},
            {103, "F11"},
            {111, "F12"},
        };
        for (const auto& [code, name] : named) t.emplace(code, QString::fromUtf8(name));
        return t;
    }();
    return table;
}

QString WinShortcut::keyName(std::uint16_t keyCode)
{
    const auto& table = names();
    if (const auto it = table.find(keyCode); it != table.end()) return it->second;
    return L("键 %ld", static_cast<long long>(keyCode));
}

QString WinShortcut::title() const
{
    QStringList parts;
    const std::pair<std::int64_t, QString> order[] = {{WinModifiers::ctrl, QStringLiteral("Ctrl")},
                                                      {WinModifiers::win, DesktopKeys::current().winKey()},
                                                      {WinModifiers::alt, QStringLiteral("Alt")},
                                                      {WinModifiers::shift, QStringLiteral("Shift")}};
    for (const auto& [bit, name] : order)
        if (modifiers & bit) parts << name;
    parts << keyName(keyCode);
    return parts.join(QLatin1Char('+'));
}

namespace {
bool isFunctionKey(std::uint16_t keyCode)
{
    // F1 to F12.
    static const std::uint16_t codes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    for (const auto code : codes)
        if (code == keyCode) return true;
    return false;
}
}  // namespace

bool WinShortcut::canBeGlobalHotkey(KeyboardLayoutKind layout) const
{
    const EventFlags held = SideButtons::flags(modifiers, layout);
    return (held & (EventFlag::control | EventFlag::option | EventFlag::command)) != 0 || isFunctionKey(keyCode);
}

bool WinShortcut::canStartCapture(KeyboardLayoutKind layout) const
{
    if ((modifiers & (WinModifiers::ctrl | WinModifiers::alt | WinModifiers::win)) == 0 && !isFunctionKey(keyCode)) return false;
    const EventFlags held = SideButtons::flags(modifiers, layout);
    using namespace EventFlag;
    if (keyCode == 0 && (held == option || held == (control | option) || held == (control | command))) return false;
    // The system's screenshot keys: 3, 4, 5 and 6 with Command and Shift.
    const bool screenshotDigit = keyCode == 20 || keyCode == 21 || keyCode == 23 || keyCode == 22;
    if (screenshotDigit && (held & ~control) == (command | shift)) return false;
    return true;
}
