#include "Platform/EventMonitors.h"

EventMonitors::~EventMonitors() = default;

namespace {

// The handler behind a mask, counted while its subscription lives.
Subscription addMonitorTo(ObserverList<const Event&>& list, std::uint64_t mask, EventMonitors::Handler handler,
                          const std::shared_ptr<std::atomic<int>>& count)
{
    ++*count;
    Subscription inner = list.add([mask, handler = std::move(handler)](const Event& event) {
        if (mask & eventMaskBit(event.type())) handler(event);
    });
    auto shared = std::make_shared<Subscription>(std::move(inner));
    return Subscription([shared, count]() mutable {
        shared.reset();
        --*count;
    });
}

}  // namespace

Subscription EventMonitors::addGlobalMonitor(std::uint64_t mask, Handler handler)
{
    return addMonitorTo(m_global, mask & supportedMask, std::move(handler), m_count);
}

Subscription EventMonitors::addLocalMonitor(std::uint64_t mask, Handler handler)
{
    return addMonitorTo(m_local, mask & supportedMask, std::move(handler), m_count);
}

void EventMonitors::dispatch(const Event& event, bool local)
{
    if (!(supportedMask & eventMaskBit(event.type()))) return;
    (local ? m_local : m_global).notify(event);
}

bool EventMonitors::hasMonitors() const { return *m_count > 0; }
