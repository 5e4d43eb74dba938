#include "Mouse/SideButtons.h"

#include "Base/ObserverList.h"
#include "Base/SerialQueue.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/EventSystem.h"
#include "Platform/HostServices.h"
#include "Shared/KeyCode.h"

#include <deque>
#include <memory>
#include <vector>

namespace SideButtons {

namespace {

constexpr std::uint16_t backKey = 33, forwardKey = 30, copyKey = 8, pasteKey = 9, closeTabKey = 13, refreshKey = 15;

Decision commandKey(std::uint16_t keyCode) { return Decision::send(KeyStroke{keyCode, EventFlag::command}); }

// The modifier keys a replay holds, in the order it presses them.
struct ModifierKey {
    std::uint16_t keyCode;
    EventFlags flag;
};
constexpr ModifierKey replayModifiers[] = {
    {59, EventFlag::control}, {56, EventFlag::shift}, {58, EventFlag::option}, {55, EventFlag::command}};

constexpr auto replayStep = std::chrono::milliseconds(4);

// One event of a replay: a modifier change (a key event turned into a flags change) or the key.
struct ReplayEvent {
    std::uint16_t keyCode;
    bool down;
    bool modifier;
    EventFlags flags;
};

// The replays of one host: those waiting and the one being posted. Queue thread only, apart from
// the queue itself. Every step runs under the lifetime: the host's end waits for a step that is
// posting, and a step that falls due afterwards does nothing.
struct Player {
    Player(EventSystem& events, Scheduler& scheduler)
        : events(events), queue(QStringLiteral("Tovrane.SideButtonShortcut"), scheduler)
    {
    }
    ~Player() { lifetime.end(); }

    struct Replay {
        std::vector<ModifierKey> modifiers;
        std::uint16_t keyCode;
    };

    EventSystem& events;
    std::deque<Replay> waiting;
    bool playing = false;
    Lifetime lifetime;
    SerialQueue queue;  // last: ends first, finishing what is queued (which then does nothing)

    void enqueue(Replay replay)
    {
        waiting.push_back(std::move(replay));
        if (!playing) startNext();
    }

    void startNext()
    {
        if (waiting.empty()) {
            playing = false;
            return;
        }
        playing = true;
        const Replay replay = std::move(waiting.front());
        waiting.pop_front();
        EventFlags running = events.flagsState(EventSourceStateID::hidSystemState) & EventFlag::capsLock;
        std::vector<ReplayEvent> list;
        for (const auto& m : replay.modifiers) {
            running |= m.flag;
            list.push_back({m.keyCode, true, true, running});
        }
        EventFlags keyFlags = running;
        if (KeyCode::functionFlagKeys().count(replay.keyCode)) keyFlags |= EventFlag::secondaryFn;
        if (KeyCode::arrows().count(replay.keyCode)) keyFlags |= EventFlag::numericPad;
        list.push_back({replay.keyCode, true, false, keyFlags});
        list.push_back({replay.keyCode, false, false, keyFlags});
        for (auto m = replay.modifiers.rbegin(); m != replay.modifiers.rend(); ++m) {
            running &= ~m->flag;
            list.push_back({m->keyCode, false, true, running});
        }
        auto source = events.createSource(EventSourceStateID::hidSystemState);
        step(std::move(list), 0, source);
    }

    // Posts event `next` of the list, then comes back 4 ms later for the one after it; 4 ms after
    // the last one the next replay begins.
    void step(std::vector<ReplayEvent> list, std::size_t next, std::optional<EventSource> source)
    {
        if (next == list.size()) {
            startNext();
            return;
        }
        const ReplayEvent& e = list[next];
        if (auto event = events.createKeyboardEvent(source ? &*source : nullptr, e.keyCode, e.down)) {
            if (e.modifier) event->setType(EventType::flagsChanged);
            event->setFlags(e.flags);
            events.post(EventTapLocation::hid, *event);
        }
        queue.after(replayStep, lifetime.guard([this, list = std::move(list), next, source]() mutable {
            step(std::move(list), next + 1, source);
        }));
    }
};

std::shared_ptr<Player> player()
{
    return HostServices::current().service<Player>(
        [] { return std::make_shared<Player>(EventSystem::current(), currentScheduler()); });
}

}  // namespace

QString Decision::description() const
{
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Remap>)
                return QStringLiteral("remap(%1)").arg(v.button);
            else if constexpr (std::is_same_v<V, Send>)
                return QStringLiteral("send(%1)").arg(v.stroke.description());
            else if constexpr (std::is_same_v<V, Command>)
                return QStringLiteral("command(%1)").arg(v.command.description());
            else if constexpr (std::is_same_v<V, Play>)
                return QStringLiteral("play(%1, %2)").arg(v.shortcut.keyCode).arg(v.shortcut.modifiers);
            else
                return QStringLiteral("pass");
        },
        m_value);
}

Decision decide(std::int64_t button, const SideButtonSetting& setting, bool nativeApp, bool excluded)
{
    if (excluded) return Decision::pass();
    switch (setting.action.value()) {
    case SideButtonAction::back:
        if (!nativeApp) return commandKey(backKey);
        return button == 3 ? Decision::pass() : Decision::remap(3);
    case SideButtonAction::forward:
        if (!nativeApp) return commandKey(forwardKey);
        return button == 4 ? Decision::pass() : Decision::remap(4);
    case SideButtonAction::copy: return commandKey(copyKey);
    case SideButtonAction::paste: return commandKey(pasteKey);
    case SideButtonAction::closeTab: return commandKey(closeTabKey);
    case SideButtonAction::refresh: return commandKey(refreshKey);
    case SideButtonAction::taskView: return Decision::command(SystemCommand::missionControl());
    case SideButtonAction::showDesktop: return Decision::command(SystemCommand::showDesktop());
    case SideButtonAction::clipboardHistory: return Decision::command(SystemCommand::clipboardHistory());
    case SideButtonAction::fileSearch: return Decision::command(SystemCommand::fileSearch());
    case SideButtonAction::shortcut: return setting.shortcut ? Decision::play(*setting.shortcut) : Decision::pass();
    case SideButtonAction::none: return Decision::pass();
    }
    return Decision::pass();
}

void play(const WinShortcut& shortcut, KeyboardLayoutKind layout)
{
    // The keys of the shortcut as recorded, posted so that the same keys go down.
    const EventFlags flags = DesktopKeys::current().postedFlags(SideButtons::flags(shortcut.modifiers, layout));
    Player::Replay replay{{}, shortcut.keyCode};
    for (const auto& m : replayModifiers)
        if (flags & m.flag) replay.modifiers.push_back(m);
    Player& p = *player();
    p.queue.async(p.lifetime.guard([&p, replay = std::move(replay)]() mutable { p.enqueue(std::move(replay)); }));
}

SerialQueue& playQueue() { return player()->queue; }

}  // namespace SideButtons
