#pragma once

#include "Base/Geometry.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// One row of the window server's list of windows on screen.
struct CaptureRawWindow {
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;
    std::optional<QString> bundleID;
    std::optional<QString> ownerName;
    std::optional<QString> name;
    int layer = 0;
    double alpha = 1;
    // Global top-left points.
    Rect bounds;
    // The owning application is built on Chromium or Electron.
    bool isChromium = false;
    bool operator==(const CaptureRawWindow&) const = default;
};

// A window (or the Dock's bar) that the user can pick on one display.
struct CaptureWindowTarget {
    // For the Dock bar: the number of the Dock window it stands for.
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;
    std::optional<QString> bundleID;
    std::optional<QString> ownerName;
    int layer = 0;
    // The whole frame, global top-left points.
    Rect axFrame;
    // The part of axFrame on this display, display-local points (bottom-left origin, y up).
    Rect localRect;
    bool isChromium = false;
    bool isDock = false;
    // The accessibility probe may be asked about this window.
    bool supportsAXProbe = false;
    bool operator==(const CaptureWindowTarget&) const = default;
};

// The window list of a capture, read once, and the windows that can be picked on each display.
namespace CaptureWindowSnapshot {

// The Dock's bundle identifier.
inline const QString dockBundleID = QStringLiteral("com.apple.dock");

struct RawWindows {
    // Front to back, as the window server lists them.
    std::vector<CaptureRawWindow> windows;
    std::optional<std::int32_t> dockPID;
};

// The windows on screen, with each owner's bundle identifier and Chromium verdict (looked up once
// per process). Main thread.
RawWindows rawWindows();

// The identifier prefixes of applications built on Chromium or Electron, in the order tested.
const std::vector<QString>& chromiumBundlePrefixes();

// Whether the application is built on Chromium or Electron: by its identifier's prefix, else by
// the Electron framework inside its bundle (that file test is made once per bundle path and cached
// for the process). Any thread.
bool isChromiumApp(const std::optional<QString>& bundleID, const std::optional<QUrl>& bundleURL);

// The rectangle of the Dock's bar (global top-left points) as the Dock's accessibility tree gives
// it; absent without the Accessibility permission, for a pid ≤ 0, when the Dock does not answer in
// time or lists no usable bar. Any thread.
std::optional<Rect> fetchDockBarRect(std::int32_t pid);

// The targets of one display, in the order of the raw windows. Frames are global top-left points.
std::vector<CaptureWindowTarget> targets(const std::vector<CaptureRawWindow>& windows, const Rect& screen,
                                         const std::vector<Rect>& allScreens, const std::set<std::uint32_t>& excludedWindowIDs,
                                         std::int32_t ownPID, const std::optional<Rect>& dockBarRect);

// A rectangle in global top-left points on the display whose top-left frame is `screen`, in that
// display's local points.
Rect localRect(const Rect& global, const Rect& screen);

// How many times the Electron framework file test ran, and emptying its cache (tests).
int electronFileTests();
void clearChromiumPathCache();

}  // namespace CaptureWindowSnapshot
