#pragma once

#include "Shared/AppCatalog.h"
#include "Shared/Config/WinShortcut.h"
#include "Shared/Window/FocusKind.h"

#include <QString>

#include <functional>
#include <optional>

// The surroundings of one fresh key press, gathered by the keyboard engine on the tap thread. The
// two callbacks are probes that the mapper calls only when a rule needs them.
struct KeyContext {
    AppKind appKind = AppKind::normal;
    bool isBrowser = false;
    bool clipboardEnabled = false;
    std::optional<WinShortcut> clipboardOpenShortcut;
    std::optional<WinShortcut> clipboardPastePlainShortcut;
    std::optional<QString> inputSourceID;
    // One of the program's own panels with a search field is active.
    bool searchPanelActive = false;
    // The file search panel is active and the clipboard panel is not.
    bool fileSearchPanelActive = false;
    // Window snapping is on.
    bool windowShortcuts = false;
    // Whether the pasteboard still holds the program's own screenshot.
    std::function<bool()> hasCopiedScreenshot = [] { return false; };
    // The kind of the focused element.
    std::function<FocusKind()> focus = [] { return FocusKind::unknown; };
};
