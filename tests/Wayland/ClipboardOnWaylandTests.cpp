#include "ProgramOnWayland.h"
#include "WaylandSessionSuite.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"

#include "support/ScopedEnvironment.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <chrono>
#include <optional>

namespace clipboard_on_wayland_tests {

using namespace std::chrono_literals;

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

}  // namespace clipboard_on_wayland_tests
