#include "Platform/Linux/X11SelectionData.h"

#include <gtest/gtest.h>

#include <cstring>

using X11SelectionData::IncrementalTransfer;

TEST(X11SelectionData, AnIncrementalTransferEndsWholeAtItsLimitAndIsRefusedPastIt)
{
    struct Chunk {
        QByteArray value;
        std::uint32_t bytesAfter = 0;
        std::uint32_t type = 0;
    };
    struct Case {
        const char* name;
        qsizetype limit;
        std::vector<Chunk> chunks;
        IncrementalTransfer::Step last;
        QByteArray bytes;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"chunks up to the empty one", 10, {{"abc", 0, 7}, {"defg", 0, 7}, {""}}, IncrementalTransfer::Step::done, "abcdefg", 7},
        {"exactly the limit", 6, {{"abc", 0, 7}, {"def", 0, 7}, {""}}, IncrementalTransfer::Step::done, "abcdef", 7},
        {"one byte past it", 6, {{"abc", 0, 7}, {"defg", 0, 7}}, IncrementalTransfer::Step::tooLarge, "abc", 7},
        {"bytes left unread after a chunk", 100, {{"abc", 1, 7}}, IncrementalTransfer::Step::tooLarge, "", 0},
        {"the first type that is not none",
         10,
         {{"a", 0, 0}, {"b", 0, 9}, {"c", 0, 4}, {""}},
         IncrementalTransfer::Step::done,
         "abc",
         9},
        {"a negative limit holds nothing", -5, {{"a", 0, 7}}, IncrementalTransfer::Step::tooLarge, "", 0},
    };
    for (const Case& c : cases) {
        IncrementalTransfer transfer(c.limit);
        IncrementalTransfer::Step step = IncrementalTransfer::Step::more;
        for (const Chunk& chunk : c.chunks) {
            // What is asked for always shows a chunk past the room left.
            EXPECT_GT(qint64(transfer.nextRequestLength()) * 4, std::max<qsizetype>(c.limit, 0) - transfer.bytes().size())
                << c.name;
            step = transfer.take(chunk.value, chunk.bytesAfter, chunk.type);
            if (step != IncrementalTransfer::Step::more) break;
        }
        EXPECT_EQ(step, c.last) << c.name;
        EXPECT_EQ(transfer.bytes(), c.bytes) << c.name;
        EXPECT_EQ(transfer.type(), c.type) << c.name;
    }
}

TEST(X11SelectionData, TargetRepliesAreCutToWholeAtomsAndTheMostTargetsRead)
{
    QByteArray reply(4 * (X11SelectionData::maxTargets + 3) + 2, '\0');
    for (std::uint32_t i = 0; i < X11SelectionData::maxTargets + 3; ++i) std::memcpy(reply.data() + 4 * i, &i, 4);
    const auto atoms = X11SelectionData::targetAtoms(reply);
    ASSERT_EQ(atoms.size(), X11SelectionData::maxTargets);
    EXPECT_EQ(atoms.back(), X11SelectionData::maxTargets - 1);
    EXPECT_EQ(X11SelectionData::targetAtoms(QByteArray("\x01\x00\x00\x00\x02", 5)), std::vector<std::uint32_t>{1});
    EXPECT_EQ(X11SelectionData::distinctTargets({"UTF8_STRING", "", "TARGETS", "UTF8_STRING"}),
              (QStringList{"UTF8_STRING", "TARGETS"}));
    EXPECT_EQ(X11SelectionData::announcedSize(QByteArray("\x10\x00\x00", 3)), std::nullopt);
    EXPECT_EQ(X11SelectionData::announcedSize(QByteArray("\x10\x00\x00\x00\xff", 5)), 16u);
}

TEST(X11SelectionData, ABrowsersLinksBecomeAUrlListOfTheirAddresses)
{
    const QString lines = QStringLiteral("https://example.org/页\n标题\n  \nno address\nhttps://example.com/ \nOther");
    QByteArray utf16;
    for (const QChar c : lines) utf16.append(reinterpret_cast<const char*>(&c), 2);
    EXPECT_EQ(X11SelectionData::uriListFromMozUrl(utf16),
              QStringLiteral("https://example.org/页\r\nhttps://example.com/").toUtf8());
    EXPECT_EQ(X11SelectionData::uriListFromMozUrl({}), QByteArray());
}
