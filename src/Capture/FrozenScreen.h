#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureWindowSnapshot.h"
#include "Platform/ScreenCapture.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <variant>
#include <vector>

class QObject;

// One display frozen at the start of a capture: its still, its frames in both global coordinate
// spaces, and the windows the user can pick on it.
struct FrozenScreen {
    // The display's frame in global bottom-left points.
    Rect frame;
    // The still at the display's pixel size; its size is the display's size in points.
    CaptureImage photo;
    // The localRect of every target, in the order of windowTargets.
    std::vector<Rect> windowRects;
    // Front to back.
    std::vector<CaptureWindowTarget> windowTargets;
    // The display's frame in global top-left points.
    Rect axFrame;
    std::uint32_t displayID = 0;

    struct CaptureError {
        enum class Code { noDisplay };
        Code code = Code::noDisplay;
        // "显示器已更改，请重新截图。", localised.
        QString description() const;
        bool operator==(const CaptureError&) const = default;
    };
    // The capture's own error, or the window system's passed on unchanged.
    using Failure = std::variant<CaptureError, ScreenCaptureError>;
    using Result = std::variant<std::vector<FrozenScreen>, Failure>;
    using Completion = std::function<void(Result)>;

    // Freezes every display: one still per display, all taken at once, and the window list read
    // once for all of them. The windows in `excludingWindowIDs` stay in the pictures but are no
    // targets. The list comes in the order in which the stills completed (match it to the displays
    // by displayID). Main thread; the completion runs once, on the main thread, and not at all
    // once `owner` (when given) has gone.
    static void captureAll(std::set<std::uint32_t> excludingWindowIDs, const QObject* owner, Completion completion);
};
