#include "Extraction/ZipReader.h"

#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace zip_fixtures;

const QByteArray hello = "hello, archive";
const QByteArray longText = QByteArray("the quick brown fox jumps over the lazy dog. ").repeated(40);

QByteArray plainArchive(const QByteArray& comment = {}) { return archive({{"a.txt", hello}, {"b.txt", longText}}, comment); }

}  // namespace

TEST(ZipReader, ArchivesAndMembersAsThePartsDescribeThem)
{
    const struct {
        const char* what;
        std::function<QByteArray()> make;
        std::optional<QStringList> names;  // none: not a readable archive
        QString member;  // read by this name …
        std::optional<QByteArray> bytes;  // … gives these bytes
    } cases[] = {
        {"a plain archive", [] { return plainArchive(); }, QStringList{"a.txt", "b.txt"}, "b.txt", longText},
        {"a comment of 65,535 bytes", [] { return plainArchive(QByteArray(65'535, 'c')); }, QStringList{"a.txt", "b.txt"},
         "a.txt", hello},
        {"a byte after the comment", [] { return plainArchive("comment") + "x"; }, std::nullopt, "", std::nullopt},
        {"a byte after the end record", [] { return plainArchive() + "x"; }, std::nullopt, "", std::nullopt},
        {"more entries declared than present",
         [] {
             QByteArray b = plainArchive();
             put16(b, endRecord(b) + 10, 3);
             return b;
         },
         std::nullopt, "", std::nullopt},
        {"an empty archive", [] { return emptyArchive(); }, QStringList{}, "a.txt", std::nullopt},
        {"fewer than 22 bytes", [] { return emptyArchive().left(21); }, std::nullopt, "", std::nullopt},
        {"not an archive", [] { return QByteArray(4096, 'z'); }, std::nullopt, "", std::nullopt},
        {"a directory offset of FFFFFFFF (ZIP64)",
         [] {
             QByteArray b = plainArchive();
             put32(b, endRecord(b) + 16, 0xFFFFFFFF);
             return b;
         },
         std::nullopt, "", std::nullopt},
        {"a directory offset past the end",
         [] {
             QByteArray b = plainArchive();
             put32(b, endRecord(b) + 16, 0x7FFFFFF0);
             return b;
         },
         std::nullopt, "", std::nullopt},
        {"a name running past the end",
         [] {
             QByteArray b = plainArchive();
             put16(b, centralHeader(b, 1) + 28, 0xFFFF);
             return b;
         },
         std::nullopt, "", std::nullopt},
        {"stored with differing sizes",
         [] {
             QByteArray b = archive({{"s.txt", hello, true}});
             setCompressedSize(b, 0, hello.size() + 1);
             return b;
         },
         QStringList{"s.txt"}, "s.txt", std::nullopt},
        {"stored",
         [] {
             return archive({{"s.txt", hello, true}});
         },
         QStringList{"s.txt"}, "s.txt", hello},
        {"deflated with size 0",
         [] {
             QByteArray b = archive({{"d.txt", longText}});
             setSize(b, 0, 0);
             return b;
         },
         QStringList{"d.txt"}, "d.txt", QByteArray()},
        {"deflated with compressed size 0",
         [] {
             QByteArray b = archive({{"d.txt", longText}});
             setCompressedSize(b, 0, 0);
             return b;
         },
         QStringList{"d.txt"}, "d.txt", std::nullopt},
        {"inflating to fewer bytes than declared",
         [] {
             QByteArray b = archive({{"d.txt", longText}});
             setSize(b, 0, longText.size() + 10);
             return b;
         },
         QStringList{"d.txt"}, "d.txt", std::nullopt},
        {"inflating to more bytes than declared",
         [] {
             QByteArray b = archive({{"d.txt", longText}});
             setSize(b, 0, 10);
             return b;
         },
         QStringList{"d.txt"}, "d.txt", longText.left(10)},
        {"a corrupt checksum",
         [] {
             QByteArray b = archive({{"d.txt", longText}});
             put32(b, centralHeader(b, 0) + 16, 0x12345678);
             put32(b, localHeader(b, 0) + 14, 0x12345678);
             return b;
         },
         QStringList{"d.txt"}, "d.txt", std::nullopt},
        {"method 12",
         [] {
             QByteArray b = archive({{"m.txt", longText}});
             setCentralMethod(b, 0, 12);
             return b;
         },
         QStringList{"m.txt"}, "m.txt", std::nullopt},
        {"method 14",
         [] {
             QByteArray b = archive({{"m.txt", longText}});
             setCentralMethod(b, 0, 14);
             return b;
         },
         QStringList{"m.txt"}, "m.txt", std::nullopt},
        {"encrypted",
         [] {
             QByteArray b = archive({{"e.txt", longText}});
             setCentralFlags(b, 0, 1);
             return b;
         },
         QStringList{"e.txt"}, "e.txt", std::nullopt},
        {"declaring 64 MiB + 1",
         [] {
             QByteArray b = archive({{"big.txt", longText}});
             setSize(b, 0, ZipReader::maxMemberSize + 1);
             return b;
         },
         QStringList{"big.txt"}, "big.txt", std::nullopt},
        {"a local header offset past the end",
         [] {
             QByteArray b = archive({{"o.txt", longText}});
             put32(b, centralHeader(b, 0) + 42, std::uint32_t(b.size()));
             return b;
         },
         QStringList{"o.txt"}, "o.txt", std::nullopt},
        {"no local header signature",
         [] {
             QByteArray b = archive({{"o.txt", longText}});
             b[localHeader(b, 0)] = 'X';
             return b;
         },
         QStringList{"o.txt"}, "o.txt", std::nullopt},
        {"a name that is not UTF-8, read by its repaired name",
         [] {
             return replacedBytes(archive({{"aXb.txt", hello}}), "aXb",
                                  "a\xFF"
                                  "b");
         },
         QStringList{QString::fromUtf8("a\uFFFDb.txt")}, QString::fromUtf8("a\uFFFDb.txt"), hello},
        {"two entries of one name: the first",
         [] {
             return replacedBytes(archive({{"dup1", hello}, {"dup2", longText}}), "dup2", "dup1");
         },
         QStringList{"dup1", "dup1"}, "dup1", hello},
        {"names are case-sensitive", [] { return plainArchive(); }, QStringList{"a.txt", "b.txt"}, "A.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = c.make();
        const std::optional<ZipReader> reader = ZipReader::open(bytes);
        ASSERT_EQ(reader.has_value(), c.names.has_value());
        EXPECT_EQ(ZipReader::readCentralDirectory(bytes).has_value(), c.names.has_value());
        if (!reader) continue;
        EXPECT_EQ(reader->names(), *c.names);
        EXPECT_EQ(reader->read(c.member), c.bytes);
    }
}

TEST(ZipReader, AMemberOfExactlyTheLargestSizeIsRead)
{
    const QByteArray zeros(ZipReader::maxMemberSize, '\0');
    const std::optional<ZipReader> reader = ZipReader::open(archive({{"zeros", zeros}}));
    ASSERT_TRUE(reader);
    const std::optional<QByteArray> read = reader->read(QStringLiteral("zeros"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), ZipReader::maxMemberSize);
    EXPECT_EQ(*read, zeros);
}

TEST(ZipReader, EntriesCarryTheCentralDirectoryFields)
{
    const QByteArray bytes = archive({{"s.txt", hello, true}, {"d.txt", longText}});
    const std::optional<QList<ZipReader::Entry>> entries = ZipReader::readCentralDirectory(bytes);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0).method, 0);
    EXPECT_EQ(entries->at(0).size, hello.size());
    EXPECT_EQ(entries->at(0).compressedSize, hello.size());
    EXPECT_EQ(entries->at(0).localHeaderOffset, 0);
    EXPECT_EQ(entries->at(1).method, 8);
    EXPECT_EQ(entries->at(1).size, longText.size());
    EXPECT_LT(entries->at(1).compressedSize, longText.size());
    EXPECT_EQ(entries->at(1).localHeaderOffset, localHeader(bytes, 1));
    EXPECT_FALSE(entries->at(1).isEncrypted);
}
