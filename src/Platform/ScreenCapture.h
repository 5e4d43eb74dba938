#pragma once

#include "Base/Geometry.h"
#include "Base/Scheduler.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

class Displays;

class SerialQueue;

// Why the window system gave no content or no still.
struct ScreenCaptureError {
    enum class Kind {
        userDeclined,  // the user refused the screen-recording permission
        displayGone,  // the display is no longer there
        timedOut,  // the window system did not answer in time
        failed,  // anything else; the message says what
        cancelled,  // the caller cancelled the request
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
    // The installed host's, as Host::current().screenCapture() is, for code that uses this facility only.
    static ScreenCapture& current();

    // A display that can be captured now. The id is the one ScreenGeometry::Screen carries; the
    // frame is in global top-left points.
    struct Display {
        std::uint32_t displayID = 0;
        Rect frame;
        // Pixels per point.
        double scale = 1;
        bool operator==(const Display&) const = default;
    };
    // The displays of `displays` as a capture sees them: global top-left points from the top of the
    // first display.
    static std::vector<Display> capturableDisplays(const Displays& displays);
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

    // --- Frame streams of a region ---------------------------------------------------------------

    // What a stream shows: a rectangle of a display (in points, top-left within the display) at
    // `pixelSize`, at most one frame every `minimumFrameInterval`, without the given windows of the
    // program (the facility may not be able to leave them out: see leavesWindowsOut()).
    struct StreamRequest {
        std::uint32_t displayID = 0;
        Rect sourceRect;
        QSize pixelSize;
        bool showsCursor = false;
        Duration minimumFrameInterval = std::chrono::nanoseconds(33'333'334);
        std::set<std::uint32_t> excludedWindows;
    };
    // What a delivered frame is: a complete new picture, the first one, the same picture as
    // before (no image then), nothing to show, or the stream paused or ended.
    enum class FrameStatus { complete, idle, blank, suspended, started, stopped };
    struct Frame {
        QImage image;  // Format_RGB32 at the request's pixel size (null for idle, blank, ...)
        FrameStatus status = FrameStatus::complete;
    };
    using FrameHandler = std::function<void(Frame)>;
    // The stream ended on its own (not through stop()): the display went away, the window system
    // stopped answering.
    using StreamStopHandler = std::function<void(ScreenCaptureError)>;

    // A running stream. stop() may be called from any thread, once; nothing is delivered after it
    // returned (a frame being delivered at that moment finishes first).
    class Stream {
    public:
        virtual ~Stream() = default;
        virtual void stop() = 0;
    };

    virtual ~ScreenCapture() = default;

    // The displays that can be captured now.
    virtual Task shareableContent(ContentCompletion completion) = 0;
    // One still of a display (or of a part of it).
    virtual Task still(StillRequest request, StillCompletion completion) = 0;
    // Starts a stream of a region; frames and the stop run on `queue`, never inside this call.
    virtual Result<std::shared_ptr<Stream>>
    startStream(StreamRequest request, std::shared_ptr<SerialQueue> queue, FrameHandler onFrame, StreamStopHandler onStop) = 0;
    // Whether streams really leave the excluded windows out. Where they cannot (an X server without
    // a compositing manager), the program keeps its windows off the region instead.
    virtual bool leavesWindowsOut() const { return true; }
};
