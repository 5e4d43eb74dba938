#pragma once

#include "Base/SerialQueue.h"
#include "Platform/ScreenCapture.h"

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Displays;

// The whole screen of a Wayland session as the compositor shows it, through its screen-copy
// protocol (zwlr_screencopy_manager_v1: wlroots compositors) on a connection of its own: each
// output copied into shared memory, placed where the compositor's layout has it (top-left at the
// layout's top-left corner), without the cursor. Used from one thread at a time.
class WaylandScreencopy {
public:
    enum class Missing { none, noCompositor, noScreencopy };
    static std::unique_ptr<WaylandScreencopy> open(const QString& display, Missing* missing = nullptr);
    ~WaylandScreencopy();
    WaylandScreencopy(const WaylandScreencopy&) = delete;
    WaylandScreencopy& operator=(const WaylandScreencopy&) = delete;

    // Every output, each answer of the compositor awaited at most `timeout`.
    ScreenCapture::Result<QImage> grab(std::chrono::milliseconds timeout);

    struct State;

private:
    explicit WaylandScreencopy(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

// The whole screen through the desktop portal's Screenshot (org.freedesktop.portal.Screenshot) on
// `bus`, without asking the user to pick a region; the portal's answer awaited at most `timeout`.
// A refusal (the user's or the desktop's) is userDeclined. Runs on the calling thread.
ScreenCapture::Result<QImage> portalScreenshot(const QDBusConnection& bus, std::chrono::milliseconds timeout);

// Still pictures of a Wayland session: the whole screen from `grab`, cut to the display (or the
// part of it) asked for and scaled to the asked size, on a queue of its own. The displays are the
// `Displays` facility's, their rectangles in device pixels the frame times the scale, from where
// the primary display's top-left corner lies in the compositor's layout. Streams grab again and
// again where grabbing is cheap (the screen-copy protocol); a portal's stills are not streamed.
class WaylandScreenCapture final : public ScreenCapture {
public:
    using Grab = std::function<Result<QImage>()>;
    WaylandScreenCapture(Grab grab, bool streams, const Displays& displays);
    ~WaylandScreenCapture() override;

    Task shareableContent(ContentCompletion completion) override;
    Task still(StillRequest request, StillCompletion completion) override;
    Result<std::shared_ptr<Stream>> startStream(StreamRequest request, std::shared_ptr<SerialQueue> queue, FrameHandler onFrame,
                                                StreamStopHandler onStop) override;
    // A compositor's copy holds every window: the program's own cannot be left out.
    bool leavesWindowsOut() const override { return false; }

private:
    struct StreamState;
    std::vector<Display> capturable() const;
    // The device-pixel rectangle of `area` (global top-left points) in the grabbed screen.
    QRect pixels(const Rect& area, double scale) const;
    static Result<QImage> cut(Result<QImage> screen, const QRect& rect, QSize size);

    std::shared_ptr<Grab> m_grab;
    bool m_streams;
    const Displays& m_displays;
    SerialQueue m_queue{QStringLiteral("Tovrane.ScreenCapture")};
};
