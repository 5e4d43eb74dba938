#include "Shared/Synthetic.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/EventSystem.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/KeyCode.h"

#include <memory>
#include <mutex>

namespace Synthetic {
namespace {

constexpr double recheckInterval = 0.02;

std::optional<Event> build(const KeyStroke& stroke, bool down, const Event* original)
{
    const auto& src = source();
    auto event = EventSystem::current().createKeyboardEvent(src ? &*src : nullptr, stroke.keyCode, down);
    if (!event) return std::nullopt;
    EventFlags flags = stroke.flags;
    if (KeyCode::functionFlagKeys().count(stroke.keyCode)) flags |= EventFlag::secondaryFn;
    if (KeyCode::arrows().count(stroke.keyCode)) flags |= EventFlag::numericPad;
    if (original) {
        event->setIntegerValueField(EventField::keyboardEventAutorepeat,
                                    original->integerValueField(EventField::keyboardEventAutorepeat));
        event->setIntegerValueField(EventField::keyboardEventKeyboardType,
                                    original->integerValueField(EventField::keyboardEventKeyboardType));
        event->setTimestamp(original->timestamp());
        flags |= original->flags() & EventFlag::capsLock;
    }
    event->setFlags(flags);
    event->setIntegerValueField(EventField::eventSourceUserData, marker);
    return event;
}

void check(Duration deadline, std::shared_ptr<std::function<void()>> work)
{
    const bool held = EventSystem::current().flagsState(EventSourceStateID::hidSystemState) & EventFlag::modifierKeys;
    if (!held || currentScheduler().uptime() >= deadline) {
        (*work)();
        return;
    }
    MainQueue::after(
        seconds(recheckInterval), [deadline, work] { check(deadline, work); }, currentScheduler());
}

}  // namespace

namespace {

// The marked source of one host, made from that host's event system.
struct MarkedSource {
    std::optional<EventSource> source;
};

}  // namespace

const std::optional<EventSource>& source()
{
    return HostServices::current()
        .service<MarkedSource>([] {
            auto made = std::make_shared<MarkedSource>();
            auto& events = EventSystem::current();
            made->source = events.createSource(EventSourceStateID::privateState);
            if (made->source) events.setSourceUserData(*made->source, marker);
            return made;
        })
        ->source;
}

void tap(const KeyStroke& stroke, EventTapLocation location)
{
    auto& events = EventSystem::current();
    if (auto down = build(stroke, true, nullptr)) events.post(location, *down);
    if (auto up = build(stroke, false, nullptr)) events.post(location, *up);
}

std::optional<Event> keyEvent(const KeyStroke& stroke, bool down, const Event* original) { return build(stroke, down, original); }

void afterModifiersReleased(double timeout, std::function<void()> work)
{
    const Duration deadline = currentScheduler().uptime() + seconds(timeout);
    check(deadline, std::make_shared<std::function<void()>>(std::move(work)));
}

}  // namespace Synthetic
