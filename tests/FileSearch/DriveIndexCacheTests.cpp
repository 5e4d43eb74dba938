// The drive snapshot files: what a save writes, what a load accepts, refuses and deletes, and the
// identity and resume rules that decide which file belongs to a drive.

#include "Base/SerialQueue.h"
#include "FileSearch/Index/DriveIdentity.h"
#include "FileSearch/Index/DriveIndexCache.h"
#include "FileSearchFixtures.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/Volumes.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSet>
#include <gtest/gtest.h>

#include <lz4.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using SnapshotFolders = DriveIndexCache::Folders;

FolderEntries snapshotTableOf(const QStringList& names, std::uint8_t flags = 0)
{
    FolderEntries t;
    for (const QString& n : names) {
        t.items.append(t.store(n, flags));
        ++t.count;
    }
    return t;
}

// A table of `size` pseudo-random bytes cut into names of 64 bytes: it does not compress.
FolderEntries noiseTable(qsizetype size)
{
    FolderEntries t;
    t.bytes.resize(size);
    std::uint64_t state = 88172645463325252ull;
    for (char& c : t.bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = char(state >> 56);
    }
    for (qsizetype at = 0; at + 64 <= size; at += 64) {
        FolderEntries::Item item;
        item.nameStart = std::uint32_t(at);
        item.nameLength = item.lowerLength = 64;
        item.forms = 4;  // a stem of 60 bytes
        t.items.append(item);
        ++t.count;
    }
    return t;
}

void expectSameTables(const SnapshotFolders& loaded, const SnapshotFolders& saved)
{
    ASSERT_EQ(loaded.size(), saved.size());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        ASSERT_TRUE(loaded.contains(it.key())) << it.key().toStdString();
        const FolderEntries& l = loaded[it.key()];
        EXPECT_EQ(l, it.value()) << it.key().toStdString();
        EXPECT_EQ(l.namePairs, it.value().namePairs);
        EXPECT_EQ(l.hasPronunciations, it.value().hasPronunciations);
        EXPECT_EQ(l.directoryFingerprint, 0u);
        // The lead bytes, which the file does not hold, are read back from the names.
        for (const FolderEntries::Item& item : l.items) {
            const QByteArrayView lower = l.lower(item);
            ASSERT_EQ(item.lead[0], lower.size() > 0 ? std::uint8_t(lower[0]) : 0);
            ASSERT_EQ(item.lead[1], lower.size() > 1 ? std::uint8_t(lower[1]) : 0);
        }
    }
}

// Hand-made files, for the damage a save never writes.
struct RawRecord {
    QByteArray relative;
    std::uint32_t count = 1;
    QByteArray bytes = "abc";
    // nameStart, lowerStart, pinyinStart, nameLength, lowerLength, stemLength, pinyinLength, flags
    std::vector<std::array<std::uint32_t, 8>> items{{0, 0, 3, 3, 3, 3, 0, 0}};
};

void putLE(QByteArray& out, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray recordBytes(const RawRecord& r)
{
    QByteArray out;
    putLE(out, std::uint64_t(r.relative.size()), 4);
    out += r.relative;
    putLE(out, r.count, 4);
    putLE(out, 0, 8);
    out.append('\0');
    putLE(out, std::uint64_t(r.bytes.size()), 4);
    out += r.bytes;
    putLE(out, r.items.size(), 4);
    for (const auto& i : r.items) {
        for (int k = 0; k < 3; ++k) putLE(out, i[k], 4);
        for (int k = 3; k < 7; ++k) putLE(out, i[k], 2);
        out.append(char(i[7]));
    }
    return out;
}

QByteArray headerJSON(const QString& volumeID, qint64 folderCount)
{
    return QStringLiteral(R"({"volumeID":"%1","eventID":5,"savedAt":1.5,"folderCount":%2,"fileCount":1,"extra":[1]})")
        .arg(volumeID)
        .arg(folderCount)
        .toUtf8();
}

QByteArray fileOf(const QByteArray& json, const QByteArray& stream, std::uint32_t version = 1, int encoding = 0)
{
    QByteArray out("TVDX");
    putLE(out, version, 4);
    putLE(out, std::uint64_t(json.size()), 4);
    out += json;
    if (!stream.isEmpty()) {
        putLE(out, std::uint64_t(stream.size()), 4);
        out.append(char(encoding));
        putLE(out, std::uint64_t(stream.size()), 4);
        out += stream;
    }
    putLE(out, 0, 4);
    return out;
}

// The same record stream cut into chunks of `chunk` bytes wherever that falls, every other chunk
// LZ4-compressed: a record may begin in one chunk and end several chunks later.
QByteArray chunkedFileOf(const QByteArray& json, const QByteArray& stream, qsizetype chunk)
{
    QByteArray out("TVDX");
    putLE(out, 1, 4);
    putLE(out, std::uint64_t(json.size()), 4);
    out += json;
    for (qsizetype at = 0, k = 0; at < stream.size(); at += chunk, ++k) {
        const QByteArray raw = stream.mid(at, chunk);
        QByteArray packed(LZ4_compressBound(int(raw.size())), '\0');
        const int n = LZ4_compress_default(raw.constData(), packed.data(), int(raw.size()), int(packed.size()));
        const bool compressed = k % 2 == 0 && n > 0;
        putLE(out, std::uint64_t(raw.size()), 4);
        out.append(char(compressed ? 1 : 0));
        const QByteArray payload = compressed ? packed.left(n) : raw;
        putLE(out, std::uint64_t(payload.size()), 4);
        out += payload;
    }
    putLE(out, 0, 4);
    return out;
}

class DriveIndexCacheTest : public testing::Test {
protected:
    TempFolder tmp;
    QString directory = tmp.path() + QStringLiteral("/support/Tovrane/DriveIndex");
    DriveIndexCache cache{directory};
    DriveIdentity identity{QStringLiteral("uuid:1234-ABCD"), std::nullopt, QStringLiteral("boot-1")};
    QString root = QStringLiteral("/media/u/STICK");

    QString file() const { return cache.cacheURL(identity.volumeID); }
    bool save(const SnapshotFolders& folders, std::function<bool()> cancelled = {})
    {
        return cache.save(root, identity, 42, folders, std::move(cancelled));
    }
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(directory);
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList leftovers() const { return QDir(directory).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(DriveIndexCacheTest, SavedTablesComeBackWholeUnderTheRootTheyAreLoadedAt)
{
    FolderEntries aliased;
    aliased.items.append(aliased.store(QStringLiteral("Readme.app"), FolderEntries::folder | FolderEntries::aliased));
    aliased.items.append(aliased.store(QStringLiteral("读我"), FolderEntries::alias));
    aliased.count = 1;
    const SnapshotFolders saved{
        {root, snapshotTableOf({QStringLiteral("Photos"), QStringLiteral("报告.docx")})},
        // Pinyin forms of 255 bytes and more, beside a name and beside a lower-case form of its
        // own, and a long extension.
        {root + QStringLiteral("/Photos"),
         snapshotTableOf({QStringLiteral("IMG_0001.JPG"), QString(120, QChar(u'中')) + QStringLiteral(".txt"),
                          QStringLiteral("\u00DCber") + QString(60, QChar(u'文')),
                          QStringLiteral("a.") + QString(70, QLatin1Char('x'))})},
        {root + QStringLiteral("/Apps"), aliased},
        {root + QStringLiteral("/empty"), FolderEntries()},
        // Not on this drive: left out.
        {QStringLiteral("/media/u/STICK2/x"), snapshotTableOf({QStringLiteral("x")})},
    };
    ASSERT_TRUE(save(saved));
    EXPECT_EQ(QFileInfo(file()).fileName(),
              QString::fromLatin1(QCryptographicHash::hash("uuid:1234-ABCD", QCryptographicHash::Sha256).toHex())
                  + QStringLiteral(".tvidx"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(directory).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(file()).fileName()});

    const QString other = QStringLiteral("/run/media/me/STICK");
    const auto loaded = cache.load(other, identity, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->header.volumeID, identity.volumeID);
    EXPECT_EQ(loaded->header.bootUUID, identity.bootUUID);
    EXPECT_FALSE(loaded->header.fseventsUUID);
    EXPECT_EQ(loaded->header.eventID, 42u);
    EXPECT_EQ(loaded->header.folderCount, 4);
    EXPECT_EQ(loaded->header.fileCount, 7);
    SnapshotFolders expected;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (it.key().startsWith(root + QLatin1Char('/')) || it.key() == root)
            expected.insert(other + it.key().mid(root.size()), it.value());
    expectSameTables(loaded->folders, expected);
}

TEST_F(DriveIndexCacheTest, AnEmptyMapAndARootAloneRoundTrip)
{
    ASSERT_TRUE(save({}));
    // The prefix, no chunk, the end marker.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), 16);
    const qsizetype json = std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8;
    EXPECT_EQ(bytes.size(), 12 + json + 4);
    EXPECT_EQ(bytes.right(4), QByteArray(4, '\0'));
    auto loaded = cache.load(root, identity, {});
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->folders.isEmpty());

    ASSERT_TRUE(save({{root, snapshotTableOf({QStringLiteral("a.txt")})}}));
    loaded = cache.load(QStringLiteral("/media/u/OTHER"), identity, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->folders.keys(), QStringList{QStringLiteral("/media/u/OTHER")});
}

TEST_F(DriveIndexCacheTest, TablesLargerThanAChunkAndThanTheReadersLimitLoadBackWhole)
{
    // 3 MiB and 17 MiB of names that do not compress: both are cut into stored chunks of at most
    // 2 MiB, so that no chunk ever exceeds what the reader accepts.
    const SnapshotFolders saved{{root, snapshotTableOf({QStringLiteral("big")}, FolderEntries::folder | FolderEntries::scanned)},
                                {root + QStringLiteral("/big"), noiseTable(3 * 1024 * 1024)},
                                {root + QStringLiteral("/huge"), noiseTable(17 * 1024 * 1024 + 640)}};
    ASSERT_TRUE(save(saved));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto headerLength = qsizetype(std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8);
    qsizetype at = 12 + headerLength;
    int stored = 0;
    for (;;) {
        const std::uint32_t raw = std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8 | std::uint8_t(bytes[at + 2]) << 16
                                  | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
        if (raw == 0) break;
        EXPECT_LE(raw, std::uint32_t(DriveIndexCache::chunkCapacity));
        const std::uint32_t payload = std::uint8_t(bytes[at + 5]) | std::uint8_t(bytes[at + 6]) << 8
                                      | std::uint8_t(bytes[at + 7]) << 16 | std::uint32_t(std::uint8_t(bytes[at + 8])) << 24;
        if (bytes[at + 4] == 0) {
            EXPECT_EQ(payload, raw);
            ++stored;
        }
        at += 9 + payload;
    }
    EXPECT_GE(stored, 8);  // the names; the chunks of item records compress
    EXPECT_EQ(at + 4, bytes.size());
    const auto loaded = cache.load(root, identity, {});
    ASSERT_TRUE(loaded);
    expectSameTables(loaded->folders, saved);
}

TEST_F(DriveIndexCacheTest, LoadedTablesShareBlocksThatGoWithTheLastTableInThem)
{
    // Enough folders for blocks on every reading thread, one table larger than a block, and one
    // empty table.
    SnapshotFolders saved{{root + QStringLiteral("/big"), noiseTable(3 * 1024 * 1024)},
                          {root + QStringLiteral("/empty"), FolderEntries()}};
    for (int i = 0; i < 20000; ++i)
        saved.insert(root + QStringLiteral("/f%1").arg(i),
                     snapshotTableOf({QStringLiteral("Name %1.txt").arg(i), QStringLiteral("报告%1").arg(i)}));
    ASSERT_TRUE(save(saved));
    const std::size_t before = FolderEntries::Blocks::live();
    auto loaded = cache.load(root, identity, {});
    ASSERT_TRUE(loaded);
    expectSameTables(loaded->folders, saved);
    std::set<const void*> blocks;
    for (auto it = loaded->folders.cbegin(); it != loaded->folders.cend(); ++it) {
        EXPECT_EQ(bool(it->storage), !it->items.isEmpty()) << it.key().toStdString();
        if (it->storage) blocks.insert(it->storage.get());
    }
    // 20,000 tables in far fewer blocks.
    EXPECT_LT(blocks.size(), std::size_t(1000));
    EXPECT_EQ(FolderEntries::Blocks::live(), before + blocks.size());

    // A copy of a table keeps its block, and only that one, after the snapshot goes.
    const QString kept = root + QStringLiteral("/f17");
    FolderEntries copy = loaded->folders.value(kept);
    const void* const block = copy.storage.get();
    loaded.reset();
    EXPECT_EQ(FolderEntries::Blocks::live(), before + 1);
    EXPECT_EQ(copy.storage.get(), block);
    EXPECT_EQ(copy, saved.value(kept));
    EXPECT_EQ(copy.name(copy.items.at(1)), QByteArrayView("报告17"));

    // A change copies the table's records and bytes out of the block, which goes with the last
    // table in it.
    copy.items.append(copy.store(QStringLiteral("later"), 0));
    EXPECT_EQ(FolderEntries::Blocks::live(), before + 1);
    EXPECT_NE(copy.storage.get(), block);
    EXPECT_EQ(copy.name(copy.items.at(1)), QByteArrayView("报告17"));
    EXPECT_EQ(copy.name(copy.items.at(2)), QByteArrayView("later"));
}

TEST_F(DriveIndexCacheTest, FilesHoldNamesAndTheirLowerCaseFormsWhateverTheTablesKeep)
{
    // The file holds each name and its lower-case form back to back, as it always has; the table
    // read from it keeps its names as a table read from the folder does.
    const QStringList names{QStringLiteral("Ab.TXT"), QStringLiteral("中A"), QStringLiteral("x")};
    ASSERT_TRUE(save({{root, snapshotTableOf(names)}}));
    QFile written(file());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Ab.TXTab.txt"));  // too short to be compressed

    const QByteArray name = QStringLiteral("中A").toUtf8(), lower = QStringLiteral("中a").toUtf8();
    const QByteArray separated("zhong\0a", 7);
    const std::uint32_t n = std::uint32_t(name.size()), p = std::uint32_t(separated.size());
    RawRecord three;
    three.count = 3;
    three.bytes = "Ab.TXTab.txt" + name + lower + separated + "x";
    const std::uint32_t second = 12, third = second + 2 * n + p;
    three.items = {
        {0, 6, 12, 6, 6, 2, 0, 0}, {second, second + n, second + 2 * n, n, n, n, p, 0}, {third, third, third + 1, 1, 1, 1, 0, 0}};
    writeFile(fileOf(headerJSON(identity.volumeID, 1), recordBytes(three)));
    const auto read = cache.load(root, identity, {});
    ASSERT_TRUE(read);
    const FolderEntries& t = read->folders.value(root);
    EXPECT_EQ(t, snapshotTableOf(names));
    ASSERT_EQ(t.items.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(QString::fromUtf8(t.name(t.items[i])), names[i]);
    EXPECT_EQ(t.lower(t.items[0]), QByteArrayView("ab.txt"));
    EXPECT_EQ(t.stemLength(t.items[0]), 2);
    EXPECT_FALSE(t.pinyin(t.items[1]).isEmpty());
}

TEST_F(DriveIndexCacheTest, PinyinFormsKeepTheirSeparatedSyllablesInTheFile)
{
    // The file holds a pinyin form's syllables separated by 0 bytes, 255 for an unusable one.
    const QByteArray name = QStringLiteral("中a").toUtf8();
    const QByteArray separated("zhong\0a", 7);
    ASSERT_TRUE(save({{root, snapshotTableOf({QStringLiteral("中a"), QStringLiteral("x"), QStringLiteral("é")})}}));
    QFile written(file());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray contents = written.readAll();  // too small a stream to be compressed
    EXPECT_TRUE(contents.contains(name + separated + "x"));
    EXPECT_TRUE(contents.contains(QStringLiteral("é").toUtf8() + "\xFF"));

    // Such a file, made by hand, loads into tables with packed forms.
    const std::uint32_t n = std::uint32_t(name.size()), p = std::uint32_t(separated.size());
    RawRecord two;
    two.count = 2;
    two.bytes = name + separated + "x";
    two.items = {{0, 0, n, n, n, n, p, 0}, {n + p, n + p, n + p + 1, 1, 1, 1, 0, 0}};
    writeFile(fileOf(headerJSON(identity.volumeID, 1), recordBytes(two)));
    const auto read = cache.load(root, identity, {});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->folders.value(root), snapshotTableOf({QStringLiteral("中a"), QStringLiteral("x")}));
    // Records that share their forms would need more memory packed than the file holds: damage.
    RawRecord shared = two;
    shared.bytes = name + separated;
    shared.items = {{0, 0, n, n, n, n, p, 0}, {0, 0, n, n, n, n, p, 0}};
    writeFile(fileOf(headerJSON(identity.volumeID, 1), recordBytes(shared)));
    EXPECT_FALSE(cache.load(root, identity, {}));
    // A form of empty syllables packs into one byte more than the file gives it: it loads.
    RawRecord empty;
    empty.bytes = name + QByteArray("\0", 1);
    empty.items = {{0, 0, n, n, n, n, 1, 0}};
    writeFile(fileOf(headerJSON(identity.volumeID, 1), recordBytes(empty)));
    const auto loaded = cache.load(root, identity, {});
    ASSERT_TRUE(loaded);
    const FolderEntries& t = loaded->folders.value(root);
    ASSERT_EQ(t.items.size(), 1);
    EXPECT_EQ(t.name(t.items[0]), name);
    EXPECT_EQ(t.pinyin(t.items[0]), QByteArrayView("\0\0", 2));
}

TEST_F(DriveIndexCacheTest, DamagedFilesAreRefusedLoggedAndDeleted)
{
    const QString id = identity.volumeID;
    auto good = [&](RawRecord r) { return fileOf(headerJSON(id, 1), recordBytes(r)); };
    QByteArray truncated = good({});
    truncated.chop(10);
    QByteArray badMagic = good({});
    badMagic[0] = 'X';
    RawRecord pinyinPast;
    pinyinPast.items = {{0, 0, 3, 3, 3, 3, 1, 0}};
    RawRecord stemTooLong;
    stemTooLong.items = {{0, 0, 3, 3, 3, 4, 0, 0}};
    RawRecord upward;
    upward.relative = "a/../../etc";
    RawRecord absolute;
    absolute.relative = "/etc";
    RawRecord dot;
    dot.relative = "a/./b";
    RawRecord lonelyAlias;
    lonelyAlias.items = {{0, 0, 3, 3, 3, 3, 0, 8}};
    RawRecord aliasMissing;
    aliasMissing.items = {{0, 0, 3, 3, 3, 3, 0, 4}};
    RawRecord miscounted;
    miscounted.count = 2;
    RawRecord lowerElsewhere;
    lowerElsewhere.items = {{0, 1, 3, 1, 1, 1, 0, 0}};
    // A lower-case form that is the name itself but longer than it reaches into the bytes after
    // the name: past the table once the pinyin form there is packed.
    RawRecord lowerLonger;
    lowerLonger.bytes = QByteArray("ab") + QByteArray("zhong\0a", 7);
    lowerLonger.items = {{0, 0, 2, 2, 9, 2, 7, 0}};
    RawRecord lowerLongerPlain;
    lowerLongerPlain.bytes = "abcde";
    lowerLongerPlain.items = {{0, 0, 3, 3, 5, 3, 0, 0}};
    // The tables end where the file does: nothing after the last record, its chunk, the end marker.
    const QByteArray whole = good({});
    QByteArray chunkAfter = whole.chopped(4);
    putLE(chunkAfter, 4, 4);
    chunkAfter.append('\0');
    putLE(chunkAfter, 4, 4);
    chunkAfter += "junk";
    putLE(chunkAfter, 0, 4);
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"header length 0", fileOf(QByteArray(), recordBytes({}))},
        {"header length 65537", fileOf(QByteArray(65537, ' '), recordBytes({}))},
        {"version 2", fileOf(headerJSON(id, 1), recordBytes({}), 2)},
        {"wrong magic", badMagic},
        {"truncated chunk", truncated},
        {"encoding 2", fileOf(headerJSON(id, 1), recordBytes({}), 1, 2)},
        {"LZ4 payload that does not decode", fileOf(headerJSON(id, 1), recordBytes({}), 1, 1)},
        {"pinyin past the bytes", good(pinyinPast)},
        {"stem longer than the lower form", good(stemTooLong)},
        {"'..' in the relative path", good(upward)},
        {"absolute relative path", good(absolute)},
        {"'.' in the relative path", good(dot)},
        {"alias without its entry", good(lonelyAlias)},
        {"entry without its alias", good(aliasMissing)},
        {"count that is not the entries", good(miscounted)},
        {"forms not back to back", good(lowerElsewhere)},
        {"a lower-case form longer than the name it is", good(lowerLonger)},
        {"the same without a pinyin form", good(lowerLongerPlain)},
        {"bytes after the end marker", whole + "x"},
        {"no end marker", whole.chopped(4)},
        {"bytes after the last record in its chunk", fileOf(headerJSON(id, 1), recordBytes({}) + "junk")},
        {"a chunk after the last record", chunkAfter},
        {"a chunk in a file of no folder", fileOf(headerJSON(id, 0), recordBytes({}))},
        {"bytes after the end marker of no folder", fileOf(headerJSON(id, 0), {}) + "x"},
        {"huge folderCount in a small file", fileOf(headerJSON(id, 4'000'000'000'000), recordBytes({}))},
        {"negative folderCount", fileOf(headerJSON(id, -1), QByteArray())},
        {"more records than the stream", fileOf(headerJSON(id, 2), recordBytes({}))},
        {"header without eventID", fileOf(R"({"volumeID":"uuid:1234-ABCD","savedAt":1,"folderCount":0,"fileCount":0})", {})},
        {"header of another volume", fileOf(headerJSON(QStringLiteral("uuid:OTHER"), 1), recordBytes({}))},
        {"not JSON", fileOf("{", {})},
    };
    for (const auto& [name, bytes] : cases) {
        writeFile(bytes);
        LogCapture log;
        EXPECT_FALSE(cache.load(root, identity, {})) << name;
        EXPECT_FALSE(QFile::exists(file())) << name;
        EXPECT_EQ(log.count(QStringLiteral("外接盘缓存：文件已损坏")), 1) << name;
    }
    // The well-formed hand-made file is accepted, with unknown header keys ignored.
    writeFile(good({}));
    const auto loaded = cache.load(root, identity, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->folders.keys(), QStringList{root});
}

TEST_F(DriveIndexCacheTest, WhatStandsInPlaceOfTheFileIsRefusedAtOnceAndLeftAlone)
{
    // Loaded on the index thread, which quitting waits for: a FIFO must not hold it. A file larger
    // than any snapshot (sparse here) is refused by its size before a byte is read.
    ASSERT_TRUE(QDir().mkpath(directory));
    const QByteArray name = QFile::encodeName(file());
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"不是普通文件", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }},
        {"大于",
         [&] {
             writeFile(fileOf(headerJSON(identity.volumeID, 0), {}));
             ASSERT_TRUE(QFile::resize(file(), DriveIndexCache::fileLimit + 1));
         }},
    };
    for (const auto& [why, make] : cases) {
        SCOPED_TRACE(why);
        QFile::remove(file());
        make();
        LogCapture log;
        EXPECT_FALSE(cache.load(root, identity, {}));
        EXPECT_EQ(log.count(QStringLiteral("外接盘缓存：读取 ") + file() + QStringLiteral("：") + QString::fromUtf8(why)), 1);
        EXPECT_TRUE(QFileInfo::exists(file()));
        // The next save replaces it.
        ASSERT_TRUE(save({{root, snapshotTableOf({QStringLiteral("a")})}}));
        EXPECT_TRUE(cache.load(root, identity, {}));
    }
}

TEST_F(DriveIndexCacheTest, RecordsCutAnywhereAcrossManyChunksLoadAsFromOneChunk)
{
    // 3,000 folders and one of 6,000 bytes, in chunks of 1,000 bytes: the records that go on in the
    // next chunks are joined, and the chunks are read by several threads.
    constexpr int folders = 3000;
    auto streamOf = [&](int damagedAt) {
        QByteArray stream;
        for (int i = 0; i < folders; ++i) {
            RawRecord r;
            r.relative = "dir" + QByteArray::number(i % 97) + "/sub" + QByteArray::number(i);
            r.bytes = QByteArray::number(i).repeated(1 + i % 5);
            if (i == 1234) r.bytes = QByteArray(6000, 'x');
            const auto length = std::uint32_t(r.bytes.size());
            r.items = {{0, 0, length, length, length, i == damagedAt ? length + 1 : length, 0, 0}};
            stream += recordBytes(r);
        }
        return stream;
    };
    const QString id = identity.volumeID;
    writeFile(fileOf(headerJSON(id, folders), streamOf(-1)));
    const auto whole = cache.load(root, identity, {});
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->folders.size(), folders);
    EXPECT_EQ(whole->folders.value(root + QStringLiteral("/dir70/sub1234")).bytes, QByteArray(6000, 'x'));

    const QByteArray cut = chunkedFileOf(headerJSON(id, folders), streamOf(-1), 1000);
    writeFile(cut);
    const auto chunked = cache.load(root, identity, {});
    ASSERT_TRUE(chunked);
    expectSameTables(chunked->folders, whole->folders);

    // Cancellation is asked on the loading thread before every 256th record, as from one chunk.
    int asked = 0;
    EXPECT_FALSE(cache.load(root, identity, [&] { return ++asked > 4; }));
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(QFile::exists(file()));

    // A damaged record late in the stream, or a stream that ends early, deletes the file.
    for (const QByteArray& bytes : {chunkedFileOf(headerJSON(id, folders), streamOf(2900), 1000),
                                    chunkedFileOf(headerJSON(id, folders + 1), streamOf(-1), 1000)}) {
        writeFile(bytes);
        LogCapture log;
        EXPECT_FALSE(cache.load(root, identity, {}));
        EXPECT_FALSE(QFile::exists(file()));
        EXPECT_EQ(log.count(QStringLiteral("外接盘缓存：文件已损坏")), 1);
    }
}

TEST_F(DriveIndexCacheTest, MissingAndCancelledLoadsKeepTheFile)
{
    EXPECT_FALSE(cache.load(root, identity, {}));
    SnapshotFolders many;
    for (int i = 0; i < 600; ++i) many.insert(root + QStringLiteral("/f%1").arg(i), snapshotTableOf({QStringLiteral("x")}));
    ASSERT_TRUE(save(many));
    int asked = 0;
    EXPECT_FALSE(cache.load(root, identity, [&] { return ++asked > 2; }));
    EXPECT_EQ(asked, 3);  // before the 1st, the 257th and the 513th record
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_TRUE(cache.load(root, identity, {}));
}

TEST_F(DriveIndexCacheTest, ACancelledSaveLeavesThePreviousFileAndNoTemporaryFile)
{
    ASSERT_TRUE(save({{root, snapshotTableOf({QStringLiteral("old")})}}));
    QFile before(file());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    SnapshotFolders many;
    for (int i = 0; i < 600; ++i) many.insert(root + QStringLiteral("/f%1").arg(i), snapshotTableOf({QStringLiteral("new")}));
    int asked = 0;
    EXPECT_FALSE(save(many, [&] { return ++asked > 1; }));
    EXPECT_EQ(asked, 2);  // before the 1st and the 257th folder
    QFile after(file());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(file()).fileName()});
    EXPECT_FALSE(save(many, [] { return true; }));
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(file()).fileName()});
}

TEST_F(DriveIndexCacheTest, AFolderThatCannotBeMadeIsLoggedAndClearAllRemovesEverything)
{
    FileSearchFixtures::makeFile(tmp.path() + QStringLiteral("/blocker"));
    DriveIndexCache blocked(tmp.path() + QStringLiteral("/blocker/DriveIndex"));
    LogCapture log;
    EXPECT_FALSE(blocked.save(root, identity, 1, {}, {}));
    EXPECT_EQ(log.count(QStringLiteral("外接盘缓存：无法创建目录：")), 1);

    ASSERT_TRUE(save({}));
    cache.clearAll();
    EXPECT_FALSE(QFileInfo::exists(directory));
}

TEST_F(DriveIndexCacheTest, ASaveAndALoadAtOnceSeeAWholeOldOrNewFile)
{
    SnapshotFolders oldFolders, newFolders;
    for (int i = 0; i < 40; ++i) {
        oldFolders.insert(root + QStringLiteral("/old%1").arg(i), snapshotTableOf({QStringLiteral("a"), QStringLiteral("b")}));
        newFolders.insert(root + QStringLiteral("/new%1").arg(i), snapshotTableOf({QStringLiteral("c")}));
    }
    ASSERT_TRUE(save(oldFolders));
    std::atomic<int> bad{0};
    std::thread saver([&] {
        for (int i = 0; i < 200; ++i)
            if (!cache.save(root, identity, 1, i % 2 ? oldFolders : newFolders, {})) ++bad;
    });
    for (int i = 0; i < 200; ++i) {
        const auto loaded = cache.load(root, identity, {});
        if (!loaded) {
            ++bad;
            continue;
        }
        const QSet<QString> keys(loaded->folders.keyBegin(), loaded->folders.keyEnd());
        if (keys != QSet<QString>(oldFolders.keyBegin(), oldFolders.keyEnd())
            && keys != QSet<QString>(newFolders.keyBegin(), newFolders.keyEnd()))
            ++bad;
    }
    saver.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(QFile::exists(file()));
}

TEST(DriveIdentityResume, SavedIdsResumeOnlyOnTheSameHistoryOrBoot)
{
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    const QString boot1 = QStringLiteral("boot1"), boot2 = QStringLiteral("boot2");
    struct Case {
        const char* name;
        std::uint64_t saved;
        std::optional<QString> savedFS, savedBoot, nowFS, nowBoot;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<Case> cases{
        {"saved 0", 0, a, boot1, a, boot1, std::nullopt},
        {"saved equal to current", 100, a, boot1, a, boot1, 100},
        {"saved above current", 101, a, boot1, a, boot1, std::nullopt},
        {"same history across a reboot", 50, a, boot1, a, boot2, 50},
        {"another history in the same boot", 50, a, boot1, b, boot1, std::nullopt},
        {"saved history, none now: same boot", 50, a, boot1, std::nullopt, boot1, 50},
        {"saved history, none now: another boot", 50, a, boot1, std::nullopt, boot2, std::nullopt},
        {"no saved history, one now", 50, std::nullopt, boot1, a, boot1, std::nullopt},
        {"neither has a history: no boot id", 50, std::nullopt, std::nullopt, std::nullopt, boot1, std::nullopt},
    };
    for (const Case& c : cases) {
        const DriveIdentity now{QStringLiteral("uuid:x"), c.nowFS, c.nowBoot};
        EXPECT_EQ(now.resumableEventID(c.saved, c.savedFS, c.savedBoot, 100), c.expected) << c.name;
    }
}

class DriveIdentityTest : public testing::Test {
protected:
    SimHost::Scope host;
    TempFolder tmp;
    QString volumes = tmp.path() + QStringLiteral("/media");

    void SetUp() override { host->simFileManager().setVolumeFolders({volumes}); }
    QString mount(const QString& name, const Volumes::Values& values)
    {
        const QString point = volumes + QLatin1Char('/') + name;
        FileSearchFixtures::makeFolder(point + QStringLiteral("/Photos"));
        host->simVolumes().mount({point, values.type, QStringLiteral("/dev/sdz1"), {}, 0, 0}, values);
        return point;
    }
};

TEST_F(DriveIdentityTest, TheVolumeUUIDOrItsDescriptionNamesTheDrive)
{
    Volumes::Values uuid;
    uuid.type = QStringLiteral("exfat");
    uuid.uuid = QStringLiteral("1C2D-3E4F");
    uuid.name = QStringLiteral("STICK");
    uuid.totalCapacity = 1000;
    const QString withUUID = mount(QStringLiteral("STICK"), uuid);
    auto identity = DriveIdentity::current(withUUID);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->volumeID, QStringLiteral("uuid:1C2D-3E4F"));
    EXPECT_TRUE(identity->fseventsUUID);
    EXPECT_EQ(identity->bootUUID, DriveIdentity::currentBootUUID());
    // A folder on the drive names its own file.
    EXPECT_EQ(DriveIdentity::current(withUUID + QStringLiteral("/Photos"))->volumeID, QStringLiteral("uuid:1C2D-3E4F/Photos"));

    Volumes::Values meta;
    meta.type = QStringLiteral("tmpfs");
    meta.name = QStringLiteral("DATA");
    meta.totalCapacity = 2048;
    meta.created = 1700000000.9;
    EXPECT_EQ(DriveIdentity::current(mount(QStringLiteral("DATA"), meta))->volumeID,
              QStringLiteral("meta:tmpfs|DATA|2048|1700000000"));
    meta.created.reset();
    EXPECT_EQ(DriveIdentity::current(mount(QStringLiteral("D2"), meta))->volumeID, QStringLiteral("meta:tmpfs|DATA|2048|"));

    Volumes::Values bare;
    bare.type = QStringLiteral("vfat");
    EXPECT_FALSE(DriveIdentity::current(mount(QStringLiteral("BARE"), bare)));
    EXPECT_FALSE(DriveIdentity::current(tmp.path()));
}

TEST(DriveIdentityBoot, TheBootIdIsTrimmedAndAnEmptyOrMissingOneIsNone)
{
    TempFolder tmp;
    const QString path = tmp.path() + QStringLiteral("/boot_id");
    FileSearchFixtures::makeFile(path, "6c1b0c4e-1111-2222-3333-444455556666\n");
    EXPECT_EQ(DriveIdentity::readBootUUID(path), QStringLiteral("6c1b0c4e-1111-2222-3333-444455556666"));
    FileSearchFixtures::makeFile(path, " \n");
    EXPECT_FALSE(DriveIdentity::readBootUUID(path));
    EXPECT_FALSE(DriveIdentity::readBootUUID(tmp.path() + QStringLiteral("/none")));
}

}  // namespace
