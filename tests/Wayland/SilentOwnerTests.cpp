#include "WaylandSession.h"

#include "Platform/Linux/WaylandClipboard.h"

#include "support/LogCapture.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace silent_owner_tests {

using namespace std::chrono_literals;

// A client that takes the clipboard with a text flavour and never writes it: it holds every
// descriptor it is handed open, as a hung program does. The flavours of `answered` it does write.
class SilentOwner {
public:
    explicit SilentOwner(const QString& display, const QStringList& silent = {QStringLiteral("text/plain;charset=utf-8")},
                         std::map<QString, QByteArray> answered = {})
        : m_display(wl_display_connect(display.toLocal8Bit().constData())), m_answered(std::move(answered))
    {
        if (!m_display) return;
        wl_registry* registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(registry, &registryListener, this);
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        if (!m_seat || !m_manager) return;
        m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
        m_source = zwlr_data_control_manager_v1_create_data_source(m_manager);
        zwlr_data_control_source_v1_add_listener(m_source, &sourceListener, this);
        for (const QString& type : silent) zwlr_data_control_source_v1_offer(m_source, type.toUtf8().constData());
        for (const auto& [type, bytes] : m_answered) zwlr_data_control_source_v1_offer(m_source, type.toUtf8().constData());
        zwlr_data_control_device_v1_set_selection(m_device, m_source);
        m_owns = wl_display_roundtrip(m_display) >= 0;
    }
    ~SilentOwner()
    {
        for (const int fd : m_held) ::close(fd);
        if (m_display) wl_display_disconnect(m_display);
    }
    bool owns() const { return m_owns; }
    // Takes the requests that came meanwhile (and keeps their descriptors).
    void serve() { wl_display_roundtrip(m_display); }
    std::size_t asked() const { return m_held.size(); }

private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* self = static_cast<SilentOwner*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
            self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->m_manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) { }
    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static void send(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd)
    {
        auto* self = static_cast<SilentOwner*>(data);
        const auto answer = self->m_answered.find(QString::fromUtf8(type));
        if (answer == self->m_answered.end()) {
            self->m_held.push_back(fd);
            return;
        }
        // Small enough for the pipe: written whole at once.
        [[maybe_unused]] const ssize_t written = ::write(fd, answer->second.constData(), std::size_t(answer->second.size()));
        ::close(fd);
    }
    static void cancelled(void*, zwlr_data_control_source_v1*) { }
    static constexpr zwlr_data_control_source_v1_listener sourceListener{send, cancelled};

    wl_display* m_display;
    wl_seat* m_seat = nullptr;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_device_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
    std::map<QString, QByteArray> m_answered;
    std::vector<int> m_held;
    bool m_owns = false;
};

// An owner that never gives its data costs a copy one time-out and one log line, whether the copy
// is read when asked for or as soon as it is made: the read says it timed out, and a flavour asked
// after that answers nothing without asking the owner again.
TEST(SilentOwnerOnWayland, AReadOfAnOwnerThatNeverAnswersEndsAfterOneTimeOut)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    for (const bool readAtOnce : {false, true}) {
        SCOPED_TRACE(readAtOnce ? "read as the copy is made" : "read when asked for");
        const auto clipboard = WaylandClipboard::open(session->waylandDisplay(), nullptr, 300ms);
        ASSERT_TRUE(clipboard);
        if (readAtOnce) clipboard->setPrefetch({QStringLiteral("text/plain;charset=utf-8")}, 1024);
        std::atomic<int> changes = 0;
        clipboard->setChangeHandler([&](const QStringList&, const auto&) { ++changes; });
        LogCapture log;
        SilentOwner owner(session->waylandDisplay());
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(waitForSession([&] { return changes >= 1; }));

        const auto read = clipboard->read();
        ASSERT_TRUE(read->hasOwner());
        EXPECT_EQ(read->targets(), QStringList{QStringLiteral("text/plain;charset=utf-8")});
        EXPECT_FALSE(read->convert(QStringLiteral("text/plain;charset=utf-8"), 1024));
        EXPECT_TRUE(read->timedOut());
        EXPECT_FALSE(read->convert(QStringLiteral("text/plain;charset=utf-8"), 1024));
        owner.serve();
        EXPECT_EQ(owner.asked(), 1u) << "the owner was asked again after it timed out";
        EXPECT_EQ(log.count(QStringLiteral("剪贴板的所有者在 300 毫秒内没有交出")), 1);
    }
}

// A copy whose picture is slow to come (an application still encoding it) keeps its text: read as
// the copy is made, the text arrives whole and nothing is skipped; the picture is left to a read
// that asks for it.
TEST(SilentOwnerOnWayland, APictureSlowToComeCostsTheCopyNothingElse)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    const auto clipboard = WaylandClipboard::open(session->waylandDisplay(), nullptr, 300ms);
    ASSERT_TRUE(clipboard);
    const QString text = QStringLiteral("text/plain;charset=utf-8");
    clipboard->setPrefetch({text}, 1024, {}, {{QStringLiteral("image/png")}}, 1024 * 1024);
    std::atomic<int> changes = 0;
    clipboard->setChangeHandler([&](const QStringList&, const auto&) { ++changes; });
    LogCapture log;
    SilentOwner owner(session->waylandDisplay(), {QStringLiteral("image/png")}, {{text, QByteArrayLiteral("图片旁的文字")}});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(waitForSession([&] {
        owner.serve();
        return changes >= 1;
    }));

    const auto read = clipboard->read();
    const auto words = read->convert(text, 1024);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->bytes, QByteArrayLiteral("图片旁的文字"));
    EXPECT_FALSE(read->timedOut());
    EXPECT_EQ(log.count(QStringLiteral("没有交出")), 0) << "the late picture cost the copy";
}

}  // namespace silent_owner_tests
