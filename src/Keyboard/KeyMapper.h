#pragma once

#include "Keyboard/KeyAction.h"
#include "Keyboard/KeyContext.h"
#include "Shared/Config/KeyboardConfig.h"
#include "Shared/KeyCode.h"

#include <cstdint>
#include <functional>
#include <optional>

// The decision at the heart of the keyboard remapping: which Windows habit applies to one key press.
// Holds no state; `config.layout` is the layout of the keyboard that made the press.
struct KeyMapper {
    KeyboardConfig config;

    // The keys that Control as Command turns into Command shortcuts: the letters except H, M and Q,
    // the digits and the symbol keys.
    static const KeyCode::Set& ctrlAsCommandKeys();

    // Calls `context.focus` at most once and only for Finder keys and Home/End,
    // `context.hasCopiedScreenshot` only for Control+V when nothing else took it.
    KeyAction action(std::uint16_t keyCode, std::uint64_t flags, const KeyContext& context) const;
    // The Windows-key and Alt shortcuts; `mods` are the Windows modifiers of the press.
    std::optional<KeyAction> systemShortcut(std::uint16_t keyCode, std::uint64_t flags, std::int64_t mods,
                                            const KeyContext& context) const;
    // The Finder shortcuts, which all need the file list to have the focus.
    std::optional<KeyAction> finderShortcut(std::uint16_t keyCode, std::int64_t mods,
                                            const std::function<FocusKind()>& focus) const;
};
