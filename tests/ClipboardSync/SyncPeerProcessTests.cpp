#include "Base/Json.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStorageInfo>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One tovrane_sync_peer process: commands in, one JSON document per output line.
class PeerProcess {
public:
    // A device whose identity and received-files cache live in the given folders (kept across a
    // restart); the identity is made there first when it does not exist.
    PeerProcess(const QString& deviceID, const QByteArray& groupKey, const QString& identityFolder, const QString& cacheFolder)
        : m_identityFolder(identityFolder), m_cacheFolder(cacheFolder)
    {
        if (!QFile::exists(identityFolder + QStringLiteral("/identity.json"))) {
            SyncIdentity identity;
            identity.deviceID = deviceID;
            identity.groupKey = groupKey;
            SyncIdentityStore(identityFolder).save(identity);
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(TestPaths::required("TOVRANE_TEST_SYNC_PEER"), {});
    }
    PeerProcess(const QString& deviceID, const QByteArray& groupKey)
    {
        m_identityFolder = m_folder.file(QStringLiteral("Sync"));
        SyncIdentity identity;
        identity.deviceID = deviceID;
        identity.groupKey = groupKey;
        SyncIdentityStore(m_folder.file(QStringLiteral("Sync"))).save(identity);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(TestPaths::required("TOVRANE_TEST_SYNC_PEER"), {});
    }
    ~PeerProcess()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        send(QStringLiteral("quit"));
        if (!m_process.waitForFinished(10'000)) m_process.kill();
        m_process.waitForFinished(10'000);
    }
    bool started() { return m_process.waitForStarted(30'000); }
    void send(const QString& line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(10'000);
    }
    void startSharing(const QString& name)
    {
        if (!m_cacheFolder.isEmpty()) send(QStringLiteral("cache ") + m_cacheFolder);
        send(QStringLiteral("identity ") + m_identityFolder);
        Json config{{"enabled", true}, {"deviceName", name}, {"listenPort", freeTCPPort()}};
        send(QStringLiteral("config ") + QString::fromStdString(config.dump()));
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    // Every line printed so far.
    const std::vector<Json>& lines()
    {
        while (m_process.waitForReadyRead(0)) { }
        m_pending += m_process.readAllStandardOutput();
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const Json parsed = Json::parse(m_pending.left(end).toStdString(), nullptr, false);
            m_pending.remove(0, end + 1);
            if (!parsed.is_discarded()) m_lines.push_back(parsed);
        }
        return m_lines;
    }
    // The lines of one kind.
    std::vector<Json> events(const std::string& kind)
    {
        std::vector<Json> found;
        for (const Json& line : lines())
            if (line.value("event", "") == kind) found.push_back(line);
        return found;
    }
    // The newest value of a published list or number.
    std::optional<Json> latest(const std::string& kind)
    {
        const auto found = events(kind);
        if (found.empty()) return std::nullopt;
        return found.back();
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return spinUntil(
            [&] {
                lines();
                return condition();
            },
            limit);
    }
    std::uint16_t port()
    {
        const auto line = latest("listenPort");
        return line ? (*line)["port"].get<std::uint16_t>() : 0;
    }
    std::size_t connectedCount()
    {
        const auto line = latest("connectedPeers");
        return line ? (*line)["peers"].size() : 0;
    }

private:
    TempFolder m_folder;
    QString m_identityFolder;
    QString m_cacheFolder;
    QProcess m_process;
    QByteArray m_pending;
    std::vector<Json> m_lines;
};

QByteArray pngOf(int width, int height, Qt::GlobalColor colour = Qt::blue)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(SyncPeerProcessTest, TwoComputersExchangeTextsAndImagesAndNoticeWhenOneDies)
{
    const QString idA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
    const QString idB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
    PeerProcess a(idA, QByteArray(32, 'g'));
    PeerProcess b(idB, QByteArray(32, 'g'));
    ASSERT_TRUE(a.started() && b.started());
    a.startSharing(QStringLiteral("甲"));
    b.startSharing(QStringLiteral("乙"));
    ASSERT_TRUE(a.waitFor([&] { return a.port() != 0; }));
    ASSERT_TRUE(b.waitFor([&] { return b.port() != 0; }));
    a.send(QStringLiteral("connect 127.0.0.1:%1").arg(b.port()));
    ASSERT_TRUE(a.waitFor([&] { return a.connectedCount() == 1 && b.connectedCount() == 1; }));
    EXPECT_EQ((*b.latest("connectedPeers"))["peers"][0]["deviceName"], "甲");

    const QString text = QStringLiteral("两台电脑之间的一段文字");
    a.send(QStringLiteral("copy-text ") + text);
    b.send(QStringLiteral("copy-text 回信"));
    // Two different pictures: a device that has just put a peer's picture on its clipboard does not
    // send the same picture back, so one picture copied on both at once may cross only one way.
    TempFolder folder;
    const QByteArray pngA = pngOf(12, 7);
    const QByteArray pngB = pngOf(12, 7, Qt::red);
    const auto written = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    a.send(QStringLiteral("copy-image ") + written(QStringLiteral("a.png"), pngA));
    b.send(QStringLiteral("copy-image ") + written(QStringLiteral("b.png"), pngB));
    ASSERT_TRUE(a.waitFor([&] {
        return b.events("text").size() == 1 && a.events("text").size() == 1 && a.events("image").size() == 1
               && b.events("image").size() == 1;
    }));
    const Json atB = b.events("text").front();
    EXPECT_EQ(QString::fromStdString(atB["text"].get<std::string>()), text);
    EXPECT_EQ(QString::fromStdString(atB["originDeviceID"].get<std::string>()), idA);
    EXPECT_EQ(atB["originDeviceName"], "甲");
    EXPECT_EQ(a.events("text").front()["text"], "回信");
    const auto digest = [](const QByteArray& png) {
        return QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex().toStdString();
    };
    for (const auto& [peer, sent] : {std::pair{&a, pngB}, std::pair{&b, pngA}}) {
        const Json image = peer->events("image").front();
        EXPECT_EQ(image["sha256"], digest(sent));
        EXPECT_EQ(image["width"], 12);
        EXPECT_EQ(image["height"], 7);
    }
    // Each item once: a marker sent last arrives after anything that could have been doubled.
    a.send(QStringLiteral("copy-text 完"));
    ASSERT_TRUE(b.waitFor([&] { return b.events("text").size() >= 2; }));
    EXPECT_EQ(b.events("text").size(), 2u);
    EXPECT_EQ(b.events("image").size(), 1u);

    a.kill();
    EXPECT_TRUE(b.waitFor([&] { return b.connectedCount() == 0; }));
}

// The SHA-256 of a file as sha256sum prints it.
QString sha256sumOf(const QString& path)
{
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {path});
    if (!sum.waitForFinished(300'000)) return {};
    return QString::fromLatin1(sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

TEST(SyncPeerProcessTest, AGiBFileIsPulledAcrossProcessesAndResumedAfterThePullerWasKilled)
{
    TempFolder folder;
    // The source, the pulled copy and its partial file: a full disk would fail for a reason of its own.
    const qint64 needed = 3LL << 30;
    const qint64 free = QStorageInfo(folder.path()).bytesAvailable();
    if (free < needed)
        GTEST_SKIP() << "needs 3 GiB free beside " << folder.path().toStdString() << ", has " << (free >> 20) << " MiB";
    // Real random bytes: nothing on the way can shorten them.
    const QString source = folder.file(QStringLiteral("big.bin"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QFile random(QStringLiteral("/dev/urandom"));
        ASSERT_TRUE(random.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        for (int mib = 0; mib < 1024; ++mib) ASSERT_EQ(file.write(random.read(1 << 20)), 1 << 20);
    }
    const QString sourceDigest = sha256sumOf(source);
    ASSERT_EQ(sourceDigest.size(), 64);

    const QString idA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
    const QString idB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
    const QString identityB = folder.file(QStringLiteral("SyncB"));
    const QString cacheB = folder.file(QStringLiteral("CacheB"));
    PeerProcess a(idA, QByteArray(32, 'g'));
    ASSERT_TRUE(a.started());
    a.startSharing(QStringLiteral("甲"));
    ASSERT_TRUE(a.waitFor([&] { return a.port() != 0; }));

    std::string transferID;
    Json manifest;
    {
        PeerProcess b(idB, QByteArray(32, 'g'), identityB, cacheB);
        ASSERT_TRUE(b.started());
        b.startSharing(QStringLiteral("乙"));
        ASSERT_TRUE(b.waitFor([&] { return b.port() != 0; }));
        b.send(QStringLiteral("connect 127.0.0.1:%1").arg(a.port()));
        ASSERT_TRUE(a.waitFor([&] { return a.connectedCount() == 1 && b.connectedCount() == 1; }));
        a.send(QStringLiteral("copy-files ") + source);
        ASSERT_TRUE(b.waitFor([&] { return !b.events("filesManifest").empty(); }));
        const Json announced = b.events("filesManifest").front();
        transferID = announced["transferID"].get<std::string>();
        manifest = announced["manifest"];
        b.send(QStringLiteral("pull ") + QString::fromStdString(transferID));
        // Killed about half way.
        ASSERT_TRUE(b.waitFor(
            [&] {
                const auto progress = b.latest("progress");
                return progress && (*progress)["bytesReceived"].get<std::int64_t>() >= (std::int64_t(1) << 29);
            },
            300s));
        b.kill();
    }

    PeerProcess again(idB, QByteArray(32, 'g'), identityB, cacheB);
    ASSERT_TRUE(again.started());
    again.startSharing(QStringLiteral("乙"));
    ASSERT_TRUE(again.waitFor([&] { return again.port() != 0; }));
    again.send(QStringLiteral("connect 127.0.0.1:%1").arg(a.port()));
    ASSERT_TRUE(again.waitFor([&] { return again.connectedCount() == 1; }));
    again.send(QStringLiteral("manifest ") + QString::fromStdString(manifest.dump()));
    again.send(QStringLiteral("pull ") + QString::fromStdString(transferID));
    ASSERT_TRUE(again.waitFor([&] { return !again.events("pulled").empty() || !again.events("pullFailed").empty(); }, 300s));
    ASSERT_FALSE(again.events("pulled").empty()) << again.events("pullFailed").front().dump();
    // It went on from the partial file's size.
    const auto resumed = again.events("resume");
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_GE(resumed[0]["offset"].get<std::int64_t>(), std::int64_t(1) << 29);
    const Json paths = again.events("pulled").front()["paths"];
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(sha256sumOf(QString::fromStdString(paths[0].get<std::string>())), sourceDigest);
}

// The newest activePairing line that shows a pairing, when there is one.
std::optional<Json> shownPairing(PeerProcess& peer)
{
    const auto line = peer.latest("activePairing");
    if (!line || !(*line)["active"].get<bool>()) return std::nullopt;
    return line;
}

TEST(SyncPeerProcessTest, TwoComputersPairByComparingTheCodeAndAThirdJoinsByInvite)
{
    const QString idA = QStringLiteral("aaaaaaaa-1111-4000-8000-00000000000a");
    const QString idB = QStringLiteral("bbbbbbbb-1111-4000-8000-00000000000b");
    const QString idC = QStringLiteral("cccccccc-1111-4000-8000-00000000000c");
    PeerProcess a(idA, QByteArray(32, 'a'));
    PeerProcess b(idB, QByteArray(32, 'b'));
    PeerProcess c(idC, QByteArray(32, 'c'));
    ASSERT_TRUE(a.started() && b.started() && c.started());
    a.startSharing(QStringLiteral("甲"));
    b.startSharing(QStringLiteral("乙"));
    c.startSharing(QStringLiteral("丙"));
    ASSERT_TRUE(a.waitFor([&] { return a.port() != 0 && b.port() != 0 && c.port() != 0; }));

    // Two groups: the second asks to pair, both screens show the code, the first user compares
    // and approves.
    a.send(QStringLiteral("open-pairing 120"));
    b.send(QStringLiteral("pair 127.0.0.1:%1").arg(a.port()));
    ASSERT_TRUE(a.waitFor([&] { return shownPairing(a) && shownPairing(b); }));
    const Json atA = *shownPairing(a);
    const Json atB = *shownPairing(b);
    EXPECT_EQ(atA["direction"], "incoming");
    EXPECT_EQ(atB["direction"], "outgoing");
    EXPECT_EQ(atA["peerDeviceName"], "乙");
    EXPECT_EQ(atA["code"], atB["code"]);
    EXPECT_EQ(atA["code"].get<std::string>().size(), 6u);
    a.send(QStringLiteral("approve ") + QString::fromStdString(atA["id"].get<std::string>()));
    ASSERT_TRUE(b.waitFor([&] { return !b.events("pairResult").empty(); }));
    EXPECT_EQ(b.events("pairResult").front()["text"],
              QStringLiteral("配对成功，已连接到 127.0.0.1:%1").arg(a.port()).toStdString());
    ASSERT_TRUE(a.waitFor([&] { return a.connectedCount() == 1 && b.connectedCount() == 1; }));
    b.send(QStringLiteral("copy-text 配对之后"));
    ASSERT_TRUE(a.waitFor([&] { return !a.events("text").empty(); }));
    EXPECT_EQ(a.events("text").front()["text"], "配对之后");

    // A third computer joins with the first one's invite code.
    a.send(QStringLiteral("invite"));
    ASSERT_TRUE(a.waitFor([&] { return !a.events("invite").empty(); }));
    c.send(QStringLiteral("join ") + QString::fromStdString(a.events("invite").front()["code"].get<std::string>()));
    ASSERT_TRUE(c.waitFor([&] { return !c.events("joined").empty(); }));
    c.send(QStringLiteral("connect 127.0.0.1:%1").arg(a.port()));
    EXPECT_TRUE(c.waitFor([&] { return c.connectedCount() >= 1 && a.connectedCount() == 2; }));
    a.send(QStringLiteral("copy-text 三台"));
    EXPECT_TRUE(c.waitFor([&] { return !c.events("text").empty(); }));
}

}  // namespace
