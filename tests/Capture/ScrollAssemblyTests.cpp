#include "Capture/ScrollAssembly.h"

#include "support/ScrollDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRgb>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace sf = scroll_fixtures;

// Whether `image` shows rows [top, top + image height) of `document`.
bool showsDocument(const QImage& image, const QImage& document, int top)
{
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    if (a.width() != document.width() || top + a.height() > document.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), document.constScanLine(top + y), std::size_t(a.width()) * 4) != 0) return false;
    return true;
}

}  // namespace

TEST(ScrollAssemblyTest, OperationsRunInTurnAndReportOnTheMainThread)
{
    const QImage document = sf::document({320, 3000, 41});
    const sf::FrameLayout layout{240};
    std::shared_ptr<ScrollAssembly> assembly = ScrollAssembly::make(sf::frame(document, 100, layout));
    ASSERT_TRUE(assembly);

    std::vector<std::string> events;
    std::optional<ScrollAssembly::Result> result;
    bool finished = false;
    for (int offset : {160, 280, 280, 200, 330}) {
        assembly->append(sf::frame(document, offset, layout), [&events, offset](ScrollStitcher::Progress p, std::int64_t height) {
            events.push_back(std::to_string(offset) + ":" + std::to_string(int(p)) + ":" + std::to_string(height)
                             + (MainQueue::isCurrent() ? "" : " off the main thread"));
        });
    }
    assembly->takeResult([&](std::optional<ScrollAssembly::Result> r) {
        events.push_back(MainQueue::isCurrent() ? "result" : "result off the main thread");
        result = std::move(r);
        finished = true;
    });
    // Completions come through the main thread's event loop, never inside the calls.
    EXPECT_TRUE(events.empty());

    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished);
    // Each append saw the one before it: the heights grow by the shifts in order.
    EXPECT_EQ(events, (std::vector<std::string>{"160:0:300", "280:0:420", "280:1:420", "200:2:420", "330:0:470", "result"}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->image.height(), 470);
    EXPECT_TRUE(showsDocument(result->image, document, 100));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(result->png, "PNG"));
    EXPECT_EQ(decoded.size(), result->image.size());
    EXPECT_TRUE(showsDocument(decoded, document, 100));
}

TEST(ScrollAssemblyTest, ReleasedWithWorkQueuedItEndsThereAndItsThreadWithIt)
{
    // The threads named as the assembly's queue names its thread (15 bytes kept).
    const auto assemblyThreads = [] {
        QSet<QString> ids;
        for (const auto& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Tovrane.ScrollC") ids.insert(task);
        }
        return ids;
    };
    const QSet<QString> before = assemblyThreads();
    const QImage document = sf::document({640, 20000, 7});
    const sf::FrameLayout layout{480};
    std::shared_ptr<ScrollAssembly> assembly = ScrollAssembly::make(sf::frame(document, 0, layout));
    ASSERT_TRUE(assembly);
    for (int offset = 40; offset < 8000; offset += 40)
        assembly->append(sf::frame(document, offset, layout), [](ScrollStitcher::Progress, std::int64_t) {});
    assembly->takeResult([](std::optional<ScrollAssembly::Result>) {});
    const std::weak_ptr<ScrollAssembly> weak = assembly;
    // The release comes back once the operation under way has ended, the rest dropped: the
    // assembly and its queue's thread are gone by then, so nothing of it runs afterwards.
    assembly.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE((assemblyThreads() - before).isEmpty());
    QCoreApplication::sendPostedEvents();
}

TEST(ScrollAssemblyTest, NoAssemblyForARefusedFirstFrameAndNoResultOnceTaken)
{
    QImage narrow(31, 200, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    EXPECT_FALSE(ScrollAssembly::make(narrow));
    EXPECT_FALSE(ScrollAssembly::encode(QImage()));

    const QImage document = sf::document({200, 600, 42});
    auto assembly = ScrollAssembly::make(sf::frame(document, 0, {100}));
    ASSERT_TRUE(assembly);
    std::vector<bool> results;
    for (int i = 0; i < 2; ++i)
        assembly->takeResult([&](std::optional<ScrollAssembly::Result> r) { results.push_back(r.has_value()); });
    QElapsedTimer timer;
    timer.start();
    while (results.size() < 2 && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}
