#include "Capture/ScrollAssembly.h"

#include "Capture/CaptureImage.h"

#include <utility>

std::shared_ptr<ScrollAssembly> ScrollAssembly::make(const QImage& first)
{
    auto stitcher = ScrollStitcher::make(first, maximumHeight);
    if (!stitcher) return nullptr;
    return std::make_shared<ScrollAssembly>(Passkey{}, std::move(*stitcher));
}

ScrollAssembly::ScrollAssembly(Passkey, ScrollStitcher stitcher)
    : m_stitcher(std::move(stitcher)), m_queue(QStringLiteral("Tovrane.ScrollCapture.Assembly"))
{
}

void ScrollAssembly::append(QImage frame, std::function<void(ScrollStitcher::Progress, std::int64_t)> completion)
{
    // The queue ends with the assembly (its last member), which waits there for the operation
    // under way: `this` is alive in every closure, and one that finds the assembly going does
    // nothing.
    m_queue.async([this, weak = weak_from_this(), frame = std::move(frame), completion = std::move(completion)]() mutable {
        if (weak.expired()) return;
        const ScrollStitcher::Progress progress = m_stitcher.append(frame);
        frame = QImage();
        const std::int64_t height = m_stitcher.height();
        if (completion)
            MainQueue::async([completion = std::move(completion), progress, height] { completion(progress, height); });
    });
}

void ScrollAssembly::takeResult(std::function<void(std::optional<Result>)> completion)
{
    m_queue.async([this, weak = weak_from_this(), completion = std::move(completion)]() mutable {
        if (weak.expired()) return;
        std::optional<Result> result;
        if (auto image = m_stitcher.takeResult()) {
            if (auto png = encode(*image)) result = Result{std::move(*image), std::move(*png)};
        }
        if (completion)
            MainQueue::async(
                [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
    });
}

std::optional<QByteArray> ScrollAssembly::encode(const QImage& image) { return CaptureImage::pngData(image); }
