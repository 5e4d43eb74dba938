#pragma once

#include "Base/BulkMemory.h"
#include "Base/SerialQueue.h"
#include "Capture/ScrollStitcher.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The stitcher of one scrolling capture, on a queue of its own ("Tovrane.ScrollCapture.Assembly")
// that runs its operations one at a time, off the main thread. Completions arrive on the main
// thread. Owned by one shared_ptr: releasing it drops the operations not yet begun and waits for
// the one under way, so that no operation runs once its owner has let it go.
class ScrollAssembly : public std::enable_shared_from_this<ScrollAssembly> {
    struct Passkey { };

public:
    // The height the scrolling capture asks of its result.
    static constexpr int maximumHeight = 30000;

    struct Result {
        QImage image;
        QByteArray png;
    };

    // The assembly over the first frame of a stream; absent when the stitcher refuses the frame.
    static std::shared_ptr<ScrollAssembly> make(const QImage& first);

    ScrollAssembly(Passkey, ScrollStitcher stitcher);
    ScrollAssembly(const ScrollAssembly&) = delete;
    ScrollAssembly& operator=(const ScrollAssembly&) = delete;

    // Appends one frame; `completion` gets the outcome and the stitched height after it.
    void append(QImage frame, std::function<void(ScrollStitcher::Progress, std::int64_t)> completion);
    // Takes the stitched image and its PNG; nothing unless both exist.
    void takeResult(std::function<void(std::optional<Result>)> completion);

    // `image` as PNG (one image, no properties); absent when encoding fails.
    static std::optional<QByteArray> encode(const QImage& image);

private:
    // Declared first, so that it ends last: once the stitcher's buffers are gone, the block of
    // memory kept for the next frame goes back to the system too.
    struct ReleaseKeptMemory {
        ReleaseKeptMemory() = default;
        ReleaseKeptMemory(const ReleaseKeptMemory&) = delete;
        ReleaseKeptMemory& operator=(const ReleaseKeptMemory&) = delete;
        ~ReleaseKeptMemory() { BulkMemory::trim(); }
    };
    ReleaseKeptMemory m_releaseKept;
    ScrollStitcher m_stitcher;
    // Last, so that it ends first, while the stitcher is there for the operation under way.
    SerialQueue m_queue;
};
