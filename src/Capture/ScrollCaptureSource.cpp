#include "Capture/ScrollCaptureSource.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/WindowServer.h"

#include <algorithm>
#include <cstdint>

ScrollFrameChannel::ScrollFrameChannel(int capacity) : m_capacity(std::max(1, capacity)) {}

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
    const std::vector<Displays::Display> displays = Host::current().displays().displays();
    const double top = displays.empty() ? 0 : displays.front().frame.maxY();
    return Point(region.area.midX(), top - region.area.midY());
}

std::optional<ScrollCaptureSource::Target> ScrollCaptureSource::window(Point at)
{
    for (const WindowServer::WindowInfo& w : Host::current().windowServer().onScreenWindows()) {
        if (w.layer != 0 || !(w.alpha > 0) || w.number == 0 || w.bounds.isEmpty()) continue;
        if (w.bounds.contains(at)) return Target{w.number, w.bounds};
    }
    return std::nullopt;
}
