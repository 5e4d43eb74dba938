#include "Platform/Linux/RandrDisplayConfiguration.h"

#include "Base/Log.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/XcbReplyWait.h"

#include <QElapsedTimer>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr int randrTimeoutMs = 2000;

// The reply to request `sequence`, waited for at most the time-out (the connection's event thread
// may read it off the socket meanwhile, so the wait looks again every few milliseconds); null on an
// error, a broken connection or the time-out.
template <typename Reply>
XcbOwned<Reply> randrReply(xcb_connection_t* c, unsigned int sequence, QElapsedTimer& clock)
{
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(randrTimeoutMs - clock.elapsed());
    XcbAnswer answer = awaitXcbReply(c, sequence, {deadline, std::chrono::milliseconds(5)});
    if (answer.error) return nullptr;
    return XcbOwned<Reply>(static_cast<Reply*>(answer.reply.release()));
}

// RandR on an X connection of its own, with a thread that hears the change notifications.
class X11RandrServer final : public RandrServer {
public:
    static std::unique_ptr<X11RandrServer> open(const QString& displayName)
    {
        int screenNumber = 0;
        const QByteArray name = displayName.toLocal8Bit();
        xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            if (c) xcb_disconnect(c);
            return nullptr;
        }
        std::unique_ptr<X11RandrServer> server(new X11RandrServer(c));
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
        if (!it.rem || !extension || !extension->present) return nullptr;
        server->m_root = it.data->root;
        server->m_firstEvent = extension->first_event;
        QElapsedTimer clock;
        clock.start();
        XcbOwned<xcb_randr_query_version_reply_t> version(
            randrReply<xcb_randr_query_version_reply_t>(c, xcb_randr_query_version(c, 1, 3).sequence, clock));
        if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 3)) return nullptr;
        xcb_randr_select_input(c, server->m_root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        xcb_flush(c);
        if (::pipe(server->m_wake) != 0) return nullptr;
        server->m_thread = std::thread([s = server.get()] { s->listen(); });
        return server;
    }

    ~X11RandrServer() override
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
            m_thread.join();
        }
        for (const int fd : m_wake)
            if (fd >= 0) ::close(fd);
        xcb_disconnect(m_c);
    }

    std::optional<RandrScreen> read() override
    {
        QElapsedTimer clock;
        clock.start();
        XcbOwned<xcb_randr_get_screen_resources_current_reply_t> resources(
            randrReply<xcb_randr_get_screen_resources_current_reply_t>(
                m_c, xcb_randr_get_screen_resources_current(m_c, m_root).sequence, clock));
        if (!resources) return std::nullopt;
        RandrScreen screen;
        screen.timestamp = resources->timestamp;
        screen.configTimestamp = resources->config_timestamp;

        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
        const std::uint8_t* names = xcb_randr_get_screen_resources_current_names(resources.get());
        const int namesLength = xcb_randr_get_screen_resources_current_names_length(resources.get());
        int nameAt = 0;
        for (int i = 0; i < modeCount; ++i) {
            const xcb_randr_mode_info_t& m = modes[i];
            RandrScreen::ModeInfo info;
            info.id = m.id;
            info.width = m.width;
            info.height = m.height;
            info.dotClock = m.dot_clock;
            info.hTotal = m.htotal;
            info.vTotal = m.vtotal;
            info.flags = m.mode_flags;
            const int length = std::min<int>(m.name_len, namesLength - nameAt);
            if (length > 0) info.name = QString::fromLatin1(reinterpret_cast<const char*>(names + nameAt), length);
            nameAt += std::max(length, 0);
            screen.modes.push_back(info);
        }

        // Every output, CRTC and the primary in one round trip.
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
        const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
        std::vector<unsigned int> outputRequests, crtcRequests;
        for (int i = 0; i < outputCount; ++i)
            outputRequests.push_back(xcb_randr_get_output_info(m_c, outputs[i], screen.configTimestamp).sequence);
        for (int i = 0; i < crtcCount; ++i)
            crtcRequests.push_back(xcb_randr_get_crtc_info(m_c, crtcs[i], screen.configTimestamp).sequence);
        const unsigned int primaryRequest = xcb_randr_get_output_primary(m_c, m_root).sequence;
        const unsigned int geometryRequest = xcb_get_geometry(m_c, m_root).sequence;
        xcb_flush(m_c);

        bool complete = true;
        for (int i = 0; i < outputCount; ++i) {
            XcbOwned<xcb_randr_get_output_info_reply_t> reply(
                randrReply<xcb_randr_get_output_info_reply_t>(m_c, outputRequests[std::size_t(i)], clock));
            if (!reply) {
                complete = false;
                continue;
            }
            RandrScreen::Output output;
            output.id = outputs[i];
            output.name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(reply.get())),
                                            xcb_randr_get_output_info_name_length(reply.get()));
            output.connection = reply->connection;
            output.crtc = reply->crtc;
            const xcb_randr_mode_t* outputModes = xcb_randr_get_output_info_modes(reply.get());
            output.modes.assign(outputModes, outputModes + xcb_randr_get_output_info_modes_length(reply.get()));
            output.preferred = reply->num_preferred;
            screen.outputs.push_back(output);
        }
        for (int i = 0; i < crtcCount; ++i) {
            XcbOwned<xcb_randr_get_crtc_info_reply_t> reply(
                randrReply<xcb_randr_get_crtc_info_reply_t>(m_c, crtcRequests[std::size_t(i)], clock));
            if (!reply) {
                complete = false;
                continue;
            }
            RandrScreen::Crtc crtc;
            crtc.id = crtcs[i];
            crtc.x = reply->x;
            crtc.y = reply->y;
            crtc.width = reply->width;
            crtc.height = reply->height;
            crtc.mode = reply->mode;
            crtc.rotation = reply->rotation;
            const xcb_randr_output_t* shown = xcb_randr_get_crtc_info_outputs(reply.get());
            crtc.outputs.assign(shown, shown + xcb_randr_get_crtc_info_outputs_length(reply.get()));
            screen.crtcs.push_back(crtc);
        }
        XcbOwned<xcb_randr_get_output_primary_reply_t> primary(
            randrReply<xcb_randr_get_output_primary_reply_t>(m_c, primaryRequest, clock));
        if (primary) screen.primary = primary->output;
        XcbOwned<xcb_get_geometry_reply_t> geometry(randrReply<xcb_get_geometry_reply_t>(m_c, geometryRequest, clock));
        if (!geometry || !complete) return std::nullopt;
        screen.width = geometry->width;
        screen.height = geometry->height;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (; it.rem; xcb_screen_next(&it))
            if (it.data->root == m_root && it.data->width_in_pixels > 0 && it.data->height_in_pixels > 0) {
                // Millimetres at the resolution the server started with.
                screen.mmWidth = std::uint32_t(double(it.data->width_in_millimeters) * screen.width / it.data->width_in_pixels
                                               + 0.5);
                screen.mmHeight = std::uint32_t(double(it.data->height_in_millimeters) * screen.height / it.data->height_in_pixels
                                                + 0.5);
            }
        return screen;
    }

    int setCrtcConfig(const CrtcConfig& config) override
    {
        QElapsedTimer clock;
        clock.start();
        const auto cookie = xcb_randr_set_crtc_config(m_c, config.crtc, config.timestamp, config.configTimestamp, config.x,
                                                      config.y, config.mode, config.rotation,
                                                      std::uint32_t(config.outputs.size()), config.outputs.data());
        xcb_flush(m_c);
        XcbOwned<xcb_randr_set_crtc_config_reply_t> reply(
            randrReply<xcb_randr_set_crtc_config_reply_t>(m_c, cookie.sequence, clock));
        return reply ? reply->status : -1;
    }

    bool setScreenSize(std::uint16_t width, std::uint16_t height, std::uint32_t mmWidth, std::uint32_t mmHeight) override
    {
        QElapsedTimer clock;
        clock.start();
        const auto cookie = xcb_randr_set_screen_size_checked(m_c, m_root, width, height, mmWidth, mmHeight);
        xcb_flush(m_c);
        // A checked request without a reply: a round trip after it shows whether it failed.
        if (const XcbOwned<xcb_generic_error_t> error{xcb_request_check(m_c, cookie)}) return false;
        return !xcb_connection_has_error(m_c) && clock.elapsed() < randrTimeoutMs;
    }

    void setChangeObserver(std::function<void()> observer) override
    {
        std::lock_guard guard(m_observerMutex);
        m_observer = std::move(observer);
    }

private:
    explicit X11RandrServer(xcb_connection_t* c) : m_c(c) { }

    void listen()
    {
        pthread_setname_np(pthread_self(), "Tovrane.RandR");
        const int fd = xcb_get_file_descriptor(m_c);
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            ::poll(p, 2, -1);
            if (p[1].revents) return;
            bool changed = false;
            while (const XcbOwned<xcb_generic_event_t> event{xcb_poll_for_event(m_c)}) {
                const int type = (event->response_type & 0x7f) - m_firstEvent;
                changed |= type == XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == XCB_RANDR_NOTIFY;
            }
            if (xcb_connection_has_error(m_c)) {
                Log::app().error(QStringLiteral("RandR 连接断了：显示器的变化不再跟随"));
                return;
            }
            if (!changed) continue;
            std::lock_guard guard(m_observerMutex);
            if (m_observer) m_observer();
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    std::uint8_t m_firstEvent = 0;
    int m_wake[2] = {-1, -1};
    std::mutex m_observerMutex;
    std::function<void()> m_observer;
    std::thread m_thread;
};

// The RandR server of a display, connected on the first request (and again on the next one after
// a connection failed to open): until the displays' modes are asked for, the program holds no
// connection or thread for them.
class FirstUseRandrServer final : public RandrServer {
public:
    explicit FirstUseRandrServer(QString displayName) : m_displayName(std::move(displayName)) { }

    std::optional<RandrScreen> read() override
    {
        const std::shared_ptr<RandrServer> s = server();
        return s ? s->read() : std::nullopt;
    }

    int setCrtcConfig(const CrtcConfig& config) override
    {
        const std::shared_ptr<RandrServer> s = server();
        return s ? s->setCrtcConfig(config) : -1;
    }

    bool setScreenSize(std::uint16_t width, std::uint16_t height, std::uint32_t mmWidth, std::uint32_t mmHeight) override
    {
        const std::shared_ptr<RandrServer> s = server();
        return s && s->setScreenSize(width, height, mmWidth, mmHeight);
    }

    void setChangeObserver(std::function<void()> observer) override
    {
        std::shared_ptr<RandrServer> s;
        {
            std::lock_guard guard(m_mutex);
            m_observer = observer;
            s = m_server;
        }
        // Outside the lock: the server's thread may be in the observer, which asks this server.
        if (s) s->setChangeObserver(std::move(observer));
    }

private:
    std::shared_ptr<RandrServer> server()
    {
        std::lock_guard guard(m_mutex);
        if (!m_server) {
            m_server = X11RandrServer::open(m_displayName);
            // A new server's thread calls no observer before it has one.
            if (m_server) m_server->setChangeObserver(m_observer);
        }
        return m_server;
    }

    const QString m_displayName;
    std::mutex m_mutex;
    std::shared_ptr<RandrServer> m_server;
    std::function<void()> m_observer;
};

}  // namespace

std::unique_ptr<RandrDisplayConfiguration> RandrDisplayConfiguration::open(const QString& displayName)
{
    std::shared_ptr<RandrServer> server = X11RandrServer::open(displayName);
    if (!server) return nullptr;
    return std::make_unique<RandrDisplayConfiguration>(std::move(server));
}

std::unique_ptr<RandrDisplayConfiguration> RandrDisplayConfiguration::openOnFirstUse(const QString& displayName,
                                                                                     xcb_connection_t* sameServer)
{
    if (!sameServer || xcb_connection_has_error(sameServer)) return nullptr;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(sameServer, &xcb_randr_id);
    if (!extension || !extension->present) return nullptr;
    const XcbOwned<xcb_randr_query_version_reply_t> version{
        xcb_randr_query_version_reply(sameServer, xcb_randr_query_version(sameServer, 1, 3), nullptr)};
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 3)) return nullptr;
    return std::make_unique<RandrDisplayConfiguration>(std::make_shared<FirstUseRandrServer>(displayName));
}
