#pragma once

#include "Platform/PasteKeys.h"

#include <QString>

// How Linux applications take a paste from the keyboard, known by their window class (WM_CLASS,
// its instance or class name, in any case). Terminal emulators keep Control+V for the programs
// running in them: most paste with Control+Shift+V; xterm and the rxvt family paste the primary
// selection with Shift+Insert. Every other application pastes with Command-V (Control+V on the
// wire).
namespace TerminalPasteKeys {

PasteKeys forWindowClass(const QString& instanceName, const QString& className);

}  // namespace TerminalPasteKeys
