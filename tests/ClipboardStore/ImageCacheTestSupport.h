#pragma once

#include "ClipboardStore/ClipboardImageCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace image_cache_support {

// Runs the main thread's queued work until `done` holds. Only for waiting on real work on other
// threads (decodes, conversions, recognition) that reports back to the main thread; bounded so a
// fault fails the test instead of hanging it.
template <typename Predicate>
bool spinUntil(Predicate done, int milliseconds = 10'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A decoder the test controls: it counts its calls and, while held, keeps each decode waiting.
// `make` gives the decoded image (by default a green square of the asked size).
struct HeldDecoder {
    std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    std::atomic<int> calls{0};
    std::atomic<bool> fails{false};
    std::function<std::optional<QImage>(const QUrl&, int)> make = [](const QUrl&, int pixels) {
        QImage image(pixels, pixels, QImage::Format_ARGB32);
        image.fill(Qt::green);
        return std::optional(image);
    };

    void release()
    {
        {
            std::lock_guard guard(mutex);
            held = false;
        }
        wake.notify_all();
    }

    static ClipboardImageCache::Decoder of(const std::shared_ptr<HeldDecoder>& self)
    {
        return [self](const QUrl& url, int pixels) -> std::optional<QImage> {
            ++self->calls;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait_for(lock, std::chrono::seconds(10), [&] { return !self->held; });
            }
            if (self->fails.load()) return std::nullopt;
            return self->make(url, pixels);
        };
    }
};

}  // namespace image_cache_support
