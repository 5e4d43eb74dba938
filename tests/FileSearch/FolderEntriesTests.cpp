// The packed name table of one folder and the folder table of an index.

#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// A packed pinyin form spelled out: syllables between "|", "?" for an unusable one.
std::string pinyinText(const std::vector<std::uint8_t>& packed)
{
    std::string out;
    for (std::uint8_t b : packed) {
        if (b < 0x80 && !out.empty()) out += '|';
        out += b == 0 ? '?' : char(b & 0x7F);
    }
    return out;
}

FolderEntries tableOf(std::span<const std::pair<QString, std::uint8_t>> names)
{
    FolderEntries t;
    for (const auto& [name, flags] : names) {
        t.items.append(t.store(name, flags));
        if (!(flags & FolderEntries::alias)) ++t.count;
    }
    return t;
}

FolderEntries tableOf(std::initializer_list<std::pair<QString, std::uint8_t>> names)
{
    return tableOf(std::span<const std::pair<QString, std::uint8_t>>(names.begin(), names.size()));
}

TEST(FolderEntries, StoresEachFormOnceWithItsStem)
{
    struct Case {
        QString name;
        std::string lower;  // empty: the name itself is the lower-case form
        int stemLength;
        bool cased = false;  // the lower-case form stands in the name's place, with a case mask
        int maskBytes = 0;  // the mask ends after its last byte that is not 0, in 0, 1, 2 or all its bytes
    };
    const Case cases[] = {
        {QStringLiteral("Readme.TXT"), "readme.txt", 6, true, 2},
        {QStringLiteral("notes.md"), "", 5},
        {QStringLiteral(".profile"), "", 8},
        {QStringLiteral("archive.tar.gz"), "", 11},
        {QStringLiteral("a."), "", 1},
        {QStringLiteral("Makefile"), "makefile", 8, true, 0},
        {QStringLiteral("aB"), "ab", 2, true, 1},
        {QStringLiteral("AB"), "ab", 2, true, 1},
        {QStringLiteral("My Report.docx"), "my report.docx", 9, true, 1},
        {QStringLiteral("report final Z.txt"), "report final z.txt", 14, true, 2},
        {QStringLiteral("Report 2024 Final.pdf"), "report 2024 final.pdf", 17, true, 2},
        {QStringLiteral("report 2024 final.pdF"), "report 2024 final.pdf", 17, true, 3},
        {QStringLiteral("A") + QString(20, QLatin1Char('b')) + QStringLiteral("C.d"),
         std::string("a") + std::string(20, 'b') + "c.d", 22, true, 3},
        {QStringLiteral("noextension"), "", 11},
        // Extensions too long for the record's bits are found from the form.
        {QStringLiteral("a.") + QString(62, QLatin1Char('x')), "", 1},
        {QStringLiteral("a.") + QString(19, QLatin1Char('x')), "", 1},
        {QStringLiteral("Ab.") + QString(14, QLatin1Char('x')), "ab." + std::string(14, 'x'), 2, true, 0},
        {QStringLiteral("b.") + QString(300, QLatin1Char('y')), "", 1},
        {QString(400, QLatin1Char('z')), "", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        FolderEntries t;
        t.store(QStringLiteral("x"), 0);  // something in front, so offsets are not all 0
        const FolderEntries::Item item = t.store(c.name, 17);
        const QByteArray name = c.name.toUtf8();
        EXPECT_EQ(item.nameStart, 1u);
        EXPECT_EQ(item.nameLength, name.size());
        EXPECT_EQ(t.name(item), name);
        EXPECT_TRUE(t.nameIs(item, name));
        EXPECT_EQ(item.cased(), c.cased);
        if (c.lower.empty()) {
            EXPECT_EQ(item.lowerStart(), item.nameStart);
            EXPECT_EQ(t.bytes.size(), 1 + name.size());
        } else {
            EXPECT_FALSE(t.nameIs(item, QByteArrayView(c.lower.data(), qsizetype(c.lower.size()))));
            // A name that differs from its lower-case form in ASCII letters only is kept as that
            // form and at most one bit a byte.
            EXPECT_EQ(item.lowerStart(), c.cased ? 1u : 1u + name.size());
            EXPECT_EQ(t.bytes.size(), 1 + name.size() + (c.cased ? c.maskBytes : name.size()));
            // The name's own bytes after its mask's are lower-case.
            if (c.cased) {
                const FolderEntries::Item next = t.store(QStringLiteral("Z"), 0);
                EXPECT_EQ(next.nameStart, 1 + name.size() + c.maskBytes);
                EXPECT_EQ(t.name(next), QByteArray("Z"));
                EXPECT_EQ(t.name(item), name);
            }
            EXPECT_EQ(t.lower(item), QByteArrayView(c.lower.data(), qsizetype(c.lower.size())));
        }
        EXPECT_EQ(t.stemLength(item), c.stemLength);
        const QByteArrayView lower = t.lower(item);
        EXPECT_EQ(item.lead[0], std::uint8_t(lower[0]));
        EXPECT_EQ(item.lead[1], std::uint8_t(lower[1]));
        EXPECT_FALSE(item.hasPinyin());
        EXPECT_EQ(item.flags, 17);
        EXPECT_FALSE(t.hasPronunciations);
        EXPECT_TRUE(t.items.isEmpty());  // the reader appends and counts
        EXPECT_EQ(t.count, 0);
    }
}

TEST(FolderEntries, NamesBeyondASCIIGetAComposedLowerFormAndPinyin)
{
    {
        // Decomposed: e followed by a combining acute accent.
        FolderEntries t;
        const QString name = QStringLiteral("Cafe\u0301.TXT");
        const FolderEntries::Item item = t.store(name, 0);
        EXPECT_NE(item.lowerStart(), item.nameStart);
        EXPECT_EQ(t.lower(item), QByteArrayView("caf\xC3\xA9.txt"));
        EXPECT_EQ(t.name(item), name.toUtf8());
        EXPECT_EQ(t.stemLength(item), 5);
        EXPECT_TRUE(t.hasPronunciations);
        EXPECT_EQ(pinyinText(std::vector<std::uint8_t>(t.pinyin(item).begin(), t.pinyin(item).end())), "c|a|f|?|.|t|x|t");
    }
    {
        FolderEntries t;
        const FolderEntries::Item item = t.store(QStringLiteral("中文.txt"), 0);
        EXPECT_EQ(t.pinyin(item).size(), 12);  // a byte per letter, no separators
        EXPECT_EQ(item.pinyinStart(), std::uint32_t(QByteArray("中文.txt").size()));  // lower form is the name
        EXPECT_EQ(item.lowerStart(), item.nameStart);
        EXPECT_EQ(pinyinText(std::vector<std::uint8_t>(t.pinyin(item).begin(), t.pinyin(item).end())), "zhong|wen|.|t|x|t");
    }
    {
        // A long pinyin form: its length is in the record where the lower-case form is the name
        // or stands for it, else in three bytes in front of it; the next record's forms follow.
        struct Case {
            QString name;
            std::uint32_t lengthBytes;
        };
        const QString ideographs(120, QChar(u'中'));
        for (const Case& c :
             {Case{ideographs, 0}, Case{QStringLiteral("AB") + ideographs, 0}, Case{QStringLiteral("\u00C4") + ideographs, 3}}) {
            SCOPED_TRACE(c.name.left(3).toStdString());
            FolderEntries t;
            const FolderEntries::Item first = t.store(c.name, 0);
            const FolderEntries::Item second = t.store(QStringLiteral("文"), 0);
            ASSERT_TRUE(first.hasPinyin());
            EXPECT_EQ(first.lowerStored(), c.lengthBytes != 0);
            EXPECT_EQ(t.name(first), c.name.toUtf8());
            EXPECT_TRUE(t.nameIs(first, c.name.toUtf8()));
            t.items = {first, second};
            EXPECT_EQ(t.indexOfName(c.name), 0);
            EXPECT_EQ(t.indexOfName(QStringLiteral("文")), 1);
            const std::string spoken = pinyinText(std::vector<std::uint8_t>(t.pinyin(first).begin(), t.pinyin(first).end()));
            EXPECT_EQ(spoken.substr(spoken.size() - 11), "zhong|zhong");
            EXPECT_EQ(second.nameStart, first.pinyinStart() + c.lengthBytes + std::uint32_t(t.pinyin(first).size()));
            EXPECT_EQ(t.name(second), QByteArray("文"));
            EXPECT_EQ(pinyinText(std::vector<std::uint8_t>(t.pinyin(second).begin(), t.pinyin(second).end())), "wen");
        }
    }
    {
        // Ideographs keep their bytes, ASCII letters are lowered; a compatibility ideograph is
        // composed to the unified one.
        // The name comes back whole, and its pinyin form still follows a case mask.
        struct Case {
            QString name;
            QString lower;
            bool cased;
        } cases[] = {
            {QStringLiteral("中文 Report.PDF"), QStringLiteral("中文 report.pdf"), true},
            {QStringLiteral("\u3400A"), QStringLiteral("\u3400a"), true},
            {QStringLiteral("\uFA08Q.txt"), QStringLiteral("行q.txt"), false},
            {QStringLiteral("中ÉTÉ"), QStringLiteral("中été"), false},
            {QStringLiteral("Ab\u00E9"), QStringLiteral("ab\u00E9"), true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            FolderEntries t;
            const FolderEntries::Item item = t.store(c.name, 0);
            const FolderEntries::Item next = t.store(QStringLiteral("文"), 0);
            EXPECT_EQ(t.lower(item), c.lower.toUtf8());
            EXPECT_EQ(item.cased(), c.cased);
            EXPECT_EQ(t.name(item), c.name.toUtf8());
            const QByteArrayView pinyin = t.pinyin(item);
            EXPECT_EQ(std::vector<std::uint8_t>(pinyin.begin(), pinyin.end()), FolderEntries::encodePinyin(c.name));
            EXPECT_EQ(t.name(next), QByteArray("文"));
        }
    }
    // The encoding on its own: white space gives no syllable, a letter without an ASCII reading
    // one unusable syllable (0). A syllable's first byte is itself, its further bytes carry the top
    // bit: an ASCII letter after a Chinese syllable begins a syllable of its own.
    EXPECT_EQ(pinyinText(FolderEntries::encodePinyin(QStringLiteral("中 文"))), "zhong|wen");
    EXPECT_EQ(pinyinText(FolderEntries::encodePinyin(QStringLiteral("aé\tB"))), "a|?|b");
    EXPECT_EQ(
        FolderEntries::encodePinyin(QStringLiteral("中a\u0000文é")),
        (std::vector<std::uint8_t>{'z', 'h' | 0x80, 'o' | 0x80, 'n' | 0x80, 'g' | 0x80, 'a', 0, 'w', 'e' | 0x80, 'n' | 0x80, 0}));
    EXPECT_EQ(FolderEntries::encodePinyin(QString(1200, QLatin1Char('a'))).size(), 1000u);
}

TEST(FolderEntries, NameBytesThatAreNotUTF8AreKeptAsTheyAre)
{
    FolderEntries t;
    const QByteArray raw("caf\xE9.txt");
    t.items.append(t.store(QByteArrayView(raw), 0));
    ++t.count;
    EXPECT_EQ(t.name(t.items[0]), raw);
    EXPECT_EQ(t.indexOfName(QByteArrayView(raw)), 0);
    EXPECT_FALSE(t.indexOfName(QStringLiteral("caf\uFFFD.txt")).has_value());
    EXPECT_EQ(t.lower(t.items[0]), QByteArrayView("caf\xEF\xBF\xBD.txt"));
    EXPECT_TRUE(t.hasPronunciations);
}

TEST(FolderEntries, LongNamesAreCutToTheFormLimit)
{
    FolderEntries t;
    const FolderEntries::Item item = t.store(QString(70000, QLatin1Char('A')), 0);
    EXPECT_EQ(item.nameLength, 65535);
    EXPECT_EQ(item.lowerLength, 65535);
    EXPECT_EQ(t.bytes.size(), 65535 + 8192);  // the lower-case form and its case mask
    EXPECT_EQ(t.name(item), QByteArray(65535, 'A'));
}

TEST(FolderEntries, PairMaskSetsOneBitPerAdjacentPair)
{
    EXPECT_EQ(FolderEntries::pairMask({}), 0u);
    EXPECT_EQ(FolderEntries::pairMask(bytesOf("a")), 0u);
    EXPECT_EQ(FolderEntries::pairMask(bytesOf("abc")), (std::uint64_t(1) << 37) | (std::uint64_t(1) << 27));
    // The table's mask covers every stored lower-case form, not the names as typed.
    FolderEntries t;
    t.store(QStringLiteral("ABC"), 0);
    EXPECT_EQ(t.namePairs, FolderEntries::pairMask(bytesOf("abc")));
}

TEST(FolderEntries, TakeExactGivesATableWithNothingSpareAndKeepsTheScratchCapacity)
{
    FolderEntries scratch;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QStringList names = round == 0 ? QStringList{QStringLiteral("Readme.TXT"), QStringLiteral("报告 1.pdf")}
                                             : QStringList{QStringLiteral("b")};
        FolderEntries expected;  // filled apart: a copy would share the scratch table's storage
        for (const QString& name : names) {
            scratch.items.append(scratch.store(name, 0));
            ++scratch.count;
            expected.items.append(expected.store(name, 0));
            ++expected.count;
        }
        scratch.directoryFingerprint = 7;
        const qsizetype byteCapacity = scratch.bytes.capacity();
        const qsizetype recordCapacity = scratch.items.capacity();

        const FolderEntries taken = scratch.takeExact();
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(taken.namePairs, expected.namePairs);
        EXPECT_EQ(taken.hasPronunciations, round == 0);
        EXPECT_EQ(taken.directoryFingerprint, 7u);
        // Records and bytes lie back to back in one block of exactly their size, which the table
        // holds alone (outside a scan a table shares its block with no other).
        ASSERT_TRUE(taken.storage);
        EXPECT_EQ(taken.storage.use_count(), 1);
        EXPECT_EQ(taken.bytes.constData(), reinterpret_cast<const char*>(taken.items.constData() + taken.items.size()));
        EXPECT_FALSE(taken.sharesStorageWith(scratch));
        // A change to a copy copies it out of the block; the table and its block stay as they were.
        {
            FolderEntries changed = taken;
            changed.items[0].flags = FolderEntries::folder;
            changed.bytes[0] = 'X';
            EXPECT_FALSE(changed.sharesStorageWith(taken));
            EXPECT_EQ(changed.items.mid(1), expected.items.mid(1));
            EXPECT_EQ(changed.bytes.mid(1), expected.bytes.mid(1));
        }
        EXPECT_EQ(taken, expected);
        // The scratch table is empty, its arrays keep their room for the next folder.
        EXPECT_EQ(scratch, FolderEntries());
        EXPECT_EQ(scratch.namePairs, 0u);
        EXPECT_FALSE(scratch.hasPronunciations);
        EXPECT_EQ(scratch.bytes.capacity(), byteCapacity);
        EXPECT_EQ(scratch.items.capacity(), recordCapacity);
    }
    EXPECT_EQ(FolderEntries().takeExact(), FolderEntries());
}

// Tables taken during a scan share blocks: each keeps its block for as long as it lives, past the
// end of the scan and the thread that took it and past the other tables in the block.
TEST(FolderEntries, TakenTablesOutliveTheirThreadAndEachOther)
{
    std::vector<FolderEntries> taken;
    std::vector<FolderEntries> expected;
    std::thread reader([&] {
        const FolderEntries::SharedBlocks scan;
        FolderEntries scratch;
        for (int t = 0; t < 3000; ++t) {
            // Mostly small tables, now and then one larger than a block shares.
            const int names = t % 500 == 7 ? 2000 : 1 + t % 5;
            FolderEntries plain;
            for (int n = 0; n < names; ++n) {
                const QString name = QStringLiteral("报告 %1-%2.TXT").arg(t).arg(n);
                scratch.items.append(scratch.store(name, 0));
                ++scratch.count;
                plain.items.append(plain.store(name, 0));
                ++plain.count;
            }
            taken.push_back(scratch.takeExact());
            expected.push_back(plain);
        }
    });
    reader.join();
    EXPECT_EQ(taken[0].storage.get(), taken[1].storage.get());
    for (size_t t = 0; t < taken.size(); t += 2) taken[t] = FolderEntries();
    for (size_t t = 1; t < taken.size(); t += 2) {
        ASSERT_EQ(taken[t], expected[t]) << t;
        EXPECT_EQ(taken[t].lower(taken[t].items[0]), expected[t].lower(expected[t].items[0]));
        EXPECT_EQ(taken[t].pinyin(taken[t].items[0]), expected[t].pinyin(expected[t].items[0]));
    }
}

// The room at a block's end that a table does not fit goes to the smaller tables after it, and
// no two tables' rooms overlap.
TEST(FolderEntries, BlocksGiveTheRoomATableLeavesToLaterOnes)
{
    constexpr std::size_t blockSize = 1024;
    FolderEntries::Blocks blocks(blockSize);
    // Each piece begins with a table's header; a block with its head.
    constexpr std::size_t header = sizeof(FolderEntries::Table), head = sizeof(FolderEntries::BlockHead);
    FolderEntries first, second, small;
    for (int t = 0; t < 4; ++t) blocks.take(200, first.storage);
    blocks.take(256, second.storage);  // 128 bytes left in the first block
    EXPECT_NE(second.storage.get(), first.storage.get());
    blocks.take(128 - header, small.storage);
    EXPECT_EQ(small.storage.get(), first.storage.get());

    // Sizes that leave uneven ends, the largest a quarter of a block: every byte handed out is
    // written and read back, and the blocks hold them nearly as tightly as one stream would.
    struct Room {
        char* at;
        std::size_t size;
        FolderEntries owner;
    };
    std::vector<Room> rooms;
    std::set<const void*> owners;
    std::size_t total = 0;
    for (std::size_t t = 0; t < 2000; ++t) {
        const std::size_t size = 1 + (t * 7919) % (blockSize / 4);
        Room room{nullptr, size, {}};
        room.at = blocks.take(size, room.owner.storage);
        ASSERT_TRUE(room.owner.storage);
        std::memset(room.at, int(t & 0xFF), size);
        owners.insert(room.owner.storage.get());
        total += header + (size + 3) / 4 * 4;
        rooms.push_back(std::move(room));
    }
    blocks.close();
    for (std::size_t t = 0; t < rooms.size(); ++t)
        for (std::size_t i = 0; i < rooms[t].size; ++i) ASSERT_EQ(std::uint8_t(rooms[t].at[i]), std::uint8_t(t & 0xFF)) << t;
    EXPECT_LE(owners.size(), total / (blockSize - head) + 1 + FolderEntries::Blocks::openBlocks);
}

// A header tells the counts of the largest pieces a block shares, far into the block, and those of
// a table too large to share one, past what fits in 16 bits; each finds its block.
TEST(FolderEntries, HeadersKeepTheCountsOfLargePieces)
{
    constexpr std::size_t blockSize = std::size_t(2) << 20;
    FolderEntries::Blocks blocks(blockSize);
    FolderEntries first, far;
    blocks.take(100, first.storage);
    first.storage.hold(2, 76);
    for (int t = 0; t < 3; ++t) blocks.take(blockSize / 4, far.storage);
    const qsizetype records = 40000, bytes = qsizetype(blockSize / 4) - records * qsizetype(sizeof(FolderEntries::Item));
    far.storage.hold(records, bytes);
    EXPECT_EQ(far.storage.get(), first.storage.get());
    EXPECT_EQ(far.items.size(), records);
    EXPECT_EQ(far.bytes.size(), bytes);
    EXPECT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.bytes.size(), 76);
    // A change copies the piece into a block of its own, counts and all.
    far.bytes.append('x');
    EXPECT_NE(far.storage.get(), first.storage.get());
    EXPECT_EQ(far.items.size(), records);
    EXPECT_EQ(far.bytes.size(), bytes + 1);

    FolderEntries large;
    for (int n = 0; n < 70000; ++n) large.items.append(large.store(QStringLiteral("n%1").arg(n), 0));
    FolderEntries copy = large;
    copy.items.append(copy.store(QStringLiteral("Last"), 0));
    EXPECT_EQ(large.items.size(), 70000);
    EXPECT_EQ(copy.items.size(), 70001);
    EXPECT_EQ(copy.name(copy.items[69999]), QByteArray("n69999"));
    EXPECT_EQ(copy.name(copy.items[70000]), QByteArray("Last"));
    EXPECT_EQ(copy.bytes.size(), large.bytes.size() + 4);
}

TEST(FolderEntries, FindsExactNamesOfEntriesOnly)
{
    const FolderEntries t = tableOf({
        {QStringLiteral("Readme.txt"), 0},
        {QStringLiteral("Music"), 21},
        {QStringLiteral("音乐"), 8},
        {QStringLiteral("Lib"), 1},
        {QStringLiteral("Docs"), 17},
        {QStringLiteral("Docs"), 0},
    });
    EXPECT_EQ(t.count, 5);
    EXPECT_EQ(t.indexOfName(QStringLiteral("Readme.txt")), 0);
    EXPECT_FALSE(t.indexOfName(QStringLiteral("readme.txt")));  // case-sensitive
    EXPECT_FALSE(t.indexOfName(QStringLiteral("Readme")));
    EXPECT_FALSE(t.indexOfName(QStringLiteral("音乐")));  // an alias is never a name
    EXPECT_EQ(t.indexOfName(QStringLiteral("Music"), FolderEntries::scanned), 1);
    EXPECT_EQ(t.indexOfName(QStringLiteral("Lib")), 3);
    EXPECT_FALSE(t.indexOfName(QStringLiteral("Lib"), FolderEntries::scanned));
    EXPECT_EQ(t.indexOfName(QStringLiteral("Docs")), 4);
    EXPECT_EQ(t.indexOfName(QStringLiteral("Docs"), FolderEntries::folder), 4);
    // An alias whose bytes equal a later entry's name does not hide that entry.
    const FolderEntries u = tableOf({{QStringLiteral("a"), 4}, {QStringLiteral("b"), 8}, {QStringLiteral("b"), 0}});
    EXPECT_EQ(u.indexOfName(QStringLiteral("b")), 2);
}

TEST(FolderEntries, WholeNameMatchesThroughAliasesAndApplicationNames)
{
    const FolderEntries t = tableOf({
        {QStringLiteral("Safari.app"), 3},
        {QStringLiteral("Safari.app"), 17},
        {QStringLiteral("calc.desktop"), 4},
        {QStringLiteral("计算器"), 8},
        {QStringLiteral("Notes.App"), 3},
    });
    const QByteArray safari("safari"), calculator = QStringLiteral("计算器").toUtf8(), app("safari.app");
    auto term = [](const QByteArray& b) { return std::span(reinterpret_cast<const std::uint8_t*>(b.data()), size_t(b.size())); };
    EXPECT_TRUE(t.hasFullName(term(safari), 0));
    EXPECT_TRUE(t.hasFullName(term(app), 0));
    EXPECT_FALSE(t.hasFullName(term(safari), 1));  // a folder, not a package
    EXPECT_TRUE(t.hasFullName(term(app), 1));
    EXPECT_TRUE(t.hasFullName(term(calculator), 2));
    EXPECT_FALSE(t.hasFullName(term(QByteArray("calc")), 2));
    EXPECT_TRUE(t.hasFullName(term(QByteArray("notes")), 4));  // the lower-case form holds ".app"
}

TEST(FolderEntries, CopiesShareStorageUntilChanged)
{
    const FolderEntries original = tableOf({{QStringLiteral("a.txt"), 0}, {QStringLiteral("B"), 17}});
    FolderEntries copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy, original);
    copy.items.append(copy.store(QStringLiteral("c"), 0));
    ++copy.count;
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(original.items.size(), 2);
    EXPECT_EQ(original.bytes, QByteArray("a.txtb"));  // "B" needs no case mask
    EXPECT_NE(copy, original);
    // Equality leaves out the summaries and the fingerprint.
    FolderEntries other = original;
    other.directoryFingerprint = 99;
    other.namePairs = 0;
    EXPECT_EQ(other, original);
}

TEST(IndexedFolders, RevisionsMoveWithPathsAndTheCountWithTables)
{
    IndexedFolders folders;
    const QString path = QStringLiteral("/home/u/Documents");
    const int k = IndexedFolders::partition(path);
    const FolderEntries three = tableOf(
        {{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), 21}, {QStringLiteral("C"), 8}});
    const FolderEntries one = tableOf({{QStringLiteral("a"), 0}});

    folders.set(path, std::nullopt);  // absent to absent
    EXPECT_EQ(folders.pathRevisions()[size_t(k)], 0u);
    EXPECT_EQ(folders.fileCount(), 0);

    folders.set(path, three);
    EXPECT_EQ(folders.pathRevisions()[size_t(k)], 1u);
    EXPECT_EQ(folders.fileCount(), 3);
    EXPECT_EQ(folders[path], three);

    folders.set(path, one);  // replaced: same revision, count by the difference
    EXPECT_EQ(folders.pathRevisions()[size_t(k)], 1u);
    EXPECT_EQ(folders.fileCount(), 1);

    folders.set(path, std::nullopt);
    EXPECT_EQ(folders.pathRevisions()[size_t(k)], 2u);
    EXPECT_EQ(folders.fileCount(), 0);
    EXPECT_FALSE(folders[path]);
    for (int p = 0; p < IndexedFolders::partitionCount; ++p) {
        if (p == k) continue;
        EXPECT_EQ(folders.pathRevisions()[size_t(p)], 0u);
    }
}

TEST(FolderEntries, LeadBytesAreTheLowerFormsFirstAndTheDepthIsSetWhereATableIsStored)
{
    FolderEntries t;
    for (const QString& name : {QStringLiteral("X"), QStringLiteral(""), QStringLiteral("中文.txt"), QStringLiteral("ÄB.md")}) {
        const FolderEntries::Item item = t.store(name, 0);
        const QByteArrayView lower = t.lower(item);
        EXPECT_EQ(item.lead[0], lower.size() > 0 ? std::uint8_t(lower[0]) : 0) << name.toStdString();
        EXPECT_EQ(item.lead[1], lower.size() > 1 ? std::uint8_t(lower[1]) : 0) << name.toStdString();
        EXPECT_EQ(item.hasLead(), !name.isEmpty());
        t.items.append(item);
        ++t.count;
    }
    // Leads are derived: records equal whatever they hold.
    FolderEntries::Item cleared = t.items.at(0);
    cleared.lead[0] = cleared.lead[1] = 0;
    EXPECT_EQ(cleared, t.items.at(0));
    EXPECT_FALSE(cleared.hasLead());

    // A table knows its depth once a folder table stores it, under whatever path.
    EXPECT_EQ(t.depth, FolderEntries::unknownDepth);
    IndexedFolders folders;
    folders.set(QStringLiteral("/a/b/c"), t);
    folders.set(QStringLiteral("/"), t);
    EXPECT_EQ(folders.find(QStringLiteral("/a/b/c"))->depth, 3);
    EXPECT_EQ(folders.find(QStringLiteral("/"))->depth, 1);
    // ... and its summary, made without copying its arrays.
    EXPECT_FALSE(t.summarized());
    EXPECT_TRUE(folders.find(QStringLiteral("/"))->summarized());
    EXPECT_TRUE(folders.find(QStringLiteral("/"))->sharesStorageWith(t));
    folders.set(QStringLiteral("/x"), *folders.find(QStringLiteral("/a/b/c")));
    EXPECT_EQ(folders.find(QStringLiteral("/x"))->depth, 1);
    EXPECT_EQ(FolderEntries::depthOf(QStringLiteral("/") + QString(300, QLatin1Char('/'))), 254);
    EXPECT_EQ(FolderEntries::depthOf(QStringLiteral("/ab/cdefghijklmnopqrstuvw/xyz/0123456789abcdef/g")), 5);
}

// Paths are kept as UTF-8 keys: every QString comes back unchanged and finds its own table only,
// whatever it holds, and a key takes the room of its bytes.
TEST(IndexedFolders, PathsComeBackFromTheirKeysUnchanged)
{
    const QString loneHigh(QChar(char16_t(0xD800)));
    const QString loneLow(QChar(char16_t(0xDC00)));
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\x81");  // U+1F4C1, two UTF-16 units
    struct Case {
        QString path;
        bool isUTF8;  // the key is the path's plain UTF-8
    };
    const std::vector<Case> cases = {
        {QStringLiteral("/home/me/Documents"), true},
        {QStringLiteral("/"), true},
        {QString(), true},
        {QStringLiteral("/home/me/报告/Q3"), true},
        {QString::fromUtf8("/home/me/Caf\xC3\xA9/\xC3\x89"
                           "cole"),
         true},
        {QString::fromUtf8("/home/me/\xED\x95\x9C"), true},  // Hangul: its first byte is 0xED too
        {QStringLiteral("/home/me/") + pair + QStringLiteral("/x"), true},
        // Long runs of ASCII are read sixteen bytes at a time, whatever lies between them.
        {QStringLiteral("/Volumes/Archive Disk/Projects 2024/年度报告/Q3 Planning Documents/") + pair
             + QStringLiteral("/final drafts and notes"),
         true},
        // A name of bytes that are not UTF-8 reaches the index with U+FFFD in their place.
        {QFile::decodeName(QByteArray("/home/me/bad\xFF\xFEname")), true},
        {QStringLiteral("/home/me/a") + loneHigh, false},
        {QStringLiteral("/home/me/") + loneLow + QStringLiteral("b"), false},
        {QStringLiteral("/home/me/") + loneLow + loneHigh + QStringLiteral("/c"), false},
        {QStringLiteral("/home/me/") + pair.at(1) + pair.at(0), false},  // the pair's halves swapped
    };
    IndexedFolders folders;
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[size_t(i)];
        const IndexedFolders::Key key = IndexedFolders::keyOf(c.path);
        QByteArray room;
        EXPECT_EQ(IndexedFolders::pathOf(key.bytes(room)), c.path) << i;
        EXPECT_EQ(key.bytes(room) == c.path.toUtf8(), c.isUTF8) << i;
        EXPECT_EQ(IndexedFolders::Key(key), key) << i;
        folders.set(c.path, tableOf({{QStringLiteral("n%1").arg(i), 0}}));
    }
    // Keys of different paths differ: each finds its own table, and iteration gives every path back.
    for (int i = 0; i < int(cases.size()); ++i)
        EXPECT_EQ(folders.find(cases[size_t(i)].path)->name(folders.find(cases[size_t(i)].path)->items.at(0)),
                  QStringLiteral("n%1").arg(i).toUtf8())
            << i;
    EXPECT_FALSE(folders.find(QStringLiteral("/home/me/a?")));
    EXPECT_FALSE(folders.find(QStringLiteral("/home/me/a\uFFFD")));
    QStringList seen;
    for (const auto& folder : folders) {
        seen << folder.path;
        EXPECT_EQ(IndexedFolders::partition(folder.path), IndexedFolders::partitionOfKey(IndexedFolders::keyOf(folder.path)));
    }
    EXPECT_EQ(seen.size(), qsizetype(cases.size()));
    for (const Case& c : cases) EXPECT_TRUE(seen.contains(c.path));

    // Random strings of every kind of unit, lone and paired surrogates among them.
    QRandomGenerator random(43);
    // (Every other string has none, so that long strings without surrogates are common too.)
    const char16_t kinds[][2] = {{u'a', 26}, {0x80, 0x780}, {0x4E00, 0x100}, {0xE000, 0x2000}, {0xD800, 0x400}, {0xDC00, 0x400}};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random.bounded(40));
        for (int k = 0; k < length; ++k) {
            const auto& kind = kinds[random.bounded(round % 2 ? 6 : 4)];
            text.append(QChar(char16_t(kind[0] + random.bounded(int(kind[1])))));
        }
        const IndexedFolders::Key key = IndexedFolders::keyOf(text);
        QByteArray room;
        ASSERT_EQ(IndexedFolders::pathOf(key.bytes(room)), text) << round;
        if (QString::fromUtf8(text.toUtf8()) == text) {
            ASSERT_EQ(key.bytes(room), text.toUtf8()) << round;
        }
    }

    // The depth is the number of slashes, at most 254.
    folders.set(QStringLiteral("/报告/") + pair + QStringLiteral("/d"), tableOf({{QStringLiteral("x"), 0}}));
    EXPECT_EQ(folders.find(QStringLiteral("/报告/") + pair + QStringLiteral("/d"))->depth, 3);
    folders.set(QString(300, QLatin1Char('/')), tableOf({{QStringLiteral("x"), 0}}));
    EXPECT_EQ(folders.find(QString(300, QLatin1Char('/')))->depth, 254);
}

TEST(IndexedFolders, CopiesShareTablesAndKeepTheirIdentity)
{
    QHash<QString, FolderEntries> start;
    for (int i = 0; i < 100; ++i)
        start.insert(QStringLiteral("/data/folder%1").arg(i), tableOf({{QStringLiteral("f%1").arg(i), 0}}));
    const IndexedFolders original(start);
    EXPECT_EQ(original.fileCount(), 100);
    EXPECT_FALSE(original.directorySetID().isNull());
    EXPECT_NE(IndexedFolders().directorySetID(), original.directorySetID());

    IndexedFolders copy = original;
    EXPECT_EQ(copy.directorySetID(), original.directorySetID());
    EXPECT_TRUE(copy.find(QStringLiteral("/data/folder7"))->sharesStorageWith(*original.find(QStringLiteral("/data/folder7"))));
    copy.set(QStringLiteral("/data/folder7"), std::nullopt);
    copy.merge({{QStringLiteral("/data/new"), tableOf({{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}})}});
    copy.merge({});
    EXPECT_EQ(copy.fileCount(), 101);
    EXPECT_EQ(original.fileCount(), 100);
    EXPECT_TRUE(original[QStringLiteral("/data/folder7")].has_value());

    // Iteration visits every folder once, partition by partition.
    int seen = 0;
    int lastPartition = -1;
    qint64 counted = 0;
    for (const auto& folder : original) {
        const int p = IndexedFolders::partition(folder.path);
        EXPECT_GE(p, lastPartition);
        lastPartition = p;
        counted += folder.entries.count;
        ++seen;
    }
    EXPECT_EQ(seen, 100);
    EXPECT_EQ(counted, original.fileCount());
    const IndexedFolders empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

// A stored folder's key keeps only what its path adds to an ancestor's whole key: whatever order a
// merge stores the folders in, every key gives its path back whole, equals and hashes as the key
// of its path, and outlives the folders it refers to.
TEST(IndexedFolders, StoredKeysReferToAnAncestorsAndGiveTheirPathsWhole)
{
    const QString longName(70, QLatin1Char('x'));
    const QStringList paths{QStringLiteral("/r"),
                            QStringLiteral("/r/a"),
                            QStringLiteral("/r/a/b"),
                            QStringLiteral("/r/a/b/c"),
                            QStringLiteral("/r/a/") + longName,
                            QStringLiteral("/r/a/") + longName + QStringLiteral("/d"),
                            QStringLiteral("/r/中文"),
                            QStringLiteral("/r/中文/e")};
    QHash<QString, FolderEntries> tables;
    for (const QString& path : paths) tables.insert(path, tableOf({{QStringLiteral("n"), 0}}));
    IndexedFolders folders;
    folders.merge(tables);
    folders.set(QStringLiteral("/r/a/b/c/late"), tableOf({{QStringLiteral("n"), 0}}));
    auto storedKey = [&](const IndexedFolders& in, const QString& path) -> const IndexedFolders::Key* {
        const IndexedFolders::Partition& p = in.partitions()[size_t(IndexedFolders::partition(path))];
        for (qsizetype i = 0; i < p.size(); ++i)
            if (p.key(i) == IndexedFolders::keyOf(path)) return &p.key(i);
        return nullptr;
    };
    auto expectWholePath = [&](const IndexedFolders& in, const QString& path) {
        SCOPED_TRACE(path.toStdString());
        const IndexedFolders::Key* key = storedKey(in, path);
        ASSERT_NE(key, nullptr);
        QByteArray room;
        EXPECT_EQ(key->bytes(room), path.toUtf8());
        EXPECT_TRUE(key->equals(path.toUtf8()));
        EXPECT_EQ(qHash(*key, 5), qHash(IndexedFolders::keyOf(path), 5));
        EXPECT_EQ(IndexedFolders::Key(*key), IndexedFolders::keyOf(path));
        EXPECT_NE(in.find(path), nullptr);
    };
    for (const QString& path : paths) expectWholePath(folders, path);
    expectWholePath(folders, QStringLiteral("/r/a/b/c/late"));
    // The top folder has no parent to refer to; a folder that would keep more than its parent's
    // share of an ancestor's key is whole, and its own children refer to it.
    // The keys of merged folders lie in blocks of keys, a key set alone in a heap block of its own.
    struct Case {
        QString path;
        bool whole;
        bool inBlock = true;
    } cases[] = {
        {QStringLiteral("/r"), true},
        {QStringLiteral("/r/a"), false},
        {QStringLiteral("/r/a/b/c"), false},
        {QStringLiteral("/r/a/") + longName, true},
        {QStringLiteral("/r/a/") + longName + QStringLiteral("/d"), false},
        {QStringLiteral("/r/a/b/c/late"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storedKey(folders, c.path)->isWhole(), c.whole) << c.path.toStdString();
        EXPECT_EQ(storedKey(folders, c.path)->inBlock(), c.inBlock) << c.path.toStdString();
    }
    QStringList seen;
    for (const auto& folder : folders) seen << folder.path;
    EXPECT_EQ(seen.size(), paths.size() + 1);
    for (const QString& path : paths) EXPECT_TRUE(seen.contains(path));

    // The folders referred to go, in a copy and then in the original: the others keep their paths.
    IndexedFolders copy = folders;
    for (const QString& gone : {QStringLiteral("/r"), QStringLiteral("/r/a")}) {
        copy.set(gone, std::nullopt);
        folders.set(gone, std::nullopt);
    }
    for (const IndexedFolders* in : {&copy, &folders})
        for (const QString& path : paths.mid(2)) expectWholePath(*in, path);
    EXPECT_EQ(copy.find(QStringLiteral("/r/a")), nullptr);
}

// A folder whose subfolders would each keep again what its key keeps of its own, more bytes than
// the key it would refer to holds, gets a whole key, which its subfolders then refer to; only
// the subfolders whose tables are read too count, not files, folders left unread or display names.
TEST(IndexedFolders, AFolderWhoseSubfoldersWouldRepeatItsBytesGetsAWholeKey)
{
    const QString root = QStringLiteral("/root-of-the-tree");  // 17 bytes
    auto listing = [](int scanned, int unread, int files) {
        std::vector<std::pair<QString, std::uint8_t>> names;
        for (int i = 0; i < scanned; ++i)
            names.emplace_back(QStringLiteral("s%1").arg(i), FolderEntries::folder | FolderEntries::scanned);
        for (int i = 0; i < unread; ++i) names.emplace_back(QStringLiteral("u%1").arg(i), FolderEntries::folder);
        for (int i = 0; i < files; ++i) names.emplace_back(QStringLiteral("f%1").arg(i), std::uint8_t(0));
        return tableOf(std::span<const std::pair<QString, std::uint8_t>>(names));
    };
    struct Case {
        QString path;
        FolderEntries table;
        QString refersTo;  // empty: the key is whole
    };
    const Case cases[] = {
        {root, listing(1, 0, 0), {}},
        {root + QStringLiteral("/a"), listing(9, 0, 0), root},  // its parent's key is whole
        {root + QStringLiteral("/a/b"), listing(4, 0, 0), root},  // 4 x 4 bytes of its own: no more than 17
        {root + QStringLiteral("/a/c"), listing(5, 0, 0), {}},  // 5 x 4 bytes: more than 17
        {root + QStringLiteral("/a/c/s0"), listing(0, 0, 1), root + QStringLiteral("/a/c")},
        {root + QStringLiteral("/a/c/s0/deep"), listing(0, 0, 1), root + QStringLiteral("/a/c")},
        {root + QStringLiteral("/a/b/s0"), listing(0, 0, 1), root},
        {root + QStringLiteral("/a/d"), listing(0, 9, 9), root},  // nothing below it is read
    };
    QHash<QString, FolderEntries> tables;
    for (const Case& c : cases) tables.insert(c.path, c.table);
    IndexedFolders folders;
    folders.merge(tables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const IndexedFolders::Partition& p = folders.partitions()[size_t(IndexedFolders::partition(c.path))];
        const IndexedFolders::Key* key = nullptr;
        for (qsizetype i = 0; i < p.size(); ++i)
            if (p.key(i) == IndexedFolders::keyOf(c.path)) key = &p.key(i);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->isWhole(), c.refersTo.isEmpty());
        EXPECT_EQ(key->prefixBytes(), c.refersTo.toUtf8());
        QByteArray room;
        EXPECT_EQ(key->bytes(room), c.path.toUtf8());
        EXPECT_NE(folders.find(c.path), nullptr);
    }
}

// A partition keeps its folders in one array, shallow first by level, and finds each by its key:
// through many additions, replacements and removals in random order (enough folders for several
// runs of the array and its slots to grow), every path finds its own table and only its own, the
// levels stay in order, and a copy taken along the way keeps what it held.
// A block of keys stays while any key in it does, also one that a key made later refers to, and
// goes with the last of them.
TEST(IndexedFolders, KeyBlocksGoWithTheLastKeyInThem)
{
    const std::size_t before = IndexedFolders::Key::blocksHeld();
    std::optional<IndexedFolders> folders(std::in_place);
    QHash<QString, FolderEntries> tables;
    for (int i = 0; i < 3000; ++i)
        tables.insert(QStringLiteral("/top/folder %1/inner").arg(i), tableOf({{QStringLiteral("n"), 0}}));
    tables.insert(QStringLiteral("/top"), tableOf({{QStringLiteral("n"), 0}}));
    folders->merge(tables);
    const std::size_t held = IndexedFolders::Key::blocksHeld();
    EXPECT_GT(held, before + 1);  // 3,000 keys of about 40 bytes take more than one block

    // A later folder refers to a key in a block; a copy keeps every key after the original goes.
    folders->set(QStringLiteral("/top/folder 7/inner/late"), tableOf({{QStringLiteral("n"), 0}}));
    std::optional<IndexedFolders> copy = folders;
    folders.reset();
    EXPECT_EQ(IndexedFolders::Key::blocksHeld(), held);
    for (int i = 0; i < 3000; i += 97) EXPECT_NE(copy->find(QStringLiteral("/top/folder %1/inner").arg(i)), nullptr) << i;

    // Each folder taken away lets go of its key; the late one keeps the block of the key it refers to.
    for (int i = 0; i < 3000; ++i) copy->set(QStringLiteral("/top/folder %1/inner").arg(i), std::nullopt);
    copy->set(QStringLiteral("/top"), std::nullopt);
    EXPECT_GE(IndexedFolders::Key::blocksHeld(), before + 1);
    ASSERT_NE(copy->find(QStringLiteral("/top/folder 7/inner/late")), nullptr);
    QStringList paths;
    for (const auto& folder : *copy) paths << folder.path;
    EXPECT_EQ(paths, QStringList{QStringLiteral("/top/folder 7/inner/late")});
    copy.reset();
    EXPECT_EQ(IndexedFolders::Key::blocksHeld(), before);
}

TEST(IndexedFolders, PartitionsFindEveryFolderAndKeepThemShallowFirst)
{
    QRandomGenerator random(7);
    std::vector<QString> pool;
    for (int i = 0; i < 3000; ++i) {
        QString path;
        const int depth = 1 + int(random.bounded(16));
        for (int d = 1; d < depth; ++d) path += QStringLiteral("/d%1").arg(random.bounded(4));
        pool.push_back(path + QStringLiteral("/f%1").arg(i));
    }
    IndexedFolders folders;
    std::vector<int> stored(pool.size(), -1);  // the marker of the table stored under each path, or -1
    auto check = [&](const IndexedFolders& f, const std::vector<int>& expected, int step) {
        qsizetype present = 0;
        for (size_t i = 0; i < pool.size(); ++i) {
            const FolderEntries* e = f.find(pool[i]);
            ASSERT_EQ(e != nullptr, expected[i] >= 0) << step << " " << pool[i].toStdString();
            if (!e) continue;
            ++present;
            ASSERT_EQ(e->name(e->items.at(0)), QByteArray::number(expected[i])) << step;
        }
        qsizetype walked = 0;
        for (const IndexedFolders::Partition& p : f.partitions()) {
            for (qsizetype k = 0; k < p.size(); ++k) {
                const int level = IndexedFolders::Partition::levelOf(p.entries(k));
                ASSERT_GE(k, level == 0 ? 0 : p.levelEnd(level - 1)) << step;
                ASSERT_LT(k, p.levelEnd(level)) << step;
                ASSERT_EQ(p.find(p.key(k)), &p.entries(k)) << step;
            }
            ASSERT_EQ(p.levelEnd(IndexedFolders::Partition::levelCount - 1), p.size()) << step;
            walked += p.size();
        }
        ASSERT_EQ(walked, present) << step;
    };
    auto setRandom = [&](int step) {
        const size_t i = random.bounded(quint32(pool.size()));
        if (stored[i] >= 0 && random.bounded(3) == 0) {
            folders.set(pool[i], std::nullopt);
            stored[i] = -1;
        } else {
            folders.set(pool[i], tableOf({{QString::number(step), 0}}));
            stored[i] = step;
        }
    };
    for (int step = 0; step < 4000; ++step) setRandom(step);
    check(folders, stored, 4000);
    const IndexedFolders copy = folders;
    const std::vector<int> copied = stored;
    for (int step = 4000; step < 12000; ++step) {
        setRandom(step);
        if (step % 1000 == 0) check(folders, stored, step);
    }
    // Everything goes, in random order.
    std::vector<size_t> order(pool.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (size_t i : order) {
        folders.set(pool[i], std::nullopt);
        stored[i] = -1;
    }
    check(folders, stored, 12000);
    EXPECT_TRUE(folders.begin() == folders.end());
    check(copy, copied, -1);
}

// A partition whose last run of folders was cut to fit still takes changes: folders added grow
// the run again and add runs after it, folders removed give runs back, and a copy taken before or
// while it is cut keeps its own folders. Sizes around the runs' edge.
TEST(IndexedFolders, APartitionCutToFitStillTakesChanges)
{
    constexpr qsizetype run = IndexedFolders::Partition::chunkSize;
    std::vector<IndexedFolders::Key> keys;
    for (int i = 0; i < 4 * run; ++i) keys.push_back(IndexedFolders::keyOf(QStringLiteral("/p/%1").arg(i)));
    auto insert = [&](IndexedFolders::Partition& p, int i) {
        FolderEntries entries;
        entries.depth = std::uint8_t(2 + i % 3);  // several levels: an insert moves folders between them
        entries.count = i;
        p.insert(keys[size_t(i)], IndexedFolders::Partition::hashOf(keys[size_t(i)]), std::move(entries));
    };
    auto remove = [&](IndexedFolders::Partition& p, int i) {
        p.remove(keys[size_t(i)], IndexedFolders::Partition::hashOf(keys[size_t(i)]));
    };
    // Every folder of `held` is found with its own table, and no other; the levels stay in order.
    auto holds = [&](const IndexedFolders::Partition& p, const std::set<int>& held) {
        ASSERT_EQ(p.size(), qsizetype(held.size()));
        for (int i = 0; i < int(keys.size()); ++i) {
            const FolderEntries* e = p.find(keys[size_t(i)]);
            ASSERT_EQ(e != nullptr, held.count(i) == 1) << i;
            if (e) {
                ASSERT_EQ(e->count, i) << i;
            }
        }
        for (qsizetype k = 0; k < p.size(); ++k) {
            const int level = IndexedFolders::Partition::levelOf(p.entries(k));
            ASSERT_GE(k, level == 0 ? 0 : p.levelEnd(level - 1)) << k;
            ASSERT_LT(k, p.levelEnd(level)) << k;
        }
    };
    for (const int size : {1, int(run) - 1, int(run), int(run) + 1, 2 * int(run) + 5}) {
        SCOPED_TRACE(size);
        IndexedFolders::Partition p;
        std::set<int> held;
        for (int i = 0; i < size; ++i) {
            insert(p, i);
            held.insert(i);
        }
        const IndexedFolders::Partition before = p;  // shared while it is cut: the cut copies
        p.shrinkToFit();
        holds(p, held);
        holds(before, held);
        p.shrinkToFit();  // cut already
        holds(p, held);

        // Past the cut run's room and into a run after it, then back below the run's edge.
        for (int i = size; i < size + int(run) + 3; ++i) {
            insert(p, i);
            held.insert(i);
        }
        holds(p, held);
        for (int i = size + int(run) + 2; i >= size / 2; --i) {
            remove(p, i);
            held.erase(i);
        }
        holds(p, held);
        // Cut again, held by nothing else, then emptied and filled.
        p.shrinkToFit();
        holds(p, held);
        insert(p, 3 * int(run));
        held.insert(3 * int(run));
        holds(p, held);
        for (const int i : std::set<int>(held)) remove(p, i);
        holds(p, {});
        insert(p, 0);
        holds(p, {0});
        std::set<int> first;
        for (int i = 0; i < size; ++i) first.insert(i);
        holds(before, first);
    }
}

// A partition past 32,768 folders outgrows its narrow slots, and past 65,535 no place would fit
// them: every folder is found, also once many have gone again, and a copy made before keeps its own.
TEST(IndexedFolders, APartitionFindsEveryFolderAcrossTheWidthOfItsSlots)
{
    constexpr int count = 70000;
    std::vector<IndexedFolders::Key> keys;
    for (int i = 0; i < count; ++i) keys.push_back(IndexedFolders::keyOf(QStringLiteral("/p/%1").arg(i)));
    IndexedFolders::Partition partition, before;
    auto findsEach = [&](const IndexedFolders::Partition& p, int from, int to, bool present) {
        for (int i = from; i < to; ++i) {
            const FolderEntries* e = p.find(keys[size_t(i)]);
            ASSERT_EQ(e != nullptr, present) << i;
            if (e) {
                ASSERT_EQ(e->count, i) << i;
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        if (i == 30000) before = partition;  // narrow slots still
        FolderEntries entries;
        entries.depth = 2;
        entries.count = i;
        partition.insert(keys[size_t(i)], IndexedFolders::Partition::hashOf(keys[size_t(i)]), std::move(entries));
    }
    ASSERT_EQ(partition.size(), count);
    findsEach(partition, 0, count, true);
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<bool> gone(count, false);
    for (int k = 0; k < count / 2; ++k) {
        const int i = order[size_t(k)];
        partition.remove(keys[size_t(i)], IndexedFolders::Partition::hashOf(keys[size_t(i)]));
        gone[size_t(i)] = true;
    }
    ASSERT_EQ(partition.size(), count / 2);
    for (int i = 0; i < count; ++i) findsEach(partition, i, i + 1, !gone[size_t(i)]);
    ASSERT_EQ(before.size(), 30000);
    findsEach(before, 0, 30000, true);
    findsEach(before, 30000, count, false);
}

// A partition that holds enough names counts the triples of its names, their syllables and its
// paths: the counts follow every table stored, replaced and removed, a copy keeps its own, and a
// bucket once full stays "may" rather than running below a name still there.
TEST(IndexedFolders, TripleCountsFollowThePartitionsTables)
{
    IndexedFolders folders;
    const QString big = QStringLiteral("/big");
    const int k = IndexedFolders::partition(big);
    QString docs;
    for (int i = 0; docs.isEmpty(); ++i)
        if (const QString p = QStringLiteral("/Docs/Archive%1").arg(i); IndexedFolders::partition(p) == k) docs = p;
    folders.set(docs, tableOf({{QStringLiteral("Alpha Report.txt"), 0}, {QStringLiteral("旅游 报告.md"), 0}}));
    EXPECT_EQ(folders.tripleCounts(k), nullptr);  // too few names yet
    std::vector<std::pair<QString, std::uint8_t>> filler;
    for (int i = 0; i < IndexedFolders::tripleCountsFrom; ++i) filler.push_back({QStringLiteral("f%1").arg(i % 10), 0});
    folders.set(big, tableOf(filler));
    ASSERT_NE(folders.tripleCounts(k), nullptr);

    auto holds = [&](const IndexedFolders& f, const char* word, bool syllables = false) {
        const FileMatcher::Term t(QString::fromUtf8(word));
        return f.tripleCounts(k)->mayHold(t.bytes, syllables);
    };
    // Names (lower-cased), the path's words, pinyin steps ("u" for "v" too) only as syllables.
    for (const char* word : {"alpha", "report.txt", "旅游", "docs/archive", "archive"}) EXPECT_TRUE(holds(folders, word)) << word;
    for (const char* word : {"lvyou", "luyou", "lybg", "baogao"}) {
        EXPECT_TRUE(holds(folders, word, true)) << word;
        EXPECT_FALSE(holds(folders, word)) << word;
    }
    for (const char* word : {"xylophone", "alphb", "reportx"}) EXPECT_FALSE(holds(folders, word, true)) << word;
    // Two bytes have no triple: their pair is counted (a syllable step's "v" as "u" too).
    for (const char* word : {"al", "t.", "rc", "rt"}) EXPECT_TRUE(holds(folders, word)) << word;
    for (const char* word : {"lv", "lu", "ly", "yb"}) {
        EXPECT_TRUE(holds(folders, word, true)) << word;
        EXPECT_FALSE(holds(folders, word)) << word;
    }
    for (const char* word : {"xy", "qz", "zw"}) EXPECT_FALSE(holds(folders, word, true)) << word;

    const IndexedFolders before = folders;
    folders.set(docs, tableOf({{QStringLiteral("Beta.txt"), 0}}));
    EXPECT_FALSE(holds(folders, "alpha"));
    EXPECT_FALSE(holds(folders, "lvyou", true));
    EXPECT_TRUE(holds(folders, "beta"));
    EXPECT_TRUE(holds(before, "alpha"));
    EXPECT_FALSE(holds(before, "beta"));
    folders.set(docs, std::nullopt);
    EXPECT_FALSE(holds(folders, "beta"));
    EXPECT_FALSE(holds(folders, "archive"));
    EXPECT_TRUE(holds(folders, "f9"));
    EXPECT_TRUE(holds(folders, "q"));  // too short to be told: may

    // 255 names with "qqq" fill its bucket; taking them back leaves the one name still there found.
    std::vector<std::pair<QString, std::uint8_t>> many;
    for (int i = 0; i < 255; ++i) many.push_back({QStringLiteral("qqq%1").arg(i), 0});
    folders.set(docs, tableOf(many));
    folders.set(big, tableOf({{QStringLiteral("one qqq"), 0}}));
    folders.set(docs, std::nullopt);
    EXPECT_TRUE(holds(folders, "qqq"));
    EXPECT_TRUE(holds(folders, "one q"));
}

// Tables merged with counts worked out elsewhere (a scan's reading threads): the partition holds
// what counting them itself would give, also for tables it held before without counts, for tables
// whose counts came with an earlier merge (read ahead) and after a merged table is replaced.
TEST(IndexedFolders, MergedCountsHoldWhatTheTablesHold)
{
    using Counts = IndexedFolders::PartitionCounts;
    const int k = IndexedFolders::partition(QStringLiteral("/a"));
    std::vector<QString> paths;
    for (int i = 0; paths.size() < 3; ++i)
        if (const QString p = QStringLiteral("/Scan/Folder%1").arg(i); IndexedFolders::partition(p) == k) paths.push_back(p);
    const QHash<QString, FolderEntries> before{{paths[0], tableOf({{QStringLiteral("Early Minutes.txt"), 0}})}};
    const QHash<QString, FolderEntries> first{{paths[1], tableOf({{QStringLiteral("中文 Budget.pdf"), 0}})}};
    const QHash<QString, FolderEntries> later{{paths[2], tableOf({{QStringLiteral("Late Invoice.md"), 0}})}};
    auto countsOf = [](std::initializer_list<const QHash<QString, FolderEntries>*> batches) {
        auto counts = std::make_unique<Counts>();
        for (const auto* batch : batches)
            for (auto it = batch->cbegin(); it != batch->cend(); ++it) {
                FolderEntries stored = it.value();
                stored.summarize();
                const IndexedFolders::Key key = IndexedFolders::keyOf(it.key());
                IndexedFolders::countTriples((*counts)[size_t(IndexedFolders::partitionOfKey(key))], key, stored);
            }
        return counts;
    };
    auto holds = [&](const IndexedFolders& f, const char* word, bool syllables = false) {
        const FileMatcher::Term t(QString::fromUtf8(word));
        return f.tripleCounts(k) == nullptr || f.tripleCounts(k)->mayHold(t.bytes, syllables);
    };

    // A fresh table set takes the counts as they are: exactly what counting itself gives.
    QHash<QString, FolderEntries> all = before;
    all.insert(first);
    IndexedFolders fresh(all, IndexedFolders::Summary::compute, *countsOf({&before, &first}));
    ASSERT_NE(fresh.tripleCounts(k), nullptr);
    EXPECT_EQ(*fresh.tripleCounts(k), (*countsOf({&before, &first}))[size_t(k)]);

    IndexedFolders folders(before);  // too few names for counts of its own
    EXPECT_EQ(folders.tripleCounts(k), nullptr);
    // The first merge's counts also hold a table that the next merge stores.
    folders.merge(first, IndexedFolders::Summary::compute, *countsOf({&first, &later}));
    const IndexedFolders copy = folders;
    folders.merge(later, IndexedFolders::Summary::compute, *countsOf({}));
    ASSERT_NE(folders.tripleCounts(k), nullptr);
    for (const char* word : {"early minutes", "budget.pdf", "中文", "late invoice", "scan/folder"})
        EXPECT_TRUE(holds(folders, word)) << word;
    EXPECT_TRUE(holds(folders, "zhongwen", true));
    EXPECT_FALSE(holds(folders, "xylophone", true));

    // Replacing a merged table takes its counts back; the copy keeps its own.
    folders.set(paths[1], tableOf({{QStringLiteral("Other.txt"), 0}}));
    EXPECT_FALSE(holds(folders, "budget"));
    EXPECT_FALSE(holds(folders, "zhongwen", true));
    EXPECT_TRUE(holds(folders, "other.txt"));
    EXPECT_TRUE(holds(copy, "budget"));
}

// A first scan's merges count nothing as they store: the partitions tell nothing (no counts, no
// block bits) until the blocks are built, and then hold exactly what counting their tables gives,
// tables replaced and removed meanwhile included, and keep counting every change after that.
TEST(IndexedFolders, CountsLeftForTheBlocksHoldWhatTheTablesHold)
{
    const int k = IndexedFolders::partition(QStringLiteral("/a"));
    std::vector<QString> paths;
    for (int i = 0; paths.size() < 4; ++i)
        if (const QString p = QStringLiteral("/First/Folder%1").arg(i); IndexedFolders::partition(p) == k) paths.push_back(p);
    std::vector<std::pair<QString, std::uint8_t>> filler;  // enough names for a partition to count on its own
    for (int i = 0; i < IndexedFolders::tripleCountsFrom; ++i) filler.push_back({QStringLiteral("f%1").arg(i % 10), 0});
    IndexedFolders folders(QHash<QString, FolderEntries>{{paths[0], tableOf({{QStringLiteral("Early Minutes.txt"), 0}})}});
    const QHash<QString, FolderEntries> batch{{paths[1], tableOf({{QStringLiteral("中文 Budget.pdf"), 0}})},
                                              {paths[2], tableOf({{QStringLiteral("Late Invoice.md"), 0}})},
                                              {paths[3], tableOf(filler)}};
    folders.mergeCountingLater(batch, IndexedFolders::Summary::compute);
    EXPECT_EQ(folders.tripleCounts(k), nullptr);
    EXPECT_EQ(folders.blockGrams(k, 0), nullptr);
    folders.set(paths[1], tableOf({{QStringLiteral("Other 报告.txt"), 0}}));
    folders.set(paths[2], std::nullopt);
    EXPECT_EQ(folders.fileCount(), 2 + IndexedFolders::tripleCountsFrom);
    EXPECT_EQ(folders.tripleCounts(k), nullptr);

    auto counted = [&](const IndexedFolders& f) {
        NameTripleCounts counts;
        for (auto it = f.begin(); it != f.end(); ++it)
            if (IndexedFolders::partitionOfKey(it.key()) == k) IndexedFolders::countTriples(counts, it.key(), it.entries());
        return counts;
    };
    folders.buildBlockGrams();
    ASSERT_NE(folders.tripleCounts(k), nullptr);
    EXPECT_EQ(*folders.tripleCounts(k), counted(folders));
    ASSERT_NE(folders.blockGrams(k, 0), nullptr);
    for (const char* word : {"early minutes", "other", "报告"})
        EXPECT_TRUE(folders.blockGrams(k, 0)->mayHold(FileMatcher::Term(QString::fromUtf8(word)).bytes, false)) << word;
    // The paths apart from the names.
    EXPECT_FALSE(folders.blockGrams(k, 0)->mayHold(FileMatcher::Term(QStringLiteral("first/folder")).bytes, false));
    EXPECT_TRUE(folders.blockGrams(k, 0)->pathsMayHold(FileMatcher::Term(QStringLiteral("first/folder")).bytes));
    EXPECT_TRUE(folders.blockGrams(k, 0)->mayHold(FileMatcher::Term(QStringLiteral("baogao")).bytes, true));

    folders.set(paths[0], tableOf({{QStringLiteral("Xylophone.txt"), 0}}));
    EXPECT_EQ(*folders.tripleCounts(k), counted(folders));
    EXPECT_TRUE(folders.tripleCounts(k)->mayHold(FileMatcher::Term(QStringLiteral("xylophone")).bytes, false));
    EXPECT_FALSE(folders.tripleCounts(k)->mayHold(FileMatcher::Term(QStringLiteral("early")).bytes, false));
}

// A partition's counts lie two to a byte: counting and taking back hundreds of forms, whose
// buckets lie side by side, leaves every other bucket as it was; a bucket counted more than its
// counts hold stays full; sums of two partitions' counts stop where counting one by one stops.
TEST(NameTripleCounts, CountsBesideEachOtherStayApart)
{
    std::mt19937 random(20261221);
    auto word = [&](std::size_t size) {
        std::vector<std::uint8_t> w(size);
        for (std::uint8_t& b : w) b = std::uint8_t('a' + random() % 26);
        return w;
    };
    std::vector<std::vector<std::uint8_t>> once, often;
    for (int i = 0; i < 300; ++i) once.push_back(word(6));
    for (int i = 0; i < 40; ++i) often.push_back(word(5));

    NameTripleCounts counts;
    for (const auto& w : often)
        for (int n = 0; n < 20; ++n) counts.addForm(w, 1);
    for (const auto& w : once) counts.addForm(w, 1);
    for (const auto& w : once) EXPECT_TRUE(counts.mayHold(w, false));
    for (const auto& w : once) counts.addForm(w, -1);
    NameTripleCounts oftenOnly;
    for (const auto& w : often)
        for (int n = 0; n < 20; ++n) oftenOnly.addForm(w, 1);
    EXPECT_EQ(counts, oftenOnly);
    // Full buckets say "may" for good.
    for (const auto& w : often)
        for (int n = 0; n < 20; ++n) counts.addForm(w, -1);
    for (const auto& w : often) EXPECT_TRUE(counts.mayHold(w, false));

    NameTripleCounts first, second, oneByOne;
    for (const auto& w : once) {
        first.addForm(w, 1);
        oneByOne.addForm(w, 1);
    }
    for (const auto& w : often)
        for (int n = 0; n < 9; ++n) {
            first.addForm(w, 1);
            second.addForm(w, 1);
            oneByOne.addForm(w, 1);
            oneByOne.addForm(w, 1);
        }
    first.add(second);
    EXPECT_EQ(first, oneByOne);
}

// Tables left unsummarized are summarized in the same pass that stages their blocks: the blocks'
// bits, heads and the partitions' counts come out as they do from tables summarized on arrival.
TEST(IndexedFolders, BlocksOfTablesSummarizedAsTheyAreStagedEqualTheOthers)
{
    QHash<QString, FolderEntries> tables;
    const QStringList names{QStringLiteral("女装 2024 目录.txt"),
                            QStringLiteral("旅游 Notes 8812.md"),
                            QStringLiteral("Report v2.PDF"),
                            QStringLiteral("绿色 nvidia 驱动"),
                            QStringLiteral("a"),
                            QStringLiteral("中文报告 20240615.docx")};
    for (int f = 0; f < 300; ++f) {
        std::vector<std::pair<QString, std::uint8_t>> folder;
        for (int n = 0; n <= f % 7; ++n) folder.push_back({names[(f + n) % names.size()] + QString::number(f * 7 + n), 0});
        if (f % 5 == 0) folder.push_back({QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package});
        tables.insert(QStringLiteral("/Scan/层%1/Folder%2").arg(f % 9).arg(f), tableOf(folder));
    }
    IndexedFolders staged, summarized;
    staged.mergeCountingLater(tables, IndexedFolders::Summary::later);
    summarized.mergeCountingLater(tables, IndexedFolders::Summary::compute);
    staged.buildBlockGrams();
    summarized.buildBlockGrams();
    // The counts of the pass over the blocks are those that storing the tables one by one makes,
    // which a table replaced or removed later takes back.
    IndexedFolders oneByOne;
    oneByOne.merge({}, IndexedFolders::Summary::compute, *std::make_unique<IndexedFolders::PartitionCounts>());
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) oneByOne.set(it.key(), it.value());
    const QStringList words{QStringLiteral("nv"),   QStringLiteral("nu"),    QStringLiteral("lvse"),     QStringLiteral("lyu"),
                            QStringLiteral("2024"), QStringLiteral("8812"),  QStringLiteral("0615"),     QStringLiteral("report"),
                            QStringLiteral("层3"),  QStringLiteral("scan/"), QStringLiteral("folder12"), QStringLiteral("zq")};
    for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
        const auto& p = staged.partitions()[size_t(k)];
        ASSERT_EQ(p.size(), summarized.partitions()[size_t(k)].size());
        if (p.isEmpty()) continue;
        ASSERT_TRUE(staged.tripleCounts(k) && summarized.tripleCounts(k));
        EXPECT_EQ(*staged.tripleCounts(k), *summarized.tripleCounts(k)) << k;
        ASSERT_TRUE(oneByOne.tripleCounts(k));
        EXPECT_EQ(*staged.tripleCounts(k), *oneByOne.tripleCounts(k)) << k;
        for (qsizetype b = 0; b * IndexedFolders::blockFolders < p.size(); ++b) {
            const NameBlockGrams* x = staged.blockGrams(k, b);
            const NameBlockGrams* y = summarized.blockGrams(k, b);
            ASSERT_TRUE(x && y);
            EXPECT_EQ(x->size(), y->size());
            EXPECT_EQ(std::tie(x->heads.leads, x->heads.wordStarts, x->heads.lengths, x->heads.shortForms, x->heads.depth),
                      std::tie(y->heads.leads, y->heads.wordStarts, y->heads.lengths, y->heads.shortForms, y->heads.depth));
            for (const QString& w : words) {
                const auto bytes = FileMatcher::Term(w).bytes;
                EXPECT_EQ(x->mayHold(bytes, true), y->mayHold(bytes, true)) << w.toStdString();
                EXPECT_EQ(x->mayHold(bytes, false), y->mayHold(bytes, false)) << w.toStdString();
                EXPECT_EQ(x->pathsMayHold(bytes), y->pathsMayHold(bytes)) << w.toStdString();
            }
        }
        for (qsizetype i = 0; i < p.size(); ++i)
            EXPECT_TRUE(p.entries(i).grams == summarized.partitions()[size_t(k)].entries(i).grams);
    }
}

// A first scan's tables lie in the blocks of the threads that read them: building the blocks'
// bits moves each partition's tables into blocks of its own, in the order of its array. Every
// table keeps its records, bytes and stamp's hash, a copy taken before keeps the pieces it had,
// and once the scan's tables and that copy are gone, no block of the scan's is left.
TEST(IndexedFolders, BuildingTheBlocksLaysAFirstScansTablesOutInTheirPartitionsOrder)
{
    const std::size_t before = FolderEntries::Blocks::live();
    QHash<QString, FolderEntries> expected;
    {
        QHash<QString, FolderEntries> batch;
        std::thread reader([&] {
            const FolderEntries::SharedBlocks scan;
            FolderEntries scratch;
            for (int t = 0; t < 3000; ++t) {
                // Mostly small tables, now and then one larger than a quarter of a block, and empty ones.
                const int names = t % 700 == 9 ? 9000 : t % 97 == 3 ? 0 : 1 + t % 6;
                FolderEntries plain;
                for (int n = 0; n < names; ++n) {
                    const QString name = n % 3 == 0 ? QStringLiteral("报告 %1-%2.TXT").arg(t).arg(n)
                                                    : QStringLiteral("Notes %1 v%2.md").arg(t).arg(n);
                    scratch.items.append(scratch.store(name, std::uint8_t(n == 1 ? FolderEntries::folder : 0)));
                    plain.items.append(plain.store(name, std::uint8_t(n == 1 ? FolderEntries::folder : 0)));
                    ++scratch.count;
                    ++plain.count;
                }
                scratch.directoryFingerprint = std::size_t(t) * 0x9E3779B97F4A7C15ull;
                const QString path = QStringLiteral("/Scan/d%1/Folder %2").arg(t % 17).arg(t);
                batch.insert(path, scratch.takeExact());
                expected.insert(path, plain);
            }
        });
        reader.join();
        IndexedFolders folders;
        folders.mergeCountingLater(batch, IndexedFolders::Summary::later);
        IndexedFolders searched = folders;
        batch = {};
        folders.buildBlockGrams();

        std::set<const void*> held;
        std::size_t pieces = 0;
        for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
            const IndexedFolders::Partition& p = folders.partitions()[size_t(k)];
            const char* last = nullptr;
            const void* lastBlock = nullptr;
            for (qsizetype i = 0; i < p.size(); ++i) {
                const FolderEntries& e = p.entries(i);
                QByteArray room;
                const QString path = IndexedFolders::pathOf(p.key(i).bytes(room));
                const FolderEntries& wanted = expected[path];
                ASSERT_EQ(e, wanted) << path.toStdString();
                EXPECT_EQ(std::size_t(e.directoryFingerprint), std::size_t(searched.find(path)->directoryFingerprint));
                ASSERT_EQ(*searched.find(path), wanted) << path.toStdString();
                if (!e.storage) continue;
                EXPECT_NE(e.storage.get(), searched.find(path)->storage.get()) << path.toStdString();
                for (qsizetype n = 0; n < e.items.size(); ++n) {
                    ASSERT_EQ(e.lower(e.items[n]), wanted.lower(wanted.items[n])) << path.toStdString();
                    ASSERT_EQ(e.pinyin(e.items[n]), wanted.pinyin(wanted.items[n])) << path.toStdString();
                }
                held.insert(e.storage.get());
                pieces += sizeof(FolderEntries::Table) + (e.pieceBytes() + 3) / 4 * 4;
                // Within a block, the tables follow one another as the array does.
                const char* at = reinterpret_cast<const char*>(e.items.constData());
                if (e.storage.get() == lastBlock) {
                    EXPECT_GT(at, last) << path.toStdString();
                }
                last = at;
                lastBlock = e.storage.get();
            }
        }
        searched = IndexedFolders();
        std::set<const void*> plain;
        for (const FolderEntries& t : expected)
            if (t.storage) plain.insert(t.storage.get());
        EXPECT_EQ(FolderEntries::Blocks::live(), before + plain.size() + held.size());
        // Blocks of their own only for the large tables, a few blocks a partition, and little
        // room in them that no table fills.
        EXPECT_LE(held.size(), 5u + 2u * std::size_t(IndexedFolders::partitionCount));
        std::size_t room = 0;
        for (const void* block : held) room += static_cast<const FolderEntries::BlockHead*>(block)->words * sizeof(std::uint32_t);
        EXPECT_LE(room, pieces + pieces / 100 + held.size() * (sizeof(FolderEntries::BlockHead) + 2048));
    }
    expected = {};
    EXPECT_EQ(FolderEntries::Blocks::live(), before);
}

// A first scan's tables may come unsummarized (Summary::later): they are stored as they came,
// and the next buildBlockGrams summarizes them as summarize() would, in storage of the index's
// own: a copy that a search took before keeps its tables as they were.
TEST(IndexedFolders, SummariesLeftForTheBlocksAreWorkedOutWithThem)
{
    auto summary = [](const FolderEntries& t) {
        return std::make_tuple(t.leads, t.lengths, int(t.shortestFile), t.wordStarts, t.grams, t.spokenPairs);
    };
    const QString plain = QStringLiteral("/Scan/Plain"), mixed = QStringLiteral("/Scan/Mixed");
    const QHash<QString, FolderEntries> batch{{plain, tableOf({{QStringLiteral("Early Minutes.txt"), 0}})},
                                              {mixed, tableOf({{QStringLiteral("中文 Budget.pdf"), 0}})}};
    IndexedFolders folders;
    folders.mergeCountingLater(batch, IndexedFolders::Summary::later);
    ASSERT_TRUE(folders.find(plain) && folders.find(mixed));
    EXPECT_FALSE(folders.find(plain)->summarized());
    EXPECT_FALSE(folders.find(mixed)->summarized());
    const IndexedFolders searched = folders;

    folders.buildBlockGrams();
    for (const QString& path : {plain, mixed}) {
        FolderEntries fresh = batch[path];
        fresh.summarize();
        ASSERT_TRUE(folders.find(path)->summarized()) << path.toStdString();
        EXPECT_TRUE(summary(*folders.find(path)) == summary(fresh)) << path.toStdString();
        EXPECT_EQ(folders.find(path)->depth, FolderEntries::depthOf(path));
        EXPECT_FALSE(searched.find(path)->summarized()) << path.toStdString();
    }
}

// A path taken for a block after others is staged and counted only past the front it shares with
// the block's last path and the front the counts hold full: the block and the counts come out as
// staging every path whole makes them, blocks gathered one after another into the same counts.
TEST(NameBlockGrams, PathsTakenAfterOthersGiveTheBlocksAndCountsOfEveryPathWhole)
{
    std::vector<std::string> many;
    for (int n = 0; n < 40; ++n) many.push_back("/scan/common part/x" + std::to_string(n % 7) + "/");
    many.insert(many.end(), {"/scan/comm0n part/", "/scan/common part/", "/scan/common part/x1/2024/"});
    const std::vector<std::vector<std::vector<std::string>>> cases{
        // Runs of four digits ending where two paths part, running on past it, or cut short.
        {{"/scan/run 1234/", "/scan/run 1235/", "/scan/run 12356/", "/scan/run 123/", "/scan/run 1234/"}},
        {{"/a/", "/a/", "", "/", "/a/b/"}, {"/a/b/", "/a/bc/"}},
        {{"/报告/中文 2024/", "/报告/中文 2025/"}, {"/报告/中/"}},
        // Paths counted full, then parting inside the front held full and past it.
        {many, many, {"/scan/common part/x3/", "/scan/other/"}},
    };
    for (const auto& blocks : cases) {
        auto counts = std::make_unique<NameTripleCounts>(), expectedCounts = std::make_unique<NameTripleCounts>();
        NameBlockGrams::Gathering::FullFront front;
        NameTripleCounts::Staged staged, whole;
        for (const auto& paths : blocks) {
            NameBlockGrams::Gathering gathering(counts.get(), &front), reference(expectedCounts.get());
            for (const std::string& path : paths) {
                const std::vector<std::uint8_t> bytes = bytesOf(path);
                gathering.takePath(staged, bytes);
                gathering.take(staged);
                whole.addPath(bytes);
                reference.take(whole);
            }
            EXPECT_TRUE(gathering.finish(staged) == reference.finish(whole)) << paths.front();
            EXPECT_EQ(*counts, *expectedCounts) << paths.front();
        }
    }
}

// Over random trees, deep and wide, with ideographs, capitals, digits and letters that are lowered
// otherwise: the blocks and the partitions' counts that one pass over the stored tables builds
// equal those that staging every folder whole (names and path) makes, table by table, and every
// triple of a folder's lower-case path is one of its block's path bits.
TEST(IndexedFolders, BlocksOfRandomTreesEqualThoseOfEveryFolderStagedWhole)
{
    bool fixed = false;
    const quint64 seed = [&] {
        const quint64 wanted = qEnvironmentVariable("TOVRANE_TEST_SEED").toULongLong(&fixed);
        return fixed ? wanted : QRandomGenerator::global()->generate64();
    }();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    const QStringList pieces{QStringLiteral("报告"), QStringLiteral("中文"), QStringLiteral("Notes"), QStringLiteral("DATA"),
                             QStringLiteral("2024"), QStringLiteral("x"),    QStringLiteral("Über"),  QStringLiteral("ΣΟΦΙΑ"),
                             QStringLiteral("旅游"), QStringLiteral("a-b"),  QStringLiteral("77"),    QStringLiteral("Ĳssel")};
    auto nameOf = [&](int parts) {
        // Numbers told apart by their last digit alone, where a run of four digits ends.
        if (random() % 3 == 0) return QStringLiteral("Take 202%1").arg(random() % 10);
        QString name;
        for (int k = 0; k < parts; ++k) {
            if (k > 0 && random() % 3 == 0) name += QLatin1Char(' ');
            name += pieces[qsizetype(random() % std::uint64_t(pieces.size()))];
        }
        return name + QString::number(random() % 1000);
    };
    for (int round = 0; round < 3; ++round) {
        // Deep chains (long paths, whose keys refer to ancestors far up), and wide folders.
        const int wide = round == 2 ? 40 : 4, deepest = round == 1 ? 14 : 7;
        QHash<QString, FolderEntries> tables;
        std::vector<QString> open{QStringLiteral("/Scan")};
        while (tables.size() < 1500 && !open.empty()) {
            const std::size_t at = std::size_t(random() % open.size());
            const QString parent = open[at];
            open.erase(open.begin() + std::ptrdiff_t(at));
            std::vector<std::pair<QString, std::uint8_t>> names;
            const int children = 1 + int(random() % std::uint64_t(wide));
            for (int c = 0; c < children; ++c) {
                const QString child = parent + QLatin1Char('/') + nameOf(1 + int(random() % 4));
                names.push_back({child.mid(parent.size() + 1), FolderEntries::folder});
                if (child.count(QLatin1Char('/')) < deepest) open.push_back(child);
            }
            for (int f = int(random() % 6); f > 0; --f)
                names.push_back({nameOf(1 + int(random() % 3)) + QStringLiteral(".txt"), 0});
            tables.insert(parent, tableOf(names));
        }
        for (const IndexedFolders::Summary summary : {IndexedFolders::Summary::later, IndexedFolders::Summary::compute}) {
            IndexedFolders built;
            built.mergeCountingLater(tables, summary);
            built.buildBlockGrams();
            IndexedFolders oneByOne;
            oneByOne.merge({}, IndexedFolders::Summary::compute, *std::make_unique<IndexedFolders::PartitionCounts>());
            for (auto it = tables.cbegin(); it != tables.cend(); ++it) oneByOne.set(it.key(), it.value());
            for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
                const auto& p = built.partitions()[size_t(k)];
                if (p.isEmpty()) continue;
                ASSERT_TRUE(built.tripleCounts(k) && oneByOne.tripleCounts(k));
                EXPECT_EQ(*built.tripleCounts(k), *oneByOne.tripleCounts(k)) << k;
                auto counts = std::make_unique<NameTripleCounts>();
                NameTripleCounts::Staged staged;
                for (qsizetype b = 0; b * IndexedFolders::blockFolders < p.size(); ++b) {
                    NameBlockGrams::Gathering whole(counts.get());
                    for (qsizetype i = b * IndexedFolders::blockFolders;
                         i < std::min(p.size(), (b + 1) * IndexedFolders::blockFolders); ++i) {
                        IndexedFolders::stageBlock(staged, p.key(i), p.entries(i));
                        whole.take(staged);
                    }
                    NameBlockGrams expected = whole.finish(staged);
                    for (qsizetype i = b * IndexedFolders::blockFolders;
                         i < std::min(p.size(), (b + 1) * IndexedFolders::blockFolders); ++i)
                        expected.setFolderDigits(size_t(i - b * IndexedFolders::blockFolders),
                                                 IndexedFolders::blockDigits(p.key(i), p.entries(i)));
                    const NameBlockGrams* block = built.blockGrams(k, b);
                    ASSERT_TRUE(block);
                    expected.heads = block->heads;
                    EXPECT_TRUE(*block == expected) << "partition " << k << " block " << b;
                }
                EXPECT_EQ(*built.tripleCounts(k), *counts) << k;
                for (qsizetype i = 0; i < p.size(); ++i) {
                    QByteArray room;
                    const QString path = IndexedFolders::pathOf(p.key(i).bytes(room));
                    const QByteArray lower = Text::lowercased(Text::nfc(path)).toUtf8() + '/';
                    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(lower.constData()),
                                                 std::size_t(lower.size()));
                    EXPECT_TRUE(built.blockGrams(k, i / IndexedFolders::blockFolders)->pathsMayHold(bytes)) << path.toStdString();
                }
            }
            if (HasFailure()) return;
        }
    }
}

// Work given alongside the blocks runs once, on a building thread, while the others build: here
// it lets go of the only other references to the tables being summarized and staged, and the
// summaries, counts and blocks come out as a build without it makes them.
TEST(IndexedFolders, WorkAlongsideTheBlocksRunsOnceAndChangesNoneOfThem)
{
    auto tablesOf = [] {
        QHash<QString, FolderEntries> tables;
        for (int f = 0; f < 2000; ++f) {
            std::vector<std::pair<QString, std::uint8_t>> folder;
            for (int n = 0; n <= f % 5; ++n)
                folder.push_back(
                    {QStringLiteral("报告 %1 v%2.txt").arg(f * 5 + n).arg(n), std::uint8_t(n == 2 ? FolderEntries::folder : 0)});
            tables.insert(QStringLiteral("/Scan/d%1/Folder %2").arg(f % 13).arg(f), tableOf(folder));
        }
        return tables;
    };
    QHash<QString, FolderEntries> held = tablesOf();
    IndexedFolders plain, along;
    plain.mergeCountingLater(tablesOf(), IndexedFolders::Summary::later);
    along.mergeCountingLater(held, IndexedFolders::Summary::later);
    std::atomic<int> runs{0};
    plain.buildBlockGrams();
    along.buildBlockGrams([&] {
        ++runs;
        held = {};
    });
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(held.isEmpty());
    for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
        const auto& p = along.partitions()[size_t(k)];
        const auto& q = plain.partitions()[size_t(k)];
        ASSERT_EQ(p.size(), q.size());
        if (p.isEmpty()) continue;
        ASSERT_TRUE(along.tripleCounts(k) && plain.tripleCounts(k));
        EXPECT_EQ(*along.tripleCounts(k), *plain.tripleCounts(k)) << k;
        for (qsizetype b = 0; b * IndexedFolders::blockFolders < p.size(); ++b) {
            ASSERT_TRUE(along.blockGrams(k, b) && plain.blockGrams(k, b));
            EXPECT_EQ(along.blockGrams(k, b)->size(), plain.blockGrams(k, b)->size());
        }
    }
    qsizetype folders = 0;
    for (const auto& [path, entries] : along) {
        ++folders;
        const FolderEntries* same = plain.find(path);
        ASSERT_TRUE(same && entries.summarized()) << path.toStdString();
        EXPECT_TRUE(entries.grams == same->grams && entries.leads == same->leads) << path.toStdString();
        EXPECT_EQ(entries.count, same->count) << path.toStdString();
    }
    EXPECT_EQ(folders, 2000);
}

}  // namespace

namespace {

// The syllables of a packed pinyin form ("" for an unusable one).
std::vector<std::string> syllablesOf(QByteArrayView packed)
{
    std::vector<std::string> out;
    for (const char c : packed) {
        const auto b = std::uint8_t(c);
        if (b < 0x80)
            out.emplace_back(b == 0 ? "" : std::string(1, char(b)));
        else if (!out.empty() && !out.back().empty())
            out.back() += char(b & 0x7F);
    }
    return out;
}

}  // namespace

// A folder's summaries turn a word away only when no name can hold it: every piece of every form
// passes, and so does every word that spells a run of syllables by prefixes (full pinyin,
// initials, mixtures, "u" for "v"), while words that no name holds are told apart.
TEST(FolderEntries, GramSummariesKeepEveryWordTheNamesHold)
{
    FolderEntries t = tableOf(
        {{QStringLiteral("旅游 Notes.md"), 0},
         {QStringLiteral("中文报告 v2.TXT"), 0},
         {QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package | FolderEntries::aliased},
         {QStringLiteral("Zebra 斑马"), FolderEntries::alias}});
    // Unsummarized, the table tells only by its byte pairs.
    EXPECT_TRUE(t.maySpellSyllables(FileMatcher::Term(QStringLiteral("qzx"))));
    t.summarize();
    ASSERT_TRUE(t.summarized());

    int pieces = 0, spelled = 0;
    for (const FolderEntries::Item& item : t.items) {
        // Every piece of the lower-case form that is whole characters.
        const QString lower = QString::fromUtf8(t.lower(item));
        for (qsizetype from = 0; from < lower.size(); ++from)
            for (qsizetype n = 1; from + n <= lower.size(); ++n) {
                const FileMatcher::Term word(lower.mid(from, n));
                if (word.text.trimmed() != word.text || word.text.isEmpty()) continue;
                EXPECT_TRUE(t.mayHold(word)) << word.text.toStdString();
                ++pieces;
            }
        // Every run of up to four syllables, each by a prefix of 1 to 3 bytes (whole when shorter).
        const std::vector<std::string> syllables = syllablesOf(t.pinyin(item));
        for (size_t first = 0; first < syllables.size(); ++first) {
            std::vector<std::string> words{""};
            for (size_t k = first; k < syllables.size() && k < first + 4 && !syllables[k].empty(); ++k) {
                std::vector<std::string> longer;
                for (const std::string& w : words)
                    for (size_t p = 1; p <= std::min<size_t>(3, syllables[k].size()); ++p) {
                        std::string piece = syllables[k].substr(0, p);
                        longer.push_back(w + piece);
                        std::replace(piece.begin(), piece.end(), 'v', 'u');
                        longer.push_back(w + piece);
                    }
                for (const std::string& w : longer) {
                    const FileMatcher::Term word(QString::fromStdString(w));
                    const QByteArrayView y = t.pinyin(item);
                    ASSERT_TRUE(PinyinIndex::SyllablePattern(word.bytes)
                                    .matchesPacked(std::span(reinterpret_cast<const std::uint8_t*>(y.data()), size_t(y.size()))))
                        << w;
                    EXPECT_TRUE(t.maySpellSyllables(word)) << w;
                    ++spelled;
                }
                words = std::move(longer);
            }
        }
    }
    EXPECT_GT(pieces, 100);
    EXPECT_GT(spelled, 500);

    // Words in no name and in no syllables.
    for (const char* absent : {"qzx", "xylophone", "zebrax", "notesmd", "报文", "斑马线"})
        EXPECT_FALSE(t.mayHold(FileMatcher::Term(QString::fromUtf8(absent)))) << absent;
    for (const char* absent : {"xylophone", "qqq"})
        EXPECT_FALSE(t.maySpellSyllables(FileMatcher::Term(QString::fromUtf8(absent)))) << absent;
    // A table of ASCII names has no syllables to spell.
    FolderEntries ascii = tableOf({{QStringLiteral("zw.txt"), 0}});
    ascii.summarize();
    EXPECT_FALSE(ascii.maySpellSyllables(FileMatcher::Term(QStringLiteral("zw"))));
}

// The walk over a table's bytes turns a word away only when no name's syllables spell it, and it
// turns away words whose steps the summary lets through (initials that no name has in that order).
TEST(FolderEntries, SpellingInTheTableBytesKeepsEveryWordANameSpells)
{
    FolderEntries t = tableOf(
        {{QStringLiteral("旅游 Notes.md"), 0},
         {QStringLiteral("中文报告 v2.TXT"), 0},
         {QStringLiteral("数据 Export.csv"), 0},
         {QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package | FolderEntries::aliased},
         {QStringLiteral("电脑 斑马"), FolderEntries::alias}});
    t.summarize();
    int spelled = 0, toldApart = 0;
    std::string w(3, 'a');
    for (int n = 1; n <= 3; ++n)
        for (int code = 0; code < int(std::pow(26, n)); ++code) {
            w.resize(size_t(n));
            for (int k = 0, c = code; k < n; ++k, c /= 26) w[size_t(k)] = char('a' + c % 26);
            const FileMatcher::Term word(QString::fromStdString(w));
            bool someName = false;
            for (const FolderEntries::Item& item : t.items) {
                const QByteArrayView y = t.pinyin(item);
                someName = someName
                           || (!y.isEmpty()
                               && word.syllables->matchesPacked(
                                   std::span(reinterpret_cast<const std::uint8_t*>(y.data()), size_t(y.size()))));
            }
            if (someName) {
                ++spelled;
                EXPECT_TRUE(t.spellsInBytes(word)) << w;
            } else if (t.maySpellSyllables(word) && !t.spellsInBytes(word)) {
                ++toldApart;
            }
        }
    EXPECT_GT(spelled, 30);
    EXPECT_GT(toldApart, 0);
    // Without syllables nothing is spelled.
    FolderEntries ascii = tableOf({{QStringLiteral("zw.txt"), 0}});
    ascii.summarize();
    EXPECT_FALSE(ascii.spellsInBytes(FileMatcher::Term(QStringLiteral("zw"))));
}

// Numbers are told apart by their own triples: a folder of many names of letters and one number
// turns away nearly every other number of three digits, and still lets through every number its
// names hold, in their letters or (across the white space the syllables drop) in their syllables.
TEST(FolderEntries, NumbersAreToldApartInAFolderOfManyWords)
{
    std::vector<std::pair<QString, std::uint8_t>> names;
    const char* words[] = {"quarterly",    "budget",  "overview", "minutes", "holiday", "pictures", "invoice",  "template",
                           "presentation", "summary", "archive",  "backup",  "project", "schedule", "contract", "proposal"};
    for (const char* a : words)
        for (const char* b : {"draft.docx", "final.pdf", "notes.txt"})
            names.emplace_back(QString::fromLatin1(a) + QLatin1Char('_') + QString::fromLatin1(b), 0);
    names.emplace_back(QStringLiteral("报告 20 24.txt"), 0);
    names.emplace_back(QStringLiteral("scan-4711.png"), 0);
    FolderEntries t = tableOf(names);
    t.summarize();

    for (const char* held : {"20", "471", "4711", "711"})
        EXPECT_TRUE(t.mayHold(FileMatcher::Term(QString::fromLatin1(held)))) << held;
    for (const char* spelled : {"2024", "bg2024", "202"})
        EXPECT_TRUE(t.maySpellSyllables(FileMatcher::Term(QString::fromLatin1(spelled)))) << spelled;

    const std::set<QString> inNames{QStringLiteral("202"), QStringLiteral("024"), QStringLiteral("471"), QStringLiteral("711")};
    int passing = 0, asked = 0;
    for (int n = 100; n < 1000; n += 7) {
        const FileMatcher::Term number(QString::number(n));
        if (inNames.contains(number.text)) continue;
        ++asked;
        passing += t.mayHold(number) || t.maySpellSyllables(number);
    }
    EXPECT_LE(passing * 10, asked) << passing << " of " << asked << " numbers in no name pass";
}

// Pinyin initials are two or three letters that the names spell only in their syllables: the
// summary tells that no name holds them in its letters, so such a word can earn pinyin's points
// there and no more, while a name that does hold the letters (in any case) is still counted.
// A word earns more than an occurrence elsewhere (40) only where a word of a name begins with
// its first byte: at a name's start, after each separator, after CJK and full-width punctuation.
TEST(FolderEntries, WordsWhoseFirstByteBeginsNoWordEarnAnOccurrenceElsewhereAtMost)
{
    FolderEntries t = tableOf({{QStringLiteral("Export_Plan-b(final).txt"), 0},
                               {QStringLiteral("会议，Zeta.md"), 0},
                               {QStringLiteral("中文【Q1】.pdf"), 0},
                               {QStringLiteral(".hidden [v2]"), 0},
                               {QStringLiteral("7zip.zip"), 0}});
    const struct {
        const char* word;
        bool insideOnly;  // every occurrence lies inside a word: 40, else 60 or more
    } cases[] = {
        {"x", true},     {"xport", true},   {"lan", true},   {"inal", true},  {"ip", true},      {"i", true},
        {"文", true},    {"export", false}, {"plan", false}, {"b", false},    {"final", false},  {"txt", false},
        {"zeta", false}, {"z", false},      {"q1", false},   {"pdf", false},  {"hidden", false}, {"v2", false},
        {"7zip", false}, {".hid", false},   {"会议", false}, {"中文", false},
    };
    // Unsummarized, the table tells nothing.
    for (const auto& c : cases) EXPECT_EQ(t.mostPoints(FileMatcher::Term(QString::fromUtf8(c.word))), 100) << c.word;
    t.summarize();
    for (const auto& c : cases) {
        const double most = t.mostPoints(FileMatcher::Term(QString::fromUtf8(c.word)));
        if (c.insideOnly)
            EXPECT_EQ(most, 40) << c.word;
        else
            EXPECT_GE(most, 60) << c.word;
    }
}

// A pronunciation is held whole only where the names' pinyin has each pair of its adjacent
// syllables: the syllable steps alone let through a folder whose names spell the syllables apart.
TEST(FolderEntries, SpokenPairsHoldTheAdjacentSyllablesOfTheNames)
{
    auto pairsOf = [](const char* word) {
        FolderEntries::SpokenPairs p{};
        const std::vector<std::uint8_t> packed = FolderEntries::encodePinyin(QString::fromUtf8(word));
        FolderEntries::addSpokenPairs(p, packed);
        return p;
    };
    FolderEntries t = tableOf(
        {{QStringLiteral("中文 报告.txt"), 0}, {QStringLiteral("会议 x 纪要.md"), 0}, {QStringLiteral("旅游.pdf"), 0}});
    // Unsummarized, the table tells nothing.
    EXPECT_TRUE(t.mayHoldSpokenPairs(pairsOf("合同")));
    t.summarize();
    const struct {
        const char* word;
        bool held;
    } cases[] = {
        {"中文报告", true}, {"钟闻宝高", true}, {"文报", true},  {"中文", true}, {"旅游", true},
        {"绿油", true},     {"会议", true},     {"纪要", true},  {"中", true},   {"报告中文", false},
        {"议纪", false},    {"合同", false},    {"游中", false},
    };
    for (const auto& c : cases) EXPECT_EQ(t.mayHoldSpokenPairs(pairsOf(c.word)), c.held) << c.word;
    // A syllable of one byte (an ASCII letter) stands between the syllables around it, and asks
    // nothing itself.
    EXPECT_EQ(pairsOf("议x纪"), (FolderEntries::SpokenPairs{}));
    EXPECT_EQ(pairsOf("中"), (FolderEntries::SpokenPairs{}));
}

TEST(FolderEntries, WordsSpelledOnlyBySyllablesAreNotTakenForLetters)
{
    FolderEntries t = tableOf({{QStringLiteral("中文报告 v2.TXT"), 0},
                               {QStringLiteral("旅游 Notes 2024.md"), 0},
                               {QStringLiteral("会议纪要.docx"), 0},
                               {QStringLiteral("Budget review plan.pdf"), 0}});
    t.summarize();
    struct Case {
        const char* word;
        // mostPoints: 30 for syllables only, 40 and more for letters in a name (40 when no word of
        // a name begins with the word's first letter)
        double most;
    };
    const Case cases[] = {
        {"zw", 30}, {"bg", 30}, {"zwbg", 30}, {"ly", 30},  {"hyjy", 30}, {"zhongwen", 30}, {"huiyi", 30},
        {"ew", 40}, {"vi", 60}, {"ot", 40},   {"txt", 60}, {"dget", 60}, {"no", 60},       {"budget", 80},
    };
    for (const Case& c : cases) {
        const FileMatcher::Term word(QString::fromUtf8(c.word));
        EXPECT_EQ(t.mostPoints(word), c.most) << c.word;
        EXPECT_EQ(t.mayHold(word), c.most > 30) << c.word;
    }
    // The same letters in an upper-case name are held by its lower-case form.
    FolderEntries upper = tableOf({{QStringLiteral("ZWEI.TXT"), 0}, {QStringLiteral("中文.md"), 0}});
    upper.summarize();
    EXPECT_TRUE(upper.mayHold(FileMatcher::Term(QStringLiteral("zw"))));
}
