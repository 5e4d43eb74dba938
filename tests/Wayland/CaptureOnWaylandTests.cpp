#include "WaylandSession.h"

#include "Platform/Displays.h"
#include "Platform/Linux/WaylandScreenCapture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace capture_on_wayland_tests {

// The session's one output as the program's displays facility lists it.
class OneDisplay final : public Displays {
public:
    std::vector<Display> displays() const override
    {
        Display d;
        d.number = 1;
        d.frame = Rect(0, 0, 1024, 768);
        d.visibleFrame = d.frame;
        return {d};
    }
    std::optional<Display> mainDisplay() const override { return displays().front(); }
    Point qtOrigin() const override { return {}; }
};

// Whether every pixel of `image` is within a few steps of `colour`.
bool allOf(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) > 4 || std::abs(c.green() - colour.green()) > 4
                || std::abs(c.blue() - colour.blue()) > 4)
                return false;
        }
    return !image.isNull();
}

ScreenCapture::Result<QImage> stillOf(ScreenCapture& capture, ScreenCapture::StillRequest request)
{
    std::mutex mutex;
    std::optional<ScreenCapture::Result<QImage>> result;
    capture.still(request, [&](ScreenCapture::Result<QImage> r) {
        std::lock_guard guard(mutex);
        result = std::move(r);
    });
    waitForSession([&] {
        std::lock_guard guard(mutex);
        return result.has_value();
    });
    std::lock_guard guard(mutex);
    return result.value_or(ScreenCaptureError{ScreenCaptureError::Kind::timedOut, QStringLiteral("no answer")});
}

// What a Wayland client draws comes back through the compositor's screen copy: the whole display,
// a part of it at another size, and the frames of a stream, each the terminal's background colour
// (the terminal fills the output, and its text is only in the top-left corner).
TEST(CaptureOnWayland, ScreenCopyReturnsWhatAClientDrew)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    const QColor background(0xd0, 0x20, 0x30);
    // The terminal's background set by its own escape sequence (OSC 11).
    session->spawn({QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("printf '\\033]11;#d02030\\007'; exec sleep 60")});
    ASSERT_TRUE(waitForSession([&] { return session->focusedApplication() == QLatin1String("foot"); }));

    WaylandScreencopy::Missing missing = WaylandScreencopy::Missing::none;
    std::shared_ptr<WaylandScreencopy> copy = WaylandScreencopy::open(session->waylandDisplay(), &missing);
    ASSERT_TRUE(copy) << int(missing);
    auto lock = std::make_shared<std::mutex>();
    OneDisplay displays;
    WaylandScreenCapture capture(
        [copy, lock] {
            std::lock_guard guard(*lock);
            return copy->grab(std::chrono::seconds(5));
        },
        true, displays);

    const QRect part(600, 400, 200, 100);
    ScreenCapture::Result<QImage> whole = ScreenCaptureError{};
    // The terminal's first frame is drawn when it is drawn: until then the output is black.
    ASSERT_TRUE(waitForSession([&] {
        whole = stillOf(capture, {1, std::nullopt, QSize(1024, 768)});
        const QImage* image = std::get_if<QImage>(&whole);
        return image && allOf(image->copy(part), background);
    })) << (std::holds_alternative<ScreenCaptureError>(whole) ? std::get<ScreenCaptureError>(whole).message.toStdString()
                                                              : "not the colour");
    EXPECT_EQ(std::get<QImage>(whole).size(), QSize(1024, 768));
    EXPECT_EQ(std::get<QImage>(whole).format(), QImage::Format_RGB32);

    const auto scaled = stillOf(capture, {1, Rect(600, 400, 200, 100), QSize(100, 50)});
    ASSERT_TRUE(std::holds_alternative<QImage>(scaled));
    EXPECT_EQ(std::get<QImage>(scaled).size(), QSize(100, 50));
    EXPECT_TRUE(allOf(std::get<QImage>(scaled), background));

    const auto gone = stillOf(capture, {7, std::nullopt, QSize(10, 10)});
    ASSERT_TRUE(std::holds_alternative<ScreenCaptureError>(gone));
    EXPECT_EQ(std::get<ScreenCaptureError>(gone).kind, ScreenCaptureError::Kind::displayGone);

    auto queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.Test.Frames"));
    std::mutex framesLock;
    std::vector<ScreenCapture::Frame> frames;
    ScreenCapture::StreamRequest request;
    request.displayID = 1;
    request.sourceRect = Rect(600, 400, 200, 100);
    request.pixelSize = QSize(200, 100);
    auto stream = capture.startStream(request, queue,
                                      [&](ScreenCapture::Frame frame) {
                                          std::lock_guard guard(framesLock);
                                          frames.push_back(std::move(frame));
                                      },
                                      {});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ScreenCapture::Stream>>(stream));
    ASSERT_TRUE(waitForSession([&] {
        std::lock_guard guard(framesLock);
        return frames.size() >= 2;
    }));
    std::get<std::shared_ptr<ScreenCapture::Stream>>(stream)->stop();
    std::lock_guard guard(framesLock);
    EXPECT_TRUE(allOf(frames[0].image, background));
    EXPECT_EQ(frames[1].status, ScreenCapture::FrameStatus::idle) << "an unchanged picture comes as idle";
}

}  // namespace capture_on_wayland_tests
