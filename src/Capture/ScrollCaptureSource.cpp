#include "Capture/ScrollCaptureSource.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowServer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// What the frames queue keeps of one stream.
struct ScrollReceiver {
    int width = 0;
    int height = 0;
    std::shared_ptr<ScrollFrameChannel> frames;
    std::function<bool()> targetIsUnchanged;
    Scheduler* clock = nullptr;
    bool hasFrame = false;
    std::optional<Duration> lastTargetCheck;  // never checked while absent

    void take(ScreenCapture::Frame frame)
    {
        using Status = ScreenCapture::FrameStatus;
        if (frame.status != Status::complete && frame.status != Status::started) return;
        const Duration now = clock->uptime();
        if (!lastTargetCheck || now - *lastTargetCheck >= std::chrono::milliseconds(250)) {
            lastTargetCheck = now;
            if (!targetIsUnchanged()) return frames->finish(ScrollStreamError::of(ScrollCaptureError::windowChanged));
        }
        if (frame.image.width() != width || frame.image.height() != height)
            return frames->finish(ScrollStreamError::of(ScrollCaptureError::screenChanged));
        QImage image = frame.image.format() == QImage::Format_RGB32 ? std::move(frame.image)
                                                                    : frame.image.convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return frames->finish(ScrollStreamError::of(ScrollCaptureError::noImage));
        hasFrame = true;
        frames->push(std::move(image));
    }
};

}  // namespace

ScrollFrameChannel::ScrollFrameChannel(int capacity) : m_capacity(std::max(1, capacity)) { }

int ScrollFrameChannel::bufferDepth(int width, int height)
{
    const std::int64_t bytes = 4LL * std::max(0, width) * std::max(0, height);
    if (bytes <= 5592405) return 12;
    return int(std::max<std::int64_t>(1, 67108864 / bytes));
}

void ScrollFrameChannel::push(QImage frame)
{
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    m_frames.push_back(std::move(frame));
    while (int(m_frames.size()) > m_capacity) m_frames.pop_front();
    deliverLocked();
}

void ScrollFrameChannel::finish(std::optional<ScrollStreamError> error)
{
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    m_finished = true;
    m_error = std::move(error);
    deliverLocked();
}

bool ScrollFrameChannel::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool ScrollFrameChannel::isWaiting() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_waiting);
}

void ScrollFrameChannel::next(std::function<void(Event)> handler)
{
    std::lock_guard lock(m_mutex);
    m_waiting = std::move(handler);
    deliverLocked();
}

void ScrollFrameChannel::deliverLocked()
{
    if (!m_waiting) return;
    Event event;
    if (!m_frames.empty()) {
        event.frame = std::move(m_frames.front());
        m_frames.pop_front();
    } else if (m_finished) {
        event.error = m_error;
    } else {
        return;
    }
    MainQueue::async([handler = std::exchange(m_waiting, nullptr), event = std::move(event)] { handler(event); });
}

std::optional<ScrollCaptureError> ScrollCaptureSource::checkRegion(const ScrollCaptureRegion& region)
{
    if (region.width < 32 || region.height < 32 || region.height > 30000) return ScrollCaptureError::noImage;
    if (region.width > 32000000 / region.height) return ScrollCaptureError::noImage;
    return std::nullopt;
}

Point ScrollCaptureSource::targetPoint(const ScrollCaptureRegion& region)
{
    const std::vector<Displays::Display> displays = Displays::current().displays();
    const double top = displays.empty() ? 0 : displays.front().frame.maxY();
    return Point(region.area.midX(), top - region.area.midY());
}

std::optional<ScrollCaptureSource::Target> ScrollCaptureSource::window(Point at)
{
    for (const WindowServer::WindowInfo& w : WindowServer::current().onScreenWindows()) {
        if (w.layer != 0 || !(w.alpha > 0) || w.number == 0 || w.bounds.isEmpty()) continue;
        if (w.bounds.contains(at)) return Target{w.number, w.bounds};
    }
    return std::nullopt;
}

void ScrollCaptureSource::stream(const ScrollCaptureRegion& region, const std::set<std::uint32_t>& excluding, Completion done)
{
    // Every answer reaches the caller later, on the main thread.
    auto answer = [done = std::move(done)](std::variant<ScrollCaptureSource, ScrollStreamError> result) mutable {
        MainQueue::async([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    };
    if (std::optional<ScrollCaptureError> refused = checkRegion(region)) return answer(ScrollStreamError::of(*refused));
    const Point point = targetPoint(region);
    const std::optional<Target> initial = window(point);
    ScreenCapture::current().shareableContent([region, excluding, point, initial, answer = std::move(answer)](
                                                  ScreenCapture::Result<ScreenCapture::Content> content) mutable {
        MainQueue::async([region, excluding, point, initial, answer = std::move(answer), content = std::move(content)]() mutable {
            if (auto* error = std::get_if<ScreenCaptureError>(&content))
                return answer(ScrollStreamError{error->description(), std::nullopt});
            const auto& displays = std::get<ScreenCapture::Content>(content).displays;
            const bool present = std::any_of(displays.begin(), displays.end(),
                                             [&](const ScreenCapture::Display& d) { return d.displayID == region.display; });
            if (!present) return answer(ScrollStreamError::of(ScrollCaptureError::screenChanged));

            ScreenCapture::StreamRequest request;
            request.displayID = region.display;
            request.sourceRect = region.source;
            request.pixelSize = QSize(region.width, region.height);
            request.showsCursor = false;
            request.minimumFrameInterval = seconds(1.0 / 30);
            request.excludedWindows = excluding;

            auto frames = std::make_shared<ScrollFrameChannel>(ScrollFrameChannel::bufferDepth(region.width, region.height));
            auto queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.ScrollCapture.Frames"),
                                                       QualityOfService::userInitiated, currentScheduler());
            auto receiver = std::make_shared<ScrollReceiver>();
            receiver->width = region.width;
            receiver->height = region.height;
            receiver->frames = frames;
            receiver->clock = &currentScheduler();
            receiver->targetIsUnchanged = [point, initial] { return sameTarget(initial, window(point)); };
            auto started = ScreenCapture::current().startStream(
                request, queue, [receiver](ScreenCapture::Frame frame) { receiver->take(std::move(frame)); },
                [frames](ScreenCaptureError error) {
                    frames->finish(ScrollStreamError{error.description(), std::nullopt});
                });
            if (auto* error = std::get_if<ScreenCaptureError>(&started)) {
                const ScrollStreamError failure{error->description(), std::nullopt};
                frames->finish(failure);
                return answer(failure);
            }
            std::shared_ptr<ScreenCapture::Stream> stream = std::get<std::shared_ptr<ScreenCapture::Stream>>(started);
            // Without any usable frame in 3 seconds there is nothing to stitch.
            queue->after(std::chrono::seconds(3), [receiver] {
                if (!receiver->hasFrame) receiver->frames->finish(ScrollStreamError::of(ScrollCaptureError::noImage));
            });
            ScrollCaptureSource source;
            source.frames = frames;
            source.stop = [frames, stream, queue] {
                frames->finish();
                stream->stop();
            };
            answer(std::move(source));
        });
    });
}
