// The result order: titles' raw values, the comparison under every order and its soundness.

#include "FileSearch/Query/FileSearchOrder.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using O = FileSearchOrder;
using Rank = FileSearchResult::NameRank;

// Names compare in the interface language's collation: settle it without a host.
class FileSearchOrderTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::settle({QStringLiteral("zh-Hans")}, QString()); }
};

FileSearchResult row(const char* path, std::optional<FileSearchMetadata> metadata = std::nullopt, double score = 0,
                     Rank rank = Rank::partial)
{
    FileSearchResult r;
    r.path = QString::fromUtf8(path);
    r.name = r.path.mid(r.path.lastIndexOf(u'/') + 1);
    r.metadata = metadata;
    r.score = score;
    r.nameRank = rank;
    return r;
}

TEST_F(FileSearchOrderTest, PrecedesByKeyThenPath)
{
    const FileSearchMetadata old{100, 10}, recent{200, 5}, folderTime{300, std::nullopt};
    struct Case {
        O::Case order;
        FileSearchResult first, second;  // `first` precedes `second`, not the other way round
    };
    const Case cases[] = {
        {O::relevance, row("/z/exact", {}, 0, Rank::exactInFinder), row("/a/x", {}, 99, Rank::exact)},
        {O::relevance, row("/z/x", {}, 2), row("/a/x", {}, 1)},
        {O::relevance, row("/a/x", {}, 1), row("/b/x", {}, 1)},
        {O::relevance, row("/z/x", {}, 1), row("/a/x", {}, NAN)},
        {O::nameAscending, row("/z/file 2"), row("/a/file 10")},
        {O::nameAscending, row("/z/apple"), row("/a/Banana")},
        {O::nameAscending, row("/a/Same"), row("/b/same")},
        {O::nameDescending, row("/a/file 10"), row("/z/file 2")},
        {O::nameDescending, row("/a/same"), row("/b/Same")},
        {O::folder, row("/a/z"), row("/b/a")},
        {O::folder, row("/a/x"), row("/a/y")},
        {O::folder, row("/top"), row("/a/b")},
        {O::folder, row("/d/folder 2/x"), row("/d/folder 10/x")},
        {O::folderDescending, row("/b/a"), row("/a/z")},
        {O::newest, row("/z", recent), row("/a", old)},
        {O::newest, row("/z", old), row("/a")},
        {O::newest, row("/a"), row("/b")},
        {O::newest, row("/z", old), row("/a", FileSearchMetadata{NAN, 1})},
        {O::newest, row("/z", FileSearchMetadata{NAN, 1}), row("/a")},
        {O::oldest, row("/z", old), row("/a", recent)},
        {O::oldest, row("/z", recent), row("/a", FileSearchMetadata{NAN, 1})},
        {O::largest, row("/z", old), row("/a", recent)},
        {O::largest, row("/z", recent), row("/a", folderTime)},
        {O::largest, row("/a", folderTime), row("/b", folderTime)},
        {O::smallest, row("/z", recent), row("/a", old)},
        {O::smallest, row("/z", old), row("/a")},
        {O::smallest, row("/caf\u00e9/x", old), row("/cafe\u0301/y", old)},
    };
    for (const Case& c : cases) {
        const O order(c.order);
        EXPECT_TRUE(order.precedes(c.first, c.second))
            << order.rawValue().toStdString() << ": " << c.first.path.toStdString() << " first";
        EXPECT_FALSE(order.precedes(c.second, c.first))
            << order.rawValue().toStdString() << ": " << c.second.path.toStdString() << " second";
    }
}

TEST_F(FileSearchOrderTest, PathTieBreakUsesComposedCodePoints)
{
    // The composed and decomposed forms of one path are one path; above the basic plane comes
    // after U+FFxx, not between the surrogates' UTF-16 neighbours.
    const FileSearchResult composed = row("/caf\u00e9"), decomposed = row("/cafe\u0301");
    const FileSearchResult high = row("/\U0001F600"), basic = row("/\uFF21");
    for (const O::Case c : O::allCases) {
        const O order(c);
        EXPECT_FALSE(order.precedes(composed, decomposed) || order.precedes(decomposed, composed));
        EXPECT_TRUE(order.precedes(basic, high) || order.precedes(high, basic));
    }
    EXPECT_TRUE(O(O::relevance).precedes(basic, high));
}

// Every order is a strict weak ordering on a set with ties, missing values and NaN: irreflexive,
// asymmetric, transitive, with transitive incomparability. std::sort relies on it.
TEST_F(FileSearchOrderTest, IsAStrictWeakOrderingForEveryInput)
{
    std::vector<FileSearchResult> rows;
    const double scores[] = {0, 1, NAN, -INFINITY, 1};
    const std::optional<FileSearchMetadata> metadata[] = {std::nullopt,
                                                          FileSearchMetadata{NAN, std::nullopt},
                                                          FileSearchMetadata{5, 7},
                                                          FileSearchMetadata{5, std::nullopt},
                                                          FileSearchMetadata{NAN, 7},
                                                          FileSearchMetadata{-1, 0}};
    const char* paths[] = {"/a/file 2", "/a/File 10", "/b/file 2", "/", "/a/cafe\u0301", "/a/caf\u00e9", "x"};
    int i = 0;
    for (const char* path : paths)
        for (const auto& m : metadata) {
            FileSearchResult r = row(path, m, scores[i % 5], Rank(i % 3));
            ++i;
            rows.push_back(r);
        }
    for (const O::Case c : O::allCases) {
        const O order(c);
        const std::size_t n = rows.size();
        std::vector<std::vector<char>> less(n, std::vector<char>(n));
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) less[a][b] = order.precedes(rows[a], rows[b]);
        for (std::size_t a = 0; a < n; ++a) {
            ASSERT_FALSE(less[a][a]) << order.rawValue().toStdString();
            for (std::size_t b = 0; b < n; ++b) {
                ASSERT_FALSE(less[a][b] && less[b][a]) << order.rawValue().toStdString();
                for (std::size_t d = 0; d < n; ++d) {
                    if (less[a][b] && less[b][d]) {
                        ASSERT_TRUE(less[a][d]) << order.rawValue().toStdString();
                    }
                    const bool ab = !less[a][b] && !less[b][a], bd = !less[b][d] && !less[d][b];
                    if (ab && bd) {
                        ASSERT_TRUE(!less[a][d] && !less[d][a]) << order.rawValue().toStdString();
                    }
                }
            }
        }
        std::vector<FileSearchResult> sorted = rows;
        std::shuffle(sorted.begin(), sorted.end(), std::mt19937(7));
        std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return order.precedes(a, b); });
        EXPECT_TRUE(
            std::is_sorted(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return order.precedes(a, b); }));
    }
}

TEST_F(FileSearchOrderTest, ParentFolderAndNameRank)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/scratch.tiff", "/tmp"}, {"/tmp/lock/", "/tmp"}, {"/tmp/", "/"},  {"/top", "/"}, {"/", "/"},
        {"scratch.tiff", ""},          {"a/b", "a"},           {"/a//b", "/a"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(O::parentFolder(QString::fromUtf8(path)), QString::fromUtf8(parent)) << path;

    EXPECT_EQ(FileSearchResult::nameRankFromRawValue(0), Rank::partial);
    EXPECT_EQ(FileSearchResult::nameRankFromRawValue(2), Rank::exactInFinder);
    EXPECT_EQ(FileSearchResult::nameRankFromRawValue(3), std::nullopt);
    EXPECT_EQ(FileSearchResult::nameRankFromRawValue(-1), std::nullopt);
    for (const O::Case c : O::allCases) EXPECT_EQ(O::fromRawValue(O(c).rawValue()), O(c));
    EXPECT_EQ(O::fromRawValue(QStringLiteral("name")), std::nullopt);
}

TEST_F(FileSearchOrderTest, LocalizedStandardCompareIgnoresCaseAndReadsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"file 2", "file 10", -1},
        {"File", "file", 0},
        {"a", "B", -1},
        {"x9y", "x10y", -1},
        {"r\u00e9sum\u00e9", "re\u0301sume\u0301", 0},
        {"\uFF21", "A", 0},
    };
    for (const Case& c : cases) {
        const int order = Text::localizedStandardCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

}  // namespace
