#include "Capture/ScrollAssembly.h"

#include "support/ScrollDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRgb>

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
    // Completions come through the main thread's event loop, never inside the calls; the queued
    // work keeps the assembly alive without the caller's reference.
    EXPECT_TRUE(events.empty());
    assembly.reset();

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
