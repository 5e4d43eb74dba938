#include "Platform/Linux/X11ClipboardReader.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/XcbReplyWait.h"

#include "Base/Log.h"
#include "Platform/Linux/X11SelectionData.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The longest whole transfer of one flavour, however promptly each chunk comes: an owner that
// feeds its data a few bytes at a time cannot hold the reader for long.
constexpr std::chrono::seconds maxTransfer{5};

}  // namespace

struct X11ClipboardReader::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::chrono::milliseconds timeout{1000};
    std::mutex readMutex;  // one read at a time; also guards the atom caches
    std::map<QString, xcb_atom_t> atomsByName;
    std::map<xcb_atom_t, QString> namesByAtom;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;

    ~State()
    {
        if (connection) xcb_disconnect(connection);
    }

    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    // Waits for the socket to have something to read, at most until `deadline`; false once it passed.
    bool waitReadable(SteadyTime deadline) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<std::int64_t>(left.count() + 1, 60'000)));
        return true;
    }

    // The reply to request `sequence` (to be freed), or null when it failed, the connection broke or
    // no reply came by `deadline` (`late` tells that case).
    void* awaitReply(unsigned int sequence, SteadyTime deadline, bool* late = nullptr) const
    {
        XcbAnswer answer = awaitXcbReply(connection, sequence, {deadline});
        if (late && answer.end == XcbAnswer::End::late) *late = true;
        return answer.reply.release();
    }

    // The first event that `matches` (to be freed), dropping the others; null when none came by
    // `deadline` or the connection broke.
    template <typename Match>
    XcbOwned<xcb_generic_event_t> awaitEvent(Match matches, SteadyTime deadline) const
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                XcbOwned<xcb_generic_event_t> owned(event);
                if (matches(event)) return owned;
            }
            if (broken() || !waitReadable(deadline)) return nullptr;
        }
    }

    SteadyTime serverDeadline() const { return std::chrono::steady_clock::now() + timeout; }

    xcb_atom_t atom(const QString& name)
    {
        if (const auto found = atomsByName.find(name); found != atomsByName.end()) return found->second;
        const QByteArray bytes = name.toLatin1();
        const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(bytes.size()), bytes.constData());
        xcb_flush(connection);
        XcbOwned<xcb_intern_atom_reply_t> reply(
            static_cast<xcb_intern_atom_reply_t*>(awaitReply(cookie.sequence, serverDeadline())));
        if (!reply || reply->atom == XCB_ATOM_NONE) return XCB_ATOM_NONE;
        atomsByName[name] = reply->atom;
        namesByAtom[reply->atom] = name;
        return reply->atom;
    }

    // The names of `atoms`, asked of the server in one go for those not known yet; an atom without a
    // name gives an empty one.
    QStringList names(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
        for (xcb_atom_t a : atoms)
            if (a != XCB_ATOM_NONE && !namesByAtom.count(a)
                && std::none_of(asked.begin(), asked.end(), [a](const auto& p) { return p.first == a; }))
                asked.emplace_back(a, xcb_get_atom_name(connection, a));
        xcb_flush(connection);
        const SteadyTime deadline = serverDeadline();
        for (const auto& [a, cookie] : asked) {
            XcbOwned<xcb_get_atom_name_reply_t> reply(
                static_cast<xcb_get_atom_name_reply_t*>(awaitReply(cookie.sequence, deadline)));
            if (!reply) continue;
            const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                                     xcb_get_atom_name_name_length(reply.get()));
            namesByAtom[a] = name;
            atomsByName[name] = a;
        }
        QStringList out;
        for (xcb_atom_t a : atoms) {
            const auto found = namesByAtom.find(a);
            out.append(found == namesByAtom.end() ? QString() : found->second);
        }
        return out;
    }
};

struct X11ClipboardReader::Read::State {
    std::shared_ptr<X11ClipboardReader::State> reader;
    std::unique_lock<std::mutex> lock;
    xcb_window_t window = 0;
    xcb_window_t owner = XCB_NONE;
    bool timedOut = false;

    xcb_connection_t* connection() const { return reader->connection; }

    void giveUp(const QString& target)
    {
        if (timedOut) return;
        timedOut = true;
        Log::clipboard().notice(
            QStringLiteral("剪贴板的所有者在 %1 毫秒内没有交出“%2”：跳过这次复制").arg(reader->timeout.count()).arg(target));
    }

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::uint32_t bytesAfter = 0;
        QByteArray value;
    };
    // Reads `property` of the requestor window: `longLength` 32-bit units from the start, deleting it
    // when `remove` and everything was read.
    std::optional<Property> property(xcb_atom_t property, bool remove, std::uint32_t longLength)
    {
        const auto cookie = xcb_get_property(connection(), remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
        xcb_flush(connection());
        XcbOwned<xcb_get_property_reply_t> reply(
            static_cast<xcb_get_property_reply_t*>(reader->awaitReply(cookie.sequence, reader->serverDeadline())));
        if (!reply) return std::nullopt;
        Property p;
        p.type = reply->type;
        p.format = reply->format;
        p.bytesAfter = reply->bytes_after;
        p.value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             std::max(0, xcb_get_property_value_length(reply.get())));
        return p;
    }

    QString typeName(xcb_atom_t type) { return type == XCB_ATOM_NONE ? QString() : reader->names({type}).value(0); }

    // After the owner announced an incremental transfer of at most `maxBytes`: starts it by
    // deleting the property, then takes each chunk as the owner writes it, until the empty one.
    std::optional<Data> incremental(const QString& target, xcb_atom_t prop, qsizetype maxBytes)
    {
        xcb_delete_property(connection(), window, prop);
        xcb_flush(connection());
        X11SelectionData::IncrementalTransfer transfer(maxBytes);
        const SteadyTime end = std::chrono::steady_clock::now() + maxTransfer;
        for (;;) {
            const SteadyTime deadline = std::min(end, reader->serverDeadline());
            const auto event = reader->awaitEvent(
                [&](const xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                    return n->window == window && n->atom == prop && n->state == XCB_PROPERTY_NEW_VALUE;
                },
                deadline);
            if (!event) {
                if (!reader->broken()) giveUp(target);
                return std::nullopt;
            }
            const auto chunk = property(prop, true, transfer.nextRequestLength());
            if (!chunk) return std::nullopt;
            const auto step = transfer.take(chunk->value, chunk->bytesAfter, chunk->type);
            if (step == X11SelectionData::IncrementalTransfer::Step::tooLarge) return Data{{}, {}, true};
            if (step == X11SelectionData::IncrementalTransfer::Step::done) break;
        }
        return Data{transfer.bytes(), typeName(transfer.type()), false};
    }
};

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open(const QString& displayName, std::chrono::milliseconds timeout)
{
    auto state = std::make_shared<State>();
    state->timeout = timeout;
    int screenNumber = 0;
    state->connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(state->connection)) {
        Log::clipboard().notice(QStringLiteral("无法为读取剪贴板连接 X 显示 %1").arg(displayName));
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    state->root = screens.data->root;

    std::lock_guard guard(state->readMutex);
    const auto xfixesCookie = xcb_query_extension(state->connection, 6, "XFIXES");
    state->clipboard = state->atom(QStringLiteral("CLIPBOARD"));
    state->incr = state->atom(QStringLiteral("INCR"));
    XcbOwned<xcb_query_extension_reply_t> xfixes(
        static_cast<xcb_query_extension_reply_t*>(state->awaitReply(xfixesCookie.sequence, state->serverDeadline())));
    if (state->clipboard == XCB_ATOM_NONE || state->incr == XCB_ATOM_NONE) {
        Log::clipboard().notice(QStringLiteral("X 显示 %1 没有回答剪贴板的原子").arg(displayName));
        return nullptr;
    }
    auto reader = std::unique_ptr<X11ClipboardReader>(new X11ClipboardReader(std::move(state)));
    reader->m_xfixes = xfixes && xfixes->present;
    return reader;
}

X11ClipboardReader::X11ClipboardReader(std::shared_ptr<State> state) : d(std::move(state)) { }

X11ClipboardReader::~X11ClipboardReader() = default;

std::unique_ptr<X11ClipboardReader::Read> X11ClipboardReader::read()
{
    auto state = std::make_unique<Read::State>();
    state->reader = d;
    state->lock = std::unique_lock(d->readMutex);
    if (d->broken()) return nullptr;
    xcb_connection_t* c = d->connection;
    const auto ownerCookie = xcb_get_selection_owner(c, d->clipboard);
    state->window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, state->window, d->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    XcbOwned<xcb_get_selection_owner_reply_t> owner(
        static_cast<xcb_get_selection_owner_reply_t*>(d->awaitReply(ownerCookie.sequence, d->serverDeadline())));
    state->owner = owner ? owner->owner : XCB_NONE;
    return std::unique_ptr<Read>(new Read(std::move(state)));
}

X11ClipboardReader::Read::Read(std::unique_ptr<State> state) : d(std::move(state)) { }

X11ClipboardReader::Read::~Read()
{
    // Whatever an owner still sends (an abandoned incremental transfer) goes to a window that is gone.
    xcb_destroy_window(d->connection(), d->window);
    xcb_flush(d->connection());
    // Events left for this window are of no use to the next read.
    while (XcbOwned<xcb_generic_event_t>(xcb_poll_for_event(d->connection()))) { }
}

bool X11ClipboardReader::Read::hasOwner() const { return d->owner != XCB_NONE; }

bool X11ClipboardReader::Read::timedOut() const { return d->timedOut; }

std::uint32_t X11ClipboardReader::Read::ownerWindow() const { return d->owner; }

std::optional<QStringList> X11ClipboardReader::Read::targets()
{
    const auto data = convert(QStringLiteral("TARGETS"), qsizetype(X11SelectionData::maxTargets) * 4);
    if (!data || data->tooLarge) return std::nullopt;
    return X11SelectionData::distinctTargets(d->reader->names(X11SelectionData::targetAtoms(data->bytes)));
}

std::optional<X11ClipboardReader::Data> X11ClipboardReader::Read::convert(const QString& target, qsizetype maxBytes)
{
    if (d->timedOut || d->owner == XCB_NONE || d->reader->broken()) return std::nullopt;
    const xcb_atom_t targetAtom = d->reader->atom(target);
    if (targetAtom == XCB_ATOM_NONE) return std::nullopt;
    // The target's own atom names the property the owner writes to: a transfer left unfinished
    // for one target never mixes with another's.
    const xcb_atom_t prop = targetAtom;
    xcb_connection_t* c = d->connection();
    xcb_convert_selection(c, d->window, d->reader->clipboard, targetAtom, prop, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto event = d->reader->awaitEvent(
        [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return n->requestor == d->window && n->selection == d->reader->clipboard && n->target == targetAtom;
        },
        d->reader->serverDeadline());
    if (!event) {
        if (!d->reader->broken()) d->giveUp(target);
        return std::nullopt;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE) return std::nullopt;

    // The size first, without the data.
    const auto head = d->property(prop, false, 0);
    if (!head || head->type == XCB_ATOM_NONE) return std::nullopt;
    if (head->type == d->reader->incr) {
        // The size announced is a lower bound; an owner that announces none is held to the limit
        // as its chunks come.
        const auto announced = d->property(prop, false, 1);
        if (!announced) return std::nullopt;
        const std::uint32_t size = X11SelectionData::announcedSize(announced->value).value_or(0);
        // Refused unread: the transfer never starts, as the property is left in place.
        if (qint64(size) > qint64(maxBytes)) return Data{{}, {}, true};
        return d->incremental(target, prop, maxBytes);
    }
    if (qint64(head->bytesAfter) > qint64(maxBytes)) {
        xcb_delete_property(c, d->window, prop);
        xcb_flush(c);
        return Data{{}, {}, true};
    }
    const auto whole = d->property(prop, true, (head->bytesAfter + 3) / 4);
    if (!whole) return std::nullopt;
    return Data{whole->value, d->typeName(whole->type), false};
}
