#include "Platform/Linux/X11Connection.h"

#include "Base/Log.h"
#include "Platform/Linux/XcbOwned.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

// Longest text taken from another client's property.
constexpr qsizetype maxTextBytes = 4096;

}  // namespace

struct X11Connection::State {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_window_t root = 0;
    int screenNumber = 0;
    std::chrono::milliseconds timeout{2000};
    std::thread reader;
    std::atomic<bool> closing{false};
    mutable std::atomic<bool> loggedBreak{false};
    std::mutex observerMutex;
    std::function<void(Atom)> rootObserver;
    bool xtest = false;
    std::once_flag xinputOnce;
    bool xinput = false;
    // What the pointer devices were last read as, kept until the server reports a change: the
    // connection selects XInput 2's hierarchy and device property events on the root window, so
    // that reading the devices again while nothing changed (the pointer maintenance every few
    // minutes) costs no round trip. `deviceGeneration` counts the changes reported: a read stores
    // what it got only when no change was reported while it waited for the answer.
    std::uint8_t xinputOpcode = 0;
    std::atomic<bool> deviceEvents{false};
    mutable std::mutex deviceMutex;
    mutable std::uint64_t deviceGeneration = 0;
    mutable std::optional<std::vector<PointerDevice>> devices;
    mutable std::map<std::tuple<int, Atom, std::uint32_t>, std::optional<Property>> deviceProperties;
    // Atoms that exist (an atom, once made, lasts as long as the server).
    mutable std::map<QByteArray, Atom> knownAtoms;
    // Names of device properties that no device had when last asked: a driver makes them for a
    // device it adds, so any device change forgets them.
    mutable std::set<QByteArray> absentDeviceAtoms;
    std::mutex fakeObserverMutex;
    std::function<void(std::uint8_t, std::uint8_t)> fakeObserver;
    // Round trips: sync() sends the client message numbered `syncSent` to this window of ours, and
    // the reader thread, woken by it, records the highest number that came back and wakes the
    // waiters. The server answers requests in order, so by then every earlier reply is queued.
    xcb_window_t syncWindow = 0;
    mutable std::mutex syncMutex;
    mutable std::condition_variable syncAnswered;
    mutable std::uint64_t syncSent = 0;
    std::uint64_t syncReturned = 0;
    bool readerStopped = false;

    void tellFake(std::uint8_t type, std::uint8_t detail)
    {
        std::lock_guard guard(fakeObserverMutex);
        if (fakeObserver) fakeObserver(type, detail);
    }
    std::once_flag keymapRead;
    std::vector<bool> keyHasSymbol;  // by key code

    bool broken() const
    {
        const int error = xcb_connection_has_error(connection);
        if (!error) return false;
        if (!closing.load() && !loggedBreak.exchange(true))
            Log::app().error(QStringLiteral("与 X 服务器的连接已断开（错误 %1）：此后没有应用程序和窗口的信息").arg(error));
        return true;
    }

    // Whether a checked request without a reply went through (false when the server does not
    // answer within the time-out).
    bool succeeded(xcb_void_cookie_t cookie) const
    {
        if (!sync()) {
            xcb_discard_reply(connection, cookie.sequence);
            return false;
        }
        return !XcbOwned<xcb_generic_error_t>(xcb_request_check(connection, cookie));
    }

    // Waits at most the time-out for the server to answer everything sent so far (a round trip):
    // once it has, the replies of earlier requests are queued and reading them does not block.
    // Not on the reader thread (the root observer only hands work on). A caller that took a lower
    // number than another's returned message had sent its requests before that message.
    bool sync() const
    {
        if (broken()) return false;
        std::uint64_t number = 0;
        {
            std::lock_guard guard(syncMutex);
            number = ++syncSent;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = syncWindow;
        message.type = XCB_ATOM_INTEGER;
        message.data.data32[0] = static_cast<std::uint32_t>(number);
        message.data.data32[1] = static_cast<std::uint32_t>(number >> 32);
        xcb_send_event(connection, 0, syncWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool answered = false;
        {
            std::unique_lock lock(syncMutex);
            syncAnswered.wait_until(lock, deadline, [&] { return syncReturned >= number || readerStopped; });
            answered = syncReturned >= number;
        }
        if (answered) return !broken();
        if (broken()) return false;
        Log::app().error(QStringLiteral("X 服务器在 %1 毫秒内没有回答").arg(timeout.count()));
        return false;
    }

    bool announceXInput2();
    // The atom of a device property's name; 0 when no device has such a property.
    Atom deviceAtom(const X11Connection& owner, const QByteArray& name) const
    {
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(deviceMutex);
            if (absentDeviceAtoms.count(name)) return 0;
            generation = deviceGeneration;
        }
        const Atom atom = owner.atom(name, false);
        std::lock_guard guard(deviceMutex);
        if (!atom && deviceEvents && generation == deviceGeneration && absentDeviceAtoms.size() < 64)
            absentDeviceAtoms.insert(name);
        return atom;
    }

    // A hierarchy change forgets every device read so far; a device property change, that property.
    void deviceChanged(const xcb_generic_event_t* event) const
    {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        std::lock_guard guard(deviceMutex);
        ++deviceGeneration;
        absentDeviceAtoms.clear();
        if (generic->event_type == XCB_INPUT_PROPERTY) {
            const auto* changed = reinterpret_cast<const xcb_input_property_event_t*>(event);
            std::erase_if(deviceProperties, [&](const auto& entry) {
                return std::get<0>(entry.first) == changed->deviceid && std::get<1>(entry.first) == changed->property;
            });
        } else {
            devices.reset();
            deviceProperties.clear();
        }
    }

    void read()
    {
        // Named, so that its wake-ups can be told from the main thread's.
        pthread_setname_np(pthread_self(), "Tovrane.X11");
        while (const XcbOwned<xcb_generic_event_t> held{xcb_wait_for_event(connection)}) {
            xcb_generic_event_t* event = held.get();
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->window == syncWindow && message->format == 32) {
                    const std::uint64_t number = message->data.data32[0] | (std::uint64_t(message->data.data32[1]) << 32);
                    {
                        std::lock_guard guard(syncMutex);
                        syncReturned = std::max(syncReturned, number);
                    }
                    syncAnswered.notify_all();
                }
            } else if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (deviceEvents && generic->extension == xinputOpcode) deviceChanged(event);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->window == root) {
                    std::function<void(Atom)> observer;
                    {
                        std::lock_guard guard(observerMutex);
                        observer = rootObserver;
                    }
                    if (observer) observer(notify->atom);
                }
            }
        }
        {
            std::lock_guard guard(syncMutex);
            readerStopped = true;
        }
        syncAnswered.notify_all();
        broken();
    }
};

std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName, std::chrono::milliseconds timeout)
{
    auto state = std::make_unique<State>();
    state->timeout = timeout;
    int screenNumber = 0;
    state->connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(state->connection)) {
        xcb_disconnect(state->connection);
        Log::app().notice(QStringLiteral("无法连接 X 显示 %1").arg(displayName));
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(state->connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(state->connection);
        return nullptr;
    }
    state->root = screens.data->root;
    state->screenNumber = screenNumber;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(state->connection, &xcb_test_id);
    state->xtest = xtest && xtest->present;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(state->connection, state->root, XCB_CW_EVENT_MASK, &mask);
    // Never mapped: only the round trips' messages go to it.
    state->syncWindow = xcb_generate_id(state->connection);
    xcb_create_window(state->connection, XCB_COPY_FROM_PARENT, state->syncWindow, state->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    state->reader = std::thread([s = state.get()] { s->read(); });

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(state->connection, &state->ewmh);
    auto connection = std::unique_ptr<X11Connection>(new X11Connection(std::move(state)));
    if (!connection->d->sync()) {
        std::free(cookies);
        connection->d->closing = true;
        return nullptr;  // the destructor stops the reader and disconnects
    }
    connection->d->ewmhReady = xcb_ewmh_init_atoms_replies(&connection->d->ewmh, cookies, nullptr) != 0;
    if (!connection->d->ewmhReady) {
        connection->d->closing = true;
        return nullptr;
    }
    const auto& e = connection->d->ewmh;
    // Atoms that the hints library does not name.
    const auto intern = [&](const char* name) -> Atom {
        const auto cookie = xcb_intern_atom(e.connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        if (!connection->d->sync()) return Atom(XCB_ATOM_NONE);
        const XcbOwned<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(e.connection, cookie, nullptr)};
        return reply ? reply->atom : Atom(XCB_ATOM_NONE);
    };
    connection->m_atoms = Atoms{e._NET_CLIENT_LIST,
                                e._NET_CLIENT_LIST_STACKING,
                                e._NET_ACTIVE_WINDOW,
                                e._NET_WM_PID,
                                e._NET_WM_NAME,
                                e._NET_WM_STATE,
                                e._NET_WM_STATE_HIDDEN,
                                e._NET_WM_STATE_ABOVE,
                                e._NET_WM_DESKTOP,
                                e._NET_CURRENT_DESKTOP,
                                e._NET_FRAME_EXTENTS,
                                e._NET_WM_WINDOW_TYPE,
                                e._NET_WM_WINDOW_TYPE_DOCK,
                                e._NET_WM_WINDOW_TYPE_DESKTOP,
                                intern("_NET_WM_WINDOW_OPACITY"),
                                e.UTF8_STRING,
                                XCB_ATOM_WM_CLASS,
                                XCB_ATOM_WM_NAME,
                                e._NET_WM_STATE_FULLSCREEN,
                                e._NET_WM_WINDOW_TYPE_NORMAL,
                                e._NET_WM_WINDOW_TYPE_DIALOG,
                                XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WM_NORMAL_HINTS,
                                e._NET_MOVERESIZE_WINDOW,
                                e._NET_CLOSE_WINDOW,
                                intern("WM_CHANGE_STATE"),
                                e._NET_WM_STATE_SKIP_TASKBAR,
                                e._NET_WM_ICON,
                                e._NET_WM_MOVERESIZE};
    return connection;
}

X11Connection::X11Connection(std::unique_ptr<State> state) : d(std::move(state)) { }

X11Connection::~X11Connection()
{
    d->closing = true;
    // Ends the reader's wait; the connection is closed only once it has stopped.
    ::shutdown(xcb_get_file_descriptor(d->connection), SHUT_RDWR);
    if (d->reader.joinable()) d->reader.join();
    if (d->ewmhReady) xcb_ewmh_connection_wipe(&d->ewmh);
    xcb_disconnect(d->connection);
}

bool X11Connection::broken() const { return !d->ewmhReady || d->broken(); }

X11Connection::Window X11Connection::root() const { return d->root; }

bool X11Connection::sameClient(Window a, Window b) const
{
    // Every resource of one client carries that client's base outside the resource-id mask.
    const std::uint32_t mask = xcb_get_setup(d->connection)->resource_id_mask;
    return a != 0 && b != 0 && (a & ~mask) == (b & ~mask);
}

void X11Connection::setRootPropertyObserver(std::function<void(Atom)> observer)
{
    std::lock_guard guard(d->observerMutex);
    d->rootObserver = std::move(observer);
}

std::vector<std::uint32_t> X11Connection::Property::cardinals() const
{
    std::vector<std::uint32_t> values;
    if (format != 32) return values;
    values.resize(static_cast<std::size_t>(data.size()) / 4);
    // An empty property (zero items) has no buffer to copy from.
    if (!values.empty()) std::memcpy(values.data(), data.constData(), values.size() * 4);
    return values;
}

std::vector<std::optional<X11Connection::Property>> X11Connection::properties(const std::vector<PropertyRequest>& requests) const
{
    std::vector<std::optional<Property>> result(requests.size());
    if (broken() || requests.empty()) return result;
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(requests.size());
    for (const auto& r : requests)
        cookies.push_back(
            xcb_get_property(d->connection, 0, r.window, r.property, XCB_GET_PROPERTY_TYPE_ANY, 0, (r.maxLength + 3) / 4));
    if (!d->sync()) {
        for (const auto& c : cookies) xcb_discard_reply(d->connection, c.sequence);
        return result;
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const XcbOwned<xcb_get_property_reply_t> reply{xcb_get_property_reply(d->connection, cookies[i], &error)};
        // A window that went away between two requests answers an error: the property is absent.
        const XcbOwned<xcb_generic_error_t> failed{error};
        if (!reply) continue;
        if (reply->type != XCB_ATOM_NONE && (reply->format == 8 || reply->format == 16 || reply->format == 32)) {
            const int length = xcb_get_property_value_length(reply.get());
            const int bounded = std::min<int>(std::max(length, 0), static_cast<int>(requests[i].maxLength));
            Property p;
            p.type = reply->type;
            p.format = reply->format;
            p.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                bounded - bounded % (p.format / 8));
            result[i] = std::move(p);
        }
    }
    return result;
}

std::optional<X11Connection::Property> X11Connection::property(Window window, Atom property, std::uint32_t maxLength) const
{
    return properties({{window, property, maxLength}}).front();
}

std::vector<std::optional<X11Connection::Geometry>> X11Connection::geometries(const std::vector<Window>& windows) const
{
    std::vector<std::optional<Geometry>> result(windows.size());
    if (broken() || windows.empty()) return result;
    std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_translate_coordinates_cookie_t>> cookies;
    for (Window w : windows)
        cookies.emplace_back(xcb_get_geometry(d->connection, w), xcb_translate_coordinates(d->connection, w, d->root, 0, 0));
    if (!d->sync()) {
        for (const auto& [g, t] : cookies) {
            xcb_discard_reply(d->connection, g.sequence);
            xcb_discard_reply(d->connection, t.sequence);
        }
        return result;
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* geometryError = nullptr;
        xcb_generic_error_t* placeError = nullptr;
        const XcbOwned<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(d->connection, cookies[i].first, &geometryError)};
        const XcbOwned<xcb_translate_coordinates_reply_t> place{
            xcb_translate_coordinates_reply(d->connection, cookies[i].second, &placeError)};
        const XcbOwned<xcb_generic_error_t> failedGeometry{geometryError}, failedPlace{placeError};
        if (geometry && place)
            result[i] = Geometry{place->dst_x, place->dst_y, geometry->width, geometry->height, geometry->border_width};
    }
    return result;
}

std::vector<std::optional<X11Connection::Tree>> X11Connection::trees(const std::vector<Window>& windows,
                                                                     std::size_t maxChildren) const
{
    std::vector<std::optional<Tree>> result(windows.size());
    if (broken() || windows.empty()) return result;
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (Window w : windows) cookies.push_back(xcb_query_tree(d->connection, w));
    if (!d->sync()) {
        for (const auto& c : cookies) xcb_discard_reply(d->connection, c.sequence);
        return result;
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const XcbOwned<xcb_query_tree_reply_t> reply{xcb_query_tree_reply(d->connection, cookies[i], &error)};
        const XcbOwned<xcb_generic_error_t> failed{error};
        if (!reply) continue;
        Tree tree;
        tree.parent = reply->parent;
        const xcb_window_t* children = xcb_query_tree_children(reply.get());
        const auto length = std::size_t(xcb_query_tree_children_length(reply.get()));
        const auto count = std::min<std::size_t>(length, maxChildren);
        // The topmost are the last: a list cut short keeps those.
        tree.children.assign(children + (length - count), children + length);
        result[i] = std::move(tree);
    }
    return result;
}

std::vector<std::optional<X11Connection::Attributes>> X11Connection::attributes(const std::vector<Window>& windows) const
{
    std::vector<std::optional<Attributes>> result(windows.size());
    if (broken() || windows.empty()) return result;
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (Window w : windows) cookies.push_back(xcb_get_window_attributes(d->connection, w));
    if (!d->sync()) {
        for (const auto& c : cookies) xcb_discard_reply(d->connection, c.sequence);
        return result;
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const XcbOwned<xcb_get_window_attributes_reply_t> reply{
            xcb_get_window_attributes_reply(d->connection, cookies[i], &error)};
        const XcbOwned<xcb_generic_error_t> failed{error};
        if (!reply) continue;
        result[i] = Attributes{reply->override_redirect != 0, reply->map_state == XCB_MAP_STATE_VIEWABLE,
                               reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY};
    }
    return result;
}

std::optional<X11Connection::Window> X11Connection::inputFocus() const
{
    if (broken()) return std::nullopt;
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(d->connection);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    const XcbOwned<xcb_get_input_focus_reply_t> reply{xcb_get_input_focus_reply(d->connection, cookie, &error)};
    const XcbOwned<xcb_generic_error_t> failed{error};
    if (!reply) return std::nullopt;
    return reply->focus;
}

bool X11Connection::setCardinal(Window window, Atom property, std::uint32_t value) const
{
    if (broken()) return false;
    const auto cookie = xcb_change_property_checked(d->connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32,
                                                    1, &value);
    return d->succeeded(cookie);
}

bool X11Connection::sendRootMessage(Window window, Atom type, const std::uint32_t (&data)[5]) const
{
    if (broken()) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    const auto cookie = xcb_send_event_checked(d->connection, 0, d->root,
                                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                               reinterpret_cast<const char*>(&event));
    return d->succeeded(cookie);
}

void X11Connection::showOnAllDesktops(Window window) const
{
    if (broken()) return;
    const Atom sticky = atom(QByteArrayLiteral("_NET_WM_STATE_STICKY"), true);
    const auto attributes = this->attributes({window});
    const bool mapped = !attributes.empty() && attributes.front() && attributes.front()->viewable;
    // Once the window manager has taken the window up it is asked, as a pager would (source 1).
    const auto ask = [&] {
        const std::uint32_t state[5] = {1 /* add */, sticky, 0, 1, 0};
        sendRootMessage(window, m_atoms.wmState, state);
        const std::uint32_t desktop[5] = {0xFFFFFFFF, 1, 0, 0, 0};
        sendRootMessage(window, m_atoms.wmDesktop, desktop);
    };
    if (mapped) return ask();
    // Before mapping, the window says where it goes: sticky, and on every desktop. Both are
    // needed: xfwm4 takes "all desktops" alone, for a utility window transient for the program's
    // leader, as a number and puts the window on its last desktop, while openbox has no sticky
    // state and goes by the desktop alone. The window manager drops both when the window is
    // withdrawn, so they are set again before each mapping.
    std::vector<std::uint32_t> states;
    if (const auto current = property(window, m_atoms.wmState, 64); current && current->format == 32)
        states = current->cardinals();
    if (std::find(states.begin(), states.end(), sticky) == states.end()) {
        states.push_back(sticky);
        const auto cookie = xcb_change_property_checked(d->connection, XCB_PROP_MODE_REPLACE, window, m_atoms.wmState,
                                                        XCB_ATOM_ATOM, 32, std::uint32_t(states.size()), states.data());
        d->succeeded(cookie);
    }
    setCardinal(window, m_atoms.wmDesktop, 0xFFFFFFFF);
    // A window whose mapping is under way may already have been read by the window manager, which
    // then goes by the messages alone (and ignores them for a window it has not taken up).
    ask();
}

bool X11Connection::compositorRunning() const
{
    if (broken()) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(d->screenNumber);
    const auto atomCookie = xcb_intern_atom(d->connection, 0, static_cast<std::uint16_t>(name.size()), name.constData());
    if (!d->sync()) {
        xcb_discard_reply(d->connection, atomCookie.sequence);
        return false;
    }
    const XcbOwned<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(d->connection, atomCookie, nullptr)};
    const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (selection == XCB_ATOM_NONE) return false;
    const auto ownerCookie = xcb_get_selection_owner(d->connection, selection);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, ownerCookie.sequence);
        return false;
    }
    const XcbOwned<xcb_get_selection_owner_reply_t> owner{xcb_get_selection_owner_reply(d->connection, ownerCookie, nullptr)};
    return owner && owner->owner != XCB_WINDOW_NONE;
}

std::optional<X11Connection::Window> X11Connection::selectionOwner(const QByteArray& selection) const
{
    if (broken()) return std::nullopt;
    const Atom name = atom(selection, false);
    if (name == XCB_ATOM_NONE) return std::nullopt;
    const auto cookie = xcb_get_selection_owner(d->connection, name);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return std::nullopt;
    }
    const XcbOwned<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(d->connection, cookie, nullptr)};
    const Window owner = reply ? reply->owner : Window(XCB_WINDOW_NONE);
    if (owner == XCB_WINDOW_NONE) return std::nullopt;
    return owner;
}

std::optional<QString> X11Connection::windowManagerName() const
{
    if (broken()) return std::nullopt;
    const Atom check = d->ewmh._NET_SUPPORTING_WM_CHECK;
    const auto checkWindow = [&](Window w) -> std::optional<Window> {
        const auto p = property(w, check, 4);
        if (!p || p->type != XCB_ATOM_WINDOW) return std::nullopt;
        const auto values = p->cardinals();
        if (values.empty() || values.front() == 0) return std::nullopt;
        return values.front();
    };
    const std::optional<Window> wm = checkWindow(root());
    // A stale hint (the manager has gone) leaves a window that no longer points at itself.
    if (!wm || checkWindow(*wm) != wm) return std::nullopt;
    const auto name = property(*wm, m_atoms.wmName, 1024);
    if (!name || name->format != 8) return std::nullopt;
    return text(name->data);
}

std::optional<QString> X11Connection::rootText(const QByteArray& name, std::uint32_t maxLength) const
{
    if (broken()) return std::nullopt;
    // Only an atom some client has made already: a property nobody set has none.
    const auto cookie = xcb_intern_atom(d->connection, 1, static_cast<std::uint16_t>(name.size()), name.constData());
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return std::nullopt;
    }
    const XcbOwned<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(d->connection, cookie, nullptr)};
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE) return std::nullopt;
    const auto p = property(root(), atom, maxLength);
    if (!p || p->format != 8) return std::nullopt;
    return p->type == m_atoms.utf8String ? text(p->data) : latin1Text(p->data);
}

bool X11Connection::setRootText(const QByteArray& name, const QByteArray& text) const
{
    const Atom property = atom(name, true);
    if (!property) return false;
    const auto cookie = xcb_change_property_checked(d->connection, XCB_PROP_MODE_REPLACE, root(), property, XCB_ATOM_STRING, 8,
                                                    std::uint32_t(text.size()), text.constData());
    return d->succeeded(cookie);
}

std::optional<std::uint32_t> X11Connection::numberOfDesktops() const
{
    if (broken()) return std::nullopt;
    const auto p = property(root(), d->ewmh._NET_NUMBER_OF_DESKTOPS, 4);
    if (!p || p->cardinals().empty()) return std::nullopt;
    return p->cardinals().front();
}

// XInput 2 is announced once per connection before its requests are used. With it the connection
// asks to be told of changes to the devices and their properties (see `devices`).
bool X11Connection::State::announceXInput2()
{
    State& d = *this;
    std::call_once(d.xinputOnce, [&] {
        const xcb_query_extension_reply_t* xi = xcb_get_extension_data(d.connection, &xcb_input_id);
        if (!xi || !xi->present) return;
        const auto cookie = xcb_input_xi_query_version(d.connection, 2, 2);
        if (!d.sync()) {
            xcb_discard_reply(d.connection, cookie.sequence);
            return;
        }
        const XcbOwned<xcb_input_xi_query_version_reply_t> version{
            xcb_input_xi_query_version_reply(d.connection, cookie, nullptr)};
        d.xinput = version && version->major_version >= 2;
        if (!d.xinput) return;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_PROPERTY};
        const auto selected = xcb_input_xi_select_events_checked(d.connection, d.root, 1, &mask.head);
        d.xinputOpcode = xi->major_opcode;
        // Changes are reported from here on: what is read after this may be kept.
        d.deviceEvents = d.succeeded(selected);
    });
    return d.xinput;
}

X11Connection::Atom X11Connection::atom(const QByteArray& name, bool make) const
{
    if (broken()) return 0;
    {
        std::lock_guard guard(d->deviceMutex);
        if (const auto known = d->knownAtoms.find(name); known != d->knownAtoms.end()) return known->second;
    }
    const auto cookie = xcb_intern_atom(d->connection, make ? 0 : 1, static_cast<std::uint16_t>(name.size()), name.constData());
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return 0;
    }
    const XcbOwned<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(d->connection, cookie, nullptr)};
    const Atom atom = reply ? reply->atom : Atom(XCB_ATOM_NONE);
    if (atom != XCB_ATOM_NONE) {
        std::lock_guard guard(d->deviceMutex);
        if (d->knownAtoms.size() < 256) d->knownAtoms.emplace(name, atom);
    }
    return atom;
}

std::vector<X11Connection::PointerDevice> X11Connection::pointerDevices() const
{
    std::vector<PointerDevice> devices;
    if (broken() || !d->announceXInput2()) return devices;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(d->deviceMutex);
        if (d->devices) return *d->devices;
        generation = d->deviceGeneration;
    }
    const auto cookie = xcb_input_xi_query_device(d->connection, XCB_INPUT_DEVICE_ALL);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return devices;
    }
    const XcbOwned<xcb_input_xi_query_device_reply_t> reply{xcb_input_xi_query_device_reply(d->connection, cookie, nullptr)};
    if (!reply) return devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t* info = it.data;
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) continue;
        const QString name = QString::fromUtf8(xcb_input_xi_device_info_name(info), info->name_len).left(256);
        if (name.contains(QLatin1String("XTEST"))) continue;
        devices.push_back({info->deviceid, name});
    }
    std::lock_guard guard(d->deviceMutex);
    if (d->deviceEvents && d->deviceGeneration == generation) d->devices = devices;
    return devices;
}

std::optional<X11Connection::Property> X11Connection::deviceProperty(int device, const QByteArray& name,
                                                                     std::uint32_t maxItems) const
{
    if (broken() || !d->announceXInput2()) return std::nullopt;
    const Atom property = d->deviceAtom(*this, name);
    if (!property) return std::nullopt;
    const auto key = std::make_tuple(device, property, maxItems);
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(d->deviceMutex);
        if (const auto kept = d->deviceProperties.find(key); kept != d->deviceProperties.end()) return kept->second;
        generation = d->deviceGeneration;
    }
    const auto cookie = xcb_input_xi_get_property(d->connection, xcb_input_device_id_t(device), 0, property, XCB_ATOM_ANY, 0,
                                                  maxItems);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    const XcbOwned<xcb_input_xi_get_property_reply_t> reply{xcb_input_xi_get_property_reply(d->connection, cookie, &error)};
    // A device that went away answers an error: nothing to keep.
    const bool failed = XcbOwned<xcb_generic_error_t>(error) != nullptr;
    if (!reply) return std::nullopt;
    std::optional<Property> result;
    if (reply->type != XCB_ATOM_NONE && (reply->format == 8 || reply->format == 16 || reply->format == 32)) {
        Property p;
        p.type = reply->type;
        p.format = reply->format;
        p.data = QByteArray(static_cast<const char*>(xcb_input_xi_get_property_items(reply.get())),
                            qsizetype(reply->num_items) * (reply->format / 8));
        result = std::move(p);
    }
    std::lock_guard guard(d->deviceMutex);
    if (!failed && d->deviceEvents && d->deviceGeneration == generation && d->deviceProperties.size() < 1024)
        d->deviceProperties.emplace(key, result);
    return result;
}

bool X11Connection::setDeviceProperty(int device, const QByteArray& name, Atom type, std::uint8_t format,
                                      const QByteArray& items) const
{
    if (broken() || !d->announceXInput2()) return false;
    if (format != 8 && format != 16 && format != 32) return false;
    const Atom property = d->deviceAtom(*this, name);
    if (!property) return false;
    const auto cookie = xcb_input_xi_change_property_checked(d->connection, xcb_input_device_id_t(device), XCB_PROP_MODE_REPLACE,
                                                             format, property, type, std::uint32_t(items.size() / (format / 8)),
                                                             items.constData());
    const bool done = d->succeeded(cookie);
    // Read anew next time, whether the server took it or not (its change event may still be coming).
    std::lock_guard guard(d->deviceMutex);
    ++d->deviceGeneration;
    std::erase_if(d->deviceProperties,
                  [&](const auto& entry) { return std::get<0>(entry.first) == device && std::get<1>(entry.first) == property; });
    return done;
}

std::optional<X11Connection::PointerControl> X11Connection::pointerControl() const
{
    if (broken()) return std::nullopt;
    const auto cookie = xcb_get_pointer_control(d->connection);
    if (!d->sync()) {
        xcb_discard_reply(d->connection, cookie.sequence);
        return std::nullopt;
    }
    const XcbOwned<xcb_get_pointer_control_reply_t> reply{xcb_get_pointer_control_reply(d->connection, cookie, nullptr)};
    if (!reply) return std::nullopt;
    return PointerControl{reply->acceleration_numerator, reply->acceleration_denominator, reply->threshold};
}

bool X11Connection::setPointerControl(const PointerControl& control) const
{
    if (broken() || control.numerator < 1 || control.denominator < 1 || control.threshold < 0) return false;
    const auto cookie = xcb_change_pointer_control_checked(
        d->connection, std::int16_t(control.numerator), std::int16_t(control.denominator), std::int16_t(control.threshold), 1, 1);
    return d->succeeded(cookie);
}

bool X11Connection::hasXTest() const { return d->xtest; }

bool X11Connection::fakeKey(std::uint8_t keyCode, bool press) const
{
    if (!d->xtest || broken()) return false;
    d->tellFake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyCode);
    xcb_test_fake_input(d->connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return xcb_flush(d->connection) > 0;
}

bool X11Connection::fakeButton(std::uint8_t button, bool press) const
{
    if (!d->xtest || broken()) return false;
    d->tellFake(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button);
    xcb_test_fake_input(d->connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    return xcb_flush(d->connection) > 0;
}

bool X11Connection::fakeMotion(int x, int y) const
{
    if (!d->xtest || broken()) return false;
    const auto clamp = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    xcb_test_fake_input(d->connection, XCB_MOTION_NOTIFY, 0 /* absolute */, XCB_CURRENT_TIME, d->root, clamp(x), clamp(y), 0);
    return xcb_flush(d->connection) > 0;
}

bool X11Connection::keyHasSymbol(std::uint8_t keyCode) const
{
    std::call_once(d->keymapRead, [this] {
        if (broken()) return;
        const xcb_setup_t* setup = xcb_get_setup(d->connection);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        const auto cookie = xcb_get_keyboard_mapping(d->connection, setup->min_keycode, static_cast<std::uint8_t>(count));
        if (!d->sync()) {
            xcb_discard_reply(d->connection, cookie.sequence);
            return;
        }
        const XcbOwned<xcb_get_keyboard_mapping_reply_t> reply{xcb_get_keyboard_mapping_reply(d->connection, cookie, nullptr)};
        if (!reply) return;
        const int perCode = reply->keysyms_per_keycode;
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
        d->keyHasSymbol.assign(256, false);
        for (int i = 0; i < count && (i + 1) * perCode <= length; ++i)
            for (int k = 0; k < perCode; ++k)
                if (symbols[i * perCode + k] != XCB_NO_SYMBOL) d->keyHasSymbol[static_cast<std::size_t>(first + i)] = true;
    });
    return keyCode < d->keyHasSymbol.size() && d->keyHasSymbol[keyCode];
}

QString X11Connection::text(const QByteArray& bytes)
{
    QByteArray b = bytes.left(maxTextBytes);
    if (const qsizetype nul = b.indexOf('\0'); nul >= 0) b.truncate(nul);
    return QString::fromUtf8(b);  // invalid sequences become U+FFFD
}

QString X11Connection::latin1Text(const QByteArray& bytes)
{
    QByteArray b = bytes.left(maxTextBytes);
    if (const qsizetype nul = b.indexOf('\0'); nul >= 0) b.truncate(nul);
    return QString::fromLatin1(b);
}

void X11Connection::setFakeInputObserver(std::function<void(std::uint8_t type, std::uint8_t detail)> observer)
{
    std::lock_guard guard(d->fakeObserverMutex);
    d->fakeObserver = std::move(observer);
}
