#include "Platform/Linux/WaylandKeyboard.h"

#include "Base/Log.h"
#include "Platform/EventFlags.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/TerminalPasteKeys.h"
#include "Platform/Linux/TerminalPasteOutput.h"
#include "Platform/Linux/WaylandEventThread.h"
#include "Platform/Linux/WaylandRegistry.h"
#include "Platform/PasteKeys.h"
#include "Platform/QtKeyMap.h"
#include "Platform/Workspace.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// A toplevel window as the compositor last told it (its pending changes apply on "done").
struct ForeignToplevel {
    QString appId, pendingAppId;
    bool activated = false, pendingActivated = false;
};

// Waits for the compositor's answer to a sync request, which the events thread hears.
struct SyncWait {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
};

}  // namespace

struct WaylandKeyboard::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevels = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keys = nullptr;

    std::mutex sending;  // one key (and its modifiers) at a time
    mutable std::mutex mutex;  // guards what follows
    std::map<zwlr_foreign_toplevel_handle_v1*, ForeignToplevel> windows;
    bool broken = false;
    WaylandEventThread events;

    ~State()
    {
        events.stop();
        for (const auto& [handle, window] : windows) zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (toplevels) zwlr_foreign_toplevel_manager_v1_destroy(toplevels);
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
        if (keys) xkb_state_unref(keys);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }

    static void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version)
    {
        auto* s = static_cast<State*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat)
            s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && !s->manager)
            s->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !s->toplevels) {
            s->toplevels = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min<std::uint32_t>(version, 3)));
            zwlr_foreign_toplevel_manager_v1_add_listener(s->toplevels, &toplevelsListener, s);
        }
    }
    static void registryGlobalRemove(void*, wl_registry*, std::uint32_t) { }
    static constexpr wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};

    static ForeignToplevel* window(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* s = static_cast<State*>(data);
        const auto found = s->windows.find(handle);
        return found == s->windows.end() ? nullptr : &found->second;
    }
    static void toplevelTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
    static void toplevelAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
    {
        std::lock_guard guard(static_cast<State*>(data)->mutex);
        if (auto* w = window(data, handle)) w->pendingAppId = QString::fromUtf8(appId);
    }
    static void toplevelOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) { }
    static void toplevelState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states)
    {
        bool activated = false;
        const auto* begin = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated |= begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        std::lock_guard guard(static_cast<State*>(data)->mutex);
        if (auto* w = window(data, handle)) w->pendingActivated = activated;
    }
    static void toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        std::lock_guard guard(static_cast<State*>(data)->mutex);
        if (auto* w = window(data, handle)) {
            w->appId = w->pendingAppId;
            w->activated = w->pendingActivated;
        }
    }
    static void toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* s = static_cast<State*>(data);
        {
            std::lock_guard guard(s->mutex);
            s->windows.erase(handle);
        }
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    static void toplevelParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) { }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener toplevelListener{toplevelTitle,  toplevelAppId, toplevelOutput,
                                                                               toplevelOutput, toplevelState, toplevelDone,
                                                                               toplevelClosed, toplevelParent};

    static void toplevelsToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* s = static_cast<State*>(data);
        {
            std::lock_guard guard(s->mutex);
            s->windows[handle] = {};
        }
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevelListener, s);
    }
    static void toplevelsFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
    {
        auto* s = static_cast<State*>(data);
        std::lock_guard guard(s->mutex);
        zwlr_foreign_toplevel_manager_v1_destroy(s->toplevels);
        s->toplevels = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener toplevelsListener{toplevelsToplevel, toplevelsFinished};

    // The US keymap of a PC keyboard, whatever the environment names: keys go out by their place.
    bool uploadKeymap()
    {
        context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (!context) return false;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return false;
        keys = xkb_state_new(keymap);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!keys || !text) {
            std::free(text);
            return false;
        }
        const std::size_t size = std::strlen(text) + 1;
        const int fd = ::memfd_create("tovrane-keymap", MFD_CLOEXEC);
        bool written = fd >= 0;
        for (std::size_t done = 0; written && done < size;) {
            const ssize_t n = ::write(fd, text + done, size - done);
            written = n > 0;
            if (written) done += std::size_t(n);
        }
        std::free(text);
        if (written) zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
        if (fd >= 0) ::close(fd);
        return written;
    }
};

namespace {

// The events thread's side of a sync request: told once, then freed by whichever side is last.
struct SyncAnswer {
    std::shared_ptr<SyncWait> wait;
};

void syncAnswered(void* data, wl_callback* callback, std::uint32_t)
{
    auto* answer = static_cast<SyncAnswer*>(data);
    wl_callback_destroy(callback);
    {
        std::lock_guard guard(answer->wait->mutex);
        answer->wait->answered = true;
    }
    answer->wait->done.notify_all();
    delete answer;
}
constexpr wl_callback_listener syncListener{syncAnswered};

std::uint32_t milliseconds()
{
    return std::uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::shared_ptr<WaylandKeyboard> WaylandKeyboard::open(const QString& display, Missing* missing)
{
    Missing ignored;
    Missing& why = missing ? *missing : ignored;
    why = Missing::none;
    auto state = std::make_unique<State>();
    if (!waylandConnectForGlobals(display, state->display, state->registry, &State::registryListener, state.get())) {
        why = Missing::noCompositor;
        return nullptr;
    }
    if (!state->manager || !state->seat) {
        why = Missing::noVirtualKeyboard;
        return nullptr;
    }
    state->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(state->manager, state->seat);
    if (!state->uploadKeymap()) {
        why = Missing::noKeymap;
        return nullptr;
    }
    // The keymap, and the toplevel windows there are now, before the first key.
    if (wl_display_roundtrip(state->display) < 0 || wl_display_roundtrip(state->display) < 0) {
        why = Missing::noCompositor;
        return nullptr;
    }
    State* s = state.get();
    if (!state->events.start(state->display, [s] {
            std::lock_guard guard(s->mutex);
            s->broken = true;
        })) {
        why = Missing::noCompositor;
        return nullptr;
    }
    return std::shared_ptr<WaylandKeyboard>(new WaylandKeyboard(std::move(state)));
}

WaylandKeyboard::WaylandKeyboard(std::unique_ptr<State> state) : d(std::move(state)) { }

WaylandKeyboard::~WaylandKeyboard() = default;

bool WaylandKeyboard::key(std::uint32_t evdevCode, bool pressed)
{
    std::lock_guard sending(d->sending);
    {
        std::lock_guard guard(d->mutex);
        if (d->broken) return false;
    }
    xkb_state_update_key(d->keys, evdevCode + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_key(d->keyboard, milliseconds(), evdevCode,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_modifiers(d->keyboard, xkb_state_serialize_mods(d->keys, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(d->keys, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(d->keys, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(d->keys, XKB_STATE_LAYOUT_EFFECTIVE));
    return wl_display_flush(d->display) >= 0 || errno == EAGAIN;
}

bool WaylandKeyboard::sync(std::chrono::milliseconds timeout)
{
    auto wait = std::make_shared<SyncWait>();
    wl_callback* callback = wl_display_sync(d->display);
    if (!callback) return false;
    wl_callback_add_listener(callback, &syncListener, new SyncAnswer{wait});
    wl_display_flush(d->display);
    std::unique_lock lock(wait->mutex);
    return wait->done.wait_for(lock, timeout, [&] { return wait->answered; });
}

bool WaylandKeyboard::knowsToplevels() const
{
    std::lock_guard guard(d->mutex);
    return d->toplevels != nullptr;
}

std::optional<QString> WaylandKeyboard::activeApplicationId() const
{
    std::lock_guard guard(d->mutex);
    for (const auto& [handle, window] : d->windows)
        if (window.activated) return window.appId;
    return std::nullopt;
}

namespace {

// Mac key codes of the modifier keys (left, right) with their flag, pressed in this order.
struct WaylandModifier {
    EventFlags flag;
    std::uint16_t left, right;
};
constexpr WaylandModifier waylandModifiers[] = {
    {EventFlag::command, 55, 54},
    {EventFlag::control, 59, 62},
    {EventFlag::option, 58, 61},
    {EventFlag::shift, 56, 60},
};

class WaylandKeyPoster {
public:
    explicit WaylandKeyPoster(std::shared_ptr<WaylandKeyboard> keyboard) : m_keyboard(std::move(keyboard)) { }
    ~WaylandKeyPoster()
    {
        std::lock_guard guard(m_mutex);
        while (!m_held.empty()) release(m_held.back());
    }

    void post(const Event& event)
    {
        std::lock_guard guard(m_mutex);
        switch (event.type()) {
        case EventType::keyDown: keyDown(event); break;
        case EventType::keyUp: keyUp(event); break;
        case EventType::flagsChanged: flagsChanged(event); break;
        default: break;
        }
    }

private:
    static std::optional<std::uint32_t> evdev(std::uint16_t mac)
    {
        const auto code = QtKeyMap::x11KeyCode(mac);
        if (!code || *code < 8) return std::nullopt;
        return std::uint32_t(*code - 8);
    }
    bool held(std::uint32_t code) const { return std::find(m_held.begin(), m_held.end(), code) != m_held.end(); }
    void press(std::uint32_t code)
    {
        if (m_keyboard->key(code, true) && !held(code)) m_held.push_back(code);
    }
    void release(std::uint32_t code)
    {
        m_keyboard->key(code, false);
        std::erase(m_held, code);
        std::erase(m_forKey, code);
    }

    void keyDown(const Event& event)
    {
        const auto code = evdev(event.keyCode());
        if (!code) {
            Log::app().error(QStringLiteral("按键 %1 在 PC 键盘上没有位置，未发送").arg(event.keyCode()));
            return;
        }
        for (const WaylandModifier& m : waylandModifiers) {
            const auto left = evdev(m.left), right = evdev(m.right);
            if (!left) continue;
            const bool wanted = event.flags() & m.flag;
            const bool down = held(*left) || (right && held(*right));
            if (wanted && !down) {
                press(*left);
                m_forKey.push_back(*left);
            } else if (!wanted && std::find(m_forKey.begin(), m_forKey.end(), *left) != m_forKey.end()) {
                release(*left);
            }
        }
        press(*code);
    }

    void keyUp(const Event& event)
    {
        const auto code = evdev(event.keyCode());
        if (code && held(*code)) release(*code);
        while (!m_forKey.empty()) release(m_forKey.back());
    }

    void flagsChanged(const Event& event)
    {
        const std::uint16_t mac = event.keyCode();
        const auto it = std::find_if(std::begin(waylandModifiers), std::end(waylandModifiers),
                                     [&](const WaylandModifier& m) { return m.left == mac || m.right == mac; });
        if (it == std::end(waylandModifiers)) return;
        const auto code = evdev(mac);
        if (!code) return;
        if (event.flags() & it->flag) {
            press(*code);
            std::erase(m_forKey, *code);
        } else if (held(*code)) {
            release(*code);
        }
    }

    std::shared_ptr<WaylandKeyboard> m_keyboard;
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_held;
    std::vector<std::uint32_t> m_forKey;
};

}  // namespace

std::function<void(const Event&)> makeWaylandKeyOutput(std::shared_ptr<WaylandKeyboard> keyboard)
{
    auto poster = std::make_shared<WaylandKeyPoster>(std::move(keyboard));
    return [poster](const Event& event) { poster->post(event); };
}

std::function<void(const Event&)> makeWaylandPasteOutput(std::shared_ptr<WaylandKeyboard> keyboard,
                                                         std::function<void(const Event&)> others)
{
    TerminalPasteOutput::Environment terminals;
    terminals.frontPasteKeys = [keyboard] {
        const auto appId = keyboard->activeApplicationId();
        return appId ? TerminalPasteKeys::forWindowClass(*appId, *appId) : Workspace::PasteKeys{};
    };
    terminals.onMain = [](std::function<void()> work) { MainQueue::async(std::move(work)); };
    // A Wayland terminal pastes the clipboard; Shift+Insert terminals (xterm) run on Xwayland,
    // whose primary selection the compositor keeps apart.
    terminals.fillPrimarySelection = [] {};
    auto keys = makeWaylandKeyOutput(std::move(keyboard));
    return TerminalPasteOutput::wrap(
        [keys, others = std::move(others)](const Event& event) {
            const EventType type = event.type();
            if (type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged)
                keys(event);
            else if (others)
                others(event);
        },
        std::move(terminals));
}
