#include "ClipboardStore/ClipboardImageCache.h"

#include "Shared/BoundedImageDecoder.h"

#include <QThreadPool>

#include <vector>

struct ClipboardImageCache::Opening {
    QString key;
    CancellationFlag flag;
    bool done = false;
    std::optional<QImage> result;
    std::vector<std::function<void()>> waiters;
};

struct ClipboardImageCache::Flight {
    QString key;
    QUrl url;
    CancellationFlag flag;
    Completion completion;
    quint64 generation = 0;
    quint64 removal = 0;
};

ClipboardImageCache::ClipboardImageCache(Size size, Decoder decoder)
    : m_size(size), m_decoder(std::move(decoder)), m_pool(std::make_unique<QThreadPool>()),
      m_openingPool(std::make_unique<QThreadPool>())
{
    m_cache.setMaxCost(costLimit(size));
    m_pool->setMaxThreadCount(size == Size::row ? 2 : 1);
    m_pool->setObjectName(QStringLiteral("Tovrane.ImageDecode"));
    // A replaced pre-decode may still be running; the next one does not wait behind it.
    m_openingPool->setMaxThreadCount(2);
}

ClipboardImageCache::~ClipboardImageCache()
{
    if (m_opening) m_opening->flag.cancel();
    m_pool->clear();  // queued decodes never start
    // The pools wait for running decodes when they go; their completions find the cache gone.
}

qint64 ClipboardImageCache::costLimit(Size size) { return size == Size::row ? 16'777'216 : 8'388'608; }

qint64 ClipboardImageCache::cost(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

QString ClipboardImageCache::key(const QUrl& url)
{
    QUrl copy = url;
    const QString path = copy.path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1) copy.setPath(path.left(dot));  // a leading dot names a file, not an extension
    return copy.toString();
}

std::optional<QImage> ClipboardImageCache::thumbnail(const QUrl& url, int pixels)
{
    if (!url.isLocalFile()) return std::nullopt;
    // The decoder reads the first frame, applies the orientation and refuses oversized images.
    return BoundedImageDecoder::decodeFile(url.toLocalFile(), pixels);
}

std::optional<QImage> ClipboardImageCache::cached(const QUrl& url) const
{
    if (const QImage* image = m_cache.object(key(url))) return *image;
    return std::nullopt;
}

void ClipboardImageCache::prepareForOpening(const std::optional<QUrl>& url)
{
    const std::optional<QString> wanted = url ? std::optional(key(*url)) : std::nullopt;
    if (!m_opening && !wanted) return;
    if (m_opening && wanted && m_opening->key == *wanted) return;  // already in flight
    if (m_opening) m_opening->flag.cancel();
    m_opening.reset();
    if (!wanted || m_cache.contains(*wanted)) return;

    auto opening = std::make_shared<Opening>();
    opening->key = *wanted;
    m_opening = opening;
    std::weak_ptr<Opening> weak = opening;
    m_openingPool->start([weak, flag = opening->flag, decoder = m_decoder, target = *url, pixels = int(m_size)] {
        std::optional<QImage> result;
        if (!flag.isCancelled()) result = decoder(target, pixels);
        MainQueue::async([weak, result = std::move(result)] {
            auto opening = weak.lock();
            if (!opening) return;
            opening->done = true;
            opening->result = opening->flag.isCancelled() ? std::nullopt : result;
            auto waiters = std::move(opening->waiters);
            for (auto& waiter : waiters) waiter();
        });
    });
}

bool ClipboardImageCache::isDropped(const Flight& flight) const
{
    return flight.generation != m_generation || m_removals.value(flight.key) != flight.removal;
}

void ClipboardImageCache::finish(const std::shared_ptr<Flight>& flight, std::optional<QImage> image)
{
    if (flight->flag.isCancelled()) return;
    if (isDropped(*flight)) {
        flight->completion(std::nullopt);
        return;
    }
    if (image) m_cache.insert(flight->key, new QImage(*image), cost(*image));
    flight->completion(std::move(image));
}

ClipboardImageCache::Load ClipboardImageCache::load(const QUrl& url, Completion completion)
{
    auto flight = std::make_shared<Flight>();
    flight->key = key(url);
    flight->url = url;
    flight->completion = std::move(completion);
    flight->generation = m_generation;
    flight->removal = m_removals.value(flight->key);
    Load handle;
    handle.m_flag = flight->flag;

    if (auto hit = cached(url)) {
        flight->completion(std::move(hit));
        return handle;
    }
    if (m_opening && m_opening->key == flight->key) {
        std::shared_ptr<Opening> opening = m_opening;
        std::weak_ptr<int> alive = m_alive;
        auto resume = [this, alive, opening, flight] {
            if (alive.expired()) return;
            if (m_opening == opening) m_opening.reset();
            if (flight->flag.isCancelled()) return;
            if (opening->result && !isDropped(*flight))
                finish(flight, opening->result);
            else if (isDropped(*flight))
                flight->completion(std::nullopt);
            else
                decode(flight->url, flight);  // the pre-decode gave nothing: try through the pool
        };
        if (opening->done)
            resume();
        else
            opening->waiters.push_back(std::move(resume));
        return handle;
    }
    decode(url, flight);
    return handle;
}

void ClipboardImageCache::decode(const QUrl& url, const std::shared_ptr<Flight>& flight)
{
    std::weak_ptr<int> alive = m_alive;
    m_pool->start([this, alive, flight, url, decoder = m_decoder, pixels = int(m_size)] {
        // A load cancelled before its decode starts decodes nothing.
        std::optional<QImage> result;
        if (!flight->flag.isCancelled()) result = decoder(url, pixels);
        MainQueue::async([this, alive, flight, result = std::move(result)] {
            if (alive.expired()) return;
            finish(flight, result);
        });
    });
}

void ClipboardImageCache::remove(const QUrl& url)
{
    const QString k = key(url);
    if (m_opening && m_opening->key == k) {
        m_opening->flag.cancel();
        m_opening.reset();
    }
    ++m_removals[k];
    m_cache.remove(k);
}

void ClipboardImageCache::removeAll()
{
    if (m_opening) m_opening->flag.cancel();
    m_opening.reset();
    ++m_generation;
    m_removals.clear();
    m_cache.clear();
}
