#pragma once

#include "Base/Locked.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/TransferError.h"

#include <QHash>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// The in-band file frames of one session, picked out of its frame stream by transfer id: a pull
// that runs over the session registers its transfer id and reads the chunks and replies meant for
// it as a stream of its own. Each stream holds at most `streamCapacity` frames: the session's reader
// reads no further packet while a stream is full, so a slow pull slows its sender through TCP
// instead of piling the file up in memory. Every member is safe from any thread.
class InBandFileMailbox {
public:
    static constexpr std::size_t streamCapacity = 64;

    // The normal end of a stream.
    struct End {
        bool operator==(const End&) const = default;
    };
    // What a read gives: the next frame, the end, or the error the stream ended with.
    using Item = std::variant<SyncFrame, End, TransferError>;

    // The consuming end of one transfer's frames.
    class Stream {
    public:
        // The next item, waiting at most `limit` for it; none when nothing came by then.
        std::optional<Item> next(std::chrono::milliseconds limit);
        // The next item when one is there, without waiting.
        std::optional<Item> tryNext();
        std::size_t bufferedForTesting() const;

    private:
        friend class InBandFileMailbox;
        // False when the stream is full after this push: `onSpace` then runs once, on the thread
        // that frees a place (or ends the stream). A push into an ended stream does nothing.
        bool push(SyncFrame frame, std::function<void()> onSpace);
        void finish(std::variant<End, TransferError> outcome);
        std::optional<Item> take(std::unique_lock<std::mutex>& lock);

        mutable std::mutex m_mutex;
        std::condition_variable m_changed;
        std::deque<SyncFrame> m_frames;
        std::optional<std::variant<End, TransferError>> m_outcome;
        std::function<void()> m_onSpace;
    };

    // A new stream for the transfer; one registered earlier under the same id ends with `cancelled`.
    std::shared_ptr<Stream> registerTransfer(const QUuid& transferID);
    // Hands the frame to the transfer's stream; without one the frame is dropped. False when the
    // stream is full now: `onSpace` runs once when the consumer has taken a frame or the stream
    // ended; it is not called when the answer is true.
    bool deliver(SyncFrame frame, const QUuid& transferID, std::function<void()> onSpace = {});
    // Removes the transfer's stream and ends it normally.
    void unregisterTransfer(const QUuid& transferID);
    // Ends every stream with the error and forgets them; the mailbox stays usable.
    void failAll(const TransferError& error);

private:
    Locked<QHash<QUuid, std::shared_ptr<Stream>>> m_waiters;
};
