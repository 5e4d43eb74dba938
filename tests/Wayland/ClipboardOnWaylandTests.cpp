#include "ProgramOnWayland.h"
#include "WaylandSessionSuite.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"

#include "support/ScopedEnvironment.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace clipboard_on_wayland_tests {

using namespace std::chrono_literals;

// Another program that copies a text and hands it over only once its copy is replaced (as a
// program does that still makes its data when asked): it holds each request for the text until
// the compositor tells it that its copy is no longer the clipboard, then writes them all. Its own
// thread reads its connection, so that it answers while the test's thread waits.
class LateOwner {
public:
    LateOwner(const QString& display, QByteArray text)
        : m_display(wl_display_connect(display.toLocal8Bit().constData())), m_text(std::move(text))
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
        zwlr_data_control_source_v1_offer(m_source, "text/plain;charset=utf-8");
        zwlr_data_control_device_v1_set_selection(m_device, m_source);
        if (wl_display_roundtrip(m_display) < 0) return;
        m_owns = true;
        m_thread = std::thread([this] {
            while (!m_stop && wl_display_dispatch(m_display) >= 0) { }
        });
    }
    ~LateOwner()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            // A round trip's answer wakes the reading thread, which then sees that it is to stop.
            wl_callback* wake = wl_display_sync(m_display);
            wl_display_flush(m_display);
            m_thread.join();
            wl_callback_destroy(wake);
        }
        for (const int fd : m_held) ::close(fd);
        if (m_display) wl_display_disconnect(m_display);
    }
    bool owns() const { return m_owns; }
    // How many requests for the text it holds (written once its copy was replaced).
    int asked() const { return m_asked; }
    bool handedOver() const { return m_handedOver; }

private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* self = static_cast<LateOwner*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
            self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->m_manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) { }
    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static void send(void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd)
    {
        auto* self = static_cast<LateOwner*>(data);
        self->m_held.push_back(fd);
        ++self->m_asked;
    }
    static void cancelled(void* data, zwlr_data_control_source_v1* source)
    {
        auto* self = static_cast<LateOwner*>(data);
        for (const int fd : self->m_held) {
            // Small enough for the pipe: written whole at once.
            [[maybe_unused]] const ssize_t written = ::write(fd, self->m_text.constData(), std::size_t(self->m_text.size()));
            ::close(fd);
        }
        self->m_held.clear();
        zwlr_data_control_source_v1_destroy(source);
        self->m_handedOver = true;
    }
    static constexpr zwlr_data_control_source_v1_listener sourceListener{send, cancelled};

    wl_display* m_display;
    QByteArray m_text;
    wl_seat* m_seat = nullptr;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_device_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
    std::vector<int> m_held;  // the reading thread's
    std::atomic<int> m_asked = 0;
    std::atomic<bool> m_handedOver = false, m_stop = false;
    bool m_owns = false;
    std::thread m_thread;
};

class ClipboardOnWayland : public WaylandSessionSuite {
protected:
    QString paste(const QString& type = {})
    {
        QStringList arguments{QStringLiteral("wl-paste"), QStringLiteral("--no-newline")};
        if (!type.isEmpty()) arguments << QStringLiteral("--type") << type;
        return s_session->run(arguments);
    }
};

// Two hundred copies by another client, 50 ms apart, while no window of the program has the focus,
// are each recorded by the running program, in the order they were made.
TEST_F(ClipboardOnWayland, ProgramRecordsEveryCopyOfAnotherClientFiftyMillisecondsApart)
{
    ProgramOnWayland program(*s_session);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.copyOnceWatching(QStringLiteral("开始"))) << program.log().toStdString();

    QStringList expected;  // newest first, as the history keeps them
    for (int i = 1; i <= 200; ++i) {
        const QString text = QStringLiteral("复制 %1 by wl-copy").arg(i);
        expected.prepend(text);
        s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), text});
        // On a loaded machine wl-copy can take longer than the gap to start: the gap is counted
        // from when this copy is the selection, so that no two copies come closer than 50 ms.
        ASSERT_TRUE(waitForSession([&] { return paste() == text; }, 10s)) << i;
        const auto next = std::chrono::steady_clock::now() + 50ms;
        while (std::chrono::steady_clock::now() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(waitForSession([&] { return program.history().value(0) == expected.first(); }, 30s))
        << program.log().toStdString();
    EXPECT_EQ(program.history().mid(0, 200).join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
    // The compositor names no source of a copy: none is made up (the program in front, Xwayland).
    EXPECT_FALSE(program.historyItems().first().toObject().contains(QStringLiteral("sourceApp")))
        << QJsonDocument(program.historyItems().first().toObject()).toJson().toStdString();
}

// The clipboard of the test process's own pasteboard on the session: what it writes other clients
// paste in each flavour, its own write is not heard as another copy, another client's copy is
// heard and read (on the main thread and off it), and a flavour over the reader's limit is
// refused.
TEST_F(ClipboardOnWayland, PasteboardWritesReadsAndHearsThroughTheCompositor)
{
    ScopedEnvironment wayland("WAYLAND_DISPLAY", s_session->waylandDisplay().toUtf8());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    ASSERT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandDataControl);
    ASSERT_TRUE(pasteboard->reportsChanges());
    std::atomic<int> heard = 0;
    const Subscription observing = pasteboard->addChangeObserver([&] { ++heard; });

    PasteboardItem item;
    item.setString(QStringLiteral("程序写的 text"));
    item.setData(QByteArrayLiteral("<b>程序写的</b>"), PasteboardType::html);
    const auto written = pasteboard->write({item});
    ASSERT_TRUE(written);
    EXPECT_TRUE(waitForSession([&] { return paste() == QStringLiteral("程序写的 text"); }));
    EXPECT_EQ(paste(QStringLiteral("text/html")), QStringLiteral("<b>程序写的</b>"));

    s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), QStringLiteral("另一个程序")});
    ASSERT_TRUE(waitForSession([&] { return heard >= 1; }));
    EXPECT_EQ(heard, 1) << "the program's own write was heard as a copy";
    EXPECT_EQ(pasteboard->changeCount(), *written + 1);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("另一个程序"));

    std::optional<QString> inBackground;
    std::atomic<bool> done = false;
    ASSERT_TRUE(pasteboard->readInBackground([&](const Pasteboard& contents) {
        inBackground = contents.string();
        done = true;
    }));
    ASSERT_TRUE(waitForSession([&] { return done.load(); }));
    EXPECT_EQ(inBackground, QStringLiteral("另一个程序"));

    const QByteArray large(300 * 1024, 'x');
    s_session->run({QStringLiteral("wl-copy")}, large);
    ASSERT_TRUE(waitForSession([&] { return heard >= 2; }));
    EXPECT_TRUE(pasteboard->boundedData(PasteboardType::string, 64 * 1024).tooLarge);
    EXPECT_EQ(pasteboard->boundedData(PasteboardType::string, 1024 * 1024).data, large);
}

// A picture copied and at once replaced by the next copy can still be read whole from the read
// that began while it was the clipboard's: its bytes were taken as it was copied.
TEST_F(ClipboardOnWayland, APictureReplacedAMomentLaterIsStillReadWhole)
{
    ScopedEnvironment wayland("WAYLAND_DISPLAY", s_session->waylandDisplay().toUtf8());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    ASSERT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandDataControl);
    std::atomic<int> heard = 0;
    const Subscription observing = pasteboard->addChangeObserver([&] { ++heard; });

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--type"), QStringLiteral("image/png")}, png);
    ASSERT_TRUE(waitForSession([&] { return heard >= 1; }));

    // The read the clipboard watch makes of that change, answered after the next copy replaced it.
    std::optional<QByteArray> read;
    std::atomic<bool> replaced = false, done = false;
    ASSERT_TRUE(pasteboard->readInBackground([&](const Pasteboard& contents) {
        replaced.wait(false);
        read = contents.boundedData(PasteboardType::png, 1024 * 1024).data;
        done = true;
    }));
    s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), QStringLiteral("图片之后")});
    ASSERT_TRUE(waitForSession([&] { return heard >= 2 && paste() == QStringLiteral("图片之后"); }));
    replaced = true;
    replaced.notify_all();
    ASSERT_TRUE(waitForSession([&] { return done.load(); }));
    EXPECT_EQ(read, png);
}

// Two copies by another client while the main thread is busy elsewhere: when it gets to them, each
// change is read as it was, the first too, though the second replaced it before the main thread ran.
TEST_F(ClipboardOnWayland, ChangesTheMainThreadGetsToLateAreEachReadAsTheyWere)
{
    ScopedEnvironment wayland("WAYLAND_DISPLAY", s_session->waylandDisplay().toUtf8());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    ASSERT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandDataControl);
    std::mutex mutex;
    QStringList read;
    const Subscription observing = pasteboard->addChangeObserver([&] {
        pasteboard->readInBackground([&](const Pasteboard& contents) {
            std::lock_guard guard(mutex);
            read.append(contents.string().value_or(QString()));
        });
    });
    const auto readCount = [&] {
        std::lock_guard guard(mutex);
        return read.size();
    };

    // The main thread runs none of its events until both copies are the clipboard's in turn (the
    // clipboard as it is now is read without it).
    const auto isNow = [&](const QString& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (pasteboard->string() != text) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    };
    s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), QStringLiteral("先复制的")});
    ASSERT_TRUE(isNow(QStringLiteral("先复制的")));
    s_session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), QStringLiteral("then this one")});
    ASSERT_TRUE(isNow(QStringLiteral("then this one")));

    ASSERT_TRUE(waitForSession([&] { return readCount() >= 2; }));
    std::lock_guard guard(mutex);
    EXPECT_EQ(read.join(QLatin1Char('|')).toStdString(), "先复制的|then this one");
}

// Another program's copy that its owner is still handing over when the program writes: the
// compositor made it the clipboard before the write, so it is counted before the write, read as it
// was, and the clipboard is the program's afterwards.
TEST_F(ClipboardOnWayland, ACopyStillBeingHandedOverAsTheProgramWritesIsCountedBeforeTheWrite)
{
    ScopedEnvironment wayland("WAYLAND_DISPLAY", s_session->waylandDisplay().toUtf8());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    ASSERT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandDataControl);
    struct Heard {
        std::int64_t count;
        QString text;
    };
    std::mutex mutex;
    std::vector<Heard> heard;
    const Subscription observing = pasteboard->addChangeObserver([&] {
        pasteboard->readInBackground([&](const Pasteboard& contents) {
            std::lock_guard guard(mutex);
            heard.push_back({contents.changeCount(), contents.string().value_or(QString())});
        });
    });
    const auto heardCount = [&] {
        std::lock_guard guard(mutex);
        return heard.size();
    };

    LateOwner other(s_session->waylandDisplay(), QByteArrayLiteral("别人还在交出的复制"));
    ASSERT_TRUE(other.owns());
    // The program's clipboard thread has asked for the copy and waits for it.
    ASSERT_TRUE(waitForSession([&] { return other.asked() >= 1; }));
    const std::int64_t before = pasteboard->changeCount();

    PasteboardItem item;
    item.setString(QStringLiteral("程序写的 after it"));
    const auto written = pasteboard->write({item});
    ASSERT_TRUE(written);
    ASSERT_TRUE(waitForSession([&] { return other.handedOver() && heardCount() >= 1; }));
    ASSERT_TRUE(waitForSession([&] { return paste() == QStringLiteral("程序写的 after it"); }));

    {
        std::lock_guard guard(mutex);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].count, before + 1);
        EXPECT_EQ(heard[0].text.toStdString(), "别人还在交出的复制");
    }
    EXPECT_EQ(*written, before + 2);
    EXPECT_EQ(pasteboard->changeCount(), *written) << "the other program's copy was counted after the write";
    std::optional<QString> now;
    std::atomic<bool> done = false;
    ASSERT_TRUE(pasteboard->readInBackground([&](const Pasteboard& contents) {
        now = contents.string();
        done = true;
    }));
    ASSERT_TRUE(waitForSession([&] { return done.load(); }));
    EXPECT_EQ(now, QStringLiteral("程序写的 after it"));
}

}  // namespace clipboard_on_wayland_tests
