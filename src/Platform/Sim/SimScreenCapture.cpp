#include "Platform/Sim/SimScreenCapture.h"

#include "Platform/Displays.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWindowServer.h"

#include <QApplication>
#include <QColorSpace>
#include <QFont>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr double simTitleBarHeight = 22;

// The widget drawn in one of the program's own windows, if any (main thread).
QWidget* simCaptureWidgetOf(const QWindow* window)
{
    if (!window) return nullptr;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

}  // namespace

SimScreenCapture::SimScreenCapture(SimDesktop& desktop, Scheduler& scheduler, SimWindowServer& windows, const Displays& displays,
                                   const SimPermissions& permissions)
    : m_desktop(desktop), m_scheduler(scheduler), m_windows(windows), m_displays(displays), m_permissions(permissions),
      m_queue(QStringLiteral("Tovrane.SimScreenCapture"), scheduler)
{
}

SimScreenCapture::~SimScreenCapture() = default;

void SimScreenCapture::setContent(std::uint32_t windowNumber, QImage content)
{
    std::lock_guard guard(m_mutex);
    if (content.isNull())
        m_content.erase(windowNumber);
    else
        m_content[windowNumber] = std::move(content);
}

void SimScreenCapture::setBackground(std::uint32_t displayID, QColor colour)
{
    std::lock_guard guard(m_mutex);
    m_backgroundImages.erase(displayID);
    m_backgroundColours[displayID] = colour;
}

void SimScreenCapture::setBackground(std::uint32_t displayID, QImage image)
{
    std::lock_guard guard(m_mutex);
    m_backgroundImages[displayID] = std::move(image);
}

QColor SimScreenCapture::faceColour(std::uint32_t windowNumber)
{
    return QColor::fromHsv(int((windowNumber * 47u) % 360u), 110, 225);
}

void SimScreenCapture::leaveOutOfContent(std::uint32_t displayID, bool leftOut)
{
    std::lock_guard guard(m_mutex);
    if (leftOut)
        m_leftOut.insert(displayID);
    else
        m_leftOut.erase(displayID);
}

void SimScreenCapture::failStills(std::uint32_t displayID, std::optional<ScreenCaptureError> error)
{
    std::lock_guard guard(m_mutex);
    if (error)
        m_failures[displayID] = *error;
    else
        m_failures.erase(displayID);
}

void SimScreenCapture::setStillDelay(std::uint32_t displayID, Duration delay)
{
    std::lock_guard guard(m_mutex);
    m_stillDelays[displayID] = delay;
}

void SimScreenCapture::setContentDelay(Duration delay)
{
    std::lock_guard guard(m_mutex);
    m_contentDelay = delay;
}

int SimScreenCapture::contentRequests() const
{
    std::lock_guard guard(m_mutex);
    return m_contentRequests;
}

int SimScreenCapture::stillRequests() const
{
    std::lock_guard guard(m_mutex);
    return m_stillRequests;
}

std::vector<ScreenCapture::Display> SimScreenCapture::capturable() const { return ScreenCapture::capturableDisplays(m_displays); }

std::optional<SimScreenCapture::Scene> SimScreenCapture::scene(std::uint32_t displayID,
                                                               const std::set<std::uint32_t>& excluded) const
{
    Scene scene;
    bool found = false;
    for (const Display& d : capturable())
        if (d.displayID == displayID) {
            scene.frame = d.frame;
            scene.scale = d.scale;
            found = true;
            break;
        }
    if (!found) return std::nullopt;
    const auto windows = m_windows.onScreenWindows();
    const int own = m_desktop.ownApplication().pid;
    const bool mainThread = MainQueue::isCurrent();
    std::lock_guard guard(m_mutex);
    const auto colour = m_backgroundColours.find(displayID);
    scene.background = colour == m_backgroundColours.end() ? defaultBackground() : colour->second;
    if (const auto image = m_backgroundImages.find(displayID); image != m_backgroundImages.end())
        scene.backgroundImage = image->second;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& w = *it;
        if (!w.bounds.intersects(scene.frame) || excluded.count(w.number)) continue;
        Layer layer{{}, w.bounds, w.alpha, w.number, w.title.value_or(QString())};
        if (w.ownerPID == own && !m_windows.window(w.number)) {
            // One of the program's own windows: as Qt draws it, which only the main thread can ask.
            if (!mainThread) continue;
            QWidget* widget = simCaptureWidgetOf(m_windows.ownWindow(w.number));
            if (!widget) continue;
            layer.image = widget->grab().toImage();
            if (layer.image.isNull()) continue;
        } else if (const auto content = m_content.find(w.number); content != m_content.end()) {
            layer.image = content->second;
        }
        scene.layers.push_back(std::move(layer));
    }
    return scene;
}

QImage SimScreenCapture::draw(const Scene& scene, const StillRequest& request)
{
    QImage image(request.pixelSize, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setColorSpace(QColorSpace::SRgb);
    const Rect source = request.sourceRect ? request.sourceRect->offsetBy(scene.frame.minX(), scene.frame.minY()) : scene.frame;
    image.fill(scene.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(request.pixelSize.width() / source.width(), request.pixelSize.height() / source.height());
    painter.translate(-source.minX(), -source.minY());
    if (!scene.backgroundImage.isNull()) painter.drawImage(scene.frame.toQRectF(), scene.backgroundImage);
    for (const Layer& layer : scene.layers) {
        painter.setOpacity(std::clamp(layer.alpha, 0.0, 1.0));
        const QRectF bounds = layer.bounds.toQRectF();
        if (!layer.image.isNull()) {
            painter.drawImage(bounds, layer.image);
            continue;
        }
        painter.fillRect(bounds, faceColour(layer.number));
        const QRectF bar(bounds.x(), bounds.y(), bounds.width(), std::min(simTitleBarHeight, bounds.height()));
        painter.fillRect(bar, QColor(0xe4, 0xe4, 0xe4));
        painter.setPen(QColor(0x30, 0x30, 0x30));
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.drawText(bar, Qt::AlignCenter, layer.title);
    }
    painter.end();
    return image;
}

std::optional<QImage> SimScreenCapture::compose(const StillRequest& request) const
{
    const auto s = scene(request.displayID);
    if (!s) return std::nullopt;
    return draw(*s, request);
}

void SimScreenCapture::run(Duration delay, std::function<void()> work)
{
    if (delay > Duration::zero())
        m_queue.after(delay, std::move(work));
    else
        m_queue.async(std::move(work));
}

ScreenCapture::Task SimScreenCapture::shareableContent(ContentCompletion completion)
{
    Task task;
    Duration delay;
    {
        std::lock_guard guard(m_mutex);
        ++m_contentRequests;
        delay = m_contentDelay;
    }
    run(delay, [this, task, completion = std::move(completion)] {
        if (task.isCancelled()) return completion(ScreenCaptureError{ScreenCaptureError::Kind::cancelled, {}});
        if (!m_permissions.state().screenRecording)
            return completion(ScreenCaptureError{ScreenCaptureError::Kind::userDeclined, {}});
        Content content;
        std::set<std::uint32_t> leftOut;
        {
            std::lock_guard guard(m_mutex);
            leftOut = m_leftOut;
        }
        for (const Display& d : capturable())
            if (!leftOut.count(d.displayID)) content.displays.push_back(d);
        completion(std::move(content));
    });
    return task;
}

ScreenCapture::Task SimScreenCapture::still(StillRequest request, StillCompletion completion)
{
    Task task;
    Duration delay{0};
    std::optional<ScreenCaptureError> failure;
    {
        std::lock_guard guard(m_mutex);
        ++m_stillRequests;
        if (auto it = m_stillDelays.find(request.displayID); it != m_stillDelays.end()) delay = it->second;
        if (auto it = m_failures.find(request.displayID); it != m_failures.end()) failure = it->second;
    }
    if (!m_permissions.state().screenRecording) failure = ScreenCaptureError{ScreenCaptureError::Kind::userDeclined, {}};
    // The scene is taken now (the program's windows as they are drawn at the request); the
    // drawing happens off the calling thread.
    std::optional<Scene> s = failure ? std::nullopt : scene(request.displayID);
    if (!failure && !s) failure = ScreenCaptureError{ScreenCaptureError::Kind::displayGone, {}};
    if (!failure && (request.pixelSize.isEmpty() || (request.sourceRect && request.sourceRect->isEmpty())))
        failure = ScreenCaptureError{ScreenCaptureError::Kind::failed, QStringLiteral("empty still")};
    run(delay, [task, failure, request, s = std::move(s), completion = std::move(completion)] {
        if (task.isCancelled()) return completion(ScreenCaptureError{ScreenCaptureError::Kind::cancelled, {}});
        if (failure) return completion(*failure);
        QImage image = draw(*s, request);
        if (image.isNull())
            return completion(ScreenCaptureError{ScreenCaptureError::Kind::failed, QStringLiteral("out of memory")});
        completion(std::move(image));
    });
    return task;
}

// --- Streams ---------------------------------------------------------------------------------------

struct SimScreenCapture::StreamState final : ScreenCapture::Stream {
    StreamRequest request;
    std::shared_ptr<SerialQueue> queue;
    FrameHandler onFrame;
    StreamStopHandler onStop;
    // Held while a frame or the stop is delivered, so that stop() returns only after it.
    std::recursive_mutex delivery;
    bool stopped = false;
    QImage last;  // main thread

    void stop() override
    {
        std::lock_guard guard(delivery);
        stopped = true;
    }
    bool isStopped()
    {
        std::lock_guard guard(delivery);
        return stopped;
    }
};

ScreenCapture::Result<std::shared_ptr<ScreenCapture::Stream>> SimScreenCapture::startStream(StreamRequest request,
                                                                                            std::shared_ptr<SerialQueue> queue,
                                                                                            FrameHandler onFrame,
                                                                                            StreamStopHandler onStop)
{
    using Error = ScreenCaptureError;
    std::optional<Error> refusal;
    {
        std::lock_guard guard(m_mutex);
        ++m_streamStarts;
        refusal = m_streamRefusal;
    }
    if (!m_permissions.state().screenRecording) refusal = Error{Error::Kind::userDeclined, {}};
    if (refusal) return *refusal;
    if (!queue || request.pixelSize.isEmpty() || request.sourceRect.isEmpty())
        return Error{Error::Kind::failed, QStringLiteral("empty stream")};
    bool known = false;
    for (const Display& d : capturable()) known = known || d.displayID == request.displayID;
    if (!known) return Error{Error::Kind::displayGone, {}};
    auto stream = std::make_shared<StreamState>();
    stream->request = std::move(request);
    stream->queue = std::move(queue);
    stream->onFrame = std::move(onFrame);
    stream->onStop = std::move(onStop);
    {
        std::lock_guard guard(m_mutex);
        m_streams.push_back(stream);
    }
    const std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        stream->request.minimumFrameInterval,
        [this, alive, stream] {
            if (alive.lock()) streamTick(stream);
        },
        m_scheduler);
    return std::shared_ptr<Stream>(stream);
}

void SimScreenCapture::streamTick(const std::shared_ptr<StreamState>& stream)
{
    if (stream->isStopped()) return;
    std::optional<QSize> size;
    FrameStatus status;
    bool silent;
    {
        std::lock_guard guard(m_mutex);
        size = m_streamFrameSize;
        status = m_streamStatus;
        silent = m_streamSilent;
    }
    const StreamRequest& request = stream->request;
    const std::optional<Scene> s = scene(request.displayID,
                                         leavesWindowsOut() ? request.excludedWindows : std::set<std::uint32_t>{});
    if (!s) {
        // The display went away: the stream ends on its own.
        stream->queue->async([stream] {
            std::lock_guard guard(stream->delivery);
            if (std::exchange(stream->stopped, true)) return;
            if (stream->onStop) stream->onStop(ScreenCaptureError{ScreenCaptureError::Kind::displayGone, {}});
        });
        return;
    }
    if (!silent) {
        Frame frame;
        frame.status = status;
        if (status == FrameStatus::complete || status == FrameStatus::started) {
            StillRequest still;
            still.displayID = request.displayID;
            still.sourceRect = request.sourceRect;
            still.pixelSize = size.value_or(request.pixelSize);
            frame.image = draw(*s, still);
            // The system delivers only changed pictures.
            if (frame.image == stream->last) {
                frame.image = QImage();
                frame.status = FrameStatus::idle;
            } else {
                stream->last = frame.image;
            }
        }
        stream->queue->async([stream, frame = std::move(frame)] {
            std::lock_guard guard(stream->delivery);
            if (!stream->stopped && stream->onFrame) stream->onFrame(frame);
        });
    }
    const std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        request.minimumFrameInterval,
        [this, alive, stream] {
            if (alive.lock()) streamTick(stream);
        },
        m_scheduler);
}

void SimScreenCapture::refuseStreams(std::optional<ScreenCaptureError> error)
{
    std::lock_guard guard(m_mutex);
    m_streamRefusal = std::move(error);
}

void SimScreenCapture::setStreamFrameSize(std::optional<QSize> size)
{
    std::lock_guard guard(m_mutex);
    m_streamFrameSize = size;
}

void SimScreenCapture::setStreamFrameStatus(FrameStatus status)
{
    std::lock_guard guard(m_mutex);
    m_streamStatus = status;
}

void SimScreenCapture::setStreamSilent(bool silent)
{
    std::lock_guard guard(m_mutex);
    m_streamSilent = silent;
}

void SimScreenCapture::setLeavesWindowsOut(bool leaves)
{
    std::lock_guard guard(m_mutex);
    m_leavesWindowsOut = leaves;
}

bool SimScreenCapture::leavesWindowsOut() const
{
    std::lock_guard guard(m_mutex);
    return m_leavesWindowsOut;
}

int SimScreenCapture::streamStarts() const
{
    std::lock_guard guard(m_mutex);
    return m_streamStarts;
}

int SimScreenCapture::runningStreams() const
{
    std::lock_guard guard(m_mutex);
    int running = 0;
    for (const auto& weak : m_streams)
        if (auto stream = weak.lock(); stream && !stream->isStopped()) ++running;
    return running;
}
