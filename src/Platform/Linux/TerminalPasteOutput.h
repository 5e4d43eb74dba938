#pragma once

#include "Platform/Event.h"
#include "Platform/PasteKeys.h"

#include <functional>
#include <optional>

// The program's own ⌘V as the terminal in front takes a paste. On X11 a posted ⌘V reaches the
// front window as Control+V, which a terminal hands to the program running in it as a control
// character; a terminal pastes with its own keys instead (Control+Shift+V, or Shift+Insert with
// the text in the primary selection). Every ⌘V the program posts while a terminal is in front —
// its paste from the history, a shortcut turned into a paste, a test's ⌘V — leaves as that
// terminal's paste key: the key's down and up are held back, and on the main thread the primary
// selection is filled first where the terminal reads it, then the terminal's keys are posted.
namespace TerminalPasteOutput {

using Output = std::function<void(const Event&)>;

struct Environment {
    // The paste keys of the window in front (Command-V for every application that is no terminal).
    std::function<PasteKeys()> frontPasteKeys;
    // Runs work on the main thread, later.
    std::function<void(std::function<void()>)> onMain;
    // Puts the pasteboard's text into the primary selection (main thread).
    std::function<void()> fillPrimarySelection;
};

Output wrap(Output output, Environment environment);

}  // namespace TerminalPasteOutput
