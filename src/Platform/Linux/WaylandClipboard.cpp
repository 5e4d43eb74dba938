#include "Platform/Linux/WaylandClipboard.h"

#include "Base/Log.h"
#include "Platform/Linux/WaylandEventThread.h"
#include "Platform/Linux/WaylandRegistry.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One offer of the selection: its proxy and the MIME types it announced. Destroyed (with its
// proxy) when neither the clipboard nor a read holds it any more.
struct DataControlOffer {
    wl_display* display = nullptr;
    zwlr_data_control_offer_v1* proxy = nullptr;
    QStringList types;
    // Flavours read as the offer became the selection (before anyone else could see it), and
    // whether its owner let that read time out.
    std::map<QString, QByteArray> prefetched;
    bool prefetchTimedOut = false;
    ~DataControlOffer()
    {
        if (!proxy) return;
        zwlr_data_control_offer_v1_destroy(proxy);
        wl_display_flush(display);
    }
};

// What the program offers while it owns the selection.
struct DataControlServed {
    std::vector<std::pair<QString, QByteArray>> flavours;
    std::chrono::milliseconds timeout{};
};

// Writes `bytes` to `fd` and closes it, each wait for the reader at most `timeout`; on a thread of
// its own, so that a reader that takes its time holds up no other change.
void serveFlavour(int fd, QByteArray bytes, std::chrono::milliseconds timeout)
{
    std::thread([fd, bytes = std::move(bytes), timeout] {
        // A reader that closes its end early gives EPIPE here, never SIGPIPE to the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        qsizetype written = 0;
        while (written < bytes.size()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, int(timeout.count())) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
            const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            written += n;
        }
        ::close(fd);
    }).detach();
}

}  // namespace

struct WaylandClipboard::State : std::enable_shared_from_this<WaylandClipboard::State> {
    std::chrono::milliseconds timeout{};
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;

    std::mutex mutex;  // guards what follows
    std::map<zwlr_data_control_offer_v1*, std::shared_ptr<DataControlOffer>> announced;
    // What each new offer has read at once (set before the first change; events thread after).
    QStringList prefetchTypes;
    QString prefetchSkip;
    qsizetype prefetchLimit = 0;
    QList<QStringList> prefetchImages;
    qsizetype prefetchImageLimit = 0;
    std::shared_ptr<DataControlOffer> current;
    ChangeHandler handler;
    bool broken = false;

    WaylandEventThread events;

    ~State()
    {
        {
            std::lock_guard guard(mutex);
            current.reset();
            announced.clear();
        }
        if (device) zwlr_data_control_device_v1_destroy(device);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    void markBroken()
    {
        std::lock_guard guard(mutex);
        if (!broken) Log::clipboard().notice(QStringLiteral("与 Wayland 合成器的连接已断开：不再记录剪贴板"));
        broken = true;
    }

    static void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* s = static_cast<State*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat)
            s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !s->manager)
            s->manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void registryGlobalRemove(void*, wl_registry*, std::uint32_t) { }
    static constexpr wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};

    static void offerType(void* data, zwlr_data_control_offer_v1*, const char* mimeType)
    {
        static_cast<DataControlOffer*>(data)->types.append(QString::fromUtf8(mimeType));
    }
    static constexpr zwlr_data_control_offer_v1_listener offerListener{offerType};

    static void deviceDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy)
    {
        auto* s = static_cast<State*>(data);
        auto offer = std::make_shared<DataControlOffer>();
        offer->display = s->display;
        offer->proxy = proxy;
        zwlr_data_control_offer_v1_add_listener(proxy, &offerListener, offer.get());
        std::lock_guard guard(s->mutex);
        s->announced[proxy] = std::move(offer);
    }
    // Reads the wanted flavours of a new offer at once, all requests out before the first wait, each
    // at most `prefetchLimit` long (a longer one is left to a read that asks for it); on the events
    // thread, before the offer is the selection anyone reads. An owner that answers none of them in
    // time leaves the offer timed out.
    void prefetch(DataControlOffer& offer)
    {
        QStringList prefetchTypes;
        QString prefetchSkip;
        qsizetype prefetchLimit = 0;
        QList<QStringList> prefetchImages;
        qsizetype prefetchImageLimit = 0;
        {
            std::lock_guard guard(mutex);
            prefetchTypes = this->prefetchTypes;
            prefetchSkip = this->prefetchSkip;
            prefetchLimit = this->prefetchLimit;
            prefetchImages = this->prefetchImages;
            prefetchImageLimit = this->prefetchImageLimit;
        }
        if (prefetchTypes.isEmpty() || (!prefetchSkip.isEmpty() && offer.types.contains(prefetchSkip))) return;
        struct Transfer {
            QString type;
            int fd;
            qsizetype limit;
            // A picture: an owner slow to hand it over does not cost the rest of the copy.
            bool picture = false;
            QByteArray bytes;
            bool done = false, tooLong = false, dropped = false;
        };
        std::vector<Transfer> transfers;
        const auto receive = [&](const QString& type, qsizetype limit, bool picture) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
            zwlr_data_control_offer_v1_receive(offer.proxy, type.toUtf8().constData(), fds[1]);
            ::close(fds[1]);
            transfers.push_back({type, fds[0], limit, picture, {}});
        };
        for (const QString& type : prefetchTypes)
            if (offer.types.contains(type)) receive(type, prefetchLimit, false);
        for (const QStringList& group : prefetchImages) {
            const auto first = std::find_if(group.begin(), group.end(),
                                            [&](const QString& t) { return offer.types.contains(t); });
            if (first != group.end()) receive(*first, prefetchImageLimit, true);
        }
        if (transfers.empty()) return;
        wl_display_flush(display);
        char buffer[65536];
        for (;;) {
            std::vector<pollfd> waiting;
            for (const Transfer& t : transfers)
                if (!t.done) waiting.push_back({t.fd, POLLIN, 0});
            if (waiting.empty()) break;
            const int ready = ::poll(waiting.data(), nfds_t(waiting.size()), int(timeout.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                const auto slow = std::find_if(transfers.begin(), transfers.end(),
                                               [](const Transfer& t) { return !t.done && !t.picture; });
                if (slow == transfers.end()) {
                    // Only pictures are late: they are read when asked for, the rest stands.
                    for (Transfer& t : transfers)
                        if (!t.done) t.done = t.dropped = true;
                    break;
                }
                offer.prefetchTimedOut = true;
                Log::clipboard().notice(
                    QStringLiteral("剪贴板的所有者在 %1 毫秒内没有交出“%2”：跳过这次复制").arg(timeout.count()).arg(slow->type));
                break;
            }
            for (Transfer& t : transfers) {
                if (t.done) continue;
                const ssize_t n = ::read(t.fd, buffer, sizeof buffer);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n <= 0) {
                    t.done = true;
                    continue;
                }
                if (t.bytes.size() + n > t.limit) {
                    t.done = t.tooLong = true;
                    continue;
                }
                t.bytes.append(buffer, n);
            }
        }
        for (Transfer& t : transfers) {
            if (t.done && !t.tooLong && !t.dropped && !offer.prefetchTimedOut) offer.prefetched[t.type] = std::move(t.bytes);
            ::close(t.fd);
        }
    }

    static void deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy)
    {
        auto* s = static_cast<State*>(data);
        ChangeHandler handler;
        QStringList types;
        std::shared_ptr<DataControlOffer> announced;
        {
            std::lock_guard guard(s->mutex);
            if (proxy) {
                const auto found = s->announced.find(proxy);
                if (found != s->announced.end()) announced = found->second;
            }
        }
        if (announced) s->prefetch(*announced);
        {
            std::lock_guard guard(s->mutex);
            std::shared_ptr<DataControlOffer> offer = announced;
            // Offers announced before this one and never made the selection are done with.
            s->announced.clear();
            s->current = offer;
            if (offer) types = offer->types;
            handler = s->handler;
        }
        if (handler) handler(types, s->readOf(std::move(announced)));
    }
    std::shared_ptr<X11ClipboardReader::Source> readOf(std::shared_ptr<DataControlOffer> offer);
    static void deviceFinished(void* data, zwlr_data_control_device_v1*)
    {
        auto* s = static_cast<State*>(data);
        std::lock_guard guard(s->mutex);
        s->broken = true;
    }
    static void devicePrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy)
    {
        // Bound at version 1 the compositor sends none; an offer it announced for it is dropped.
        auto* s = static_cast<State*>(data);
        std::lock_guard guard(s->mutex);
        if (proxy) s->announced.erase(proxy);
    }
    static constexpr zwlr_data_control_device_v1_listener deviceListener{deviceDataOffer, deviceSelection, deviceFinished,
                                                                         devicePrimarySelection};

    static void sourceSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd)
    {
        const auto* served = static_cast<DataControlServed*>(data);
        const QString type = QString::fromUtf8(mimeType);
        for (const auto& [flavour, bytes] : served->flavours)
            if (flavour == type) return serveFlavour(fd, bytes, served->timeout);
        ::close(fd);
    }
    static void sourceCancelled(void* data, zwlr_data_control_source_v1* source)
    {
        delete static_cast<DataControlServed*>(data);
        zwlr_data_control_source_v1_destroy(source);
    }
    static constexpr zwlr_data_control_source_v1_listener sourceListener{sourceSend, sourceCancelled};
};

namespace {

// One read of the offer that was the selection when it started.
class DataControlRead final : public X11ClipboardReader::Source {
public:
    DataControlRead(std::shared_ptr<WaylandClipboard::State> state, std::shared_ptr<DataControlOffer> offer)
        : m_state(std::move(state)), m_offer(std::move(offer))
    {
    }
    ~DataControlRead() override
    {
        // The offer before the connection it belongs to.
        m_offer.reset();
    }

    bool hasOwner() const override { return m_offer != nullptr; }
    std::optional<QStringList> targets() override
    {
        if (!m_offer || m_timedOut) return std::nullopt;
        return m_offer->types;
    }
    std::optional<X11ClipboardReader::Data> convert(const QString& target, qsizetype maxBytes) override
    {
        if (!m_offer || m_timedOut || !m_offer->types.contains(target)) return std::nullopt;
        // The owner already let the first read of this copy time out: it is not asked again.
        if (m_offer->prefetchTimedOut) {
            m_timedOut = true;
            return std::nullopt;
        }
        if (const auto found = m_offer->prefetched.find(target); found != m_offer->prefetched.end()) {
            if (found->second.size() > maxBytes) return X11ClipboardReader::Data{{}, target, true};
            return X11ClipboardReader::Data{found->second, target, false};
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
        // The request takes its own copy of the descriptor.
        zwlr_data_control_offer_v1_receive(m_offer->proxy, target.toUtf8().constData(), fds[1]);
        wl_display_flush(m_state->display);
        ::close(fds[1]);
        X11ClipboardReader::Data data;
        data.type = target;
        char buffer[65536];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, int(m_state->timeout.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ::close(fds[0]);
                if (!m_timedOut)
                    Log::clipboard().notice(QStringLiteral("剪贴板的所有者在 %1 毫秒内没有交出“%2”：跳过这次复制")
                                                .arg(m_state->timeout.count())
                                                .arg(target));
                m_timedOut = true;
                return std::nullopt;
            }
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (data.bytes.size() + n > maxBytes) {
                ::close(fds[0]);
                return X11ClipboardReader::Data{{}, target, true};
            }
            data.bytes.append(buffer, n);
        }
        ::close(fds[0]);
        return data;
    }
    bool timedOut() const override { return m_timedOut; }

private:
    std::shared_ptr<WaylandClipboard::State> m_state;
    std::shared_ptr<DataControlOffer> m_offer;
    bool m_timedOut = false;
};

}  // namespace

std::shared_ptr<X11ClipboardReader::Source> WaylandClipboard::State::readOf(std::shared_ptr<DataControlOffer> offer)
{
    return std::make_shared<DataControlRead>(shared_from_this(), std::move(offer));
}

std::unique_ptr<WaylandClipboard> WaylandClipboard::open(const QString& display, Missing* missing,
                                                         std::chrono::milliseconds timeout)
{
    Missing ignored;
    Missing& why = missing ? *missing : ignored;
    why = Missing::none;
    auto state = std::make_shared<State>();
    state->timeout = timeout;
    if (!waylandConnectForGlobals(display, state->display, state->registry, &State::registryListener, state.get())) {
        why = Missing::noCompositor;
        return nullptr;
    }
    if (!state->manager || !state->seat) {
        why = Missing::noDataControl;
        return nullptr;
    }
    state->device = zwlr_data_control_manager_v1_get_data_device(state->manager, state->seat);
    zwlr_data_control_device_v1_add_listener(state->device, &State::deviceListener, state.get());
    // The selection as it is now arrives first, unreported.
    if (wl_display_roundtrip(state->display) < 0
        || !state->events.start(state->display, [s = state.get()] { s->markBroken(); })) {
        why = Missing::noCompositor;
        return nullptr;
    }
    return std::unique_ptr<WaylandClipboard>(new WaylandClipboard(std::move(state)));
}

WaylandClipboard::WaylandClipboard(std::shared_ptr<State> state) : d(std::move(state)) { }

WaylandClipboard::~WaylandClipboard()
{
    {
        std::lock_guard guard(d->mutex);
        d->handler = nullptr;
    }
    d->events.stop();
}

void WaylandClipboard::setPrefetch(const QStringList& types, qsizetype limit, const QString& unlessOffered,
                                   const QList<QStringList>& images, qsizetype imageLimit)
{
    std::lock_guard guard(d->mutex);
    d->prefetchTypes = types;
    d->prefetchLimit = limit;
    d->prefetchSkip = unlessOffered;
    d->prefetchImages = images;
    d->prefetchImageLimit = imageLimit;
}

void WaylandClipboard::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard guard(d->mutex);
    d->handler = std::move(handler);
}

std::unique_ptr<X11ClipboardReader::Source> WaylandClipboard::read()
{
    std::shared_ptr<DataControlOffer> offer;
    {
        std::lock_guard guard(d->mutex);
        offer = d->current;
    }
    return std::make_unique<DataControlRead>(d, std::move(offer));
}

bool WaylandClipboard::write(std::vector<std::pair<QString, QByteArray>> flavours)
{
    if (!connected()) return false;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(d->manager);
    if (!source) return false;
    auto* served = new DataControlServed{std::move(flavours), d->timeout};
    zwlr_data_control_source_v1_add_listener(source, &State::sourceListener, served);
    for (const auto& [type, bytes] : served->flavours) zwlr_data_control_source_v1_offer(source, type.toUtf8().constData());
    zwlr_data_control_device_v1_set_selection(d->device, source);
    return wl_display_flush(d->display) >= 0 || errno == EAGAIN;
}

bool WaylandClipboard::connected() const
{
    std::lock_guard guard(d->mutex);
    return !d->broken && wl_display_get_error(d->display) == 0;
}
