#include "Platform/Linux/X11EventTap.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/X11ServerTime.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/XcbReplyWait.h"
#include "Platform/QtKeyMap.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace x11tap {

using SteadyClock = std::chrono::steady_clock;

// Mac key codes of the modifier keys and the flags they hold.
struct ModifierKey {
    std::uint16_t mac;
    EventFlags flag;
    EventFlags deviceBit;
};
constexpr ModifierKey modifierKeys[] = {
    {59, EventFlag::control, EventFlag::leftControl}, {62, EventFlag::control, EventFlag::rightControl},
    {56, EventFlag::shift, EventFlag::leftShift},     {60, EventFlag::shift, EventFlag::rightShift},
    {55, EventFlag::command, EventFlag::leftCommand}, {54, EventFlag::command, EventFlag::rightCommand},
    {58, EventFlag::option, EventFlag::leftOption},   {61, EventFlag::option, EventFlag::rightOption},
};
constexpr std::uint16_t capsLockKey = 57;

const ModifierKey* modifierKey(std::uint16_t mac)
{
    for (const auto& m : modifierKeys)
        if (m.mac == mac) return &m;
    return nullptr;
}

// How long the program's own XTEST input is waited for as raw events.
constexpr auto ownInputLifetime = std::chrono::seconds(2);
constexpr auto replyTimeout = std::chrono::milliseconds(1000);
// How often the pointer is looked at while the left button is held and no event comes.
constexpr int heldPointerLookMs = 15;

// The Mac button number of an X button (1 left, 3 right, 2 middle, 8 back, 9 forward).
std::int64_t macButton(std::uint32_t x)
{
    switch (x) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return x >= 8 ? std::int64_t(x) - 5 : std::int64_t(x);
    }
}

std::uint8_t xButton(std::int64_t mac)
{
    switch (mac) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return static_cast<std::uint8_t>(std::clamp<std::int64_t>(mac + 5, 8, 255));
    }
}

}  // namespace x11tap

struct X11EventTap::Core : std::enable_shared_from_this<Core> {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int rootWidth = 0, rootHeight = 0;
    std::uint8_t xiOpcode = 0;
    std::function<Point()> origin;
    std::thread reader;
    std::atomic<bool> closing{false};
    xcb_atom_t productIDAtom = 0;
    xcb_atom_t xtestDeviceAtom = 0;

    // The X modifier masks of the keys the program reads.
    std::uint16_t superMask = XCB_MOD_MASK_4, altMask = XCB_MOD_MASK_1, numLockMask = XCB_MOD_MASK_2;
    std::map<std::uint8_t, std::uint16_t> maskOfKey;  // modifier key code → its mask bit
    std::map<std::uint8_t, xcb_keysym_t> symbolOfKey;  // first symbol of each key, for names

    std::mutex sinkMutex;
    Sink sink;

    ObserverList<const Event&> observers;
    ObserverList<const Device&, bool> deviceObservers;
    // The slave device of each key or button the user pressed (never the program's own input).
    ObserverList<int> inputObservers;

    // Reader thread only: the keys held (X key codes), the modifier keys among them, Caps Lock.
    std::set<std::uint8_t> down;
    std::set<std::uint16_t> heldModifiers;  // Mac key codes
    bool capsLockOn = false;
    // Keys whose raw press was left to the grab that holds it; presses answered and still down.
    struct LeftToGrab {
        bool repeat = false;  // whether the raw press was a repeat
        std::uint16_t mods = 0;  // the modifiers held with it
    };
    std::map<std::uint8_t, LeftToGrab> leftToGrab;
    // When the input being handled happened, by the server's time of it, on the uptime clock: the
    // time the events it brings carry, so that a press and its release read apart (the reader
    // waited for the server in between) keep the length the hand gave them.
    X11ServerTime serverTime;
    std::optional<std::int64_t> inputTime;
    Point lastLocation;
    // The top-level window under the pointer at the last query (a window manager's frame).
    xcb_window_t lastChild = 0;
    // The left button as the raw events have shown it, and raw motion not yet reported.
    bool leftHeld = false;
    bool motionPending = false;
    // The pointer moved while the left button was held, and the server had let the button go by
    // the time it said where the pointer is: a drag event is due before the release.
    bool motionBeforeRelease = false;
    // The request number of the last question about the pointer whose answer was told as a drag
    // (or found it unmoved): raw motion bearing an earlier number happened before that answer and
    // is in it already.
    std::uint32_t dragLookSequence = 0;
    bool dragLooked = false;
    // Events taken off the connection's queue before their turn (while the place of a button was
    // worked out); they are handled before the rest of the queue.
    std::deque<XcbOwned<xcb_generic_event_t>> ahead;
    // The slave pointers whose X and Y valuators report relative motion.
    std::set<int> relativePointers;
    xcb_atom_t wmStateAtom = 0;

    // The program's own XTEST input not yet seen again.
    struct OwnInput {
        std::uint8_t type, detail;
        x11tap::SteadyClock::time_point at;
    };
    std::mutex ownMutex;
    std::deque<OwnInput> own;

    // The grabs: key code and modifiers (without the lock keys), or a button, with how many claims use them.
    mutable std::mutex grabMutex;
    std::map<std::pair<std::uint8_t, std::uint16_t>, int> keyGrabs;
    std::map<std::uint8_t, int> buttonGrabs;
    std::set<QString> refusedLogged;
    // Claimed combinations whose press another client's keyboard grab took before the program's
    // grab could (code and modifiers), each logged once.
    mutable std::mutex takenMutex;
    std::set<std::pair<std::uint8_t, std::uint16_t>> takenByAnother;

    mutable std::mutex deviceMutex;
    std::map<int, Device> deviceList;

    ~Core()
    {
        closing = true;
        if (connection) {
            // Every grab goes with the connection; the reader wakes with the connection shut down.
            ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
            if (reader.joinable()) reader.join();
            ahead.clear();
            xcb_disconnect(connection);
        }
    }

    // Waits at most the time-out for a reply; the reader thread takes it off the socket.
    template <typename Reply>
    XcbOwned<Reply> await(unsigned int sequence) const
    {
        xcb_flush(connection);
        XcbReplyWait wait{x11tap::SteadyClock::now() + x11tap::replyTimeout};
        wait.socketReadElsewhere = true;
        return XcbOwned<Reply>(static_cast<Reply*>(awaitXcbReply(connection, sequence, wait).reply.release()));
    }

    // A round trip: every request sent before has been answered (errors included).
    bool sync() const { return await<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection).sequence) != nullptr; }

    void readKeyboardMap()
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const auto first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        if (const auto map = await<xcb_get_keyboard_mapping_reply_t>(
                xcb_get_keyboard_mapping(connection, first, std::uint8_t(count)).sequence)) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
            const int per = map->keysyms_per_keycode;
            for (int i = 0; i < count && per > 0; ++i)
                if (syms[i * per]) symbolOfKey[std::uint8_t(first + i)] = syms[i * per];
        }
        if (const auto mods = await<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(connection).sequence)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
            const int per = mods->keycodes_per_modifier;
            for (int m = 0; m < 8; ++m) {
                for (int k = 0; k < per; ++k) {
                    const xcb_keycode_t code = codes[m * per + k];
                    if (!code) continue;
                    const std::uint16_t bit = std::uint16_t(1u << m);
                    maskOfKey[code] = bit;
                    const auto sym = symbolOfKey.find(code);
                    if (sym == symbolOfKey.end()) continue;
                    if (sym->second == 0xffeb || sym->second == 0xffec) superMask = bit;  // Super_L/R
                    if (sym->second == 0xffe9 || sym->second == 0xffea) altMask = bit;  // Alt_L/R
                    if (sym->second == 0xff7f) numLockMask = bit;  // Num_Lock
                }
            }
        }
    }

    // The X modifiers of Mac flags.
    std::uint16_t xModifiers(EventFlags flags) const
    {
        std::uint16_t mask = 0;
        if (flags & EventFlag::shift) mask |= XCB_MOD_MASK_SHIFT;
        if (flags & EventFlag::control) mask |= XCB_MOD_MASK_CONTROL;
        if (flags & EventFlag::option) mask |= altMask;
        if (flags & EventFlag::command) mask |= superMask;
        return mask;
    }

    // The X modifiers held now, as the raw events have shown them (the lock keys left out).
    std::uint16_t heldXModifiers() const
    {
        std::uint16_t mask = 0;
        for (const std::uint8_t code : down)
            if (const auto it = maskOfKey.find(code); it != maskOfKey.end()) mask |= it->second;
        return mask & ~std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask);
    }

    EventFlags heldFlags() const
    {
        EventFlags flags = capsLockOn ? EventFlag::capsLock : 0;
        for (const std::uint16_t mac : heldModifiers)
            if (const x11tap::ModifierKey* m = x11tap::modifierKey(mac)) flags |= m->flag | m->deviceBit;
        return flags;
    }

    QString name(std::uint8_t code, std::uint16_t mods) const
    {
        QString text;
        if (mods & XCB_MOD_MASK_CONTROL) text += QStringLiteral("Ctrl+");
        if (mods & superMask) text += QStringLiteral("Super+");
        if (mods & altMask) text += QStringLiteral("Alt+");
        if (mods & XCB_MOD_MASK_SHIFT) text += QStringLiteral("Shift+");
        const auto sym = symbolOfKey.find(code);
        if (sym == symbolOfKey.end()) return text + placeName(code);
        const xcb_keysym_t symbol = sym->second;
        if (symbol >= 0x21 && symbol <= 0x7e) return text + QChar(char16_t(symbol)).toUpper();
        // The keys without a character, by the names the desktop's programs give them.
        static const std::map<xcb_keysym_t, const char*> named{
            {0xff51, "←"},   {0xff52, "↑"},      {0xff53, "→"},         {0xff54, "↓"},      {0xff0d, "Enter"},  {0xff09, "Tab"},
            {0xff1b, "Esc"}, {0x0020, "Space"},  {0xff08, "Backspace"}, {0xffff, "Delete"}, {0xff63, "Insert"}, {0xff50, "Home"},
            {0xff57, "End"}, {0xff55, "PageUp"}, {0xff56, "PageDown"},  {0xff61, "Print"},  {0xff13, "Pause"},
        };
        if (const auto it = named.find(symbol); it != named.end()) return text + QString::fromUtf8(it->second);
        if (symbol >= 0xffbe && symbol <= 0xffc9) return text + QStringLiteral("F%1").arg(symbol - 0xffbe + 1);
        return text + placeName(code);
    }

    // A key the keyboard map gives no symbol the program can name, by the key at its place on a
    // PC keyboard (X key codes are the kernel's plus 8); the code only for a key off that layout.
    static QString placeName(std::uint8_t code)
    {
        static const std::map<std::uint8_t, const char*> places{
            {9, "Esc"},    {22, "Backspace"}, {23, "Tab"},     {36, "Enter"},   {65, "Space"},  {107, "Print"},
            {110, "Home"}, {111, "↑"},        {112, "PageUp"}, {113, "←"},      {114, "→"},     {115, "End"},
            {116, "↓"},    {117, "PageDown"}, {118, "Insert"}, {119, "Delete"}, {127, "Pause"}, {95, "F11"},
            {96, "F12"},   {20, "-"},         {21, "="},       {34, "["},       {35, "]"},      {51, "\\"},
            {47, ";"},     {48, "'"},         {49, "`"},       {59, ","},       {60, "."},      {61, "/"},
        };
        if (const auto it = places.find(code); it != places.end()) return QString::fromUtf8(it->second);
        static const char* const rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        static const int starts[] = {10, 24, 38, 52};
        for (int r = 0; r < 4; ++r) {
            const int i = int(code) - starts[r];
            if (i >= 0 && i < int(std::strlen(rows[r]))) return QString(QChar(rows[r][i]));
        }
        if (code >= 67 && code <= 76) return QStringLiteral("F%1").arg(code - 66);
        return QStringLiteral("键码 %1").arg(code);
    }

    void logRefusedOnce(const QString& what)
    {
        if (!refusedLogged.insert(what).second) return;
        Log::app().error(QStringLiteral("%1 已被其他程序占用，本程序不拦截它").arg(what));
    }

    // A claimed press that the program's grab never brought: when it went down another client held
    // the keyboard (a window manager that keeps the bare Super key for itself takes every Super
    // combination so), and the press went to that client. The key's release tells: the grab's press
    // would have come before it on this connection, and while a grab of the program's own is active
    // no raw event reaches it. Reader thread.
    void takenByAnotherClient(std::uint8_t code, std::uint16_t mods)
    {
        {
            std::lock_guard guard(takenMutex);
            if (!takenByAnother.insert({code, mods}).second) return;
        }
        Log::app().error(
            QStringLiteral(
                "%1 没有到本程序：按下时键盘被其他程序抓着（比如把单按 Super 键留给自己的桌面），这个组合键在这里用不了")
                .arg(name(code, mods)));
    }

    // Whether another client holds a grab of a Super key alone (a desktop whose overview opens on
    // Super): from the moment Super goes down the keyboard is that client's, so no Super
    // combination reaches the program. Asked by trying the same grab, let go at once. Under
    // grabMutex.
    bool bareSuperHeldByAnotherClient()
    {
        std::vector<std::uint8_t> supers;
        for (const auto& [code, symbol] : symbolOfKey)
            if (symbol == 0xffeb || symbol == 0xffec) supers.push_back(code);  // Super_L, Super_R
        bool held = false;
        for (const std::uint8_t code : supers) {
            // A core grab (XGrabKey), as older window managers take keys ...
            const auto cookie = xcb_grab_key_checked(connection, 0, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (XcbOwned<xcb_generic_error_t>(xcb_request_check(connection, cookie)))
                held = true;
            else
                xcb_ungrab_key(connection, code, root, 0);
            // ... and an XInput 2 grab of the core keyboard, as the newer ones do; the two kinds never
            // refuse each other.
            const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
            const std::uint32_t noModifiers = 0;
            const auto reply = await<xcb_input_xi_passive_grab_device_reply_t>(
                xcb_input_xi_passive_grab_device(connection, XCB_CURRENT_TIME, root, XCB_NONE, code, coreKeyboard, 1, 1,
                                                 XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                                 XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &noModifiers)
                    .sequence);
            if (!reply) continue;
            if (reply->num_modifiers > 0)
                held = true;
            else
                xcb_input_xi_passive_ungrab_device(connection, root, code, coreKeyboard, 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                                                   &noModifiers);
        }
        xcb_flush(connection);
        return held;
    }

    // The server's core keyboard, the master device every window manager grabs keys on.
    static constexpr xcb_input_device_id_t coreKeyboard = 3;

    void logBareSuperOnce()
    {
        if (!refusedLogged.insert(QStringLiteral("Super")).second) return;
        Log::app().error(QStringLiteral(
            "桌面把单按 Super 键留给了自己（比如它的活动概览）：Super 组合键到不了本程序，本程序的 Win 快捷键在这里用不了"));
    }

    // --- Grabs (any thread but the reader) ---

    // Grabs the key with the modifiers, once for each combination of Caps Lock and Num Lock; on a
    // refusal the others are undone. Under grabMutex.
    bool grabKey(std::uint8_t code, std::uint16_t mods)
    {
        const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLockMask, std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask)};
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t lock : locks)
            cookies.push_back(xcb_grab_key_checked(connection, 0, root, std::uint16_t(mods | lock), code, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_SYNC));
        const bool answered = sync();
        bool ok = answered;
        for (const auto cookie : cookies) {
            if (!answered) {
                xcb_discard_reply(connection, cookie.sequence);
                continue;
            }
            if (XcbOwned<xcb_generic_error_t>(xcb_request_check(connection, cookie))) ok = false;
        }
        if (!ok) {
            for (const std::uint16_t lock : locks) xcb_ungrab_key(connection, code, root, std::uint16_t(mods | lock));
            xcb_flush(connection);
        }
        return ok;
    }

    void ungrabKey(std::uint8_t code, std::uint16_t mods)
    {
        const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLockMask, std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask)};
        for (const std::uint16_t lock : locks) xcb_ungrab_key(connection, code, root, std::uint16_t(mods | lock));
        xcb_flush(connection);
    }

    bool grabButton(std::uint8_t button)
    {
        const auto cookie = xcb_grab_button_checked(
            connection, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_SYNC,
            XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, XCB_MOD_MASK_ANY);
        if (!sync()) {
            xcb_discard_reply(connection, cookie.sequence);
            return false;
        }
        return !XcbOwned<xcb_generic_error_t>(xcb_request_check(connection, cookie));
    }

    void ungrabButton(std::uint8_t button)
    {
        xcb_ungrab_button(connection, button, root, XCB_MOD_MASK_ANY);
        xcb_flush(connection);
    }

    bool keyClaimed(std::uint8_t code, std::uint16_t mods) const
    {
        std::lock_guard guard(grabMutex);
        return keyGrabs.count({code, mods}) != 0;
    }
    bool buttonClaimed(std::uint8_t button) const
    {
        std::lock_guard guard(grabMutex);
        return buttonGrabs.count(button) != 0;
    }

    // --- Devices ---

    // The slave keyboards and pointers; `relative` gets the pointers whose X and Y move relatively.
    std::map<int, Device> queryDevices(std::set<int>* relative = nullptr)
    {
        std::map<int, Device> result;
        const auto reply = await<xcb_input_xi_query_device_reply_t>(
            xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL).sequence);
        if (!reply) return result;
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
            const xcb_input_xi_device_info_t* info = it.data;
            if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) continue;
            Device device;
            device.id = info->deviceid;
            device.keyboard = info->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
            device.name = QString::fromUtf8(xcb_input_xi_device_info_name(info), info->name_len);
            device.virtualDevice = device.name.contains(QLatin1String("XTEST"));
            result.emplace(device.id, device);
            int relativeAxes = 0;
            for (auto c = xcb_input_xi_device_info_classes_iterator(info); c.rem; xcb_input_device_class_next(&c)) {
                if (c.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR) continue;
                const auto* valuator = reinterpret_cast<const xcb_input_valuator_class_t*>(c.data);
                if (valuator->number <= 1 && valuator->mode == XCB_INPUT_VALUATOR_MODE_RELATIVE) ++relativeAxes;
            }
            if (relative && !device.keyboard && relativeAxes == 2) relative->insert(device.id);
        }
        // The server marks its XTEST devices with a property, whatever their names.
        if (xtestDeviceAtom) {
            for (auto& [id, device] : result) {
                if (device.virtualDevice) continue;
                const auto property = await<xcb_input_xi_get_property_reply_t>(
                    xcb_input_xi_get_property(connection, xcb_input_device_id_t(id), 0, xtestDeviceAtom, XCB_ATOM_ANY, 0, 1)
                        .sequence);
                device.virtualDevice = property && property->type != XCB_ATOM_NONE;
            }
        }
        // The vendor and product numbers, where the driver sets them.
        if (productIDAtom) {
            for (auto& [id, device] : result) {
                const auto property = await<xcb_input_xi_get_property_reply_t>(
                    xcb_input_xi_get_property(connection, xcb_input_device_id_t(id), 0, productIDAtom, XCB_ATOM_ANY, 0, 2)
                        .sequence);
                if (!property) continue;
                if (property->format == 32 && property->num_items >= 2) {
                    const auto* values = static_cast<const std::uint32_t*>(xcb_input_xi_get_property_items(property.get()));
                    device.vendorID = values[0];
                    device.productID = values[1];
                }
            }
        }
        return result;
    }

    void refreshDevices()
    {
        std::set<int> relative;
        std::map<int, Device> now = queryDevices(&relative);
        relativePointers = std::move(relative);
        std::vector<std::pair<Device, bool>> changes;
        {
            std::lock_guard guard(deviceMutex);
            for (const auto& [id, device] : deviceList)
                if (!now.count(id)) changes.emplace_back(device, false);
            for (const auto& [id, device] : now)
                if (!deviceList.count(id)) changes.emplace_back(device, true);
            deviceList = std::move(now);
        }
        for (const auto& [device, added] : changes) deviceObservers.notify(device, added);
    }

    // --- Reading (reader thread) ---

    void read()
    {
        pthread_setname_np(pthread_self(), "Tovrane.X11Tap");
        for (;;) {
            // Raw motion is coalesced: one report once the events already read are handled.
            XcbOwned<xcb_generic_event_t> held;
            if (!ahead.empty()) {
                held = std::move(ahead.front());
                ahead.pop_front();
            } else {
                held.reset(xcb_poll_for_queued_event(connection));
            }
            if (!held) {
                if (motionPending) {
                    rawMotion();
                    continue;
                }
                if (leftHeld) {
                    // A warp (XWarpPointer, xdotool's absolute moves) moves the pointer without
                    // device motion, so no raw event tells of it: while the button is held the
                    // pointer is looked at whenever the connection stays quiet for a moment.
                    pollfd quiet{xcb_get_file_descriptor(connection), POLLIN, 0};
                    const int ready = ::poll(&quiet, 1, x11tap::heldPointerLookMs);
                    if (ready == 0) {
                        pointerMovedWhileHeld();
                        continue;
                    }
                    held.reset(xcb_poll_for_event(connection));
                    if (!held) {
                        if (xcb_connection_has_error(connection)) break;
                        continue;
                    }
                } else {
                    held.reset(xcb_wait_for_event(connection));
                    if (!held) break;
                }
            }
            xcb_generic_event_t* event = held.get();
            const std::uint8_t type = event->response_type & 0x7f;
            inputTime = timeOf(event);
            if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (generic->extension == xiOpcode) xinput(generic);
            } else if (type == XCB_KEY_PRESS) {
                grabbedKey(reinterpret_cast<xcb_key_press_event_t*>(event));
            } else if (type == XCB_KEY_RELEASE) {
                // While a grab of the program's is active, the raw events go to other clients only:
                // the grab brings what the user does meanwhile.
                rawKey(reinterpret_cast<xcb_key_release_event_t*>(event)->detail, false, true);
            } else if (type == XCB_BUTTON_PRESS) {
                grabbedButton(reinterpret_cast<xcb_button_press_event_t*>(event));
            } else if (type == XCB_BUTTON_RELEASE) {
                rawButton(reinterpret_cast<xcb_button_release_event_t*>(event)->detail, false, true);
            }
            inputTime.reset();
        }
        if (!closing) Log::app().error(QStringLiteral("与 X 服务器的输入连接已断开：此后看不到真实的键盘和鼠标输入"));
    }

    // When the input an event reports happened, on the uptime clock; none for other events.
    std::optional<std::int64_t> timeOf(const xcb_generic_event_t* event)
    {
        std::uint32_t server = 0;
        switch (event->response_type & 0x7f) {
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension != xiOpcode) return std::nullopt;
            switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE:
            case XCB_INPUT_RAW_BUTTON_PRESS:
            case XCB_INPUT_RAW_BUTTON_RELEASE:
            case XCB_INPUT_RAW_MOTION:
                // The raw events share their first fields, the time among them.
                server = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event)->time;
                break;
            default: return std::nullopt;
            }
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: server = reinterpret_cast<const xcb_key_press_event_t*>(event)->time; break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: server = reinterpret_cast<const xcb_button_press_event_t*>(event)->time; break;
        default: return std::nullopt;
        }
        return serverTime.uptimeOf(server, Scheduler::system().uptime().count());
    }

    // The pointer moved (one report for a burst): while the left button is held, a drag event at
    // the pointer's place, for the observers only (nothing is held or posted for it). Motion read
    // before the left button's release was made with the button down, though the server may have
    // let it go by the time it is asked where the pointer is (a quick drag's last move and the
    // release come together): that move is told just before the release, as it happened.
    void rawMotion(bool beforeLeftRelease = false)
    {
        motionPending = false;
        if (!leftHeld) return;
        const auto cookie = xcb_query_pointer(connection, root);
        const auto reply = await<xcb_query_pointer_reply_t>(cookie.sequence);
        if (!reply) return;
        lookedForADrag(cookie.sequence);
        lastLocation = rootToPrimary(reply->root_x, reply->root_y);
        lastChild = reply->child;
        const bool held = beforeLeftRelease || (reply->mask & XCB_BUTTON_MASK_1);
        if (!held) {
            motionBeforeRelease = true;
            return;
        }
        motionBeforeRelease = false;
        dragged();
    }

    // A drag event when the pointer is no longer where it was last seen, the left button held. A
    // move seen with the button already up is told before the release, as rawMotion() does.
    void pointerMovedWhileHeld()
    {
        if (!leftHeld) return;
        const auto cookie = xcb_query_pointer(connection, root);
        const auto reply = await<xcb_query_pointer_reply_t>(cookie.sequence);
        if (!reply) return;
        lookedForADrag(cookie.sequence);
        const Point at = rootToPrimary(reply->root_x, reply->root_y);
        if (at == lastLocation) return;
        lastLocation = at;
        lastChild = reply->child;
        if (!(reply->mask & XCB_BUTTON_MASK_1)) {
            motionBeforeRelease = true;
            return;
        }
        motionBeforeRelease = false;
        dragged();
    }

    void lookedForADrag(std::uint32_t sequence)
    {
        dragLookSequence = sequence;
        dragLooked = true;
    }

    // Whether a raw motion event was made before the last answer told as a drag: the server moved
    // the pointer while the question waited, and the answer has the move (a look while the
    // connection was quiet can cross the motion's event on its way).
    bool inLastDragLook(const xcb_ge_generic_event_t* event) const
    {
        return dragLooked && std::int32_t(event->full_sequence - dragLookSequence) < 0;
    }

    // A drag event at the pointer's last known place.
    void dragged()
    {
        Event event(EventType::leftMouseDragged);
        event.setFlags(heldFlags());
        event.setLocation(lastLocation);
        event.setIntegerValueField(EventField::mouseEventButtonNumber, 0);
        event.setIntegerValueField(EventField::alreadyDelivered, 1);
        notifyObservers(std::move(event));
    }

    // The managed client in a top-level window: the window itself or the first window below it
    // that carries WM_STATE (a few levels down, as window managers nest their frames).
    std::optional<xcb_window_t> clientIn(xcb_window_t top)
    {
        if (!top || !wmStateAtom) return std::nullopt;
        std::vector<xcb_window_t> level{top};
        for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
            std::vector<xcb_get_property_cookie_t> cookies;
            for (const xcb_window_t w : level)
                cookies.push_back(xcb_get_property(connection, 0, w, wmStateAtom, XCB_ATOM_ANY, 0, 0));
            std::optional<xcb_window_t> found;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const auto property = await<xcb_get_property_reply_t>(cookies[i].sequence);
                if (property && property->type != XCB_ATOM_NONE && !found) found = level[i];
            }
            if (found) return found;
            std::vector<xcb_window_t> next;
            for (const xcb_window_t w : level) {
                const auto tree = await<xcb_query_tree_reply_t>(xcb_query_tree(connection, w).sequence);
                if (!tree) continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
            if (next.size() > 64) next.resize(64);
            level = std::move(next);
        }
        return std::nullopt;
    }

    // Hands an event to the observers on the main thread, stamped with the time of its receipt.
    void notifyObservers(Event event)
    {
        if (event.timestamp() == 0)
            event.setTimestamp(std::uint64_t(std::max<std::int64_t>(0, Scheduler::system().uptime().count())));
        MainQueue::async([weak = weak_from_this(), event] {
            if (const auto core = weak.lock()) core->observers.notify(event);
        });
    }

    void xinput(const xcb_ge_generic_event_t* generic)
    {
        switch (generic->event_type) {
        case XCB_INPUT_HIERARCHY: refreshDevices(); break;
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(generic);
            const bool press = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
            const bool fromUser = press && !ownPending(XCB_KEY_PRESS, std::uint8_t(raw->detail));
            rawKey(std::uint8_t(raw->detail), press);
            if (fromUser) inputObservers.notify(int(raw->sourceid));
            break;
        }
        case XCB_INPUT_RAW_MOTION:
            if (!(leftHeld && inLastDragLook(generic))) motionPending = true;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(generic);
            const bool press = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            const bool fromUser = press && (raw->detail > 255 || !ownPending(XCB_BUTTON_PRESS, std::uint8_t(raw->detail)));
            rawButton(raw->detail, press);
            if (fromUser) inputObservers.notify(int(raw->sourceid));
            break;
        }
        default: break;
        }
    }

    // Whether the raw event would be taken as the comeback of the program's own XTEST input.
    bool ownPending(std::uint8_t type, std::uint8_t detail)
    {
        std::lock_guard guard(ownMutex);
        const auto now = x11tap::SteadyClock::now();
        return std::any_of(own.begin(), own.end(), [&](const OwnInput& o) {
            return o.type == type && o.detail == detail && now - o.at <= x11tap::ownInputLifetime;
        });
    }

    // Whether the raw event is the comeback of the program's own XTEST input (taken off the list).
    bool isOwn(std::uint8_t type, std::uint8_t detail)
    {
        std::lock_guard guard(ownMutex);
        const auto now = x11tap::SteadyClock::now();
        while (!own.empty() && now - own.front().at > x11tap::ownInputLifetime) own.pop_front();
        const auto it = std::find_if(own.begin(), own.end(),
                                     [&](const OwnInput& o) { return o.type == type && o.detail == detail; });
        if (it == own.end()) return false;
        own.erase(it);
        return true;
    }

    Point pointerLocation()
    {
        if (const auto reply = await<xcb_query_pointer_reply_t>(xcb_query_pointer(connection, root).sequence)) {
            lastLocation = rootToPrimary(reply->root_x, reply->root_y);
            lastChild = reply->child;
        }
        return lastLocation;
    }

    // Where the pointer was when a button went down or up. Raw events carry no place, so the
    // pointer is asked for; the answer tells where it is when the server answers, which on a busy
    // machine may be after a quick hand has moved on. The relative motion the server took between
    // the button and the question reaches this connection before the answer, its events bearing an
    // earlier request number, and is taken back off it. (A warp in between is no device motion and
    // stays in.) The window under the pointer is the one at the answer.
    Point buttonLocation()
    {
        const auto cookie = xcb_query_pointer(connection, root);
        const auto reply = await<xcb_query_pointer_reply_t>(cookie.sequence);
        if (!reply) return lastLocation;
        const Point answered{double(reply->root_x), double(reply->root_y)};
        lastChild = reply->child;
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) ahead.emplace_back(event);
        Point at = answered;
        for (const auto& queued : ahead) {
            const xcb_generic_event_t* event = queued.get();
            if (std::int32_t(event->full_sequence - cookie.sequence) >= 0) break;
            if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension != xiOpcode || generic->event_type != XCB_INPUT_RAW_MOTION) continue;
            const auto* raw = reinterpret_cast<const xcb_input_raw_motion_event_t*>(event);
            if (!relativePointers.count(raw->sourceid)) {
                at = answered;  // an absolute device's values are places, not moves
                break;
            }
            const Point moved = rawMove(raw);
            at = {at.x - moved.x, at.y - moved.y};
        }
        at = {std::clamp(std::round(at.x), 0.0, double(std::max(rootWidth - 1, 0))),
              std::clamp(std::round(at.y), 0.0, double(std::max(rootHeight - 1, 0)))};
        lastLocation = rootToPrimary(int(at.x), int(at.y));
        return lastLocation;
    }

    // The move of a raw motion event of a relative pointer, as the server applied it (after
    // acceleration).
    static Point rawMove(const xcb_input_raw_motion_event_t* raw)
    {
        const std::uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
        const int words = xcb_input_raw_button_press_valuator_mask_length(raw);
        const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(raw);
        const int count = xcb_input_raw_button_press_axisvalues_length(raw);
        double move[2] = {0, 0};
        int value = 0;
        for (int axis = 0; axis < 2 && axis < words * 32 && value < count; ++axis) {
            if (!(mask[0] & (1u << axis))) continue;
            move[axis] = values[value].integral + values[value].frac / 4294967296.0;
            ++value;
        }
        return {move[0], move[1]};
    }

    Point rootToPrimary(int x, int y) const
    {
        const Point o = origin ? origin() : Point{};
        return {x - o.x, y - o.y};
    }

    // A key the user pressed or released; `viaGrab`: brought by an active grab of the program's,
    // not by a raw event.
    void rawKey(std::uint8_t code, bool press, bool viaGrab = false)
    {
        if (motionPending) rawMotion();
        if (isOwn(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code)) return;
        // A release of a key that is not down (XTEST clients release modifiers again, and a key
        // held since before the program started) changes nothing.
        if (!press && !down.count(code)) return;
        const bool repeat = press && down.count(code);
        // The grab decision follows the modifiers held before this key.
        const std::uint16_t mods = heldXModifiers();
        const bool grabbed = press && !viaGrab && keyClaimed(code, mods);
        if (press)
            down.insert(code);
        else
            down.erase(code);
        const auto mac = QtKeyMap::readX11KeyCode(code);
        if (!mac) return;
        Event event = keyEvent(*mac, press, repeat);
        if (!press) {
            const auto left = leftToGrab.find(code);
            if (left != leftToGrab.end()) {
                const std::uint16_t held = left->second.mods;
                leftToGrab.erase(left);
                takenByAnotherClient(code, held);
            }
        }
        if (grabbed && event.type() == EventType::keyDown) {
            leftToGrab[code] = {repeat, mods};  // the grab brings it, held
            return;
        }
        event.setLocation(pointerLocation());
        deliver(event, false, {});
    }

    // The Mac event of a key; modifier keys change the flags held.
    Event keyEvent(std::uint16_t mac, bool press, bool repeat)
    {
        Event event(press ? EventType::keyDown : EventType::keyUp);
        if (mac == x11tap::capsLockKey) {
            if (!press) return Event(EventType::null);
            capsLockOn = !capsLockOn;
            event.setType(EventType::flagsChanged);
        } else if (x11tap::modifierKey(mac)) {
            if (press)
                heldModifiers.insert(mac);
            else
                heldModifiers.erase(mac);
            event.setType(EventType::flagsChanged);
        }
        EventFlags flags = heldFlags();
        if (event.type() != EventType::flagsChanged) flags |= QtKeyMap::hardwareKeyFlags(mac);
        event.setFlags(flags);
        event.setIntegerValueField(EventField::keyboardEventKeycode, mac);
        event.setIntegerValueField(EventField::keyboardEventKeyboardType, ansiKeyboardType);
        event.setIntegerValueField(EventField::keyboardEventAutorepeat, repeat ? 1 : 0);
        return event;
    }

    Event buttonEvent(std::uint32_t button, bool press, Point at)
    {
        EventType type;
        if (button == 1)
            type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        else if (button == 3)
            type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        else
            type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
        Event event(type);
        event.setFlags(heldFlags());
        event.setLocation(at);
        event.setIntegerValueField(EventField::mouseEventButtonNumber, x11tap::macButton(button));
        return event;
    }

    void rawButton(std::uint32_t button, bool press, bool viaGrab = false)
    {
        if (motionPending) rawMotion(button == 1 && !press);
        if (button == 1) {
            if (!press && leftHeld && motionBeforeRelease) dragged();
            motionBeforeRelease = false;
            leftHeld = press;
        }
        if (button <= 255 && isOwn(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button))) return;
        if (button >= 4 && button <= 7) {
            // Wheel clicks: one line each, up and left positive, as a press only.
            if (!press) return;
            const std::int32_t lines = (button == 4 || button == 6) ? 1 : -1;
            Event event(EventType::scrollWheel);
            event.setFlags(heldFlags());
            const int axis = button <= 5 ? 1 : 2;
            event.setIntegerValueField(
                axis == 1 ? EventField::scrollWheelEventDeltaAxis1 : EventField::scrollWheelEventDeltaAxis2, lines);
            event.setDoubleValueField(
                axis == 1 ? EventField::scrollWheelEventFixedPtDeltaAxis1 : EventField::scrollWheelEventFixedPtDeltaAxis2, lines);
            event.setIntegerValueField(axis == 1 ? EventField::scrollWheelEventPointDeltaAxis1
                                                 : EventField::scrollWheelEventPointDeltaAxis2,
                                       lines * 10);
            event.setIntegerValueField(EventField::scrollWheelEventIsContinuous, 0);
            event.setLocation(pointerLocation());
            deliver(event, false, {});
            return;
        }
        // A press the grab holds arrives with the grab.
        if (press && !viaGrab && button <= 255 && buttonClaimed(std::uint8_t(button))) return;
        Event event = buttonEvent(button, press, buttonLocation());
        // A left press names the managed window under the pointer.
        if (press && button == 1)
            if (const auto client = clientIn(lastChild))
                event.setIntegerValueField(EventField::windowUnderPointer, std::int64_t(*client));
        deliver(std::move(event), false, {});
    }

    // A press that one of the program's grabs holds: the keyboard is frozen until it is answered.
    void grabbedKey(const xcb_key_press_event_t* press)
    {
        const std::uint8_t code = press->detail;
        const auto left = leftToGrab.find(code);
        if (left == leftToGrab.end() && !down.count(code)) {
            // Another key typed while a grab of the program's is active: it goes to no application.
            rawKey(code, true, true);
            allow(XCB_ALLOW_ASYNC_KEYBOARD, press->time);
            return;
        }
        // The raw press said whether this is a repeat; without one (a repeat while the grab is
        // active) it counts as a repeat, so that holding a claimed key runs its command once.
        const bool repeat = left == leftToGrab.end() || left->second.repeat;
        if (left != leftToGrab.end()) leftToGrab.erase(left);
        const auto mac = QtKeyMap::readX11KeyCode(code);
        if (!mac) {
            allow(XCB_ALLOW_REPLAY_KEYBOARD, press->time);
            return;
        }
        Event event(EventType::keyDown);
        event.setFlags(heldFlags() | QtKeyMap::hardwareKeyFlags(*mac));
        event.setIntegerValueField(EventField::keyboardEventKeycode, *mac);
        event.setIntegerValueField(EventField::keyboardEventKeyboardType, ansiKeyboardType);
        event.setIntegerValueField(EventField::keyboardEventAutorepeat, repeat ? 1 : 0);
        event.setLocation(rootToPrimary(press->root_x, press->root_y));
        const bool pass = decide(event);
        allow(pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD, press->time);
    }

    void grabbedButton(const xcb_button_press_event_t* press)
    {
        if (!buttonClaimed(press->detail)) {
            // Another button while a grab of the program's is active: it goes to no application.
            rawButton(press->detail, true, true);
            allow(XCB_ALLOW_ASYNC_POINTER, press->time);
            return;
        }
        const Event event = buttonEvent(press->detail, true, rootToPrimary(press->root_x, press->root_y));
        const bool pass = decide(event);
        allow(pass ? XCB_ALLOW_REPLAY_POINTER : XCB_ALLOW_ASYNC_POINTER, press->time);
    }

    void allow(std::uint8_t mode, xcb_timestamp_t time)
    {
        xcb_allow_events(connection, mode, time);
        xcb_flush(connection);
    }

    // Hands a held event to the sink and waits for its answer; whether it passes unchanged.
    bool decide(const Event& event)
    {
        struct Wait {
            std::mutex mutex;
            std::condition_variable wake;
            std::optional<std::optional<Event>> answer;
        };
        auto wait = std::make_shared<Wait>();
        const bool handed = deliver(event, true, [wait](std::optional<Event> answer) {
            {
                std::lock_guard guard(wait->mutex);
                if (wait->answer) return;
                wait->answer = std::move(answer);
            }
            wait->wake.notify_all();
        });
        if (!handed) return true;
        std::unique_lock lock(wait->mutex);
        if (!wait->wake.wait_for(lock, answerTimeout, [&] { return wait->answer.has_value(); })) {
            wait->answer = std::optional<Event>(event);  // a late answer is ignored
            Log::app().error(QStringLiteral("拦截的输入在 %1 毫秒内没有得到处理，已原样交给应用程序").arg(answerTimeout.count()));
            return true;
        }
        if (!wait->answer->has_value()) return false;
        // The stream stamps the time; anything else changed is a replacement.
        Event answered = **wait->answer;
        answered.setTimestamp(event.timestamp());
        return answered == event;
    }

    // Sends the event to the sink (and the observers); whether a sink took it.
    bool deliver(Event event, bool held, Answer answer)
    {
        if (event.type() == EventType::null) return false;
        if (event.timestamp() == 0 && inputTime) event.setTimestamp(std::uint64_t(std::max<std::int64_t>(0, *inputTime)));
        if (!held) event.setIntegerValueField(EventField::alreadyDelivered, 1);
        notifyObservers(event);
        Sink to;
        {
            std::lock_guard guard(sinkMutex);
            to = sink;
        }
        if (!to) return false;
        if (!answer) answer = [](std::optional<Event>) {};
        try {
            to(event, std::move(answer));
        } catch (...) {
            Log::app().error(QStringLiteral("处理真实输入时出错，输入已原样交给应用程序"));
            return false;
        }
        return true;
    }
};

namespace x11tap {

class X11Claim final : public RawInput::Claim {
public:
    X11Claim(std::weak_ptr<X11EventTap::Core> core) : m_core(std::move(core)) { }
    ~X11Claim() override
    {
        const auto core = m_core.lock();
        if (!core) return;
        std::lock_guard guard(core->grabMutex);
        for (const auto& [code, mods] : m_grabs) {
            auto it = core->keyGrabs.find({code, mods});
            if (it != core->keyGrabs.end() && --it->second == 0) {
                core->keyGrabs.erase(it);
                core->ungrabKey(code, mods);
            }
        }
        for (const std::uint8_t button : m_buttonGrabs) {
            auto it = core->buttonGrabs.find(button);
            if (it != core->buttonGrabs.end() && --it->second == 0) {
                core->buttonGrabs.erase(it);
                core->ungrabButton(button);
            }
        }
    }
    std::vector<RawInput::KeyCombination> heldKeys() const override { return m_keys; }
    std::vector<std::int64_t> heldButtons() const override { return m_buttons; }

    std::weak_ptr<X11EventTap::Core> m_core;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> m_grabs;
    std::vector<std::uint8_t> m_buttonGrabs;
    std::vector<RawInput::KeyCombination> m_keys;
    std::vector<std::int64_t> m_buttons;
};

}  // namespace x11tap

std::unique_ptr<X11EventTap> X11EventTap::open(const QString& displayName, std::function<Point()> origin)
{
    return open(connect(displayName), std::move(origin));
}

X11EventTap::Connected X11EventTap::connect(const QString& displayName)
{
    auto core = std::make_shared<Core>();
    int screenNumber = 0;
    core->connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(core->connection)) {
        xcb_disconnect(core->connection);
        core->connection = nullptr;
        return {};
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(core->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return {};
    core->root = screens.data->root;
    core->rootWidth = screens.data->width_in_pixels;
    core->rootHeight = screens.data->height_in_pixels;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(core->connection, &xcb_input_id);
    if (!xi || !xi->present) {
        Log::app().notice(QStringLiteral("X 服务器没有 XInput 扩展：看不到真实的键盘和鼠标输入"));
        return {};
    }
    core->xiOpcode = xi->major_opcode;
    // Replies are read here before the reader thread starts.
    xcb_generic_error_t* error = nullptr;
    const XcbOwned<xcb_input_xi_query_version_reply_t> version{
        xcb_input_xi_query_version_reply(core->connection, xcb_input_xi_query_version(core->connection, 2, 2), &error)};
    const XcbOwned<xcb_generic_error_t> failed{error};
    const bool enough = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
    if (!enough) {
        Log::app().notice(QStringLiteral("X 服务器的 XInput 版本低于 2.2：看不到真实的键盘和鼠标输入"));
        return {};
    }
    static const char wmState[] = "WM_STATE";
    if (const XcbOwned<xcb_intern_atom_reply_t> atom{
            xcb_intern_atom_reply(core->connection, xcb_intern_atom(core->connection, 0, sizeof wmState - 1, wmState), nullptr)})
        core->wmStateAtom = atom->atom;
    static const char productID[] = "Device Product ID";
    if (const XcbOwned<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
            core->connection, xcb_intern_atom(core->connection, 1, sizeof productID - 1, productID), nullptr)})
        core->productIDAtom = atom->atom;
    static const char xtestDevice[] = "XTEST Device";
    if (const XcbOwned<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
            core->connection, xcb_intern_atom(core->connection, 1, sizeof xtestDevice - 1, xtestDevice), nullptr)})
        core->xtestDeviceAtom = atom->atom;

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } masters{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                  | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
                  | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION},
        all{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(core->connection, core->root, 1, &masters.head);
    xcb_input_xi_select_events(core->connection, core->root, 1, &all.head);
    xcb_flush(core->connection);

    // Caps Lock as it stands at start, read before the reader thread owns the key state.
    if (const XcbOwned<xcb_query_pointer_reply_t> pointer{
            xcb_query_pointer_reply(core->connection, xcb_query_pointer(core->connection, core->root), nullptr)})
        core->capsLockOn = pointer->mask & XCB_MOD_MASK_LOCK;
    // The key map and the device list before the reader thread starts, which reads them from then on.
    core->readKeyboardMap();
    {
        auto list = core->queryDevices(&core->relativePointers);
        std::lock_guard guard(core->deviceMutex);
        core->deviceList = std::move(list);
    }
    return {std::move(core)};
}

std::unique_ptr<X11EventTap> X11EventTap::open(Connected connected, std::function<Point()> origin)
{
    if (!connected.core) return nullptr;
    connected.core->origin = std::move(origin);
    connected.core->reader = std::thread([c = connected.core.get()] { c->read(); });
    return std::unique_ptr<X11EventTap>(new X11EventTap(std::move(connected.core)));
}

X11EventTap::X11EventTap(std::shared_ptr<Core> core) : d(std::move(core)) { }

X11EventTap::~X11EventTap()
{
    setSink({});
    // The core goes once nothing the reader hands out holds it; the grabs go with the connection.
}

void X11EventTap::setSink(Sink sink)
{
    std::lock_guard guard(d->sinkMutex);
    d->sink = std::move(sink);
}

Subscription X11EventTap::addObserver(Observer observer) { return d->observers.add(std::move(observer)); }

std::optional<X11EventTap::PointerState> X11EventTap::pointerState() const
{
    const auto reply = d->await<xcb_query_pointer_reply_t>(xcb_query_pointer(d->connection, d->root).sequence);
    if (!reply) return std::nullopt;
    PointerState state;
    state.location = d->rootToPrimary(reply->root_x, reply->root_y);
    state.leftPressed = reply->mask & XCB_BUTTON_MASK_1;
    const std::uint16_t mask = reply->mask;
    if (mask & XCB_MOD_MASK_SHIFT) state.flags |= EventFlag::shift;
    if (mask & XCB_MOD_MASK_CONTROL) state.flags |= EventFlag::control;
    if (mask & XCB_MOD_MASK_LOCK) state.flags |= EventFlag::capsLock;
    if (mask & d->altMask) state.flags |= EventFlag::option;
    if (mask & d->superMask) state.flags |= EventFlag::command;
    return state;
}

bool X11EventTap::claimTakenByAnotherClient(const KeyCombination& key) const
{
    const auto code = QtKeyMap::x11KeyCode(key.keyCode);
    if (!code) return false;
    std::uint16_t mods = 0;
    {
        std::lock_guard guard(d->grabMutex);
        mods = d->xModifiers(key.flags);
    }
    std::lock_guard guard(d->takenMutex);
    return d->takenByAnother.count({*code, mods}) != 0;
}

bool X11EventTap::commandKeyHeldByAnotherProgram() const
{
    std::lock_guard guard(d->grabMutex);
    return d->bareSuperHeldByAnotherClient();
}

bool X11EventTap::pointerGrabbedByAnotherClient() const
{
    const auto cookie = xcb_grab_pointer(d->connection, 0, d->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                         XCB_NONE, XCB_CURRENT_TIME);
    const auto reply = d->await<xcb_grab_pointer_reply_t>(cookie.sequence);
    if (!reply) return false;
    const std::uint8_t status = reply->status;
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(d->connection, XCB_CURRENT_TIME);
        xcb_flush(d->connection);
    }
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

std::unique_ptr<RawInput::Claim> X11EventTap::claim(std::vector<KeyCombination> keys, std::vector<std::int64_t> buttons)
{
    auto result = std::make_unique<x11tap::X11Claim>(d);
    std::lock_guard guard(d->grabMutex);
    for (const KeyCombination& key : keys) {
        const auto code = QtKeyMap::x11KeyCode(key.keyCode);
        if (!code) {
            Log::app().error(QStringLiteral("按键 %1 不在 X 服务器的键盘上，无法拦截").arg(key.keyCode));
            continue;
        }
        // Claimed keys are not modifier keys: their place reads the same both ways.
        const std::uint8_t place = *code;
        const std::uint16_t mods = d->xModifiers(key.flags);
        const std::pair<std::uint8_t, std::uint16_t> grab{place, mods};
        if (std::find(result->m_grabs.begin(), result->m_grabs.end(), grab) != result->m_grabs.end()) continue;
        auto it = d->keyGrabs.find(grab);
        if (it == d->keyGrabs.end()) {
            if (!d->grabKey(place, mods)) {
                d->logRefusedOnce(d->name(place, mods));
                // Another client's grab of it (a desktop's own shortcut) takes every press.
                std::lock_guard taken(d->takenMutex);
                d->takenByAnother.insert({place, mods});
                continue;
            }
            it = d->keyGrabs.emplace(grab, 0).first;
        }
        ++it->second;
        result->m_grabs.push_back(grab);
        result->m_keys.push_back(key);
    }
    const bool withSuper = std::any_of(result->m_grabs.begin(), result->m_grabs.end(),
                                       [&](const auto& grab) { return grab.second & d->superMask; });
    if (withSuper && d->bareSuperHeldByAnotherClient()) d->logBareSuperOnce();
    for (const std::int64_t mac : buttons) {
        const std::uint8_t button = x11tap::xButton(mac);
        if (std::find(result->m_buttonGrabs.begin(), result->m_buttonGrabs.end(), button) != result->m_buttonGrabs.end())
            continue;
        auto it = d->buttonGrabs.find(button);
        if (it == d->buttonGrabs.end()) {
            if (!d->grabButton(button)) {
                d->logRefusedOnce(QStringLiteral("鼠标按键 %1").arg(button));
                continue;
            }
            it = d->buttonGrabs.emplace(button, 0).first;
        }
        ++it->second;
        result->m_buttonGrabs.push_back(button);
        result->m_buttons.push_back(mac);
    }
    return result;
}

void X11EventTap::ownInputSent(std::uint8_t type, std::uint8_t detail)
{
    std::lock_guard guard(d->ownMutex);
    d->own.push_back({type, detail, x11tap::SteadyClock::now()});
}

std::vector<X11EventTap::Device> X11EventTap::devices() const
{
    std::lock_guard guard(d->deviceMutex);
    std::vector<Device> list;
    for (const auto& [id, device] : d->deviceList) list.push_back(device);
    return list;
}

Subscription X11EventTap::addDeviceObserver(DeviceObserver observer) { return d->deviceObservers.add(std::move(observer)); }

namespace x11tap {

// The HID manager over the XInput 2 device list: slave keyboards match usage page 1 usage 6,
// slave pointers usage page 1 usage 2. Devices are reported as the list changes; a key or button
// the user presses is reported as an input value of its device (what was pressed goes to the taps),
// so that the keyboards typed on are known.
class X11HIDManager final : public HIDManager {
public:
    explicit X11HIDManager(std::shared_ptr<X11EventTap::Core> core) : m_core(std::move(core)) { }
    ~X11HIDManager() override { close(); }

    void setDeviceMatching(std::vector<HIDMatching> matching) override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->matching = std::move(matching);
    }
    void setInputValueMatching(std::vector<HIDMatching>) override { }
    void registerCallbacks(Callbacks callbacks) override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->callbacks = std::move(callbacks);
    }
    void unregisterCallbacks() override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->callbacks = {};
    }
    void schedule(SerialQueue& queue) override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->queue = &queue;
    }
    void unschedule() override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->queue = nullptr;
    }

    int open() override
    {
        if (m_subscription) return HIDReturn::success;
        m_subscription = m_core->deviceObservers.add(
            [weak = std::weak_ptr<State>(m_state)](const X11EventTap::Device& device, bool added) {
                if (const auto state = weak.lock()) state->report(device, added);
            });
        m_inputSubscription = m_core->inputObservers.add([weak = std::weak_ptr<State>(m_state)](int device) {
            if (const auto state = weak.lock()) state->input(device);
        });
        std::vector<X11EventTap::Device> present;
        {
            std::lock_guard guard(m_core->deviceMutex);
            for (const auto& [id, device] : m_core->deviceList) present.push_back(device);
        }
        for (const auto& device : present) m_state->report(device, true);
        return HIDReturn::success;
    }

    void close() override
    {
        m_subscription.cancel();
        m_inputSubscription.cancel();
        std::lock_guard guard(m_state->mutex);
        m_state->known.clear();
    }

    QVariant deviceProperty(HIDDeviceRef device, const QString& key) const override
    {
        std::lock_guard guard(m_state->mutex);
        const auto it = m_state->known.find(device);
        if (it == m_state->known.end()) return {};
        if (key == QLatin1String("Product")) return it->second.name;
        if (key == QLatin1String("VendorID") && it->second.vendorID) return QVariant::fromValue<qlonglong>(*it->second.vendorID);
        if (key == QLatin1String("ProductID") && it->second.productID)
            return QVariant::fromValue<qlonglong>(*it->second.productID);
        return {};
    }

private:
    struct State : std::enable_shared_from_this<State> {
        std::mutex mutex;
        std::vector<HIDMatching> matching;
        Callbacks callbacks;
        SerialQueue* queue = nullptr;
        std::map<HIDDeviceRef, X11EventTap::Device> known;

        bool matches(const X11EventTap::Device& device) const
        {
            // The XTEST pointer moves for programs (xdotool, this one), and is no mouse of the
            // user's. (The XTEST keyboard stays: what is typed through it is still typing.)
            if (device.virtualDevice && !device.keyboard) return false;
            for (const HIDMatching& m : matching) {
                bool all = true;
                for (const auto& [key, value] : m) {
                    if (key == QLatin1String("DeviceUsagePage"))
                        all = all && value == 1;
                    else if (key == QLatin1String("DeviceUsage"))
                        all = all && value == (device.keyboard ? 6 : 2);
                    else
                        all = false;
                }
                if (all) return true;
            }
            return false;
        }

        // A press on a device this manager reported, as an input value on its queue (which
        // device was used is all it tells).
        void input(int id)
        {
            SerialQueue* on = nullptr;
            {
                std::lock_guard guard(mutex);
                if (!callbacks.input) return;
                on = queue;
            }
            if (!on) return;
            on->async([weak = weak_from_this(), ref = HIDDeviceRef(id)] {
                const auto state = weak.lock();
                if (!state) return;
                std::function<void(const HIDValue&)> callback;
                {
                    std::lock_guard guard(state->mutex);
                    if (!state->known.count(ref)) return;
                    callback = state->callbacks.input;
                }
                if (callback) callback(HIDValue{ref, 0, 0, 1});
            });
        }

        // On the manager's queue: the device is described while it is reported.
        void report(const X11EventTap::Device& device, bool added)
        {
            SerialQueue* on = nullptr;
            {
                std::lock_guard guard(mutex);
                if (!matches(device)) return;
                on = queue;
            }
            if (!on) return;
            on->async([weak = weak_from_this(), device, added] {
                const auto state = weak.lock();
                if (!state) return;
                std::function<void(HIDDeviceRef)> callback;
                const HIDDeviceRef ref = HIDDeviceRef(device.id);
                {
                    std::lock_guard guard(state->mutex);
                    callback = added ? state->callbacks.matched : state->callbacks.removed;
                    if (added) state->known[ref] = device;
                }
                if (callback) callback(ref);
                if (!added) {
                    std::lock_guard guard(state->mutex);
                    state->known.erase(ref);
                }
            });
        }
    };

    std::shared_ptr<X11EventTap::Core> m_core;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    Subscription m_subscription;
    Subscription m_inputSubscription;
};

class X11InputDevices final : public InputDevices {
public:
    explicit X11InputDevices(std::shared_ptr<X11EventTap::Core> core) : m_core(std::move(core)) { }
    std::unique_ptr<HIDManager> createManager() override { return std::make_unique<X11HIDManager>(m_core); }

private:
    std::shared_ptr<X11EventTap::Core> m_core;
};

}  // namespace x11tap

std::unique_ptr<InputDevices> X11EventTap::makeInputDevices() { return std::make_unique<x11tap::X11InputDevices>(d); }
