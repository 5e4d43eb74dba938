#pragma once

#include "Base/Geometry.h"
#include "Capture/ScrollCaptureRegion.h"

#include <QImage>
#include <QString>

#include <cstdint>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>

// Why a frame stream ended early: the text shown to the user and, for the scrolling capture's own
// errors, which one.
struct ScrollStreamError {
    QString description;
    std::optional<ScrollCaptureError> code;

    static ScrollStreamError of(ScrollCaptureError error) { return {::description(error), error}; }
    bool operator==(const ScrollStreamError&) const = default;
};

// The frames of one stream, handed from the frames queue to the main thread one at a time. The
// producer pushes from any thread, keeping only the newest `capacity` frames, and finishes once,
// normally or with an error; frames pushed after that are dropped. The consumer asks for the next
// event and gets, on the main thread, a frame, the end, or the error (after the frames still held).
class ScrollFrameChannel {
public:
    // A frame, or the end (neither), or the error.
    struct Event {
        std::optional<QImage> frame;
        std::optional<ScrollStreamError> error;
    };

    explicit ScrollFrameChannel(int capacity);

    // The number of frames kept for a frame size: 12 up to 5,592,405 bytes a frame, else as many
    // as fit in 64 MiB, at least one.
    static int bufferDepth(int width, int height);

    int capacity() const { return m_capacity; }
    void push(QImage frame);
    void finish(std::optional<ScrollStreamError> error = std::nullopt);
    bool isFinished() const;
    // Whether the consumer is waiting for a frame (it has handled the ones before).
    bool isWaiting() const;
    // Runs `handler` on the main thread with the next event, once there is one.
    void next(std::function<void(Event)> handler);

private:
    void deliverLocked();

    const int m_capacity;
    mutable std::mutex m_mutex;
    std::deque<QImage> m_frames;
    bool m_finished = false;
    std::optional<ScrollStreamError> m_error;
    std::function<void(Event)> m_waiting;
};

// A running frame stream of a region: its frames and the call that ends it (any thread, once).
struct ScrollCaptureSource {
    std::shared_ptr<ScrollFrameChannel> frames;
    std::function<void()> stop;

    // The window found under a point: its number and bounds (top-left coordinates).
    struct Target {
        std::uint32_t id = 0;
        Rect bounds;
        bool operator==(const Target&) const = default;
    };

    // Starts the frame stream of a region through the host's screen capture, leaving out the
    // given windows of the program; `done` runs once on the main thread with the running source or
    // the error. Checked in this order before any stream exists: the region's size (noImage), the
    // window under its middle, the region's display (screenChanged). Frames are taken on the serial
    // queue "Tovrane.ScrollCapture.Frames": only complete or started ones, of exactly the region's
    // size (else screenChanged); at most every 0.25 s the window under the middle is looked at
    // again and must be the same (else windowChanged); without any frame within 3 s the frames end
    // with noImage. stop() ends the frames normally and stops the stream.
    using Completion = std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)>;
    static void stream(const ScrollCaptureRegion& region, const std::set<std::uint32_t>& excluding, Completion done);

    // `noImage` for a region whose frames the stitcher cannot take: narrower than 32 pixels,
    // lower than 32 or higher than 30000 rows, or wider than 32,000,000 pixels over its height.
    static std::optional<ScrollCaptureError> checkRegion(const ScrollCaptureRegion& region);
    // The middle of the region in the window list's top-left coordinates (measured from the top
    // edge of the first display; 0 without displays).
    static Point targetPoint(const ScrollCaptureRegion& region);
    // The frontmost normal window (level 0, not fully transparent) whose bounds hold the point.
    static std::optional<Target> window(Point at);
    // Whether two looks at the window under the region see the same window: both none, or the
    // same number with the same bounds.
    static bool sameTarget(const std::optional<Target>& a, const std::optional<Target>& b) { return a == b; }
};
