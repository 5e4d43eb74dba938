#include "ClipboardSync/InBandFileMailbox.h"

#include <utility>
#include <vector>

std::optional<InBandFileMailbox::Item> InBandFileMailbox::Stream::take(std::unique_lock<std::mutex>& lock)
{
    if (!m_frames.empty()) {
        Item item = std::move(m_frames.front());
        m_frames.pop_front();
        std::function<void()> onSpace = std::exchange(m_onSpace, nullptr);
        lock.unlock();
        if (onSpace) onSpace();
        return item;
    }
    if (m_outcome) {
        if (const auto* error = std::get_if<TransferError>(&*m_outcome)) return Item(*error);
        return Item(End{});
    }
    return std::nullopt;
}

std::optional<InBandFileMailbox::Item> InBandFileMailbox::Stream::next(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [this] { return !m_frames.empty() || m_outcome.has_value(); });
    return take(lock);
}

std::optional<InBandFileMailbox::Item> InBandFileMailbox::Stream::tryNext()
{
    std::unique_lock lock(m_mutex);
    return take(lock);
}

std::size_t InBandFileMailbox::Stream::bufferedForTesting() const
{
    std::lock_guard guard(m_mutex);
    return m_frames.size();
}

bool InBandFileMailbox::Stream::push(SyncFrame frame, std::function<void()> onSpace)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_outcome) return true;
        m_frames.push_back(std::move(frame));
        if (m_frames.size() >= streamCapacity) {
            m_onSpace = std::move(onSpace);
            m_changed.notify_all();
            return false;
        }
    }
    m_changed.notify_all();
    return true;
}

void InBandFileMailbox::Stream::finish(std::variant<End, TransferError> outcome)
{
    std::function<void()> onSpace;
    {
        std::lock_guard guard(m_mutex);
        if (m_outcome) return;
        m_outcome = std::move(outcome);
        // Frames already buffered are still read before the end; the session's reader goes on.
        onSpace = std::exchange(m_onSpace, nullptr);
    }
    m_changed.notify_all();
    if (onSpace) onSpace();
}

std::shared_ptr<InBandFileMailbox::Stream> InBandFileMailbox::registerTransfer(const QUuid& transferID)
{
    auto stream = std::make_shared<Stream>();
    std::shared_ptr<Stream> replaced = m_waiters.withLock([&](QHash<QUuid, std::shared_ptr<Stream>>& waiters) {
        std::shared_ptr<Stream> old = waiters.take(transferID);
        waiters.insert(transferID, stream);
        return old;
    });
    if (replaced) replaced->finish(TransferError::makeCancelled());
    return stream;
}

bool InBandFileMailbox::deliver(SyncFrame frame, const QUuid& transferID, std::function<void()> onSpace)
{
    const std::shared_ptr<Stream> stream = m_waiters.withLock(
        [&](const QHash<QUuid, std::shared_ptr<Stream>>& waiters) { return waiters.value(transferID); });
    if (!stream) return true;
    return stream->push(std::move(frame), std::move(onSpace));
}

void InBandFileMailbox::unregisterTransfer(const QUuid& transferID)
{
    const std::shared_ptr<Stream> stream = m_waiters.withLock(
        [&](QHash<QUuid, std::shared_ptr<Stream>>& waiters) { return waiters.take(transferID); });
    if (stream) stream->finish(End{});
}

void InBandFileMailbox::failAll(const TransferError& error)
{
    const QHash<QUuid, std::shared_ptr<Stream>> streams = m_waiters.withLock(
        [](QHash<QUuid, std::shared_ptr<Stream>>& waiters) { return std::exchange(waiters, {}); });
    for (const std::shared_ptr<Stream>& stream : streams) stream->finish(error);
}
