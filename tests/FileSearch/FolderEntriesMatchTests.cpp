#include "Base/SerialQueue.h"
#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Query/FileSearchFilters.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/PinyinIndex.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Named {
    Named(QString name, int flags = 0, QString display = {})
        : name(std::move(name)), flags(flags), display(std::move(display)) { }
    QString name;
    int flags = 0;
    QString display;  // empty: none
};

FolderEntries matchTable(const std::vector<Named>& names)
{
    FolderEntries t;
    for (const Named& n : names) {
        t.items.append(t.store(n.name, std::uint8_t(n.flags | (n.display.isEmpty() ? 0 : FolderEntries::aliased))));
        ++t.count;
        if (!n.display.isEmpty()) t.items.append(t.store(n.display, FolderEntries::alias));
    }
    return t;
}

// Record index → score of every reported entry.
std::map<qsizetype, double> scores(const FolderEntries& t, const QString& query, int depth = 0,
                                   const std::vector<bool>& folderTerms = {}, const FileSearchFilters& filters = {},
                                   bool allowEmpty = false)
{
    std::map<qsizetype, double> out;
    const std::vector<FileMatcher::Term> terms = FileMatcher::terms(query);
    t.forEachMatch(
        terms, depth, folderTerms, filters, allowEmpty, 512, [] { return false; }, [&](qsizetype i, double s) { out[i] = s; });
    return out;
}

// The score of the one entry of a one-name table, or 0 when it is not reported.
double scoreOf(const Named& n, const QString& query, int depth = 0)
{
    const auto s = scores(matchTable({n}), query, depth);
    return s.empty() ? 0 : s.begin()->second;
}

double penalties(int characters, int depth) { return 0.05 * std::min(characters, 80) + 0.4 * std::min(depth, 12); }

class FolderEntriesMatchTest : public testing::Test {
protected:
    SimHost::Scope host;
};

TEST_F(FolderEntriesMatchTest, PointsOfOneWord)
{
    struct Case {
        const char* name;
        int flags;
        const char* query;
        double points;  // before the length penalty
    };
    const std::vector<Case> cases = {
        {"rep", 0, "rep", 100},
        {"rep.txt", 0, "rep", 95},
        {"report.pdf", 0, "rep", 80},
        {"my-report", 0, "rep", 60},
        {"prep", 0, "rep", 40},
        {"my-prep-report", 0, "rep", 40},  // the first occurrence decides
        {"My Report", 0, "REPORT", 60},
        {"报告（rep）", 0, "rep", 60},  // after full-width punctuation
        {"报告rep", 0, "rep", 40},
        {"Projects", 1, "proj", 80 + 2},  // a folder
        {"Tool.app", 3, "tool", 95 + 8},  // an application bundle
        {"a.app", 3, "a", 95 + 8},
        {".app", 3, ".app", 100 + 2},  // too short for the bundle bonus
        {"中文", 0, "zw", 30},
        {"中文", 0, "zhongw", 30},
        {"中文", 0, "wen", 30},
        {"中文", 0, "中", 80},
        {"zhongwen", 0, "zw", 0},  // an ASCII name has no pinyin form
        {"中文", 0, "x", 0},
        {"rep", 0, "report", 0},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const double expected = c.points == 0 ? 0 : c.points - penalties(int(name.toUcs4().size()), 0);
        EXPECT_NEAR(scoreOf({name, c.flags}, QString::fromUtf8(c.query)), expected, 1e-9) << c.name << " / " << c.query;
    }
}

TEST_F(FolderEntriesMatchTest, WordsAddUpWithPenalties)
{
    EXPECT_NEAR(scoreOf({QStringLiteral("Annual Report 2024.pdf")}, QStringLiteral("annual report"), 3),
                80 + 60 - 0.05 * 22 - 1.2, 1e-9);
    // The penalties are capped.
    const QString longName = QString(100, QLatin1Char('x')) + QStringLiteral("report");
    EXPECT_NEAR(scoreOf({longName}, QStringLiteral("report"), 20), 40 - 4 - 4.8, 1e-9);
    // Every word must match.
    EXPECT_EQ(scoreOf({QStringLiteral("Annual Report.pdf")}, QStringLiteral("annual budget")), 0);
    // A word typed twice counts twice, counted once with its repeats or listed twice.
    const FolderEntries t = matchTable({{QStringLiteral("Annual Report 2024.pdf")}, {QStringLiteral("notes.md")}});
    const double twice = 60 + 60 - 0.05 * 22 - 1.2;
    EXPECT_NEAR(scores(t, QStringLiteral("report report"), 3).at(0), twice, 1e-9);
    std::map<qsizetype, double> repeated;
    t.forEachMatch(FileMatcher::terms(QStringLiteral("report")), {2}, 3, {}, {}, false, 512, {},
                   [&](qsizetype i, double v) { repeated[i] = v; });
    EXPECT_EQ(repeated, (std::map<qsizetype, double>{{0, twice}}));
    // Two dots are not the single-dot query: names without a leading dot match too.
    repeated.clear();
    t.forEachMatch(FileMatcher::terms(QStringLiteral(".")), {2}, 0, {}, {}, false, 512, {},
                   [&](qsizetype i, double v) { repeated[i] = v; });
    EXPECT_EQ(repeated.size(), 2u);
}

TEST_F(FolderEntriesMatchTest, DisplayNameAlias)
{
    const FolderEntries t = matchTable(
        {{QStringLiteral("WeChat.app"), 3 | FolderEntries::scanned, QStringLiteral("微信")}, {QStringLiteral("notes.txt")}});
    const auto s = scores(t, QStringLiteral("微信"));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.begin()->first, 0);
    EXPECT_NEAR(s.begin()->second, 100 + 8 - 0.05 * 10, 1e-9);
    // The display name's pinyin counts too.
    EXPECT_NEAR(scores(t, QStringLiteral("wx")).at(0), 30 + 8 - 0.05 * 10, 1e-9);
    // The display-name record is never an entry of its own.
    EXPECT_EQ(scores(t, QStringLiteral("txt")).begin()->first, 2);
}

TEST_F(FolderEntriesMatchTest, FiltersAndDots)
{
    const FolderEntries t = matchTable({{QStringLiteral(".zshrc")},
                                        {QStringLiteral("report.pdf")},
                                        {QStringLiteral(".pdf")},
                                        {QStringLiteral("old.pdf"), 1},
                                        {QStringLiteral("draft report.PDF")},
                                        {QStringLiteral("notes.txt")},
                                        {QStringLiteral("app.app"), 3, QStringLiteral("Draft App")}});
    // A single "." looks at dot names only.
    const auto dots = scores(t, QStringLiteral("."));
    EXPECT_EQ(dots.size(), 2u);
    EXPECT_TRUE(dots.contains(0) && dots.contains(2));

    FileSearchFilters pdf;
    pdf.suffixes = {".pdf"};
    const auto onlyPdf = scores(t, QString(), 0, {}, pdf);
    std::vector<qsizetype> keys;
    for (const auto& [k, v] : onlyPdf) {
        keys.push_back(k);
        EXPECT_EQ(v, 1.0);
    }
    EXPECT_EQ(keys, (std::vector<qsizetype>{1, 4}));
    EXPECT_EQ(scores(t, QStringLiteral("report"), 0, {}, pdf).size(), 2u);

    FileSearchFilters draft;
    draft.excluded = {"draft"};
    const auto withoutDraft = scores(t, QString(), 0, {}, draft);
    EXPECT_EQ(withoutDraft.size(), 5u);  // neither "draft report.PDF" nor the bundle shown as "Draft App"
    EXPECT_FALSE(withoutDraft.contains(4));
    EXPECT_FALSE(withoutDraft.contains(6));

    // No words and no filters: nothing, unless empty queries are allowed.
    EXPECT_TRUE(scores(t, QString()).empty());
    EXPECT_EQ(scores(t, QString(), 0, {}, {}, true).size(), 7u);
    FileSearchFilters size;
    size.sizes = {{0, 10}};
    EXPECT_EQ(scores(t, QString(), 0, {}, size).size(), 7u);
}

TEST_F(FolderEntriesMatchTest, FolderTerms)
{
    const FolderEntries t = matchTable({{QStringLiteral("plan.txt")}, {QStringLiteral("other.txt")}});
    const auto s = scores(t, QStringLiteral("work plan"), 2, {true, false});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s.at(0), 15 + 95 - 0.05 * 8 - 0.8, 1e-9);
    // Words satisfied only by the folder name nothing.
    EXPECT_TRUE(scores(t, QStringLiteral("work home"), 2, {true, true}).empty());
    // …unless a suffix filter names the entry.
    FileSearchFilters txt;
    txt.suffixes = {".txt"};
    EXPECT_NEAR(scores(t, QStringLiteral("work"), 2, {true}, txt).at(1), 15 - 0.05 * 9 - 0.8, 1e-9);
}

TEST_F(FolderEntriesMatchTest, HomophonePronunciation)
{
    const FolderEntries t = matchTable({{QStringLiteral("抱告.txt")}, {QStringLiteral("报告")}, {QStringLiteral("包裹")}});
    std::vector<FileMatcher::Term> terms{
        FileMatcher::Term(QStringLiteral("爆告"), FolderEntries::encodePinyin(QStringLiteral("爆告")))};
    std::map<qsizetype, double> s;
    t.forEachMatch(terms, 0, {}, {}, false, 512, {}, [&](qsizetype i, double v) { s[i] = v; });
    EXPECT_EQ(s.size(), 2u);
    EXPECT_NEAR(s.at(0), 28 - 0.05 * 6, 1e-9);
    EXPECT_NEAR(s.at(1), 28 - 0.05 * 2, 1e-9);
    // Whole syllables only: 八 ("ba") does not match the start of "bao".
    std::vector<FileMatcher::Term> partial{
        FileMatcher::Term(QStringLiteral("八"), FolderEntries::encodePinyin(QStringLiteral("八")))};
    s.clear();
    t.forEachMatch(partial, 0, {}, {}, false, 512, {}, [&](qsizetype i, double v) { s[i] = v; });
    EXPECT_TRUE(s.empty());
}

// A word is found wherever it lies in a table's bytes, up to their very end, and never across
// two forms: tables of every size around the widths that the search steps by.
TEST_F(FolderEntriesMatchTest, WordsAreFoundUpToTheEndOfTheTable)
{
    for (const QString& word : {QStringLiteral("qz"), QStringLiteral("qzk"), QStringLiteral("qzkqzkqzk")}) {
        for (int before = 0; before < 70; ++before) {
            for (const int after : {0, 1, 7}) {
                const QString found = QString(before, QLatin1Char('x')) + word + QString(after, QLatin1Char('y'));
                // The word cut across the end of one name and the start of the next.
                const QString split = QString(before, QLatin1Char('x')) + word.left(1);
                const QString rest = word.mid(1) + QString(after, QLatin1Char('y'));
                const auto s = scores(matchTable({{split}, {rest}, {found}}), word);
                EXPECT_TRUE(s.contains(2)) << word.toStdString() << " " << before << " " << after;
                EXPECT_FALSE(s.contains(0) || s.contains(1)) << word.toStdString() << " " << before << " " << after;
                EXPECT_TRUE(scores(matchTable({{found}}), word).contains(0))
                    << word.toStdString() << " " << before << " " << after;
                EXPECT_TRUE(scores(matchTable({{split}, {rest}}), word).empty()) << word.toStdString() << " " << before;
            }
        }
    }
}

// Pinyin runs over consecutive syllables: an ASCII character is a syllable of its own, also right
// after a Chinese one, and a character without a reading breaks the run.
TEST_F(FolderEntriesMatchTest, PinyinRunsOverConsecutiveSyllables)
{
    struct Case {
        QString name;
        const char* query;
        bool matches;
    } cases[] = {
        {QStringLiteral("中a文"), "zhongawen", true},
        {QStringLiteral("中a文"), "zaw", true},
        {QStringLiteral("中a文"), "zhonga", true},
        {QStringLiteral("中a文"), "aw", true},
        {QStringLiteral("中a文"), "ngaw", false},
        {QStringLiteral("中a文"), "zw", false},
        {QStringLiteral("中é文"), "zhong", true},
        {QStringLiteral("中é文"), "wen", true},
        {QStringLiteral("中é文"), "zw", false},
        {QStringLiteral("中é文"), "zhongwen", false},
        {QStringLiteral("中文"), "zhongwe", true},
        {QStringLiteral("中文"), "hongwen", false},
        {QStringLiteral("中文"), "zhongwenx", false},
        {QStringLiteral("绿"), "lu", true},
        {QStringLiteral("绿"), "lv", true},
        {QStringLiteral("绿"), "lvu", false},
        // A "u" typed first begins a syllable "v" as well (a letter of the name).
        {QStringLiteral("v报告"), "ubg", true},
        {QStringLiteral("v报告"), "ubaog", true},
        {QStringLiteral("v报告"), "obg", false},
        // The letters of an English word are syllables too, and white space takes no place: a word
        // typed on into the initials of the Chinese word after it matches, from any of its letters.
        {QStringLiteral("report 项目.txt"), "reportx", true},
        {QStringLiteral("report 项目.txt"), "reportxm", true},
        {QStringLiteral("report 项目.txt"), "portxiangm", true},
        {QStringLiteral("report 项目.txt"), "reportxm.t", true},
        {QStringLiteral("report项目"), "reportx", true},
        {QStringLiteral("report 项目.txt"), "reportm", false},  // 项 skipped
        {QStringLiteral("report 项目.txt"), "reportxmtxt", false},  // the dot is a syllable
        {QStringLiteral("report_项目.txt"), "reportx", false},  // and so is the underscore
        {QStringLiteral("report_项目.txt"), "report_x", true},
        {QStringLiteral("项目 report"), "xmreport", true},
        {QStringLiteral("项目 report"), "reportx", false},
    };
    for (const Case& c : cases) {
        const auto s = scores(matchTable({{c.name}}), QString::fromLatin1(c.query));
        const double characters = double(c.name.size());
        EXPECT_EQ(s.contains(0), c.matches) << c.name.toStdString() << " / " << c.query;
        if (c.matches && s.contains(0)) {
            EXPECT_NEAR(s.at(0), 30 - 0.05 * characters, 1e-9) << c.query;
        }
    }
}

// Digits and signs are syllables of their own and white space takes none: a number typed whole
// matches a name that spaces its digits by the name's pinyin alone (30 points), with or without
// another word in the name or in the folder's path, and wherever its digits lie among the
// table's names. Summarized or not, the table gives the same rows.
TEST_F(FolderEntriesMatchTest, DigitsMatchAcrossWhiteSpaceByPinyin)
{
    struct Case {
        const char* label;
        const char* query;
        std::vector<bool> folderTerms;
        std::map<qsizetype, double> expected;  // record index → score
    };
    // 0: the digits spaced; 1: the same digits in another order; 2: the number in the name's own
    // letters, past the others' bytes; 3: an ASCII name, which has no pinyin.
    const FolderEntries plain = matchTable({{QStringLiteral("报告 7 11.txt")},
                                            {QStringLiteral("报告 1 17.txt")},
                                            {QStringLiteral("中x711.md")},
                                            {QStringLiteral("plan 7 11.txt")}});
    const double spaced = 0.05 * 11, joined = 0.05 * 8;
    const std::vector<Case> cases = {
        {"one word", "711", {}, {{0, 30 - spaced}, {2, 40 - joined}}},
        {"with a word in the name", "711 报告", {}, {{0, 30 + 80 - spaced}}},
        {"the other way round", "报告 711", {}, {{0, 80 + 30 - spaced}}},
        {"with a word of the path", "711 work", {false, true}, {{0, 30 + 15 - spaced}, {2, 40 + 15 - joined}}},
        {"with its extension", "711 .txt", {}, {{0, 30 + 40 - spaced}}},
        {"with a digit", "711 7", {}, {{0, 30 + 60 - spaced}, {2, 40 + 40 - joined}}},
        {"a number no name spells", "7111 报告", {}, {}},
    };
    for (const bool summarized : {false, true}) {
        FolderEntries t = plain;
        if (summarized) t.summarize();
        for (const Case& c : cases) {
            const auto got = scores(t, QString::fromUtf8(c.query), 0, c.folderTerms);
            ASSERT_EQ(got.size(), c.expected.size()) << c.label << " summarized " << summarized;
            for (const auto& [i, score] : c.expected) {
                ASSERT_TRUE(got.contains(i)) << c.label << " " << i;
                EXPECT_NEAR(got.at(i), score, 1e-9) << c.label << " " << i;
            }
        }
    }
}

// A record whose pinyin alone matches is reported whatever the floor while it may have the kept
// full name, also when the word is in no form of the table.
TEST_F(FolderEntriesMatchTest, FloorKeepsAPinyinMatchThatMayHaveTheFullName)
{
    FolderEntries t = matchTable({{QStringLiteral("中文")}, {QStringLiteral("资料")}});
    const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QStringLiteral("zw"));
    for (const bool summarized : {false, true}) {
        if (summarized) t.summarize();
        for (const char* kept : {"中文", "zw"}) {
            const QByteArray fullName(kept);
            const std::vector<std::uint8_t> keep(fullName.cbegin(), fullName.cend());
            std::map<qsizetype, double> got;
            t.forEachMatch(terms, {}, 0, {}, {}, false, 512, {}, FolderEntries::MatchFloor{50, &keep},
                           [&](qsizetype i, double v) {
                               got[i] = v;
                               return 50.0;
                           });
            // The kept name 中文 is the first entry's; a kept name that holds the word, when the word is in
            // no name, is none of them.
            EXPECT_EQ(got.contains(0), fullName == "中文") << kept << (summarized ? " (summarized)" : "");
            EXPECT_FALSE(got.contains(1));
        }
    }
}

TEST_F(FolderEntriesMatchTest, CancellationIsPolledAtTheInterval)
{
    std::vector<Named> names;
    for (int i = 0; i < 10; ++i) names.push_back({QStringLiteral("a%1").arg(i)});
    const FolderEntries t = matchTable(names);
    const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QStringLiteral("a"));
    int asked = 0;
    int reported = 0;
    t.forEachMatch(
        terms, 0, {}, {}, false, 3, [&] { return ++asked == 2; }, [&](qsizetype, double) { ++reported; });
    EXPECT_EQ(asked, 2);  // before index 3 and before index 6
    EXPECT_EQ(reported, 6);  // indices 0–5
    asked = 0;
    t.forEachMatch(
        terms, 0, {}, {}, false, 0,
        [&] {
            ++asked;
            return false;
        },
        [](qsizetype, double) {});
    EXPECT_EQ(asked, 9);  // an interval below 1 counts as 1
}

// The points table written out plainly, for comparison with the byte matcher.
double referencePoints(const QString& query, const QString& name)
{
    const std::string l = name.toLower().toStdString();
    const std::string t = query.toLower().toStdString();
    if (l == t) return 100;
    const size_t dot = l.rfind('.');
    const size_t stem = dot == std::string::npos || dot == 0 ? l.size() : dot;
    const size_t p = l.find(t);
    if (p == 0) return t.size() == stem ? 95 : 80;
    if (p != std::string::npos) {
        const char b = l[p - 1];
        if (std::string(" (-.[_").find(b) != std::string::npos) return 60;
        if (p >= 3 && std::string_view(l).substr(p - 3, 2) == "\xE3\x80") return 60;
        return 40;
    }
    bool ascii = true;
    for (char c : name.toStdString()) ascii = ascii && std::uint8_t(c) < 0x80;
    if (ascii) return 0;
    std::vector<std::uint8_t> y = PinyinIndex::encodeSyllables(name);
    std::vector<std::uint8_t> tb(t.begin(), t.end());
    bool tAscii = true;
    for (std::uint8_t c : tb) tAscii = tAscii && c < 0x80;
    return tAscii && !y.empty() && PinyinIndex::syllableMatch(tb, y) ? 30 : 0;
}

const QStringList& referenceWords()
{
    static const QStringList pool = {QStringLiteral("report"), QStringLiteral("Annual"), QStringLiteral("plan"),
                                     QStringLiteral("中文"),   QStringLiteral("报告"),   QStringLiteral("2024"),
                                     QStringLiteral("rep"),    QStringLiteral("notes"),  QStringLiteral("会议"),
                                     QStringLiteral("zhong"),  QStringLiteral("a"),      QStringLiteral("Draft"),
                                     QStringLiteral("po"),     QStringLiteral("RT"),     QStringLiteral("uv")};
    return pool;
}

// 10,000 names of one to three words of the pool, joined by separators, with or without an extension.
std::vector<Named> referenceNames(QRandomGenerator& random)
{
    const QStringList& pool = referenceWords();
    const QStringList separators = {QStringLiteral(" "), QStringLiteral("-"),  QStringLiteral("_"), QStringLiteral(""),
                                    QStringLiteral("."), QStringLiteral("、"), QStringLiteral("x")};
    const QStringList extensions = {QString(), QStringLiteral(".pdf"), QStringLiteral(".txt"), QStringLiteral(".md")};
    std::vector<Named> names;
    for (int i = 0; i < 10000; ++i) {
        QString name;
        const int words = 1 + int(random.bounded(3));
        for (int w = 0; w < words; ++w) {
            if (w > 0) name += separators.at(int(random.bounded(qint64(separators.size()))));
            name += pool.at(int(random.bounded(qint64(pool.size()))));
        }
        names.push_back({name + extensions.at(int(random.bounded(qint64(extensions.size()))))});
    }
    return names;
}

QStringList referenceQueryWords()
{
    return referenceWords()
           + QStringList{QStringLiteral("zw"),       QStringLiteral("bg"),       QStringLiteral("hui"),
                         QStringLiteral("port"),     QStringLiteral("an"),       QStringLiteral("ep"),
                         QStringLiteral("2024.pdf"), QStringLiteral("notes.md"), QStringLiteral("zhongwenbaogao"),
                         QStringLiteral("wenb")};
}

TEST_F(FolderEntriesMatchTest, AgreesWithThePointsTable)
{
    QRandomGenerator random(42);
    const std::vector<Named> names = referenceNames(random);
    const FolderEntries t = matchTable(names);
    const QStringList queryPool = referenceQueryWords();
    int reportedTotal = 0;
    for (int k = 0; k < 200; ++k) {
        QStringList words;
        const int count = 1 + int(random.bounded(2));
        for (int w = 0; w < count; ++w) words << queryPool.at(int(random.bounded(qint64(queryPool.size()))));
        const QString query = words.join(QLatin1Char(' '));
        const int depth = int(random.bounded(15));
        const auto got = scores(t, query, depth);
        reportedTotal += int(got.size());
        for (size_t i = 0; i < names.size(); ++i) {
            double total = 0;
            bool all = true;
            for (const QString& w : words) {
                const double p = referencePoints(w, names[i].name);
                if (p == 0) all = false;
                total += p;
            }
            total -= penalties(int(names[i].name.toLower().toUcs4().size()), depth);
            const bool expected = all && total > 0;
            const auto it = got.find(qsizetype(i));
            ASSERT_EQ(it != got.end(), expected) << query.toStdString() << " / " << names[i].name.toStdString();
            if (expected) {
                ASSERT_NEAR(it->second, total, 1e-9) << query.toStdString() << " / " << names[i].name.toStdString();
            }
        }
    }
    EXPECT_GT(reportedTotal, 10000);  // the queries do find names
}

// A floor passes over only entries that score below it, and never one that has the kept full
// name; what is reported keeps its score. The floor may rise during the scan.
TEST_F(FolderEntriesMatchTest, FloorPassesOverOnlyWhatScoresBelowIt)
{
    QRandomGenerator random(7);
    std::vector<Named> names = referenceNames(random);
    // Entries of every kind, with and without a display name, that name a query word whole.
    names.push_back({QStringLiteral("rep"), FolderEntries::folder});
    names.push_back({QStringLiteral("Rep.app"), FolderEntries::folder | FolderEntries::package});
    names.push_back({QStringLiteral("x.app"), FolderEntries::folder | FolderEntries::package, QStringLiteral("Report")});
    names.push_back({QStringLiteral("very long name of a plan that is 2024 rep"), 0});
    // Beyond 80 characters the length costs no more.
    names.push_back({QStringLiteral("rep ") + QString(100, QLatin1Char('x')), 0});
    names.push_back({QStringLiteral("rep ") + QString(100, QLatin1Char('y')), FolderEntries::folder});
    const FolderEntries withLeads = matchTable(names);
    // The same table with records made by hand (no lead bytes): the names are read instead.
    FolderEntries withoutLeads = withLeads;
    for (FolderEntries::Item& item : withoutLeads.items) item.lead[0] = item.lead[1] = 0;
    // And one without display names and packages, which a high floor can pass over as a whole.
    std::vector<Named> plainNames;
    for (const Named& n : names)
        if (n.display.isEmpty() && !(n.flags & FolderEntries::package)) plainNames.push_back(n);
    const FolderEntries plain = matchTable(plainNames);
    const QStringList queryPool = referenceQueryWords();
    int passedOver = 0;
    for (int k = 0; k < 360; ++k) {
        const FolderEntries& t = k % 3 == 0 ? withLeads : k % 3 == 1 ? withoutLeads : plain;
        QStringList words;
        const int count = 1 + int(random.bounded(3));
        for (int w = 0; w < count; ++w) words << queryPool.at(int(random.bounded(qint64(queryPool.size()))));
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(words.join(QLatin1Char(' ')));
        const int depth = int(random.bounded(15));
        std::vector<bool> folderTerms;
        if (random.bounded(3) == 0)
            for (size_t w = 0; w < terms.size(); ++w) folderTerms.push_back(random.bounded(2) == 0);
        std::map<qsizetype, double> all;
        t.forEachMatch(terms, depth, folderTerms, {}, false, 512, {}, [&](qsizetype i, double v) { all[i] = v; });
        // The full name that is kept: the query's words as typed, like a query's full name.
        const QByteArray fullName = words.join(QLatin1Char(' ')).toLower().toUtf8();
        const std::vector<std::uint8_t> keep(fullName.cbegin(), fullName.cend());
        for (const double floorScore : {-1.0, 10.0, 29.0, 55.0, 61.5, 79.0, 94.0, 99.5, 130.0, 175.0, 1e9}) {
            // A table passed over as a whole holds nothing that reaches the floor or is kept.
            if (!t.mayReach(terms, {}, depth, FolderEntries::MatchFloor{floorScore, &keep})) {
                ++passedOver;
                for (const auto& [i, v] : all) {
                    ASSERT_TRUE(v < floorScore && !t.hasFullName(keep, i)) << words.join(QLatin1Char(' ')).toStdString();
                }
            }
            for (const bool rising : {false, true}) {
                std::map<qsizetype, double> got;
                double current = floorScore;
                t.forEachMatch(terms, {}, depth, folderTerms, {}, false, 512, {}, FolderEntries::MatchFloor{floorScore, &keep},
                               [&](qsizetype i, double v) {
                                   got[i] = v;
                                   if (rising) current += 7;
                                   return current;
                               });
                double raised = floorScore;  // the floor when each entry was reached
                for (const auto& [i, v] : all) {
                    const bool kept = t.hasFullName(keep, i);
                    const auto it = got.find(i);
                    if (v >= raised || kept) {
                        ASSERT_NE(it, got.end()) << words.join(QLatin1Char(' ')).toStdString() << " floor " << floorScore << " / "
                                                 << names[size_t(i)].name.toStdString();
                    }
                    if (it != got.end()) {
                        ASSERT_EQ(it->second, v) << words.join(QLatin1Char(' ')).toStdString();
                        if (rising) raised += 7;
                    }
                }
                for (const auto& [i, v] : got) ASSERT_TRUE(all.contains(i));
            }
        }
    }
    EXPECT_GT(passedOver, 0);
}

// At a floor that only names beginning with a word can reach, a record is passed over by its lead
// bytes: never one that begins with a word of one byte or more, nor one that may have the kept
// full name although no word begins like it, nor a display name's or package's.
TEST_F(FolderEntriesMatchTest, LeadBytesPassOverOnlyNamesThatBeginWithNoWord)
{
    const std::vector<Named> names = {
        {QStringLiteral("zeta annual report.txt")},  // the kept full name: no word begins with "z"
        {QStringLiteral("zeta annual report.md")},  // the same lead bytes and another length
        {QStringLiteral("report annual.txt")},
        {QStringLiteral("annual report")},
        {QStringLiteral("r annual report"), FolderEntries::folder},
        {QStringLiteral("beta annual report.txt")},
        {QStringLiteral("x.app"), FolderEntries::folder | FolderEntries::package, QStringLiteral("annual report")},
        {QStringLiteral("q.app"), FolderEntries::folder | FolderEntries::package},
        {QStringLiteral("report")},
    };
    const FolderEntries t = matchTable(names);
    const QByteArray kept = QByteArrayLiteral("zeta annual report.txt");
    const std::vector<std::uint8_t> keep(kept.cbegin(), kept.cend());
    struct Case {
        const char* query;
        double floorScore;
    };
    const Case cases[] = {
        {"annual report", 130}, {"annual report", 150}, {"report annual", 139}, {"r annual", 130}, {"report", 70}, {"r", 70},
        {"an report", 130},
    };
    for (const Case& c : cases) {
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QString::fromUtf8(c.query));
        ASSERT_TRUE(FolderEntries::floorAsksForWordStart(terms, {}, 0, c.floorScore)) << c.query;
        std::map<qsizetype, double> all;
        t.forEachMatch(terms, 0, {}, {}, false, 512, {}, [&](qsizetype i, double v) { all[i] = v; });
        std::map<qsizetype, double> got;
        t.forEachMatch(terms, {}, 0, {}, {}, false, 512, {}, FolderEntries::MatchFloor{c.floorScore, &keep},
                       [&](qsizetype i, double v) {
                           got[i] = v;
                           return c.floorScore;
                       });
        EXPECT_TRUE(got.contains(0)) << c.query;  // the kept full name
        for (const auto& [i, v] : all) {
            if (v >= c.floorScore) {
                EXPECT_TRUE(got.contains(i)) << c.query << " / " << names[size_t(i)].name.toStdString();
            }
        }
        EXPECT_TRUE(t.mayReach(terms, {}, 0, FolderEntries::MatchFloor{c.floorScore, &keep})) << c.query;
    }
    // Without the kept name, a table whose names begin with no word is passed over as a whole.
    const FolderEntries none = matchTable({{QStringLiteral("zeta annual report.txt")}, {QStringLiteral("beta annual report")}});
    const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QStringLiteral("annual report"));
    EXPECT_FALSE(none.mayReach(terms, {}, 0, FolderEntries::MatchFloor{130, nullptr}));
    EXPECT_TRUE(none.mayReach(terms, {}, 0, FolderEntries::MatchFloor{130, &keep}));
    int reported = 0;
    none.forEachMatch(terms, {}, 0, {}, {}, false, 512, {}, FolderEntries::MatchFloor{130, nullptr}, [&](qsizetype, double) {
        ++reported;
        return 130.0;
    });
    EXPECT_EQ(reported, 0);
}

// A summarized table (as a folder table stores it) passes over whatever its summary shows cannot
// reach the floor: small tables of every kind, each scored against its twin without a summary.
TEST_F(FolderEntriesMatchTest, SummaryPassesOverOnlyWhatCannotReachTheFloor)
{
    QRandomGenerator random(11);
    const std::vector<Named> pool = referenceNames(random);
    const QStringList queryPool = referenceQueryWords();
    int passedOver = 0, pathLeftOut = 0, noMatch = 0;
    size_t next = 0;
    for (int k = 0; k < 1500; ++k) {
        std::vector<Named> names;
        const int count = 1 + int(random.bounded(12));
        for (int n = 0; n < count; ++n) {
            Named named = pool[next++ % pool.size()];
            const int kind = int(random.bounded(20));
            if (kind == 0) named.flags = FolderEntries::folder;
            if (kind == 1) named = {named.name + QStringLiteral(".app"), FolderEntries::folder | FolderEntries::package};
            if (kind == 2) named.display = pool[next++ % pool.size()].name;
            if (kind == 3) named.name += QString(80, QLatin1Char('x'));  // beyond 80 characters
            names.push_back(named);
        }
        const FolderEntries plain = matchTable(names);
        FolderEntries t = plain;
        t.summarize();
        ASSERT_TRUE(t.summarized());
        ASSERT_FALSE(plain.summarized());

        QStringList words;
        const int wordCount = 1 + int(random.bounded(3));
        for (int w = 0; w < wordCount; ++w) words << queryPool.at(int(random.bounded(qint64(queryPool.size()))));
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(words.join(QLatin1Char(' ')));
        const int depth = int(random.bounded(15));
        std::vector<bool> folderTerms;
        if (random.bounded(3) == 0)
            for (size_t w = 0; w < terms.size(); ++w) folderTerms.push_back(random.bounded(2) == 0);
        std::map<qsizetype, double> all, inNames;
        plain.forEachMatch(terms, depth, folderTerms, {}, false, 512, {}, [&](qsizetype i, double v) { all[i] = v; });
        plain.forEachMatch(terms, depth, {}, {}, false, 512, {}, [&](qsizetype i, double v) { inNames[i] = v; });
        // The kept full name: mostly the words as typed, sometimes a name that lacks them.
        const QByteArray fullName = (random.bounded(4) == 0 ? QStringLiteral("plan") : words.join(QLatin1Char(' ')))
                                        .toLower()
                                        .toUtf8();
        const std::vector<std::uint8_t> keep(fullName.cbegin(), fullName.cend());
        bool holds = true;
        for (const FileMatcher::Term& term : terms)
            holds = holds && std::search(keep.begin(), keep.end(), term.bytes.begin(), term.bytes.end()) != keep.end();
        const std::string label = words.join(QLatin1Char(' ')).toStdString();

        for (const double floorScore : {-1.0, 10.0, 27.0, 29.0, 55.0, 61.5, 75.0, 79.0, 94.0, 99.5, 130.0, 175.0, 1e9}) {
            const FolderEntries::MatchFloor floor{floorScore, &keep};
            auto needed = [&](qsizetype i, double v) { return v >= floorScore || plain.hasFullName(keep, i); };
            const FolderEntries::Outlook outlook = t.outlook(terms, {}, depth, floor, !folderTerms.empty(), holds);
            if (!outlook.reachesFloor) {
                ++passedOver;
                for (const auto& [i, v] : all) ASSERT_FALSE(needed(i, v)) << label << " floor " << floorScore;
            }
            if (!outlook.anyMatch) {
                ++noMatch;
                EXPECT_FALSE(outlook.reachesFloor);
                EXPECT_TRUE(inNames.empty()) << label;
            }
            if (!folderTerms.empty() && !outlook.folderWordsCount) {
                ++pathLeftOut;
                // What the path's words let through and the floor needs, the names alone give.
                for (const auto& [i, v] : all) {
                    if (!needed(i, v)) continue;
                    const auto it = inNames.find(i);
                    ASSERT_TRUE(it != inNames.end() && it->second == v) << label << " floor " << floorScore;
                }
            }
            for (const bool rising : {false, true}) {
                std::map<qsizetype, double> got;
                double current = floorScore;
                t.forEachMatch(terms, {}, depth, folderTerms, {}, false, 512, {}, floor, [&](qsizetype i, double v) {
                    got[i] = v;
                    if (rising) current += 7;
                    return current;
                });
                double raised = floorScore;
                for (const auto& [i, v] : all) {
                    const auto it = got.find(i);
                    if (v >= raised || plain.hasFullName(keep, i)) {
                        ASSERT_NE(it, got.end()) << label << " floor " << floorScore << " / " << names.size();
                    }
                    if (it != got.end()) {
                        ASSERT_EQ(it->second, v) << label;
                        if (rising) raised += 7;
                    }
                }
                for (const auto& [i, v] : got) ASSERT_TRUE(all.contains(i)) << label;
            }
        }
    }
    EXPECT_GT(passedOver, 100);
    EXPECT_GT(pathLeftOut, 10);
    EXPECT_GT(noMatch, 10);
}

// The summary of a table: its first bytes, lengths and kinds, read by the search before the records.
TEST_F(FolderEntriesMatchTest, SummaryCapsEachWordsPoints)
{
    const FolderEntries plain = matchTable(
        {{QStringLiteral("Report 2024.pdf")}, {QStringLiteral("plan.md")}, {QStringLiteral("中文资料"), FolderEntries::folder}});
    FolderEntries t = plain;
    t.summarize();
    struct Case {
        const char* word;
        double most;
    };
    const Case cases[] = {
        {"report", 80},  // begins a name that is longer
        {"plan", 100},  // a name's stem has its length
        {"plan.md", 100},  // a whole name
        {"repo", 80},  // as long as the stem of a name that begins otherwise
        {"r", 80},        {"p", 80},    {"pl", 80},        {"2024", 60}, {"port", 60},
        {"zhong", 30},    {"中文", 80}, {"中文资料", 100}, {"日本", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(t.mostPoints(FileMatcher::Term(QString::fromUtf8(c.word))), c.most) << c.word;
    // Words of one or two bytes as long as a name or stem that begins otherwise.
    FolderEntries shortNames = matchTable({{QStringLiteral("ab")}, {QStringLiteral("plot.txt")}, {QStringLiteral("x.md")}});
    shortNames.summarize();
    for (const Case& c : {Case{"ab", 100}, Case{"x", 100}, Case{"pl", 80}, Case{"p", 80}})
        EXPECT_EQ(shortNames.mostPoints(FileMatcher::Term(QString::fromUtf8(c.word))), c.most) << c.word;
    EXPECT_TRUE(t.leads & FolderEntries::anyFolder);
    EXPECT_FALSE(t.leads & (FolderEntries::anyPackage | FolderEntries::anyDisplayName));
    // Without a summary every word may earn anything.
    const std::vector<FileMatcher::Term> words = FileMatcher::terms(QStringLiteral("日本"));
    EXPECT_TRUE(plain.outlook(words, {}, 3, FolderEntries::MatchFloor{}, false, true).anyMatch);
    EXPECT_FALSE(t.outlook(words, {}, 3, FolderEntries::MatchFloor{}, false, true).anyMatch);
}

// A word found nowhere in a table's bytes may still match by pinyin: the table is passed over
// whole only when pinyin cannot lift an entry of any kind present to the floor.
TEST_F(FolderEntriesMatchTest, PinyinKeepsATableWhoseWordIsNowhereInItsBytes)
{
    struct Case {
        const char* label;
        std::vector<Named> names;
        const char* query;
        double floor;
    };
    const std::vector<Case> cases = {
        // 30 points for pinyin less 0.2 for four characters: only the folder's 2 points reach 31.5.
        {"folder",
         {{QStringLiteral("中文 notes and more.txt")}, {QStringLiteral("中文资料"), FolderEntries::folder}},
         "zhongwen",
         31.5},
        {"plain file", {{QStringLiteral("中文.md")}, {QStringLiteral("plan.txt")}}, "zhongwen", 29.5},
        {"initials", {{QStringLiteral("中文.md")}, {QStringLiteral("会议-1"), FolderEntries::folder}}, "zw", 29.5},
    };
    for (const Case& c : cases) {
        const FolderEntries plain = matchTable(c.names);
        FolderEntries t = plain;
        t.summarize();
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QString::fromUtf8(c.query));
        std::map<qsizetype, double> expected, got;
        plain.forEachMatch(terms, 0, {}, {}, false, 512, {}, [&](qsizetype i, double v) {
            if (v >= c.floor) expected[i] = v;
        });
        ASSERT_FALSE(expected.empty()) << c.label;
        t.forEachMatch(terms, {}, 0, {}, {}, false, 512, {}, FolderEntries::MatchFloor{c.floor}, [&](qsizetype i, double v) {
            if (v >= c.floor) got[i] = v;
            return c.floor;
        });
        EXPECT_EQ(got, expected) << c.label;
    }
}

// A table that a search of its bytes tells holds a word nowhere has no row for it at any floor;
// every word some row matches is held somewhere. Words of one to three letters and a few numbers,
// over names of letters, numbers and syllables, summarized or not.
TEST_F(FolderEntriesMatchTest, FindingAWordNowhereLeavesNoRow)
{
    const FolderEntries plain = matchTable({{QStringLiteral("旅游 Notes.md")},
                                            {QStringLiteral("中文报告 v2.TXT")},
                                            {QStringLiteral("数据 12 34"), FolderEntries::folder},
                                            {QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package}});
    FolderEntries summarized = plain;
    summarized.summarize();
    std::vector<std::string> words = {"1234", "v2", "234", "99"};
    std::string w;
    for (int n = 1; n <= 3; ++n)
        for (int code = 0; code < int(std::pow(26, n)); ++code) {
            w.resize(size_t(n));
            for (int k = 0, c = code; k < n; ++k, c /= 26) w[size_t(k)] = char('a' + c % 26);
            words.push_back(w);
        }
    int nowhere = 0, held = 0;
    const FolderEntries* const tables[] = {&plain, &summarized};
    for (const FolderEntries* t : tables)
        for (const std::string& word : words) {
            const QString query = QString::fromStdString(word);
            const bool rows = !scores(*t, query).empty();
            const bool found = !t->findsNowhere(FileMatcher::terms(query).front());
            if (rows) {
                EXPECT_TRUE(found) << word;
            }
            nowhere += !found;
            held += rows;
        }
    EXPECT_GT(nowhere, 1000);
    EXPECT_GT(held, 100);
    // A display name is left to its record, and an empty table holds nothing.
    const FolderEntries named = matchTable({{QStringLiteral("a.txt"), 0, QStringLiteral("斑马")}});
    EXPECT_FALSE(named.findsNowhere(FileMatcher::terms(QStringLiteral("zzq")).front()));
    EXPECT_TRUE(FolderEntries().findsNowhere(FileMatcher::terms(QStringLiteral("zzq")).front()));
}

// The summary also holds the fewest characters of a file: a folder whose best file reaches the
// floor by a hair is searched, one whose files all fall short by their length is not. Characters,
// not bytes, count; past 80 they cost no more; a folder's 2 points and a package's 8 make up for
// their length, unless a suffix filter lets files alone through.
TEST_F(FolderEntriesMatchTest, SummaryBoundsWhatLengthTakesFromFiles)
{
    const QString longName = QStringLiteral("report ") + QString(90, QLatin1Char('x'));
    struct Case {
        const char* label;
        std::vector<Named> names;
        const char* query;
        const char* suffix;  // empty: none
        bool tight;  // the summary's most equals the best entry's score
    };
    const std::vector<Case> cases = {
        {"plain", {{QStringLiteral("report 1.pdf")}, {QStringLiteral("report 2024 final.pdf")}}, "report", "", true},
        {"ideographs", {{QStringLiteral("报告一二三四五六七八九十.pdf")}, {QStringLiteral("报告 summary.md")}}, "报告", "", true},
        {"beyond 80", {{longName}, {longName + QStringLiteral("y")}}, "report", "", true},
        {"folder",
         {{QStringLiteral("report 12345678901234567890.pdf")}, {QStringLiteral("report-1"), FolderEntries::folder}},
         "report",
         "",
         false},
        {"files only",
         {{QStringLiteral("report 12.pdf")}, {QStringLiteral("report-1"), FolderEntries::folder}},
         "report",
         ".pdf",
         true},
        {"package",
         {{QStringLiteral("report 1.pdf")}, {QStringLiteral("plan notes.app"), FolderEntries::folder | FolderEntries::package}},
         "plan",
         "",
         false},
        {"display name",
         {{QStringLiteral("a long name that holds no word.app"), FolderEntries::folder | FolderEntries::package,
           QStringLiteral("Report")},
          {QStringLiteral("report 1.pdf")}},
         "report",
         "",
         false},
        // Pinyin finds only names with a pinyin form: a folder of ASCII name adds no folder's
        // points, one whose name (or display name) has a pinyin form does.
        {"pinyin beside an ASCII folder",
         {{QStringLiteral("中文报告.pdf")}, {QStringLiteral("report-1"), FolderEntries::folder}},
         "zw",
         "",
         true},
        {"pinyin folder",
         {{QStringLiteral("中文报告 2024.pdf")}, {QStringLiteral("中文-1"), FolderEntries::folder}},
         "zhongwen",
         "",
         false},
        {"pinyin display name",
         {{QStringLiteral("docs"), FolderEntries::folder | FolderEntries::aliased, QStringLiteral("中文")},
          {QStringLiteral("中文报告 2024.pdf")}},
         "zw",
         "",
         false},
    };
    int cut = 0;
    for (const Case& c : cases) {
        const FolderEntries plain = matchTable(c.names);
        FolderEntries t = plain;
        t.summarize();
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QString::fromUtf8(c.query));
        FileSearchFilters filters;
        if (*c.suffix) filters.suffixes.push_back(c.suffix);
        const bool filesOnly = !filters.suffixes.empty();
        for (const int depth : {0, 5, 14}) {
            double best = -1;
            plain.forEachMatch(terms, depth, {}, filters, false, 512, {}, [&](qsizetype, double v) { best = std::max(best, v); });
            ASSERT_GT(best, 0) << c.label;
            EXPECT_TRUE(t.outlook(terms, {}, depth, FolderEntries::MatchFloor{best}, false, true, filesOnly).reachesFloor)
                << c.label << " depth " << depth;
            if (c.tight) {
                EXPECT_FALSE(
                    t.outlook(terms, {}, depth, FolderEntries::MatchFloor{best + 0.01}, false, true, filesOnly).reachesFloor)
                    << c.label << " depth " << depth;
                ++cut;
            }
        }
    }
    EXPECT_GT(cut, 0);
}

}  // namespace

// Two words or more, at a floor above what a name that begins with no word earns: a table is
// passed over when no one name begins with one word and holds each other at a word start, and
// never when some entry reaches the floor. Each table is checked at its best entry's score, and
// the tables whose names hold the words apart at a floor that their other summaries let through.
TEST_F(FolderEntriesMatchTest, StartPairsPassOverNamesThatHoldTheWordsApart)
{
    struct Case {
        const char* label;
        std::vector<Named> names;
        const char* query;
        bool together;  // some name holds the words as the floor asks
    };
    const std::vector<Case> cases = {
        {"together", {{QStringLiteral("Annual Report 2024.pdf")}, {QStringLiteral("report 2.pdf")}}, "annual report", true},
        {"second word first", {{QStringLiteral("report_annual.md")}, {QStringLiteral("annual 1.md")}}, "annual report", true},
        {"in the extension", {{QStringLiteral("annual.report")}, {QStringLiteral("notes.txt")}}, "annual report", true},
        // The name is the first word alone and earns 100 for it; the second lies inside it.
        {"inside the first word",
         {{QStringLiteral("annualreport")}, {QStringLiteral("report 1.pdf")}},
         "annualreport report",
         true},
        {"stem and an occurrence", {{QStringLiteral("annual.xreport")}, {QStringLiteral("report 1.pdf")}}, "annual report", true},
        {"after full-width punctuation",
         {{QStringLiteral("annual（report.txt")}, {QStringLiteral("notes.txt")}},
         "annual report",
         true},
        {"ideographs", {{QStringLiteral("中文_报告.pdf")}, {QStringLiteral("报告 1.pdf")}}, "中文 报告", true},
        // At a floor that words elsewhere in a name reach, no name needs to begin with one.
        {"no name begins with a word", {{QStringLiteral("notes annual report.txt")}}, "annual report", true},
        {"folder",
         {{QStringLiteral("annual report-1"), FolderEntries::folder}, {QStringLiteral("report 1.pdf")}},
         "annual report",
         true},
        {"three words",
         {{QStringLiteral("report portal-export.pdf")}, {QStringLiteral("export 1.pdf")}},
         "report portal export",
         true},
        {"apart",
         {{QStringLiteral("annual 2024.pdf")}, {QStringLiteral("report 2024.pdf")}, {QStringLiteral("notes annual report.txt")}},
         "annual report",
         false},
        {"not at a word start", {{QStringLiteral("annual xreport.pdf")}, {QStringLiteral("report.pdf")}}, "annual report", false},
        {"ideographs apart",
         {{QStringLiteral("中文 2024.pdf")}, {QStringLiteral("报告 1.pdf")}, {QStringLiteral("a 中文 报告.pdf")}},
         "中文 报告",
         false},
    };
    for (const Case& c : cases) {
        const FolderEntries plain = matchTable(c.names);
        FolderEntries t = plain;
        t.summarize();
        FolderEntries unpaired = t;
        unpaired.startPairs = NameStartPairs::full();
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QString::fromUtf8(c.query));
        const QByteArray typed = QByteArray(c.query).toLower();
        const std::vector<std::uint8_t> keep(typed.cbegin(), typed.cend());
        const std::vector<int> once;
        const FolderEntries::WordPlan plan(terms, once, &keep);
        for (const int depth : {0, 5, 14}) {
            double best = -1;
            plain.forEachMatch(terms, depth, {}, {}, false, 512, {}, [&](qsizetype, double v) { best = std::max(best, v); });
            if (c.together) {
                ASSERT_GT(best, 0) << c.label;
                const FolderEntries::MatchFloor floor{best, &keep};
                EXPECT_TRUE(t.outlook(terms, {}, depth, floor, false, true).reachesFloor) << c.label << " depth " << depth;
                // The first look of a whole-index search, before the name filters are read.
                EXPECT_TRUE(t.startPairsMayReach(plan, depth, floor)) << c.label << " depth " << depth;
            } else {
                const FolderEntries::MatchFloor floor{136 - 0.4 * depth, &keep};
                ASSERT_LT(best, floor.score) << c.label;
                EXPECT_TRUE(unpaired.outlook(terms, {}, depth, floor, false, true).reachesFloor) << c.label;
                EXPECT_FALSE(t.outlook(terms, {}, depth, floor, false, true).reachesFloor) << c.label << " depth " << depth;
                EXPECT_FALSE(t.startPairsMayReach(plan, depth, floor)) << c.label << " depth " << depth;
            }
        }
    }
    // The kept full name is reported whatever its score: a table that may hold it is passed over
    // only when that name would hold the pairs too.
    for (const auto& [name, kept, passedOver] :
         std::vector<std::tuple<QString, QByteArray, bool>>{{QStringLiteral("plan"), "plan", false},
                                                            {QStringLiteral("annual report"), "annual report", false},
                                                            {QStringLiteral("annual 2.docx"), "annual report", true}}) {
        FolderEntries t = matchTable({{name}, {QStringLiteral("annual 1.pdf")}, {QStringLiteral("report 2.pdf")}});
        t.summarize();
        const std::vector<std::uint8_t> keep(kept.cbegin(), kept.cend());
        const FolderEntries::MatchFloor floor{1e9, &keep};
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QStringLiteral("annual report"));
        const std::vector<int> once;
        EXPECT_EQ(t.outlook(terms, once, 3, floor, false, false).reachesFloor, !passedOver)
            << name.toStdString() << " / " << kept.toStdString();
        EXPECT_EQ(t.startPairsMayReach(FolderEntries::WordPlan(terms, once, &keep), 3, floor), !passedOver)
            << name.toStdString() << " / " << kept.toStdString();
    }
}

// A floor that only a name beginning with a word can reach passes over a table none of whose
// forms (display names included) begins like a word: its start pairs tell, and the matcher finds
// nothing there at that floor. A word too short to tell by, or a lower floor, tells nothing.
TEST_F(FolderEntriesMatchTest, StartPairsTellWhetherAnyNameBeginsWithAWord)
{
    struct Case {
        const char* label;
        std::vector<Named> names;
        const char* query;
        bool begins;  // some form may begin with a word
    };
    const std::vector<Case> cases = {
        {"begins", {{QStringLiteral("Report 1.pdf")}, {QStringLiteral("notes.txt")}}, "report", true},
        {"inside only", {{QStringLiteral("my-report.pdf")}, {QStringLiteral("xreport")}}, "report", false},
        {"shorter than the word", {{QStringLiteral("re")}, {QStringLiteral("rex")}}, "repo", false},
        {"display name",
         {{QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package, QStringLiteral("Report 应用")}},
         "report",
         true},
        {"folder", {{QStringLiteral("report-2024"), FolderEntries::folder}}, "report", true},
        {"second word", {{QStringLiteral("my annual.pdf")}, {QStringLiteral("report.txt")}}, "annual report", true},
        {"neither word", {{QStringLiteral("my annual report.pdf")}}, "annual report", false},
        {"ideographs", {{QStringLiteral("中文报告.pdf")}}, "报告", false},
        {"two bytes tell nothing", {{QStringLiteral("my-re.pdf")}}, "re", true},
    };
    for (const Case& c : cases) {
        FolderEntries t = matchTable(c.names);
        t.summarize();
        const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QString::fromUtf8(c.query));
        const QByteArray typed = QByteArray(c.query).toLower();
        const std::vector<std::uint8_t> keep(typed.cbegin(), typed.cend());
        const std::vector<int> once;
        const FolderEntries::WordPlan plan(terms, once, &keep);
        for (const int depth : {0, 5, 14}) {
            // Just above every word at a word start elsewhere with the largest kind.
            const FolderEntries::MatchFloor high{60.0 * double(terms.size()) + 8 - 0.4 * std::min(depth, 12) + 0.5, &keep};
            EXPECT_EQ(t.startsMayReach(plan, depth, high), c.begins) << c.label << " depth " << depth;
            EXPECT_TRUE(t.startsMayReach(plan, depth, FolderEntries::MatchFloor{high.score - 1, &keep})) << c.label;
            if (!c.begins) {
                double best = -1;
                t.forEachMatch(terms, depth, {}, {}, false, 512, {}, [&](qsizetype, double v) { best = std::max(best, v); });
                EXPECT_LT(best, high.score) << c.label << " depth " << depth;
            }
        }
    }
    // The kept full name is reported whatever its score, and begins like the first word.
    FolderEntries t = matchTable({{QStringLiteral("Annual Report")}});
    t.summarize();
    const std::vector<FileMatcher::Term> terms = FileMatcher::terms(QStringLiteral("report annual"));
    const std::vector<std::uint8_t> keep{'a', 'n', 'n', 'u', 'a', 'l', ' ', 'r', 'e', 'p', 'o', 'r', 't'};
    const std::vector<int> once;
    EXPECT_TRUE(t.startsMayReach(FolderEntries::WordPlan(terms, once, &keep), 3, FolderEntries::MatchFloor{1e9, &keep}));
}
