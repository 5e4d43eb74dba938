// Receiving files through a scripted serving side: resume, verification, the sender's faults and
// unsafe manifests, without a network in between.
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/SyncFileTransfer.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <deque>
#include <thread>
#include <functional>
#include <map>
#include <vector>

namespace {

const QUuid pullTransfer = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));

QByteArray patternBytes(std::int64_t size, char seed)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(seed + i * 7);
    return bytes;
}

QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

SyncFrame jsonFrame(const auto& message) { return SyncFrame{SyncFrame::json{SyncJson::encode(message)}}; }

SyncFrame chunkFrame(std::int64_t index, std::int64_t offset, QByteArray data, const QUuid& id = pullTransfer)
{
    return SyncFrame{SyncFrame::fileChunk{id, std::uint32_t(index), std::uint64_t(offset), std::move(data)}};
}

SyncFrame doneFrame(std::int64_t index, std::int64_t totalSent, const QString& digest)
{
    FilePullDoneMessage done;
    done.transferId = SyncProtocol::uuidText(pullTransfer);
    done.fileIndex = index;
    done.totalSent = totalSent;
    done.sha256 = digest;
    return jsonFrame(done);
}

SyncFrame errorFrame(std::int64_t index, const QString& message)
{
    FilePullErrorMessage reply;
    reply.transferId = SyncProtocol::uuidText(pullTransfer);
    reply.fileIndex = index;
    reply.code = QStringLiteral("not_found");
    reply.message = message;
    return jsonFrame(reply);
}

// The frames an honest sender answers a request with.
std::vector<SyncFrame> honestAnswer(const QByteArray& file, std::int64_t index, std::int64_t offset, qsizetype step = 64)
{
    std::vector<SyncFrame> frames;
    const QByteArray sent = file.mid(offset);
    for (qsizetype at = 0; at < sent.size(); at += step) frames.push_back(chunkFrame(index, offset + at, sent.mid(at, step)));
    frames.push_back(doneFrame(index, sent.size(), hexDigest(sent)));
    return frames;
}

// A serving side that answers each request with what `answer` makes of it.
class ScriptedChannel final : public FilePullChannel {
public:
    using Answer = std::function<std::vector<SyncFrame>(const FilePullRequestMessage&)>;
    explicit ScriptedChannel(Answer answer) : m_answer(std::move(answer)) { }

    std::optional<FilePullError> sendRequest(const FilePullRequestMessage& request) override
    {
        requests.push_back(request);
        for (SyncFrame& frame : m_answer(request)) m_frames.push_back(std::move(frame));
        return std::nullopt;
    }
    SyncExpected<SyncFrame, FilePullError> nextFrame() override
    {
        if (m_frames.empty()) return FilePullError(TransferError::makePeerOffline());
        SyncFrame frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }
    void finish() override { ++finishes; }

    std::vector<FilePullRequestMessage> requests;
    int finishes = 0;

private:
    Answer m_answer;
    std::deque<SyncFrame> m_frames;
};

class FilePullTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    TempFolder folder;
    FakeScheduler clock;
    SyncCacheManager cache{folder.file(QStringLiteral("cache"))};
    std::vector<std::int64_t> deltas;

    QString part() const { return folder.file(QStringLiteral("a.bin.vosksync-part")); }
    QString dest() const { return folder.file(QStringLiteral("a.bin")); }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<FilePullError> pullOne(ScriptedChannel& channel, std::int64_t size = 100)
    {
        SharedFileEntry entry{0, QStringLiteral("a.bin"), false, size, 0};
        return SyncFileTransfer::pullSingleFile(entry, pullTransfer, part(), dest(), channel, true,
                                                [this](std::int64_t delta) { deltas.push_back(delta); }, {});
    }
    static RemoteFileInfo manifest(std::vector<SharedFileEntry> entries, std::int64_t total)
    {
        RemoteFileInfo info;
        info.transferID = pullTransfer;
        info.originDeviceID = QStringLiteral("peer");
        info.originDeviceName = QStringLiteral("Peer");
        info.totalBytes = total;
        info.entries = std::move(entries);
        return info;
    }
};

TEST_F(FilePullTest, ThePartialFileDecidesWhereAFileResumes)
{
    const QByteArray file = patternBytes(100, 'a');
    struct Case {
        std::optional<qsizetype> partial;
        std::int64_t offset;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{0, 0}, Case{40, 40}, Case{100, 0}, Case{150, 0}}) {
        SCOPED_TRACE(c.partial.value_or(-1));
        QFile::remove(part());
        QFile::remove(dest());
        deltas.clear();
        // A partial file too long for the entry holds other bytes: it must not survive.
        if (c.partial) writeFile(part(), c.partial <= 100 ? file.left(*c.partial) : QByteArray(*c.partial, 'x'));
        ScriptedChannel channel(
            [&](const FilePullRequestMessage& request) { return honestAnswer(file, request.fileIndex, request.offset); });
        EXPECT_FALSE(pullOne(channel).has_value());
        ASSERT_EQ(channel.requests.size(), 1u);
        EXPECT_EQ(channel.requests[0].offset, c.offset);
        EXPECT_EQ(channel.requests[0].transferId, SyncProtocol::uuidText(pullTransfer));
        EXPECT_EQ(readFile(dest()), file);
        EXPECT_FALSE(QFileInfo::exists(part()));
        if (c.offset == 40) {
            ASSERT_FALSE(deltas.empty());
            EXPECT_EQ(deltas.front(), 40);
        }
        std::int64_t sum = 0;
        for (std::int64_t d : deltas) sum += d;
        EXPECT_EQ(sum, 100);
    }
}

TEST_F(FilePullTest, AResumedFileIsCheckedOverTheResumedBytesAndAskedAgainFromZeroOnce)
{
    const QByteArray file = patternBytes(100, 'a');
    // The done reply must speak of the 60 bytes of this exchange only.
    writeFile(part(), file.left(40));
    ScriptedChannel wholeDigest([&](const FilePullRequestMessage& request) {
        auto frames = honestAnswer(file, 0, request.offset);
        if (request.offset == 40) frames.back() = doneFrame(0, 100, hexDigest(file));
        return frames;
    });
    EXPECT_FALSE(pullOne(wholeDigest).has_value());
    ASSERT_EQ(wholeDigest.requests.size(), 2u);
    EXPECT_EQ(wholeDigest.requests[1].offset, 0);
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.front(), 40);
    // Everything the failed attempt counted is taken back before the second attempt counts.
    std::int64_t sum = 0;
    for (std::int64_t d : deltas) sum += d;
    EXPECT_EQ(sum, 100);
    EXPECT_NE(std::find(deltas.begin(), deltas.end(), -100), deltas.end());
    EXPECT_EQ(readFile(dest()), file);

    // A second failure is the file's failure, and the broken partial file is gone.
    QFile::remove(dest());
    writeFile(part(), file.left(40));
    ScriptedChannel alwaysWrong([&](const FilePullRequestMessage& request) {
        auto frames = honestAnswer(file, 0, request.offset);
        frames.back() = doneFrame(0, 100 - request.offset, hexDigest(file.mid(request.offset)).toUpper());
        return frames;
    });
    const auto failure = pullOne(alwaysWrong);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->is(TransferError::integrityMismatch));
    EXPECT_EQ(alwaysWrong.requests.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(part()));
    EXPECT_FALSE(QFileInfo::exists(dest()));
}

TEST_F(FilePullTest, AnswersThatDoNotFitTheRequestFailTheFileAndKeepThePartialFile)
{
    const QByteArray file = patternBytes(100, 'a');
    using Frames = std::vector<SyncFrame>;
    struct Case {
        const char* name;
        std::function<Frames()> answer;
        qsizetype kept;  // bytes in the partial file afterwards; -1: deleted by the failed check
    };
    const Case cases[] = {
        {"offset skips ahead",
         [&] {
             return Frames{chunkFrame(0, 0, file.left(10)), chunkFrame(0, 20, file.mid(20, 10))};
         },
         10},
        {"offset repeats",
         [&] {
             return Frames{chunkFrame(0, 0, file.left(10)), chunkFrame(0, 0, file.left(10))};
         },
         10},
        {"another transfer", [&] { return Frames{chunkFrame(0, 0, file.left(10), QUuid::createUuid())}; }, 0},
        {"another file", [&] { return Frames{chunkFrame(1, 0, file.left(10))}; }, 0},
        {"an image",
         [&] {
             return Frames{SyncFrame{SyncFrame::imageClip{{}, QByteArray("png")}}};
         },
         0},
        {"unexpected json", [&] { return Frames{jsonFrame(ByeMessage{})}; }, 0},
        {"done for another file",
         [&] {
             return Frames{chunkFrame(0, 0, file), doneFrame(1, 100, hexDigest(file))};
         },
         100},
        // A sender that goes on past the announced size is stopped before the extra bytes land.
        {"past the size",
         [&] {
             return Frames{chunkFrame(0, 0, file), chunkFrame(0, 100, QByteArray(64, 'z'))};
         },
         100},
        {"upper-case digest",
         [&] {
             return Frames{chunkFrame(0, 0, file), doneFrame(0, 100, hexDigest(file).toUpper())};
         },
         -1},
        {"wrong count",
         [&] {
             return Frames{chunkFrame(0, 0, file), doneFrame(0, 99, hexDigest(file))};
         },
         -1},
        {"short file",
         [&] {
             return Frames{chunkFrame(0, 0, file.left(90)), doneFrame(0, 90, hexDigest(file.left(90)))};
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(part());
        ScriptedChannel channel([&](const FilePullRequestMessage&) { return c.answer(); });
        const auto failure = pullOne(channel);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->is(TransferError::integrityMismatch));
        if (c.kept < 0) {
            EXPECT_FALSE(QFileInfo::exists(part()));
        } else {
            EXPECT_EQ(readFile(part()), file.left(c.kept));
        }
        EXPECT_FALSE(QFileInfo::exists(dest()));
    }
}

// Lowers the largest file this process may write, for one scope; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousSignal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::signal(SIGXFSZ, m_previousSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    sighandler_t m_previousSignal = SIG_DFL;
};

TEST_F(FilePullTest, AFileOfManyChunksIsWrittenInOrderAndAFailedWriteKeepsWhatWasWritten)
{
    constexpr std::int64_t size = 600'000;
    const QByteArray file = patternBytes(size, 'm');
    auto honest = [&](const FilePullRequestMessage& request) {
        return honestAnswer(file, request.fileIndex, request.offset, qsizetype(SyncFileTransfer::chunkSize));
    };
    {
        ScriptedChannel channel(honest);
        EXPECT_FALSE(pullOne(channel, size).has_value());
        EXPECT_EQ(readFile(dest()), file);
    }
    QFile::remove(dest());

    // Every chunk handed on is in the partial file when the pull has ended, also after a failure.
    {
        ScriptedChannel channel([&](const FilePullRequestMessage&) {
            auto frames = honestAnswer(file, 0, 0, qsizetype(SyncFileTransfer::chunkSize));
            frames.back() = chunkFrame(0, size, QByteArray(64, 'z'));
            return frames;
        });
        const auto failure = pullOne(channel, size);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->is(TransferError::integrityMismatch));
        EXPECT_EQ(readFile(part()), file);
    }
    QFile::remove(part());

    // A write that fails half way ends the pull with the system's text; the partial file keeps the
    // bytes written before it, and the next pull resumes there.
    constexpr std::int64_t limit = 300'000;
    {
        const FileSizeLimit lowered(limit);
        ScriptedChannel channel(honest);
        const auto failure = pullOne(channel, size);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, FilePullError(FilePullError::Other{QString::fromLocal8Bit(std::strerror(EFBIG))}));
    }
    EXPECT_EQ(readFile(part()), file.left(limit));
    ScriptedChannel resumed(honest);
    EXPECT_FALSE(pullOne(resumed, size).has_value());
    ASSERT_EQ(resumed.requests.size(), 1u);
    EXPECT_EQ(resumed.requests[0].offset, limit);
    EXPECT_EQ(readFile(dest()), file);
}

TEST_F(FilePullTest, ARefusalCarriesTheSendersMessageAndTheNextPullAsksForTheSameOffset)
{
    const QByteArray file = patternBytes(100, 'a');
    for (const QString& message : {QStringLiteral("not_found"), QString()}) {
        QFile::remove(part());
        ScriptedChannel refusing([&](const FilePullRequestMessage&) {
            return std::vector<SyncFrame>{chunkFrame(0, 0, file.left(30)), errorFrame(0, message)};
        });
        const auto failure = pullOne(refusing);
        ASSERT_TRUE(failure && failure->transferError());
        EXPECT_EQ(*failure->transferError(), TransferError::makeRemoteError(message));
        EXPECT_EQ(failure->transferError()->errorDescription(),
                  message.isEmpty() ? L("对方暂时无法提供该文件") : L("文件已过期或已被移除"));
        ScriptedChannel next([&](const FilePullRequestMessage& request) { return honestAnswer(file, 0, request.offset); });
        EXPECT_FALSE(pullOne(next).has_value());
        ASSERT_EQ(next.requests.size(), 1u);
        EXPECT_EQ(next.requests[0].offset, 30);
        EXPECT_EQ(readFile(dest()), file);
        QFile::remove(dest());
    }
}

TEST_F(FilePullTest, UnsafeOrCollidingManifestPathsAreRefusedBeforeAnyRequest)
{
    const std::vector<std::vector<SharedFileEntry>> manifests = {
        {{0, QStringLiteral("../x"), false, 1, 0}},
        {{0, QStringLiteral("ok"), true, 0, 0}, {1, QStringLiteral("ok/../../x"), false, 1, 0}},
        {{0, QStringLiteral("/etc/x"), false, 1, 0}},
        // Two names that clean to one place would overwrite each other.
        {{0, QStringLiteral("a?.txt"), false, 1, 0}, {1, QStringLiteral("a_.txt"), false, 1, 0}},
        {{0, QStringLiteral("d"), true, 0, 0}, {1, QStringLiteral("d"), false, 1, 0}},
    };
    for (const auto& entries : manifests) {
        SCOPED_TRACE(entries.back().relativePath.toStdString());
        ScriptedChannel channel([](const FilePullRequestMessage& request) {
            return honestAnswer(QByteArray(1, 'x'), request.fileIndex, request.offset);
        });
        const auto result = SyncFileTransfer::executeFilePull(manifest(entries, 2), channel, cache, {}, {}, clock);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().is(TransferError::invalidPath));
        EXPECT_TRUE(channel.requests.empty());
        EXPECT_FALSE(
            QFileInfo::exists(cache.rootDirectory() + QStringLiteral("/.staging/") + SyncCacheManager::folderName(pullTransfer)));
    }
}

TEST_F(FilePullTest, AManifestIsReceivedIntoTheCacheWithProgressThatNeverPassesTheTotal)
{
    const QByteArray one = patternBytes(300, 'a');
    const QByteArray two = patternBytes(200, 'q');
    // The manifest announces less than the files hold.
    const RemoteFileInfo info = manifest({{0, QStringLiteral("dir"), true, 0, 0},
                                          {1, QStringLiteral("dir/one.bin"), false, 300, 0},
                                          {2, QStringLiteral("two.bin"), false, 200, 0}},
                                         250);
    // The second file is already complete in the staging folder: it is not asked for.
    const QString staging = cache.stagingFolder(pullTransfer).value();
    writeFile(staging + QStringLiteral("/two.bin"), two);
    std::vector<SyncTransferProgress> reports;
    ScriptedChannel channel(
        [&](const FilePullRequestMessage& request) { return honestAnswer(one, request.fileIndex, request.offset); });
    const auto result = SyncFileTransfer::executeFilePull(
        info, channel, cache, [&](const SyncTransferProgress& p) { reports.push_back(p); }, {}, clock);
    ASSERT_TRUE(result.ok()) << std::get<TransferError>(result.error().value).errorDescription().toStdString();
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].fileIndex, 1);
    const QString committed = cache.rootDirectory() + QLatin1Char('/') + SyncCacheManager::folderName(pullTransfer);
    EXPECT_EQ(readFile(committed + QStringLiteral("/dir/one.bin")), one);
    EXPECT_EQ(readFile(committed + QStringLiteral("/two.bin")), two);
    EXPECT_EQ(result.value().size(), 2);
    ASSERT_FALSE(reports.empty());
    for (const SyncTransferProgress& p : reports) {
        EXPECT_LE(p.bytesReceived, p.totalBytes);
        EXPECT_EQ(p.totalFiles, 2);
    }
    // The clock stands still: one byte report, then one for the pulled file; the file found
    // complete counts without a report of its own.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().completedFiles, 1);
    EXPECT_EQ(reports.back().bytesReceived, 250);
}

TEST_F(FilePullTest, DirectoriesOnlyAndEmptyTotalsStillCommitAndCancellingStopsBetweenFiles)
{
    {
        ScriptedChannel channel([](const FilePullRequestMessage&) { return std::vector<SyncFrame>{}; });
        const auto result = SyncFileTransfer::executeFilePull(manifest({{0, QStringLiteral("empty"), true, 0, 0}}, 0), channel,
                                                              cache, {}, {}, clock);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(QFileInfo(result.value().value(0).toLocalFile()).isDir());
    }
    const QUuid otherID = QUuid::createUuid();
    RemoteFileInfo info = manifest({{0, QStringLiteral("a"), false, 1, 0}, {1, QStringLiteral("b"), false, 1, 0}}, 0);
    info.transferID = otherID;
    bool cancel = false;
    std::vector<SyncTransferProgress> reports;
    ScriptedChannel channel([&](const FilePullRequestMessage& request) {
        return std::vector<SyncFrame>{chunkFrame(request.fileIndex, 0, "x", otherID),
                                      doneFrame(request.fileIndex, 1, hexDigest("x"))};
    });
    // Cancelled once the first file is in: the second is never asked for.
    const auto result = SyncFileTransfer::executeFilePull(
        info, channel, cache,
        [&](const SyncTransferProgress& p) {
            reports.push_back(p);
            if (p.completedFiles == 1) cancel = true;
        },
        [&] { return cancel; }, clock);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(TransferError::cancelled));
    EXPECT_EQ(channel.requests.size(), 1u);
    for (const SyncTransferProgress& p : reports) EXPECT_EQ(p.totalBytes, 1);
}

TEST(SyncFileWorkersTest, RequestsBeyondTheServingPlacesWaitTheirTurnAndAllRun)
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> open{false};
    auto waitFor = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return condition();
    };
    SyncFileWorkers workers;
    const int requests = SyncFileWorkers::maxServing + 4;
    for (int i = 0; i < requests; ++i)
        workers.serve([&] {
            ++started;
            while (!open) std::this_thread::yield();
            ++finished;
        });
    ASSERT_TRUE(waitFor([&] { return started == SyncFileWorkers::maxServing; }));
    EXPECT_EQ(workers.runningForTesting(), SyncFileWorkers::maxServing);
    EXPECT_EQ(started.load(), SyncFileWorkers::maxServing);
    open = true;
    EXPECT_TRUE(waitFor([&] { return finished == requests; }));
    EXPECT_TRUE(workers.stopAndWait(std::chrono::seconds(10)));
}

}  // namespace
