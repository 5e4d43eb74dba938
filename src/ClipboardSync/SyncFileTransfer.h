#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardSync/InBandFileMailbox.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncFileRegistry.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/TransferError.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// Why a pull failed: a transfer error, the connection's error, or another failure (the frame codec,
// the cipher, the file system) by its description. Passed on unchanged from where it happened.
struct FilePullError {
    struct Other {
        QString description;
        bool operator==(const Other&) const = default;
    };
    std::variant<TransferError, SyncConnection::ConnectionError, Other> value;

    FilePullError(TransferError error) : value(std::move(error)) { }
    FilePullError(SyncConnection::ConnectionError error) : value(std::move(error)) { }
    FilePullError(Other other) : value(std::move(other)) { }
    static FilePullError fromSend(const SyncConnection::SendError& error);

    const TransferError* transferError() const { return std::get_if<TransferError>(&value); }
    bool is(TransferError::Kind kind) const { return transferError() && transferError()->kind == kind; }
    bool operator==(const FilePullError&) const = default;
};

// What a pull checks between steps; true once the pull is to end as cancelled.
using PullCancelCheck = std::function<bool()>;

// How a pull talks to the serving side: one request at a time, then the frames of its answer.
// Every operation blocks the pull's own thread; none runs on the main thread or the network queue.
class FilePullChannel {
public:
    virtual ~FilePullChannel();
    virtual std::optional<FilePullError> sendRequest(const FilePullRequestMessage& request) = 0;
    virtual SyncExpected<SyncFrame, FilePullError> nextFrame() = 0;
    // Ends the channel; called exactly once, after the pull.
    virtual void finish() = 0;
};

// The threads that serve files and run pulls. Each piece of work runs on a thread of its own, so a
// long file never holds up another; the owner's destructor stops them and waits (bounded) for them.
class SyncFileWorkers {
public:
    SyncFileWorkers() = default;
    ~SyncFileWorkers();
    SyncFileWorkers(const SyncFileWorkers&) = delete;
    SyncFileWorkers& operator=(const SyncFileWorkers&) = delete;

    // At most this many requests from other devices are served at once; more wait their turn, so
    // that a device asking for many files cannot make the program start threads without end.
    static constexpr int maxServing = 16;

    // Runs a pull on a thread of its own.
    void start(QualityOfService qos, std::function<void()> work);
    // Serves a request at utility priority, when one of the serving places is free.
    void serve(std::function<void()> work);
    // Set once the owner goes: running work checks it and ends early.
    const CancellationFlag& stopping() const { return m_stopping; }
    // Sets stopping() and waits until no work runs, at most `limit`; true when none runs.
    bool stopAndWait(Duration limit);
    int runningForTesting() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        int serving = 0;
        std::deque<std::function<void()>> waiting;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    CancellationFlag m_stopping;
};

// Serving files to other devices and pulling theirs. Every routine blocks the thread it runs on.
namespace SyncFileTransfer {

inline constexpr std::int64_t chunkSize = 262'144;
inline constexpr double requestWaitSeconds = 30.0;
inline constexpr double readWaitSeconds = 30.0;
inline constexpr const char* partialExtension = ".vosksync-part";
// At most one byte-driven progress report per this long.
inline constexpr Duration progressInterval = std::chrono::milliseconds(80);

// Blocking forms of the connection's operations, for the threads above: each returns once the
// connection has answered. A wait that `cancelled` ends closes the connection first.
std::optional<SyncConnection::SendError> sendAndWait(SyncConnection& connection, const QByteArray& payload, bool encrypt);
SyncExpected<QByteArray, SyncConnection::ConnectionError>
receiveAndWait(SyncConnection& connection, std::optional<double> timeoutSeconds, const PullCancelCheck& cancelled = {});

// Answers one file request over the connection: chunks of 256 KiB from `offset` (each sent and
// waited for before the next read), then "file_pull_done" with the count and the SHA-256 of
// exactly the bytes sent; "invalid_offset" past the end; "read_error" with the system's text on any
// failure. `stop` ends the chunks early (the done reply still goes out).
void streamFile(const QString& path, const QUuid& transferID, std::int64_t fileIndex, std::int64_t offset,
                SyncConnection& connection, const CancellationFlag& stop);

// Answers a request read from a session or a file connection: streams the registered file, or
// "not_found" with the request's transfer id as it was sent.
void answerRequest(const FilePullRequestMessage& request, const SyncFileRegistry& registry, SyncConnection& connection,
                   const CancellationFlag& stop);

// The serving side of a file connection: one request after another, each within 30 s, until "bye",
// a failed read, a frame that is not JSON or an envelope that does not decode; then closes.
void serveIncomingFileRequests(std::shared_ptr<SyncConnection> connection, const SyncFileRegistry& registry,
                               const CancellationFlag& stop);
// How many waits for a request the serving sides in this process have begun: counted once the
// wait is queued on the connection's network queue. Tests look inside.
std::uint64_t requestWaitsBegunForTesting();

// The channel over a dedicated connection of mode file: 30 s per read; finish says "bye" and closes.
std::unique_ptr<FilePullChannel> makeConnectionChannel(std::shared_ptr<SyncConnection> connection, PullCancelCheck cancelled);
// The channel over a session: registered in its mailbox at once; reads wait without limit and end
// with peerOffline or the stream's error (also when the pull is cancelled while a read waits);
// finish unregisters.
std::unique_ptr<FilePullChannel> makeInBandChannel(std::shared_ptr<SyncConnection> connection,
                                                   std::shared_ptr<InBandFileMailbox> mailbox, const QUuid& transferID,
                                                   PullCancelCheck cancelled);

using ProgressCallback = std::function<void(const SyncTransferProgress&)>;
using BytesDelta = std::function<void(std::int64_t)>;

// Receives a whole manifest into the transfer's staging folder and commits it; the committed URLs.
SyncExpected<QList<QUrl>, FilePullError> executeFilePull(const RemoteFileInfo& info, FilePullChannel& channel,
                                                         const SyncCacheManager& cacheManager, const ProgressCallback& onProgress,
                                                         const PullCancelCheck& cancelled, const Clock& clock);

// Receives one file into its partial file, resuming from the partial file's size, verifies it and
// moves it to `destPath`.
std::optional<FilePullError> pullSingleFile(const SharedFileEntry& entry, const QUuid& transferID, const QString& partPath,
                                            const QString& destPath, FilePullChannel& channel, bool allowRetryFromZero,
                                            const BytesDelta& onBytesDelta, const PullCancelCheck& cancelled);

}  // namespace SyncFileTransfer
