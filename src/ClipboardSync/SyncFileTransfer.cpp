#include "ClipboardSync/SyncFileTransfer.h"

#include "Base/WriteAll.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/SyncPathSanitizer.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long a blocking wait gives the connection to answer before it is closed. The connection's own
// time-outs come far earlier; this only keeps a stuck queue from holding a thread for ever.
constexpr auto transferAnswerLimit = std::chrono::minutes(10);
// How often a blocked wait looks at its cancellation.
constexpr auto transferPollStep = std::chrono::milliseconds(20);

QString transferErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// SHA-256 through the cryptography library, which uses the processor's instructions for it.
class TransferDigest {
public:
    TransferDigest() { EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }
    ~TransferDigest() { EVP_MD_CTX_free(m_context); }
    TransferDigest(const TransferDigest&) = delete;
    TransferDigest& operator=(const TransferDigest&) = delete;
    void addData(const QByteArray& bytes) { addData(bytes.constData(), std::size_t(bytes.size())); }
    void addData(const char* bytes, std::size_t size) { EVP_DigestUpdate(m_context, bytes, size); }
    // The lower-case hexadecimal digest.
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* m_context = EVP_MD_CTX_new();
};

// One answer from the network queue, waited for on another thread.
template <typename Value>
class TransferAnswer {
public:
    void set(Value value)
    {
        {
            std::lock_guard guard(m_mutex);
            if (m_value) return;
            m_value.emplace(std::move(value));
        }
        m_changed.notify_all();
    }
    // Waits one step; the value once it is there.
    std::optional<Value> waitStep(std::chrono::milliseconds step)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, step, [this] { return m_value.has_value(); });
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Value> m_value;
};

// Waits for the answer; closes the connection once when `cancelled` turns true or the limit passes,
// after which the connection's own answer (closed) is still waited for, briefly.
template <typename Value>
std::optional<Value> awaitAnswer(TransferAnswer<Value>& answer, SyncConnection& connection, const PullCancelCheck& cancelled)
{
    const auto end = std::chrono::steady_clock::now() + transferAnswerLimit;
    std::optional<std::chrono::steady_clock::time_point> closedAt;
    for (;;) {
        if (auto value = answer.waitStep(transferPollStep)) return value;
        const auto now = std::chrono::steady_clock::now();
        if (!closedAt && ((cancelled && cancelled()) || now > end)) {
            connection.close();
            closedAt = now;
        }
        if (closedAt && now - *closedAt > std::chrono::seconds(10)) return std::nullopt;
    }
}

QString sendErrorText(const SyncConnection::SendError& error)
{
    if (std::holds_alternative<SyncFrame::CodecError>(error)) return QStringLiteral("frame codec error");
    if (std::holds_alternative<VoskSyncCrypto::Failure>(error)) return QStringLiteral("cipher failure");
    return QStringLiteral("connection error");
}

template <typename Message>
std::optional<SyncConnection::SendError> sendMessage(SyncConnection& connection, const Message& message)
{
    const auto frame = SyncFrame::encodeJSON(message);
    if (!frame) return SyncConnection::SendError{frame.error()};
    return SyncFileTransfer::sendAndWait(connection, frame.value(), true);
}

void sendFileError(SyncConnection& connection, const QString& transferID, std::int64_t fileIndex, const QString& code,
                   const QString& message)
{
    FilePullErrorMessage reply;
    reply.transferId = transferID;
    reply.fileIndex = fileIndex;
    reply.code = code;
    reply.message = message;
    sendMessage(connection, reply);
}

// A file descriptor closed on every path.
class TransferFile {
public:
    explicit TransferFile(int fd = -1) : m_fd(fd) { }
    ~TransferFile() { close(); }
    TransferFile(const TransferFile&) = delete;
    TransferFile& operator=(const TransferFile&) = delete;
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // 0, or the error number of a failed close.
    int close()
    {
        if (m_fd < 0) return 0;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Writes one file's chunks in order on a thread of its own, so that the pull hashes a chunk and
// receives the next while the last one goes to the file. At most `depth` chunks wait. After the
// first failed write nothing more is written (the file keeps the prefix written before it) and the
// failure is kept. The destructor writes what still waits, then ends the thread: the owner keeps
// the file open until then.
class TransferChunkWriter {
public:
    static constexpr std::size_t depth = 4;

    explicit TransferChunkWriter(int fd) : m_fd(fd), m_thread([this] { run(); }) { }
    ~TransferChunkWriter()
    {
        {
            std::lock_guard guard(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TransferChunkWriter(const TransferChunkWriter&) = delete;
    TransferChunkWriter& operator=(const TransferChunkWriter&) = delete;

    // Queues the bytes (waiting while `depth` chunks wait); false once a write has failed.
    bool write(QByteArray bytes)
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_queue.size() < depth || m_error != 0; });
            if (m_error != 0) return false;
            m_queue.push_back(std::move(bytes));
        }
        m_changed.notify_all();
        return true;
    }
    // Waits until every queued chunk is written; 0, or the error number of the failed write.
    int drain()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
        return m_error;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty()) return;
            QByteArray bytes = std::move(m_queue.front());
            m_queue.pop_front();
            const bool failedBefore = m_error != 0;
            m_writing = true;
            lock.unlock();
            int error = 0;
            if (!failedBefore && !Descriptor::writeAll(m_fd, bytes)) error = errno ? errno : EIO;
            bytes = QByteArray();
            lock.lock();
            if (error != 0 && m_error == 0) m_error = error;
            m_writing = false;
            m_changed.notify_all();
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    bool m_writing = false;
    bool m_closing = false;
    int m_error = 0;
    std::thread m_thread;  // last: starts once the members above exist
};

FilePullError fileSystemError(int code) { return FilePullError::Other{transferErrorText(code)}; }
FilePullError fileSystemError(const std::error_code& code)
{
    return FilePullError::Other{QString::fromLocal8Bit(code.message().c_str())};
}

class ConnectionPullChannel final : public FilePullChannel {
public:
    ConnectionPullChannel(std::shared_ptr<SyncConnection> connection, PullCancelCheck cancelled)
        : m_connection(std::move(connection)), m_cancelled(std::move(cancelled))
    {
    }
    std::optional<FilePullError> sendRequest(const FilePullRequestMessage& request) override
    {
        if (const auto error = sendMessage(*m_connection, request)) return FilePullError::fromSend(*error);
        return std::nullopt;
    }
    // While a file's chunks come, the next packet is asked for before the chunk is handed on, so
    // that the connection reads and opens it while the pull writes and hashes this one.
    SyncExpected<SyncFrame, FilePullError> nextFrame() override
    {
        if (!m_pending) m_pending = startReceive();
        const std::shared_ptr<TransferAnswer<Received>> answer = std::move(m_pending);
        m_pending.reset();
        const auto packet = awaitAnswer(*answer, *m_connection, m_cancelled);
        if (m_cancelled && m_cancelled() && (!packet || !packet->ok())) return FilePullError(TransferError::makeCancelled());
        if (!packet) return FilePullError(SyncConnection::ConnectionError::makeTimeout());
        if (!packet->ok()) return FilePullError(packet->error());
        auto frame = SyncFrame::decode(packet->value());
        if (!frame) return FilePullError(FilePullError::Other{QStringLiteral("frame codec error")});
        if (std::holds_alternative<SyncFrame::fileChunk>(frame.value().value)) m_pending = startReceive();
        return std::move(frame.value());
    }
    void finish() override
    {
        sendMessage(*m_connection, ByeMessage{});
        m_connection->close();
    }

private:
    using Received = SyncExpected<QByteArray, SyncConnection::ConnectionError>;
    std::shared_ptr<TransferAnswer<Received>> startReceive()
    {
        auto answer = std::make_shared<TransferAnswer<Received>>();
        m_connection->receiveRawPacket(true, SyncFileTransfer::readWaitSeconds,
                                       [answer](Received result) { answer->set(std::move(result)); });
        return answer;
    }

    std::shared_ptr<SyncConnection> m_connection;
    PullCancelCheck m_cancelled;
    std::shared_ptr<TransferAnswer<Received>> m_pending;
};

class InBandPullChannel final : public FilePullChannel {
public:
    InBandPullChannel(std::shared_ptr<SyncConnection> connection, std::shared_ptr<InBandFileMailbox> mailbox,
                      const QUuid& transferID, PullCancelCheck cancelled)
        : m_connection(std::move(connection)), m_mailbox(std::move(mailbox)), m_transferID(transferID),
          m_cancelled(std::move(cancelled)), m_stream(m_mailbox->registerTransfer(transferID))
    {
    }
    std::optional<FilePullError> sendRequest(const FilePullRequestMessage& request) override
    {
        if (const auto error = sendMessage(*m_connection, request)) return FilePullError::fromSend(*error);
        return std::nullopt;
    }
    SyncExpected<SyncFrame, FilePullError> nextFrame() override
    {
        for (;;) {
            if (auto item = m_stream->next(transferPollStep)) {
                if (auto* frame = std::get_if<SyncFrame>(&*item)) return std::move(*frame);
                if (const auto* error = std::get_if<TransferError>(&*item)) return FilePullError(*error);
                return FilePullError(TransferError::makePeerOffline());
            }
            // A pull cancelled while it waits ends as the stream's end would.
            if (m_cancelled && m_cancelled()) return FilePullError(TransferError::makePeerOffline());
        }
    }
    void finish() override { m_mailbox->unregisterTransfer(m_transferID); }

private:
    std::shared_ptr<SyncConnection> m_connection;
    std::shared_ptr<InBandFileMailbox> m_mailbox;
    QUuid m_transferID;
    PullCancelCheck m_cancelled;
    std::shared_ptr<InBandFileMailbox::Stream> m_stream;
};

// The counters of one pull, shared by its files.
struct PullCounters {
    const RemoteFileInfo& info;
    const SyncFileTransfer::ProgressCallback& onProgress;
    const Clock& clock;
    std::int64_t doneBytes = 0;
    int finishedFiles = 0;
    int totalFiles = 1;
    std::optional<Duration> lastReport;

    void report() const
    {
        if (!onProgress) return;
        SyncTransferProgress progress;
        progress.transferID = info.transferID;
        progress.originDeviceName = info.originDeviceName;
        progress.bytesReceived = std::max<std::int64_t>(0, std::min(info.totalBytes, doneBytes));
        progress.totalBytes = info.totalBytes < 2 ? 1 : info.totalBytes;
        progress.completedFiles = finishedFiles;
        progress.totalFiles = totalFiles;
        onProgress(progress);
    }
    void bytes(std::int64_t delta)
    {
        doneBytes += delta;
        const Duration now = clock.uptime();
        if (lastReport && now - *lastReport < SyncFileTransfer::progressInterval) return;
        lastReport = now;
        report();
    }
};

}  // namespace

FilePullError FilePullError::fromSend(const SyncConnection::SendError& error)
{
    if (const auto* connection = std::get_if<SyncConnection::ConnectionError>(&error)) return *connection;
    return Other{sendErrorText(error)};
}

FilePullChannel::~FilePullChannel() = default;

// ---- workers

SyncFileWorkers::~SyncFileWorkers() { stopAndWait(std::chrono::seconds(10)); }

void SyncFileWorkers::start(QualityOfService qos, std::function<void()> work)
{
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard guard(state->mutex);
        ++state->running;
    }
    std::thread([state, qos, work = std::move(work)]() mutable {
        applyQualityOfService(qos);
        work();
        // What the work holds (a connection among it) goes before the owner may go on.
        work = nullptr;
        {
            std::lock_guard guard(state->mutex);
            --state->running;
        }
        state->idle.notify_all();
    }).detach();
}

void SyncFileWorkers::serve(std::function<void()> work)
{
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard guard(state->mutex);
        if (state->serving >= maxServing) {
            state->waiting.push_back(std::move(work));
            return;
        }
        ++state->serving;
        ++state->running;
    }
    std::thread([state, first = std::move(work)]() mutable {
        applyQualityOfService(QualityOfService::utility);
        std::function<void()> work = std::move(first);
        for (;;) {
            work();
            work = nullptr;
            std::lock_guard guard(state->mutex);
            if (state->waiting.empty()) {
                --state->serving;
                --state->running;
                break;
            }
            work = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        state->idle.notify_all();
    }).detach();
}

bool SyncFileWorkers::stopAndWait(Duration limit)
{
    m_stopping.cancel();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(m_state->mutex);
        dropped.swap(m_state->waiting);
    }
    dropped.clear();
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, limit, [this] { return m_state->running == 0; });
}

int SyncFileWorkers::runningForTesting() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->running;
}

// ---- blocking connection steps

std::optional<SyncConnection::SendError> SyncFileTransfer::sendAndWait(SyncConnection& connection, const QByteArray& payload,
                                                                       bool encrypt)
{
    auto answer = std::make_shared<TransferAnswer<std::optional<SyncConnection::SendError>>>();
    connection.sendRawPacket(payload, encrypt,
                             [answer](std::optional<SyncConnection::SendError> error) { answer->set(std::move(error)); });
    const auto result = awaitAnswer(*answer, connection, {});
    if (!result) return SyncConnection::SendError{SyncConnection::ConnectionError::makeTimeout()};
    return *result;
}

namespace {

std::atomic<std::uint64_t> requestWaitsBegun{0};

// receiveAndWait, counting the wait in `begun` once it is queued.
SyncExpected<QByteArray, SyncConnection::ConnectionError> receiveAndWaitCounted(SyncConnection& connection,
                                                                                std::optional<double> timeoutSeconds,
                                                                                const PullCancelCheck& cancelled,
                                                                                std::atomic<std::uint64_t>* begun)
{
    using Received = SyncExpected<QByteArray, SyncConnection::ConnectionError>;
    auto answer = std::make_shared<TransferAnswer<Received>>();
    connection.receiveRawPacket(true, timeoutSeconds, [answer](Received result) { answer->set(std::move(result)); });
    if (begun) ++*begun;
    auto result = awaitAnswer(*answer, connection, cancelled);
    if (!result) return SyncConnection::ConnectionError::makeTimeout();
    return std::move(*result);
}

}  // namespace

SyncExpected<QByteArray, SyncConnection::ConnectionError> SyncFileTransfer::receiveAndWait(SyncConnection& connection,
                                                                                           std::optional<double> timeoutSeconds,
                                                                                           const PullCancelCheck& cancelled)
{
    return receiveAndWaitCounted(connection, timeoutSeconds, cancelled, nullptr);
}

std::uint64_t SyncFileTransfer::requestWaitsBegunForTesting() { return requestWaitsBegun.load(); }

// ---- serving

void SyncFileTransfer::streamFile(const QString& path, const QUuid& transferID, std::int64_t fileIndex, std::int64_t offset,
                                  SyncConnection& connection, const CancellationFlag& stop)
{
    const QString transferText = SyncProtocol::uuidText(transferID);
    auto readError = [&](const QString& description) {
        sendFileError(connection, transferText, fileIndex, QStringLiteral("read_error"), description);
    };
    TransferFile file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) return readError(transferErrorText(errno));
    struct stat status { };
    if (::fstat(file.fd(), &status) != 0) return readError(transferErrorText(errno));
    const std::int64_t size = S_ISREG(status.st_mode) ? std::int64_t(status.st_size) : 0;
    if (offset > size) {
        sendFileError(connection, transferText, fileIndex, QStringLiteral("invalid_offset"), QStringLiteral("invalid_offset"));
        return;
    }
    if (::lseek(file.fd(), off_t(offset), SEEK_SET) < 0) return readError(transferErrorText(errno));

    TransferDigest hash;
    std::int64_t position = offset;
    std::int64_t sent = 0;
    // Each chunk is read straight into its frame, behind the header the codec writes for it, so
    // the bytes are not copied on their way to the connection. The buffer is used again for the
    // next chunk once the connection has taken this one (it no longer shares it by then).
    constexpr qsizetype headerSize = qsizetype(SyncWire::fileChunkHeaderSize);
    QByteArray frame;
    frame.reserve(headerSize + qsizetype(chunkSize));
    while (!stop.isCancelled()) {
        const auto header = SyncFrame::encode(
            SyncFrame{SyncFrame::fileChunk{transferID, std::uint32_t(fileIndex), std::uint64_t(position), {}}});
        if (!header || header.value().size() != headerSize) return readError(QStringLiteral("frame codec error"));
        frame.resize(headerSize + qsizetype(chunkSize));
        std::memcpy(frame.data(), header.value().constData(), std::size_t(headerSize));
        ssize_t got = 0;
        do {
            got = ::read(file.fd(), frame.data() + headerSize, std::size_t(chunkSize));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return readError(transferErrorText(errno));
        if (got == 0) break;
        frame.resize(headerSize + qsizetype(got));
        // The chunk is hashed while the connection seals and writes it (both only read the bytes);
        // it is still taken by the connection before the next read.
        auto answer = std::make_shared<TransferAnswer<std::optional<SyncConnection::SendError>>>();
        connection.sendRawPacket(frame, true,
                                 [answer](std::optional<SyncConnection::SendError> error) { answer->set(std::move(error)); });
        hash.addData(frame.constData() + headerSize, std::size_t(got));
        const auto taken = awaitAnswer(*answer, connection, {});
        if (!taken) return readError(sendErrorText(SyncConnection::ConnectionError::makeTimeout()));
        if (*taken) return readError(sendErrorText(**taken));
        position += got;
        sent += got;
    }
    FilePullDoneMessage done;
    done.transferId = transferText;
    done.fileIndex = fileIndex;
    done.totalSent = sent;
    done.sha256 = hash.hex();
    if (const auto error = sendMessage(connection, done)) return readError(sendErrorText(*error));
}

void SyncFileTransfer::answerRequest(const FilePullRequestMessage& request, const SyncFileRegistry& registry,
                                     SyncConnection& connection, const CancellationFlag& stop)
{
    if (const auto id = SyncProtocol::parseUUID(request.transferId)) {
        if (const auto url = registry.fileURL(*id, request.fileIndex)) {
            streamFile(url->toLocalFile(), *id, request.fileIndex, std::max<std::int64_t>(request.offset, 0), connection, stop);
            return;
        }
    }
    sendFileError(connection, request.transferId, request.fileIndex, QStringLiteral("not_found"), QStringLiteral("not_found"));
}

void SyncFileTransfer::serveIncomingFileRequests(std::shared_ptr<SyncConnection> connection, const SyncFileRegistry& registry,
                                                 const CancellationFlag& stop)
{
    const PullCancelCheck stopped = [stop] { return stop.isCancelled(); };
    while (!stop.isCancelled()) {
        const auto packet = receiveAndWaitCounted(*connection, requestWaitSeconds, stopped, &requestWaitsBegun);
        if (!packet) break;
        const auto frame = SyncFrame::decode(packet.value());
        if (!frame) break;
        const auto* json = std::get_if<SyncFrame::json>(&frame.value().value);
        if (!json) break;
        const auto envelope = SyncControlEnvelope::route(json->bytes);
        if (!envelope || envelope.value().is(ByeMessage::typeName)) break;
        if (!envelope.value().is(FilePullRequestMessage::typeName)) continue;
        const auto request = SyncJson::decode<FilePullRequestMessage>(json->bytes);
        if (!request) continue;
        answerRequest(request.value(), registry, *connection, stop);
    }
    connection->close();
}

// ---- channels

std::unique_ptr<FilePullChannel> SyncFileTransfer::makeConnectionChannel(std::shared_ptr<SyncConnection> connection,
                                                                         PullCancelCheck cancelled)
{
    return std::make_unique<ConnectionPullChannel>(std::move(connection), std::move(cancelled));
}

std::unique_ptr<FilePullChannel> SyncFileTransfer::makeInBandChannel(std::shared_ptr<SyncConnection> connection,
                                                                     std::shared_ptr<InBandFileMailbox> mailbox,
                                                                     const QUuid& transferID, PullCancelCheck cancelled)
{
    return std::make_unique<InBandPullChannel>(std::move(connection), std::move(mailbox), transferID, std::move(cancelled));
}

// ---- pulling

SyncExpected<QList<QUrl>, FilePullError> SyncFileTransfer::executeFilePull(const RemoteFileInfo& info, FilePullChannel& channel,
                                                                           const SyncCacheManager& cacheManager,
                                                                           const ProgressCallback& onProgress,
                                                                           const PullCancelCheck& cancelled, const Clock& clock)
{
    const auto staging = cacheManager.stagingFolder(info.transferID);
    if (!staging) return FilePullError(TransferError::makeIOFailed(staging.error().description));
    const QString root = staging.value();

    // Every path is resolved before anything is written or asked for. Two entries that clean to the
    // same place would otherwise overwrite (or skip) each other and hand over a wrong file.
    std::vector<QString> destinations;
    std::map<QString, bool> claimed;  // path → claimed by a file
    for (const SharedFileEntry& entry : info.entries) {
        const auto resolved = SyncPathSanitizer::resolveSafeURL(entry.relativePath, root);
        bool clash = false;
        if (resolved) {
            const auto [it, inserted] = claimed.emplace(*resolved, !entry.isDirectory);
            clash = !inserted && (it->second || !entry.isDirectory);
            if (!inserted) it->second = it->second || !entry.isDirectory;
        }
        if (!resolved || clash) {
            cacheManager.removeStaging(info.transferID);
            return FilePullError(TransferError::makeInvalidPath());
        }
        destinations.push_back(*resolved);
    }

    PullCounters counters{info, onProgress, clock, 0, 0, 1, std::nullopt};
    counters.totalFiles = 0;
    for (const SharedFileEntry& entry : info.entries)
        if (!entry.isDirectory) ++counters.totalFiles;
    if (counters.totalFiles == 0) counters.totalFiles = 1;

    for (std::size_t i = 0; i < info.entries.size(); ++i) {
        if (!info.entries[i].isDirectory) continue;
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(destinations[i]).toStdString(), error);
        if (error) return fileSystemError(error);
    }

    int position = 0;
    for (std::size_t i = 0; i < info.entries.size(); ++i) {
        const SharedFileEntry& entry = info.entries[i];
        if (entry.isDirectory) continue;
        ++position;
        if (cancelled && cancelled()) return FilePullError(TransferError::makeCancelled());
        const QString& dest = destinations[i];
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(QFileInfo(dest).path()).toStdString(), error);
        if (error) return fileSystemError(error);
        struct stat status { };
        if (::stat(QFile::encodeName(dest).constData(), &status) == 0 && std::int64_t(status.st_size) == entry.size) {
            counters.doneBytes += entry.size;
            counters.finishedFiles = position;
            continue;
        }
        if (auto failure = pullSingleFile(
                entry, info.transferID, dest + QLatin1String(partialExtension), dest, channel, true,
                [&](std::int64_t delta) { counters.bytes(delta); }, cancelled))
            return std::move(*failure);
        ++counters.finishedFiles;
        counters.report();
    }

    const auto committed = cacheManager.commitTransfer(info.transferID, info.entries);
    if (!committed) return FilePullError(TransferError::makeIOFailed(committed.error().description));
    return committed.value();
}

std::optional<FilePullError> SyncFileTransfer::pullSingleFile(const SharedFileEntry& entry, const QUuid& transferID,
                                                              const QString& partPath, const QString& destPath,
                                                              FilePullChannel& channel, bool allowRetryFromZero,
                                                              const BytesDelta& onBytesDelta, const PullCancelCheck& cancelled)
{
    const QByteArray part = QFile::encodeName(partPath);
    std::int64_t start = 0;
    struct stat status { };
    const bool partExists = ::lstat(part.constData(), &status) == 0;
    if (partExists && S_ISREG(status.st_mode) && status.st_size > 0 && std::int64_t(status.st_size) < entry.size) {
        start = std::int64_t(status.st_size);
        if (onBytesDelta) onBytesDelta(start);
    } else {
        if (partExists) ::unlink(part.constData());
        TransferFile created(::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!created.isOpen()) return fileSystemError(errno);
    }

    FilePullRequestMessage request;
    request.transferId = SyncProtocol::uuidText(transferID);
    request.fileIndex = entry.index;
    request.offset = start;
    if (auto error = channel.sendRequest(request)) return error;

    TransferFile file(::open(part.constData(), O_WRONLY | O_CLOEXEC));
    if (!file.isOpen()) return fileSystemError(errno);
    if (::lseek(file.fd(), off_t(start), SEEK_SET) < 0) return fileSystemError(errno);
    TransferDigest hash;
    std::int64_t received = 0;
    std::int64_t position = start;
    // A file of more than one chunk is written on a thread of its own while the pull hashes; it
    // goes (every chunk handed to it written) before the file is closed on any path.
    std::optional<TransferChunkWriter> writer;
    if (cancelled && cancelled()) return FilePullError(TransferError::makeCancelled());

    std::optional<FilePullDoneMessage> done;
    while (!done) {
        auto frame = channel.nextFrame();
        if (!frame) return frame.error();
        if (const auto* chunk = std::get_if<SyncFrame::fileChunk>(&frame.value().value)) {
            if (chunk->transferID != transferID || std::int64_t(chunk->fileIndex) != entry.index
                || std::int64_t(chunk->offset) != position)
                return FilePullError(TransferError::makeIntegrityMismatch());
            // A sender never writes past what it announced.
            if (position + chunk->data.size() > entry.size) return FilePullError(TransferError::makeIntegrityMismatch());
            if (!writer && entry.size - start > chunkSize) writer.emplace(file.fd());
            if (writer) {
                if (!writer->write(chunk->data)) return fileSystemError(writer->drain());
            } else if (!Descriptor::writeAll(file.fd(), chunk->data)) {
                return fileSystemError(errno);
            }
            hash.addData(chunk->data);
            position += chunk->data.size();
            received += chunk->data.size();
            if (onBytesDelta) onBytesDelta(chunk->data.size());
            if (cancelled && cancelled()) return FilePullError(TransferError::makeCancelled());
            continue;
        }
        const auto* json = std::get_if<SyncFrame::json>(&frame.value().value);
        if (!json) return FilePullError(TransferError::makeIntegrityMismatch());
        const auto envelope = SyncControlEnvelope::route(json->bytes);
        if (!envelope) return FilePullError(TransferError::makeIntegrityMismatch());
        if (envelope.value().is(FilePullDoneMessage::typeName)) {
            const auto reply = SyncJson::decode<FilePullDoneMessage>(json->bytes);
            if (!reply || reply.value().fileIndex != entry.index) return FilePullError(TransferError::makeIntegrityMismatch());
            done = reply.value();
        } else if (envelope.value().is(FilePullErrorMessage::typeName)) {
            const auto reply = SyncJson::decode<FilePullErrorMessage>(json->bytes);
            if (!reply) return FilePullError(TransferError::makeIntegrityMismatch());
            return FilePullError(TransferError::makeRemoteError(reply.value().message));
        } else {
            return FilePullError(TransferError::makeIntegrityMismatch());
        }
    }

    // The digest covers this exchange only: a prefix kept from an earlier attempt is not checked
    // again, as peers send no digest of the whole file.
    if (writer) {
        const int error = writer->drain();
        writer.reset();
        if (error != 0) return fileSystemError(error);
    }
    const QString digest = hash.hex();
    const bool good = done->totalSent == received && done->sha256 == digest && start + received == entry.size;
    if (good) {
        if (const int error = file.close()) return fileSystemError(error);
        const QByteArray dest = QFile::encodeName(destPath);
        struct stat existing { };
        if (::lstat(dest.constData(), &existing) == 0 && ::unlink(dest.constData()) != 0) return fileSystemError(errno);
        if (::rename(part.constData(), dest.constData()) != 0) return fileSystemError(errno);
        return std::nullopt;
    }
    file.close();
    ::unlink(part.constData());
    if (allowRetryFromZero && start > 0) {
        if (onBytesDelta) onBytesDelta(-(start + received));
        return pullSingleFile(entry, transferID, partPath, destPath, channel, false, onBytesDelta, cancelled);
    }
    return FilePullError(TransferError::makeIntegrityMismatch());
}
