#include "FileSearch/Search/BestFileResults.h"
#include "Platform/Sim/SimHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BestFileResultsTest : public testing::Test {
protected:
    SimHost::Scope host;
};

using Rank = FileSearchResult::NameRank;

FileSearchResult row(const char* path, double score, Rank rank = Rank::partial, const char* name = nullptr)
{
    FileSearchResult r;
    r.path = QString::fromUtf8(path);
    r.name = name ? QString::fromUtf8(name) : r.path.section(QLatin1Char('/'), -1);
    r.score = score;
    r.nameRank = rank;
    return r;
}

std::vector<QString> paths(const std::vector<FileSearchResult>& rows)
{
    std::vector<QString> out;
    for (const FileSearchResult& r : rows) out.push_back(r.path);
    return out;
}

TEST_F(BestFileResultsTest, RelevanceOrder)
{
    struct Case {
        FileSearchResult a, b;
        bool byName;
        bool aFirst;
    };
    const std::vector<Case> cases = {
        {row("/a", 10, Rank::exact), row("/b", 500), false, true},  // exact beats any partial score
        {row("/b", 10, Rank::exactInFinder), row("/a", 10, Rank::exact), false, true},
        {row("/b", 10.000000001), row("/a", 10), false, true},  // exact comparison, no tolerance
        {row("/a", 10), row("/b", 10), false, true},
        {row("/b/file 2", 10), row("/a/file 10", 10), true, true},  // localised name, digits by value
        {row("/b/file 2", 10), row("/a/file 10", 10), false, false},
        {row("/b/X", 10, Rank::partial, "same"), row("/a/Y", 10, Rank::partial, "Same"), true, false},  // name tie: path
        {row("/a", 10), row("/a", 10), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BestFileResults::byRelevance(c.a, c.b, c.byName), c.aFirst)
            << c.a.path.toStdString() << " " << c.b.path.toStdString();
}

TEST_F(BestFileResultsTest, LimitZeroKeepsNothing)
{
    BestFileResults c(0, false, FileSearchOrder::relevance);
    c.add(row("/a", 1));
    c.trim();
    EXPECT_TRUE(c.rows.empty());
    EXPECT_FALSE(c.cutoff);
    EXPECT_EQ(BestFileResults(-3, false, FileSearchOrder::relevance).limit, 0);
}

TEST_F(BestFileResultsTest, TrimsAtTwiceTheLimitThenKeepsACutoff)
{
    BestFileResults c(2, false, FileSearchOrder::relevance);
    c.add(row("/c", 3));
    c.add(row("/a", 1));
    c.add(row("/b", 2));
    EXPECT_EQ(c.rows.size(), 3u);
    EXPECT_FALSE(c.cutoff);
    c.add(row("/d", 4));  // the fourth row trims
    EXPECT_EQ(paths(c.rows), (std::vector<QString>{QStringLiteral("/d"), QStringLiteral("/c")}));
    ASSERT_TRUE(c.cutoff);
    EXPECT_EQ(c.cutoff->path, QStringLiteral("/c"));
    c.add(row("/e", 3));  // equal score, larger path: not strictly before the cutoff
    c.add(row("/f", 1));
    EXPECT_EQ(c.rows.size(), 2u);
    c.add(row("/b2", 3));  // equal score, smaller path: kept
    c.trim();
    EXPECT_EQ(paths(c.rows), (std::vector<QString>{QStringLiteral("/d"), QStringLiteral("/b2")}));
    EXPECT_EQ(c.cutoff->path, QStringLiteral("/b2"));
}

TEST_F(BestFileResultsTest, APathKeepsItsBestRow)
{
    BestFileResults c(5, false, FileSearchOrder::relevance);
    c.add(row("/x", 10));
    c.add(row("/y", 20));
    c.add(row("/x", 30));
    c.trim();
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].path, QStringLiteral("/x"));
    EXPECT_EQ(c.rows[0].score, 30);
    EXPECT_FALSE(c.cutoff);  // fewer than the limit
}

TEST_F(BestFileResultsTest, OtherOrdersUseTheirOwnComparison)
{
    BestFileResults c(2, false, FileSearchOrder::nameAscending);
    c.add(row("/1/b", 100));
    c.add(row("/2/a", 1));
    c.add(row("/3/c", 50));
    c.trim();
    EXPECT_EQ(paths(c.rows), (std::vector<QString>{QStringLiteral("/2/a"), QStringLiteral("/1/b")}));
}

}  // namespace
