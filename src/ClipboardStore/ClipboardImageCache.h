#pragma once

#include "Base/SerialQueue.h"

#include <QCache>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Decoded, downscaled images of the history's image files, kept in memory up to a cost limit.
// Files are decoded off the main thread on the cache's own pool (2 threads for row thumbnails,
// 1 for previews); the one image shown first when the panel opens can be decoded ahead of time.
// Every member but thumbnail() is used on the main thread; results are delivered there.
class ClipboardImageCache {
public:
    // The largest side of a decoded image, in pixels.
    enum class Size { row = 400, preview = 1024 };

    // Decodes the file at a URL to at most `pixels` on its longest side (any thread).
    using Decoder = std::function<std::optional<QImage>(const QUrl& url, int pixels)>;
    using Completion = std::function<void(std::optional<QImage>)>;

    // A load in flight; cancelling it means its completion never runs and nothing is cached.
    class Load {
    public:
        void cancel() const { m_flag.cancel(); }
        bool isCancelled() const { return m_flag.isCancelled(); }

    private:
        friend class ClipboardImageCache;
        CancellationFlag m_flag;
    };

    explicit ClipboardImageCache(Size size, Decoder decoder = &ClipboardImageCache::thumbnail);
    ~ClipboardImageCache();
    ClipboardImageCache(const ClipboardImageCache&) = delete;
    ClipboardImageCache& operator=(const ClipboardImageCache&) = delete;

    Size size() const { return m_size; }
    static qint64 costLimit(Size size);
    static qint64 cost(const QImage& image);
    // The cache key of a file: its URL without the extension, so a TIFF and the PNG that
    // replaces it share one entry.
    static QString key(const QUrl& url);

    // Starts decoding `url` ahead of its first load (outside the pool), or with no URL cancels
    // the one in flight. Only one such decode is in flight at a time.
    void prepareForOpening(const std::optional<QUrl>& url);
    // The image of `url` from the cache, else decoded. A cached image is delivered at once;
    // otherwise `completion` runs later on the main thread, with no image when the file cannot
    // be decoded or was removed from the cache meanwhile. A cancelled load delivers nothing.
    Load load(const QUrl& url, Completion completion);
    // Forgets the entry of `url`; a pre-decode or load of it in flight delivers no image.
    void remove(const QUrl& url);
    // Cancels the pre-decode and empties the cache; loads in flight deliver no image.
    void removeAll();

    // The cached image of `url`, read synchronously.
    std::optional<QImage> cached(const QUrl& url) const;
    qint64 totalCost() const { return m_cache.totalCost(); }
    bool isOpening() const { return m_opening != nullptr; }

    // The file decoded upright with its longest side at most `pixels` (the first frame of an
    // animated image); no image for unreadable files and declared sizes beyond the decoder's
    // bound. Any thread.
    static std::optional<QImage> thumbnail(const QUrl& url, int pixels);

private:
    struct Opening;
    struct Flight;

    void decode(const QUrl& url, const std::shared_ptr<Flight>& flight);
    void finish(const std::shared_ptr<Flight>& flight, std::optional<QImage> image);
    bool isDropped(const Flight& flight) const;

    Size m_size;
    Decoder m_decoder;
    QCache<QString, QImage> m_cache;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<QThreadPool> m_openingPool;
    std::shared_ptr<Opening> m_opening;
    // Bumped by removeAll(); a load started under an older value caches and delivers no image.
    quint64 m_generation = 0;
    // Per key: bumped by remove().
    QHash<QString, quint64> m_removals;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
