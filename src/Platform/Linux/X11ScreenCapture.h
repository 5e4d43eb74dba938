#pragma once

#include "Base/SerialQueue.h"
#include "Platform/ScreenCapture.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Displays;
struct xcb_connection_t;

// Still pictures of an X server's screen, read from the root window (xcb_get_image, Z-pixmap, all
// planes) on an X connection of its own, so that a long reply never holds up the connection that
// serves window hints. The displays are the `Displays` facility's; a display's rectangle in device
// pixels is its frame times its scale, from where the primary display's top-left corner lies on the
// root. The image is read in bands of rows on a queue of its own, each band bounded by the time-out;
// a 24-bit screen in 32-bit pixels of either byte order becomes Format_RGB32, any other visual is
// refused. A broken connection fails the still; the next request connects again. The X server has
// no capture permission: the content is never userDeclined.
class X11ScreenCapture final : public ScreenCapture {
public:
    struct Options {
        QString displayName;
        std::chrono::milliseconds timeout{10000};
        // How many bytes one band of rows may hold.
        std::size_t bandBytes = 8u << 20;
        // Runs on a stream's frames queue with each grab, before the stream looks at it (a test
        // draws there what a client draws while the server serves the grab).
        std::function<void(const QImage&)> afterGrab;
    };

    // Connects to the X server now; absent when it cannot be reached.
    static std::unique_ptr<X11ScreenCapture> open(Options options, const Displays& displays);
    // The same, connecting on the first still or stream; the screen's format is read now from
    // `sameServer`, a connection already open to that server. Absent when it has no such screen.
    static std::unique_ptr<X11ScreenCapture> openOnFirstUse(Options options, const Displays& displays,
                                                            xcb_connection_t* sameServer);
    ~X11ScreenCapture() override;

    Task shareableContent(ContentCompletion completion) override;
    Task still(StillRequest request, StillCompletion completion) override;
    // A stream reads the region from the root on an X connection of its own, from a timer on the
    // frames queue: one grab at a time, the next one `minimumFrameInterval` after the start of
    // the last, half of it after a grab that changed; a grab equal to the one before comes as idle.
    // A changed grab after which the server reports more drawing in the region within a few
    // milliseconds is held back and the region read again at once, at most three times in a row.
    // A grab that fails or times out, a broken connection or a display that went away stops it. The program's own windows cannot be
    // left out of a root grab without a compositing manager: excluded windows are ignored.
    Result<std::shared_ptr<Stream>> startStream(StreamRequest request, std::shared_ptr<SerialQueue> queue, FrameHandler onFrame,
                                                StreamStopHandler onStop) override;
    bool leavesWindowsOut() const override { return false; }

    // The root window's pixels in a rectangle (device pixels), on the calling thread.
    ScreenCapture::Result<QImage> readRoot(int x, int y, int width, int height, const Task& task);

private:
    struct Connection;
    struct StreamState;
    static ScreenCapture::Result<QImage> grab(Connection& connection, const Options& options, int x, int y, int width, int height,
                                              const Task& task);
    static void streamTick(const std::shared_ptr<StreamState>& stream);
    X11ScreenCapture(Options options, const Displays& displays, std::unique_ptr<Connection> connection);
    // Logs a screen format that cannot be read.
    static void report(const Connection& connection);
    std::vector<Display> capturable() const;

    Options m_options;
    const Displays& m_displays;
    std::unique_ptr<Connection> m_connection;  // used on the queue only
    SerialQueue m_queue{QStringLiteral("Tovrane.ScreenCapture")};  // last: ends before the connection goes
};
