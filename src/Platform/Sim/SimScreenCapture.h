#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/ScreenCapture.h"

#include <QColor>
#include <QImage>

#include <map>
#include <memory>
#include <mutex>
#include <set>

class Displays;
class SimDesktop;
class SimPermissions;
class SimWindowServer;

// The simulated displays' pictures, drawn by the world itself so that a test knows every pixel:
// each display's background (a colour or an image), then every on-screen window from back to front
// at its bounds and alpha. A scripted window shows the content the test gave it, or a face of its
// own (a grey title bar with its title over a body in a colour made from its number); the
// program's own Qt windows appear as they are drawn, grabbed on the main thread when the still is
// asked for (elsewhere they are left out). A display of backing scale 2 gives a still of twice its
// points.
//
// Failure is scripted: Screen Recording denied in the permission state (the content fails with
// userDeclined), a display that the displays list but the content leaves out, a still that fails,
// and a still or content that answers late (the delay runs on the host scheduler, so the fake clock
// orders completions). Requests are counted.
class SimScreenCapture final : public ScreenCapture {
public:
    SimScreenCapture(SimDesktop& desktop, Scheduler& scheduler, SimWindowServer& windows, const Displays& displays,
                     const SimPermissions& permissions);
    ~SimScreenCapture() override;

    // What a scripted window shows (a null image: its own face again).
    void setContent(std::uint32_t windowNumber, QImage content);
    // A display's background (absent: the default colour).
    void setBackground(std::uint32_t displayID, QColor colour);
    void setBackground(std::uint32_t displayID, QImage image);
    static QColor defaultBackground() { return QColor(0x2e, 0x4a, 0x6b); }
    // The colour of a scripted window's body when it has no content of its own.
    static QColor faceColour(std::uint32_t windowNumber);

    // The content leaves the display out (it was plugged in while the query ran).
    void leaveOutOfContent(std::uint32_t displayID, bool leftOut = true);
    // Stills of that display fail with `error` (absent: they succeed again).
    void failStills(std::uint32_t displayID, std::optional<ScreenCaptureError> error);
    // Stills of that display, and the content, answer after `delay`.
    void setStillDelay(std::uint32_t displayID, Duration delay);
    void setContentDelay(Duration delay);

    int contentRequests() const;
    int stillRequests() const;

    // The picture of a display as a still would show it now, drawn on the calling thread.
    std::optional<QImage> compose(const StillRequest& request) const;

    Task shareableContent(ContentCompletion completion) override;
    Task still(StillRequest request, StillCompletion completion) override;

    // Streams: every `minimumFrameInterval` of the host's scheduler the main thread composes the
    // region as a still would show it, leaving the excluded windows out, and delivers it on the
    // frames queue; a picture equal to the one before comes as idle. A display that went away
    // stops the stream with displayGone. Scripted faults below.
    Result<std::shared_ptr<Stream>> startStream(StreamRequest request, std::shared_ptr<SerialQueue> queue, FrameHandler onFrame,
                                                StreamStopHandler onStop) override;
    // Starts fail with `error` (absent: they work again).
    void refuseStreams(std::optional<ScreenCaptureError> error);
    // Frames come at this pixel size instead of the requested one (absent: the requested one).
    void setStreamFrameSize(std::optional<QSize> size);
    // Every frame comes with this status (idle, blank, ...: no image); complete is the normal run.
    void setStreamFrameStatus(FrameStatus status);
    // Streams deliver nothing at all while set.
    void setStreamSilent(bool silent);
    // Whether streams leave the excluded windows out (as an X server without a compositor cannot).
    void setLeavesWindowsOut(bool leaves);
    bool leavesWindowsOut() const override;
    // How many streams were started, and how many run now.
    int streamStarts() const;
    int runningStreams() const;

private:
    struct StreamState;
    void streamTick(const std::shared_ptr<StreamState>& stream);
    struct Layer {
        QImage image;  // null: the window's own face
        Rect bounds;
        double alpha = 1;
        std::uint32_t number = 0;
        QString title;
    };
    struct Scene {
        Rect frame;  // the display's, top-left
        double scale = 1;
        QColor background;
        QImage backgroundImage;
        std::vector<Layer> layers;  // back to front
    };
    std::vector<ScreenCapture::Display> capturable() const;
    std::optional<Scene> scene(std::uint32_t displayID, const std::set<std::uint32_t>& excluded = {}) const;
    static QImage draw(const Scene& scene, const StillRequest& request);
    void run(Duration delay, std::function<void()> work);

    SimDesktop& m_desktop;
    Scheduler& m_scheduler;
    SimWindowServer& m_windows;
    const Displays& m_displays;
    const SimPermissions& m_permissions;
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, QImage> m_content;
    std::map<std::uint32_t, QColor> m_backgroundColours;
    std::map<std::uint32_t, QImage> m_backgroundImages;
    std::set<std::uint32_t> m_leftOut;
    std::map<std::uint32_t, ScreenCaptureError> m_failures;
    std::map<std::uint32_t, Duration> m_stillDelays;
    Duration m_contentDelay{0};
    int m_contentRequests = 0;
    int m_stillRequests = 0;
    std::optional<ScreenCaptureError> m_streamRefusal;
    std::optional<QSize> m_streamFrameSize;
    FrameStatus m_streamStatus = FrameStatus::complete;
    bool m_streamSilent = false;
    bool m_leavesWindowsOut = true;
    int m_streamStarts = 0;
    std::vector<std::weak_ptr<StreamState>> m_streams;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // streams' timers check it
    SerialQueue m_queue;  // last: finishes its work before the rest goes
};
