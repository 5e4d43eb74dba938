#include "Platform/Linux/X11ClipboardWatch.h"

#include "Base/Log.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/XcbReplyWait.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

namespace {

// The contents of one change as they were read when it was heard.
class HeldContents final : public X11ClipboardReader::Source {
public:
    struct Flavour {
        X11ClipboardReader::Data data;
        qsizetype limit = 0;  // what it was read up to
    };

    bool owned = false;
    std::optional<QStringList> offered;
    std::map<QString, Flavour> flavours;
    bool late = false;

    bool hasOwner() const override { return owned; }
    std::optional<QStringList> targets() override { return offered; }
    std::optional<X11ClipboardReader::Data> convert(const QString& target, qsizetype maxBytes) override
    {
        if (late) return std::nullopt;
        const auto found = flavours.find(target);
        if (found == flavours.end()) return std::nullopt;
        const Flavour& f = found->second;
        if (f.data.tooLarge)
            // Longer than it was read up to: longer than asked for too, unless more is asked for.
            return maxBytes <= f.limit ? std::optional(X11ClipboardReader::Data{{}, {}, true}) : std::nullopt;
        if (f.data.bytes.size() > maxBytes) return X11ClipboardReader::Data{{}, {}, true};
        return f.data;
    }
    bool timedOut() const override { return late; }
};

// The reply to request `sequence` (to be freed), or null when it failed, the connection broke or
// none came within the reader's time-out.
void* awaitReply(xcb_connection_t* connection, unsigned int sequence)
{
    return awaitXcbReply(connection, sequence, {std::chrono::steady_clock::now() + X11ClipboardReader::defaultTimeout})
        .reply.release();
}

}  // namespace

X11ClipboardWatch::Flavours X11ClipboardWatch::recorded()
{
    return {{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"),
             QStringLiteral("STRING"), QStringLiteral("TEXT"), QStringLiteral("text/html"), QStringLiteral("text/rtf"),
             QStringLiteral("application/rtf"), QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
             QStringLiteral("text/x-moz-url"), QStringLiteral("x-kde-passwordManagerHint"),
             QStringLiteral("application/x-nspasteboard-concealed-type"),
             QStringLiteral("application/x-nspasteboard-transient-type"),
             QStringLiteral("application/x-nspasteboard-auto-generated-type")},
            2 * 1024 * 1024,
            {{QStringLiteral("image/gif")}, {QStringLiteral("image/png"), QStringLiteral("image/tiff")}},
            30 * 1024 * 1024};
}

X11ClipboardWatch::Contents X11ClipboardWatch::hold(X11ClipboardReader::Source& read, const Flavours& wanted)
{
    auto held = std::make_shared<HeldContents>();
    held->owned = read.hasOwner();
    if (!held->owned) return held;
    held->offered = read.targets();
    if (read.timedOut()) {
        held->late = true;
        return held;
    }
    if (!held->offered) return held;
    const QStringList& offered = *held->offered;
    for (const QString& type : wanted.types) {
        if (!offered.contains(type) || held->flavours.count(type)) continue;
        auto data = read.convert(type, wanted.limit);
        if (read.timedOut()) {
            held->late = true;
            return held;
        }
        if (data) held->flavours[type] = {std::move(*data), wanted.limit};
    }
    for (const QStringList& group : wanted.images) {
        const auto first = std::find_if(group.begin(), group.end(), [&](const QString& t) { return offered.contains(t); });
        if (first == group.end() || held->flavours.count(*first)) continue;
        auto data = read.convert(*first, wanted.imageLimit);
        // A picture its owner did not hand over in time is left out; what came before stands.
        if (read.timedOut()) break;
        if (data) held->flavours[*first] = {std::move(*data), wanted.imageLimit};
    }
    return held;
}

struct X11ClipboardWatch::State {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    std::uint8_t firstEvent = 0;
    std::shared_ptr<X11ClipboardReader> reader;
    Flavours flavours;
    std::function<bool(std::uint32_t)> isOwn;
    ChangeHandler handler;
    int wake[2] = {-1, -1};
    std::thread thread;

    ~State()
    {
        if (thread.joinable()) {
            const char stop = 1;
            (void)!::write(wake[1], &stop, 1);
            thread.join();
        }
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
        if (connection) xcb_disconnect(connection);
    }

    bool isSelectionNotify(const xcb_generic_event_t* event) const
    {
        return (event->response_type & 0x7f) == std::uint8_t(firstEvent + XCB_XFIXES_SELECTION_NOTIFY);
    }

    // One change: its owner's contents read now, unless the owner is the program or has already
    // given the clipboard up to another.
    void changed(xcb_window_t owner)
    {
        if (owner != XCB_NONE && isOwn && isOwn(owner)) return;
        std::unique_ptr<X11ClipboardReader::Read> read = reader->read();
        if (!read) return;
        if (read->ownerWindow() != owner) return;
        handler(hold(*read, flavours), owner);
    }

    void run()
    {
        std::deque<XcbOwned<xcb_generic_event_t>> pending;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                XcbOwned<xcb_generic_event_t> owned(event);
                if (isSelectionNotify(event)) pending.push_back(std::move(owned));
            }
            if (!pending.empty()) {
                const XcbOwned<xcb_generic_event_t> event = std::move(pending.front());
                pending.pop_front();
                // A change that the next one already replaced left nothing to read.
                if (pending.empty()) changed(reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get())->owner);
                continue;
            }
            if (xcb_connection_has_error(connection)) {
                Log::clipboard().notice(QStringLiteral("与 X 显示的连接已断开：不再记录剪贴板"));
                return;
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }
};

std::unique_ptr<X11ClipboardWatch> X11ClipboardWatch::start(const QString& displayName,
                                                            std::shared_ptr<X11ClipboardReader> reader, Flavours flavours,
                                                            std::function<bool(std::uint32_t)> isOwn, ChangeHandler handler)
{
    if (!reader || !handler) return nullptr;
    auto state = std::make_unique<State>();
    int screenNumber = 0;
    state->connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(state->connection)) return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    const xcb_window_t root = screens.data->root;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(state->connection, &xcb_xfixes_id);
    if (!extension || !extension->present) return nullptr;
    state->firstEvent = extension->first_event;
    // Bounded as every request of the reader is: a server that does not answer gives no watch.
    const auto version = xcb_xfixes_query_version(state->connection, 5, 0);
    const char name[] = "CLIPBOARD";
    const auto atom = xcb_intern_atom(state->connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_flush(state->connection);
    XcbOwned<xcb_xfixes_query_version_reply_t> versionReply(
        static_cast<xcb_xfixes_query_version_reply_t*>(awaitReply(state->connection, version.sequence)));
    XcbOwned<xcb_intern_atom_reply_t> atomReply(
        static_cast<xcb_intern_atom_reply_t*>(awaitReply(state->connection, atom.sequence)));
    if (!versionReply || !atomReply || atomReply->atom == XCB_ATOM_NONE) return nullptr;
    state->clipboard = atomReply->atom;
    xcb_xfixes_select_selection_input(state->connection, root, state->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Once the server has answered a request sent after the selection, every later change is heard.
    const auto sync = xcb_get_input_focus(state->connection);
    xcb_flush(state->connection);
    XcbOwned<xcb_get_input_focus_reply_t> synced(
        static_cast<xcb_get_input_focus_reply_t*>(awaitReply(state->connection, sync.sequence)));
    if (!synced || ::pipe2(state->wake, O_CLOEXEC) != 0) return nullptr;
    state->reader = std::move(reader);
    state->flavours = std::move(flavours);
    state->isOwn = std::move(isOwn);
    state->handler = std::move(handler);
    State* s = state.get();
    state->thread = std::thread([s] { s->run(); });
    return std::unique_ptr<X11ClipboardWatch>(new X11ClipboardWatch(std::move(state)));
}

X11ClipboardWatch::X11ClipboardWatch(std::unique_ptr<State> state) : d(std::move(state)) { }

X11ClipboardWatch::~X11ClipboardWatch() = default;
