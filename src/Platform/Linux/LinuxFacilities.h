#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppleEvents;
class ApplicationControl;
class Displays;
class ModifierKeys;
class Pasteboard;
class Pointer;
class Processes;
class SimDesktop;
class SimWorkspace;
class StatusBar;
class X11ClipboardReader;
class X11Connection;

// This machine's workspace: the simulated desktop's applications (the program itself in front),
// with addresses opened by the desktop's URL handlers.
std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop);
// The same with installed applications read from the desktop entries of these data folders.
std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop, const QStringList& dataFolders);
// Whether a workspace made by makeLinuxWorkspace opens addresses and reveals files in the
// simulated applications (its SimWorkspace behaviour) instead of the desktop's handlers.
void useSimulatedApplications(SimWorkspace& workspace, bool on);
// The session bus (by its address) on which a workspace made by makeLinuxWorkspace reaches the
// desktop's file manager, in place of the process's session bus.
void useSessionBus(SimWorkspace& workspace, const QString& address);
// This machine's pointer: Qt's cursor position in the window system's coordinates.
std::unique_ptr<Pointer> makeLinuxPointer(const Displays& displays);
// This machine's keyboard modifiers as Qt reads them now.
std::unique_ptr<ModifierKeys> makeLinuxModifierKeys();
// The system clipboard of this machine (Qt's clipboard), with its own change count. It attaches
// to the clipboard when first used on the main thread after the application object exists.
std::shared_ptr<Pasteboard> makeLinuxPasteboard();
// Connects a pasteboard made by makeLinuxPasteboard() to Qt's clipboard (main thread, once the
// application exists); other pasteboards are left alone.
void startLinuxPasteboard(Pasteboard& pasteboard);
// The same, on X11 reading other programs' data through `reader`, opened already (none: no reader).
void startLinuxPasteboard(Pasteboard& pasteboard, std::unique_ptr<X11ClipboardReader> reader);
// How a pasteboard made by makeLinuxPasteboard() reaches the clipboard once started: through the
// Wayland compositor's data-control protocol (every copy heard), on a Wayland session whose
// compositor offers none (copies heard only while a window of the program has the focus), or
// through Qt and X11.
enum class LinuxClipboardRoute { x11OrQt, waylandDataControl, waylandWithoutDataControl };
LinuxClipboardRoute linuxClipboardRoute(const Pasteboard& pasteboard);
// The X11 window that owned the clipboard at the change a pasteboard made by makeLinuxPasteboard()
// reported last, while the program has written nothing since; none otherwise (the owner now counts
// then). Main thread.
std::optional<std::uint32_t> linuxClipboardChangeOwner(const Pasteboard& pasteboard);
// Another program's X11 clipboard as it is now, read through `reader` on the calling thread:
// bounded in time, never through the main thread (what Pasteboard::readInBackground hands its work).
// Its change count is what `changeCount` answers (0 without one).
std::unique_ptr<Pasteboard> readX11Clipboard(X11ClipboardReader& reader, std::function<std::int64_t()> changeCount = {});
// Detached children through QProcess, and the program's own Qt application.
std::unique_ptr<Processes> makeLinuxProcesses();
// The program's own Qt application; windows join every desktop through `x11` (none: not on X11).
std::unique_ptr<ApplicationControl> makeLinuxApplicationControl(std::function<X11Connection*()> x11);
// Under Qt's wayland platform: the program's panels, dialogs and menus are mapped at a fixed size,
// so that a tiling compositor floats them instead of tiling them (main thread, once the
// application exists).
void keepWaylandPanelsFloating();
// The system tray as the status bar. That there is no tray is logged once a process.
std::unique_ptr<StatusBar> makeLinuxStatusBar();
// Makes the next status item logged as if it were the process's first (for tests run repeatedly).
void forgetTrayNoticeForTesting();
// Apple Events on Linux: no application that answers them ever runs here, so every target is
// one that is not running.
std::unique_ptr<AppleEvents> makeLinuxAppleEvents();
