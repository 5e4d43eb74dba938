#pragma once

#include "Base/Geometry.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Why the window system gave no content or no still.
struct ScreenCaptureError {
    enum class Kind {
        userDeclined,  // the user refused the screen-recording permission
        displayGone,   // the display is no longer there
        timedOut,      // the window system did not answer in time
        failed,        // anything else; the message says what
        cancelled,     // the caller cancelled the request
    };
    // The code the window system reports when the user declined the permission.
    static constexpr int userDeclinedCode = -3801;

    Kind kind = Kind::failed;
    QString message;

    // The error's number as the window system reports it: userDeclinedCode for userDeclined, -1
    // for every other kind.
    int code() const { return kind == Kind::userDeclined ? userDeclinedCode : -1; }
    // A line for the log and the user.
    QString description() const;
    bool operator==(const ScreenCaptureError&) const = default;
};

// Still pictures of the displays. Every request is asynchronous and runs off the main thread; its
// completion runs exactly once, on a thread of the facility (never inside the call that made the
// request), and callers hop to their own thread. A request can be cancelled: its completion then
// runs with `cancelled` unless it had already finished.
class ScreenCapture {
public:
    // A display that can be captured now. The id is the one ScreenGeometry::Screen carries; the
    // frame is in global top-left points.
    struct Display {
        std::uint32_t displayID = 0;
        Rect frame;
        // Pixels per point.
        double scale = 1;
        bool operator==(const Display&) const = default;
    };
    struct Content {
        std::vector<Display> displays;
    };

    template <typename T>
    using Result = std::variant<T, ScreenCaptureError>;

    // What a still covers: a display, or a part of it (in points, top-left within the display),
    // scaled to `pixelSize`.
    struct StillRequest {
        std::uint32_t displayID = 0;
        std::optional<Rect> sourceRect;
        QSize pixelSize;
    };

    // A request under way. Cancelling is safe from any thread and at any time.
    class Task {
    public:
        void cancel() { m_cancelled->store(true); }
        bool isCancelled() const { return m_cancelled->load(); }

    private:
        std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    using ContentCompletion = std::function<void(Result<Content>)>;
    // The still is Format_RGB32 in sRGB at the requested pixel size, without the cursor.
    using StillCompletion = std::function<void(Result<QImage>)>;

    virtual ~ScreenCapture() = default;

    // The displays that can be captured now.
    virtual Task shareableContent(ContentCompletion completion) = 0;
    // One still of a display (or of a part of it).
    virtual Task still(StillRequest request, StillCompletion completion) = 0;
};
