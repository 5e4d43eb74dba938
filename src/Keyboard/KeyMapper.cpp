#include "Keyboard/KeyMapper.h"

#include "Shared/Config/WinModifiers.h"

// Key codes by their place on an ANSI keyboard.
namespace MapperKeys {
constexpr std::uint16_t a = 0, s = 1, d = 2, z = 6, x = 7, c = 8, v = 9, q = 12, e = 14, y = 16, l = 37;
constexpr std::uint16_t period = 47, tab = 48, space = 49, backspace = 51, returnKey = 36, enter = 76;
constexpr std::uint16_t home = 115, end = 119, forwardDelete = 117;
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
constexpr std::uint16_t f2 = 120, f4 = 118;
}  // namespace MapperKeys

const KeyCode::Set& KeyMapper::ctrlAsCommandKeys()
{
    static const KeyCode::Set keys = [] {
        KeyCode::Set set = KeyCode::letters();
        set.erase(4);  // H
        set.erase(46);  // M
        set.erase(MapperKeys::q);
        set.insert(KeyCode::digits().begin(), KeyCode::digits().end());
        set.insert(KeyCode::symbols().begin(), KeyCode::symbols().end());
        return set;
    }();
    return keys;
}

KeyAction KeyMapper::action(std::uint16_t keyCode, std::uint64_t flags, const KeyContext& context) const
{
    using namespace MapperKeys;
    namespace Mod = WinModifiers;
    const KeyboardLayoutKind layout = config.layout;
    const std::int64_t mods = SideButtons::modifiers(flags, layout);
    const std::int64_t modsWithoutShift = mods & ~Mod::shift;
    const std::uint64_t shift = (mods & Mod::shift) ? EventFlag::shift : 0;

    std::optional<FocusKind> askedFocus;
    const std::function<FocusKind()> focus = [&] {
        if (!askedFocus) askedFocus = context.focus ? context.focus() : FocusKind::unknown;
        return *askedFocus;
    };
    const auto textLike = [&] {
        const FocusKind kind = focus();
        return kind == FocusKind::text || (kind == FocusKind::unknown && !context.isBrowser);
    };

    if (context.appKind == AppKind::excluded) return KeyAction::pass();

    const WinShortcut pressed{keyCode, mods};
    std::optional<SystemCommand> capture;
    if (config.captureShortcut && *config.captureShortcut == pressed)
        capture = SystemCommand::capture(CaptureMode::image);
    else if (config.captureTextShortcut && *config.captureTextShortcut == pressed)
        capture = SystemCommand::capture(CaptureMode::text);
    if (capture && pressed.canStartCapture(layout)) return KeyAction::command(*capture);

    if (context.clipboardEnabled && context.clipboardOpenShortcut == pressed && pressed.canBeGlobalHotkey(layout))
        return KeyAction::command(SystemCommand::clipboardHistory());
    if (!context.searchPanelActive && context.clipboardPastePlainShortcut == pressed && pressed.canBeGlobalHotkey(layout))
        return KeyAction::command(SystemCommand::pastePlainText());

    if (context.windowShortcuts) {
        using WindowLayout::Key;
        if (mods == Mod::win) {
            switch (keyCode) {
            case left: return KeyAction::command(SystemCommand::window(WindowShortcut::snap(Key::left)));
            case right: return KeyAction::command(SystemCommand::window(WindowShortcut::snap(Key::right)));
            case up: return KeyAction::command(SystemCommand::window(WindowShortcut::snap(Key::up)));
            case down: return KeyAction::command(SystemCommand::window(WindowShortcut::snap(Key::down)));
            default: break;
            }
        } else if (mods == (Mod::win | Mod::shift)) {
            switch (keyCode) {
            case left: return KeyAction::command(SystemCommand::window(WindowShortcut::moveToDisplay(true)));
            case right: return KeyAction::command(SystemCommand::window(WindowShortcut::moveToDisplay(false)));
            case up: return KeyAction::command(SystemCommand::window(WindowShortcut::stretchVertically()));
            default: break;
            }
        }
    }

    if (!config.enabled) return KeyAction::pass();

    if (context.searchPanelActive && keyCode == v && mods == Mod::ctrl) return KeyAction::send(v, EventFlag::command);
    if (context.fileSearchPanelActive && keyCode == e && mods == Mod::ctrl) return KeyAction::pass();

    if (auto system = systemShortcut(keyCode, flags, mods, context)) return *system;

    if (context.appKind == AppKind::terminal) {
        if (config.ctrlAsCommand && mods == (Mod::ctrl | Mod::shift) && (keyCode == c || keyCode == v))
            return KeyAction::send(keyCode, EventFlag::command);
        return KeyAction::pass();
    }

    if (context.appKind == AppKind::finder && config.finderShortcuts) {
        if (auto finder = finderShortcut(keyCode, mods, focus)) return *finder;
    }

    if (config.textNavigation) {
        const bool homeOrEnd = keyCode == home || keyCode == end;
        if (homeOrEnd && modsWithoutShift == 0) {
            if (textLike()) return KeyAction::send(keyCode == home ? left : right, EventFlag::command | shift);
        } else if (homeOrEnd && modsWithoutShift == Mod::ctrl) {
            if (textLike()) return KeyAction::send(keyCode == home ? up : down, EventFlag::command | shift);
            return KeyAction::send(keyCode, shift);
        } else if ((keyCode == backspace || keyCode == forwardDelete || keyCode == left || keyCode == right)
                   && modsWithoutShift == Mod::ctrl) {
            return KeyAction::send(keyCode, EventFlag::option | shift);
        }
    }

    if (config.ctrlAsCommand && modsWithoutShift == Mod::ctrl && ctrlAsCommandKeys().contains(keyCode)) {
        if (keyCode == y && shift == 0) return KeyAction::send(z, EventFlag::command | EventFlag::shift);
        if (keyCode == period && context.inputSourceID
            && context.inputSourceID->startsWith(QLatin1String("com.sogou.inputmethod")))
            return KeyAction::pass();
        return KeyAction::send(keyCode, EventFlag::command | shift);
    }

    if (keyCode == v && mods == Mod::ctrl && context.hasCopiedScreenshot && context.hasCopiedScreenshot())
        return KeyAction::send(v, EventFlag::command);

    return KeyAction::pass();
}

std::optional<KeyAction> KeyMapper::systemShortcut(std::uint16_t keyCode, std::uint64_t flags, std::int64_t mods,
                                                   const KeyContext& context) const
{
    using namespace MapperKeys;
    const std::uint64_t held = flags & EventFlag::modifierKeys;
    const bool optionOnly = held == EventFlag::option;
    const bool commandOnly = held == EventFlag::command;
    const bool win = mods == WinModifiers::win;
    const bool winOrAlt = win || optionOnly;

    if (keyCode == v && winOrAlt && context.clipboardEnabled && !context.clipboardOpenShortcut)
        return KeyAction::command(SystemCommand::clipboardHistory());
    if (!config.systemShortcuts) return std::nullopt;

    switch (keyCode) {
    case s:
        if (winOrAlt) return KeyAction::command(SystemCommand::spotlight());
        break;
    case e:
        if (winOrAlt) return KeyAction::command(SystemCommand::openFinder());
        break;
    case l:
        if (winOrAlt) return KeyAction::command(SystemCommand::lockScreen());
        break;
    case d:
        if (win) return KeyAction::command(SystemCommand::showDesktop());
        break;
    case space:
        if (win) return KeyAction::command(SystemCommand::switchInputSource());
        break;
    case tab: {
        const std::uint64_t chord = flags & (EventFlag::control | EventFlag::option | EventFlag::command);
        if (chord == EventFlag::command) return KeyAction::pass();
        if (chord == EventFlag::option) return KeyAction::appSwitcher((flags & EventFlag::shift) != 0);
        break;
    }
    case f4:
        if (optionOnly || commandOnly) return KeyAction::send(q, EventFlag::command);
        break;
    default: break;
    }
    return std::nullopt;
}

std::optional<KeyAction> KeyMapper::finderShortcut(std::uint16_t keyCode, std::int64_t mods,
                                                   const std::function<FocusKind()>& focus) const
{
    using namespace MapperKeys;
    std::optional<KeyAction> candidate;
    if (mods == WinModifiers::ctrl) {
        if (keyCode == x)
            candidate = KeyAction::finderCut();
        else if (keyCode == v)
            candidate = KeyAction::finderPaste();
    } else if (mods == 0) {
        switch (keyCode) {
        case returnKey:
        case enter: candidate = KeyAction::send(down, EventFlag::command); break;
        case backspace: candidate = KeyAction::send(up, EventFlag::command); break;
        case forwardDelete: candidate = KeyAction::send(backspace, EventFlag::command); break;
        case f2: candidate = KeyAction::send(returnKey, 0); break;
        default: break;
        }
    }
    if (!candidate || focus() != FocusKind::browsing) return std::nullopt;
    return candidate;
}
