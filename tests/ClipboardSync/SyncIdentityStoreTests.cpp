#include "Base/Scheduler.h"
#include "ClipboardSync/SyncIdentityStore.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <functional>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString saveFailure = QStringLiteral("保存剪贴板共享身份失败：");

int modeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray goldenFile() { return readAll(TestPaths::fixtures() + QStringLiteral("/sync/identity.json")).trimmed(); }

WallTime since2001(std::int64_t ms) { return WallTime(std::chrono::milliseconds(978'307'200'000 + ms)); }

// The identity the golden file holds.
SyncIdentity goldenIdentity()
{
    SyncIdentity identity;
    identity.deviceID = QStringLiteral("0f8e2a1c-5b7d-4e39-9a26-3c1d7e5f8b40");
    for (int i = 0; i < 32; ++i) identity.groupKey.append(char(i));
    identity.knownPeers.push_back({QStringLiteral("peer-1"), QStringLiteral("书房电脑"), SyncPlatform::windows,
                                   QStringLiteral("192.168.1.5"), 37219, since2001(60'000)});
    identity.knownPeers.push_back(
        {QStringLiteral("peer-2"), QStringLiteral("Laptop"), SyncPlatform::macos, std::nullopt, 0, since2001(1'500)});
    identity.revokedDeviceIDs = {QStringLiteral("gone-1"), QStringLiteral("gone-2")};
    return identity;
}

QStringList damagedCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("identity.json.damaged-*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(SyncIdentityStore, CreatesAnOwnerOnlyIdentityOnceAndThenReadsItBack)
{
    TempFolder temp;
    const QString folder = temp.file(QStringLiteral("support/Tovrane/Sync"));
    SyncIdentityStore store(folder);
    const SyncIdentity first = store.loadOrCreate();
    ASSERT_TRUE(store.waitForPendingSave());

    EXPECT_TRUE(first.isUsable());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(first.deviceID)
                    .hasMatch())
        << first.deviceID.toStdString();
    EXPECT_EQ(first.groupKey.size(), 32);
    EXPECT_TRUE(first.knownPeers.empty());
    EXPECT_TRUE(first.revokedDeviceIDs.empty());
    // Every folder made on the way is owner-only, and so is the file.
    for (const char* made : {"support", "support/Tovrane", "support/Tovrane/Sync"})
        EXPECT_EQ(modeOf(temp.file(QString::fromUtf8(made))), 0700) << made;
    EXPECT_EQ(modeOf(folder + QStringLiteral("/identity.json")), 0600);

    const QByteArray bytes = readAll(folder + QStringLiteral("/identity.json"));
    EXPECT_EQ(SyncIdentityStore(folder).loadOrCreate(), first);
    EXPECT_EQ(store.loadOrCreate(), first);
    EXPECT_EQ(readAll(folder + QStringLiteral("/identity.json")), bytes);
    EXPECT_TRUE(damagedCopies(folder).isEmpty());
}

TEST(SyncIdentityStore, WritesTheFileFormatExactlyAndReadsItBackEqual)
{
    TempFolder temp;
    SyncIdentityStore store(temp.path());
    store.save(goldenIdentity());
    const QByteArray written = readAll(temp.file(QStringLiteral("identity.json")));
    EXPECT_EQ(written, goldenFile());
    EXPECT_FALSE(written.contains('\n'));
    EXPECT_EQ(store.loadOrCreate(), goldenIdentity());
}

TEST(SyncIdentityStore, ReadsLenientlyWhereTheFormatAllowsAndForgetsUnknownKeys)
{
    TempFolder temp;
    const QString path = temp.file(QStringLiteral("identity.json"));
    const QByteArray key = goldenIdentity().groupKey.toBase64();
    const QByteArray original
        = R"({"extra":{"a":[1,2]},"revokedDeviceIDs":[],"groupKey":")" + key
          + R"(","deviceID":"me","knownPeers":[)"
            R"({"deviceID":"p1","deviceName":"A","lastPort":1,"lastSeen":60,"platform":"Windows","more":true},)"
            R"({"deviceID":"p2","deviceName":"B","lastHost":null,"lastPort":65535,"lastSeen":-0.25,"platform":"beos"}]})";
    writeFile(path, original);
    SyncIdentityStore store(temp.path());

    const SyncIdentity identity = store.loadOrCreate();
    ASSERT_EQ(identity.deviceID, QStringLiteral("me"));
    ASSERT_EQ(identity.knownPeers.size(), 2u);
    EXPECT_EQ(identity.knownPeers[0].lastHost, std::nullopt);
    EXPECT_EQ(identity.knownPeers[1].lastHost, std::nullopt);
    EXPECT_EQ(identity.knownPeers[0].platform, SyncPlatform::windows);
    EXPECT_EQ(identity.knownPeers[1].platform, SyncPlatform::other);
    EXPECT_EQ(identity.knownPeers[0].lastSeen, since2001(60'000));
    EXPECT_EQ(identity.knownPeers[1].lastSeen, since2001(-250));
    EXPECT_EQ(readAll(path), original) << "a usable file is not rewritten";

    store.save(identity);
    const QByteArray rewritten = readAll(path);
    EXPECT_FALSE(rewritten.contains("extra"));
    EXPECT_FALSE(rewritten.contains("more"));
    EXPECT_FALSE(rewritten.contains("lastHost"));
    EXPECT_TRUE(rewritten.contains(R"("lastSeen":60,)"));
    EXPECT_TRUE(rewritten.contains(R"("lastSeen":-0.25,)"));
    EXPECT_EQ(SyncIdentityStore(temp.path()).loadOrCreate(), identity);
}

TEST(SyncIdentityStore, KeepsAnUnusableFileAsideAndStartsAFreshIdentity)
{
    const QByteArray key = goldenIdentity().groupKey.toBase64();
    const QByteArray shortKey = QByteArray(16, 'k').toBase64();
    auto document = [](const QByteArray& id, const QByteArray& groupKey, const QByteArray& peers = "[]") {
        return R"({"deviceID":")" + id + R"(","groupKey":")" + groupKey + R"(","knownPeers":)" + peers
               + R"(,"revokedDeviceIDs":["x"]})";
    };
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"a 16-byte group key", document("me", shortKey)},
        {"an empty device id", document("", key)},
        {"not JSON", "{\"deviceID\":"},
        {"no revokedDeviceIDs", R"({"deviceID":"me","groupKey":")" + key + R"(","knownPeers":[]})"},
        {"a group key that is not Base64", document("me", "not base64!")},
        {"a port out of range",
         document("me", key, R"([{"deviceID":"p","deviceName":"n","lastPort":65536,"lastSeen":1,"platform":"macos"}])")},
        {"a lastSeen of the wrong type",
         document("me", key, R"([{"deviceID":"p","deviceName":"n","lastPort":1,"lastSeen":"1","platform":"macos"}])")},
        {"a peer without its name", document("me", key, R"([{"deviceID":"p","lastPort":1,"lastSeen":1,"platform":"macos"}])")},
        {"an empty file", QByteArray()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TempFolder temp;
        const QString path = temp.file(QStringLiteral("identity.json"));
        writeFile(path, bytes);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        LogCapture log;
        FakeScheduler clock;
        SyncIdentityStore store(temp.path(), clock);

        const SyncIdentity fresh = store.loadOrCreate();
        ASSERT_TRUE(store.waitForPendingSave());
        EXPECT_TRUE(fresh.isUsable());
        EXPECT_NE(fresh.deviceID, QStringLiteral("me"));
        EXPECT_EQ(SyncIdentityStore(temp.path()).loadOrCreate(), fresh);

        const QStringList kept = damagedCopies(temp.path());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^identity\\.json\\.damaged-\\d{8}-\\d{6}$")).match(kept[0]).hasMatch())
            << kept[0].toStdString();
        EXPECT_EQ(readAll(temp.file(kept[0])), bytes);
        EXPECT_EQ(modeOf(temp.file(kept[0])), 0600);
        EXPECT_EQ(log.count(kept[0]), 1);
    }
}

TEST(SyncIdentityStore, WhatStandsInPlaceOfTheFileIsRefusedAtOnceAndKeptAside)
{
    // The file is read at start even while sharing is off: a FIFO would hold the start for good.
    using Make = std::function<void(const QString& path)>;
    const std::vector<std::pair<const char*, Make>> cases{
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a file larger than any identity (sparse)",
         [](const QString& p) {
             writeFile(p, "{}");
             ASSERT_TRUE(QFile::resize(p, qint64(16) * 1024 * 1024 + 1));
         }},
        {"a link to a usable identity elsewhere",
         [](const QString& p) {
             const QString elsewhere = p + QStringLiteral(".elsewhere");
             writeFile(elsewhere, goldenFile());
             ASSERT_TRUE(QFile::link(elsewhere, p));
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        TempFolder temp;
        const QString path = temp.file(QStringLiteral("identity.json"));
        make(path);
        LogCapture log;
        FakeScheduler clock;
        const SyncIdentity fresh = SyncIdentityStore(temp.path(), clock).loadOrCreate();
        EXPECT_TRUE(fresh.isUsable());
        EXPECT_NE(fresh.deviceID, goldenIdentity().deviceID);
        // A FIFO too is kept (as what it is).
        const QStringList kept = QDir(temp.path())
                                     .entryList({QStringLiteral("identity.json.damaged-*")},
                                                QDir::Files | QDir::System | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(log.count(QStringLiteral("剪贴板共享身份文件无法使用（读取 ") + path), 1);
        EXPECT_EQ(log.count(kept[0]), 1);
        EXPECT_EQ(SyncIdentityStore(temp.path()).loadOrCreate(), fresh);
    }
}

TEST(SyncIdentityStore, ALastSeenBeyondWhatTheClockHoldsIsClampedToIt)
{
    using namespace std::chrono;
    const WallTime latest(floor<milliseconds>(WallTime::duration::max()));
    const WallTime earliest(ceil<milliseconds>(WallTime::duration::min()));
    const std::vector<std::pair<const char*, WallTime>> cases{
        // (Infinities and NaN cannot be written in JSON: 1e400 is refused by the parser.)
        {"1e300", latest},        {"-1e300", earliest}, {"9223372036.854", latest}, {"-10201679236.855", earliest},
        {"1e-300", since2001(0)},
    };
    const QByteArray key = goldenIdentity().groupKey.toBase64();
    for (const auto& [lastSeen, expected] : cases) {
        SCOPED_TRACE(lastSeen);
        TempFolder temp;
        writeFile(temp.file(QStringLiteral("identity.json")), R"({"deviceID":"me","groupKey":")" + key
                                                                  + R"(","revokedDeviceIDs":[],"knownPeers":[)"
                                                                    R"({"deviceID":"p","deviceName":"A","lastPort":1,"lastSeen":)"
                                                                  + QByteArray(lastSeen) + R"(,"platform":"macos"}]})");
        SyncIdentityStore store(temp.path());
        const SyncIdentity identity = store.loadOrCreate();
        ASSERT_EQ(identity.deviceID, QStringLiteral("me"));
        ASSERT_EQ(identity.knownPeers.size(), 1u);
        EXPECT_EQ(identity.knownPeers[0].lastSeen, expected);
        // What it was clamped to is written and read back as it is.
        store.save(identity);
        EXPECT_EQ(SyncIdentityStore(temp.path()).loadOrCreate(), identity);
    }
}

TEST(SyncIdentityStore, ASecondDamagedFileInTheSameSecondGetsANameOfItsOwn)
{
    TempFolder temp;
    FakeScheduler clock;
    const QString path = temp.file(QStringLiteral("identity.json"));
    writeFile(path, "first");
    SyncIdentityStore(temp.path(), clock).loadOrCreate();
    writeFile(path, "second");
    SyncIdentityStore(temp.path(), clock).loadOrCreate();

    QStringList kept = damagedCopies(temp.path());
    kept.sort();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(readAll(temp.file(kept[0])), "first");
    EXPECT_EQ(kept[1], kept[0] + QStringLiteral("-2"));
    EXPECT_EQ(readAll(temp.file(kept[1])), "second");
}

TEST(SyncIdentityStore, AFolderThatCannotBeMadeIsLoggedAndTheFreshIdentityStillServes)
{
    TempFolder temp;
    const QString blocker = temp.file(QStringLiteral("Sync"));
    writeFile(blocker, "a plain file");
    LogCapture log;
    SyncIdentityStore store(blocker);

    const SyncIdentity identity = store.loadOrCreate();
    EXPECT_TRUE(identity.isUsable());
    ASSERT_TRUE(store.waitForPendingSave());
    EXPECT_EQ(log.count(saveFailure), 1);
    EXPECT_EQ(readAll(blocker), "a plain file");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Sync")});
}

TEST(SyncIdentityStore, AFreshIdentityIsWrittenWhileTheCallerGoesOnAndALaterSaveReplacesIt)
{
    TempFolder temp;
    const QString path = temp.file(QStringLiteral("identity.json"));
    SyncIdentityStore store(temp.path());
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::optional<std::thread::id> writer;
    store.beforeReplace = [&](int) {
        std::unique_lock lock(mutex);
        writer = std::this_thread::get_id();
        changed.notify_all();
        // The write is held here until the caller, back from loadOrCreate(), lets it go on.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    };
    const SyncIdentity fresh = store.loadOrCreate();
    store.beforeReplace = nullptr;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return writer.has_value(); }));
        EXPECT_NE(*writer, std::this_thread::get_id());
        EXPECT_FALSE(released) << "loadOrCreate() waited for the write";
        EXPECT_FALSE(QFile::exists(path));
        released = true;
    }
    changed.notify_all();
    SyncIdentity later = fresh;
    later.revokedDeviceIDs.append(QStringLiteral("gone"));
    store.save(later);
    ASSERT_TRUE(store.waitForPendingSave());
    EXPECT_EQ(SyncIdentityStore(temp.path()).loadOrCreate(), later);
    EXPECT_EQ(modeOf(path), 0600);
}

TEST(SyncIdentityStore, TheKeyIsNeverReadableByOthersWhileSaving)
{
    TempFolder temp;
    ::umask(022);  // the usual one, under which a plain new file is readable by everyone
    SyncIdentityStore store(temp.path());
    store.save(goldenIdentity());
    int hookRuns = 0;
    store.beforeReplace = [&](int fd) {
        ++hookRuns;
        struct stat st { };
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_GT(st.st_size, 0);
        // Everything in the folder now, the temporary file and the old identity file included.
        const QStringList all = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(all.size(), 2);
        for (const QString& name : all) EXPECT_EQ(modeOf(temp.file(name)) & 077, 0) << name.toStdString();
    };
    SyncIdentity changed = goldenIdentity();
    changed.revokedDeviceIDs.append(QStringLiteral("gone-3"));
    store.save(changed);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(modeOf(temp.file(QStringLiteral("identity.json"))), 0600);
    EXPECT_EQ(store.loadOrCreate(), changed);
}

TEST(SyncIdentityStore, WithoutAnyFolderTheIdentityLivesInMemoryAndNothingIsWritten)
{
    TempFolder temp;
    const QString previousDirectory = QDir::currentPath();
    const QByteArray home = qgetenv("HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    {
        LogCapture log;
        SyncIdentityStore store;
        EXPECT_EQ(store.directory(), std::nullopt);
        const SyncIdentity first = store.loadOrCreate();
        EXPECT_TRUE(first.isUsable());
        EXPECT_EQ(store.loadOrCreate(), first);
        SyncIdentity changed = first;
        changed.revokedDeviceIDs.append(QStringLiteral("gone"));
        store.save(changed);
        EXPECT_EQ(store.loadOrCreate(), changed);
        EXPECT_EQ(log.records().size(), 1u) << "logged once";
    }
    if (!home.isEmpty()) qputenv("HOME", home);
    if (!dataHome.isEmpty()) qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_TRUE(QDir::setCurrent(previousDirectory));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
