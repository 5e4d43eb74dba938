// Searching inside files: which queries are looked up and how, what a search returns under the
// panel's filters and scopes, the snippet, and scope sets.

#include "ContentIndexFixture.h"
#include "support/LogCapture.h"

#include "FileSearch/Content/ContentIndex.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <atomic>
#include <thread>

using ContentIndexFixture::ContentIndexTest;

namespace {

QString contentJoined(const QStringList& list) { return list.join(QStringLiteral(", ")); }

}  // namespace

TEST(ContentQuery, WhatQualifiesAndTheExpressionItGives)
{
    struct Case {
        QString text;
        bool qualifies;
        std::optional<QString> expression;
    };
    const Case cases[] = {
        {QStringLiteral("中文"), true, QStringLiteral("\" 中  文 \"")},
        {QStringLiteral("中"), false, std::nullopt},
        {QStringLiteral("中a"), true, QStringLiteral("\" 中 a\"")},
        {QStringLiteral("ab"), false, std::nullopt},
        {QStringLiteral("abc"), true, QStringLiteral("\"abc\" *")},
        {QStringLiteral("123"), true, QStringLiteral("\"123\" *")},
        {QStringLiteral("!?#*"), false, std::nullopt},
        {QStringLiteral("report"), true, QStringLiteral("\"report\" *")},
        {QStringLiteral("a b c"), true, std::nullopt},
        {QStringLiteral("say\"hi"), true, QStringLiteral("\"say\"\"hi\" *")},
        {QStringLiteral("quarterly  report x"), true, QStringLiteral("\"quarterly\" * AND \"report\" *")},
        {QStringLiteral("v22."), true, QStringLiteral("\"v22.\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ContentIndex::qualifies(c.text), c.qualifies);
        EXPECT_EQ(ContentIndex::matchExpression(c.text), c.expression);
    }
}

TEST(ContentSnippet, StartsNearTheFirstTermOnItsLineWithWhiteSpaceCollapsed)
{
    struct Case {
        QString text;
        QStringList terms;
        QString snippet;
    };
    const QString longLine = QStringLiteral("Lorem ipsum dolor   sit amet, consectetur adipiscing elit, the budget is here");
    const Case cases[] = {
        // Mid-line: an ellipsis and the 14 characters before, the run of spaces as one.
        {longLine, {QStringLiteral("budget")}, QStringLiteral("…ing elit, the budget is here")},
        {QStringLiteral("first line\nbudget follows"), {QStringLiteral("budget")}, QStringLiteral("budget follows")},
        {QStringLiteral("budget at\tthe\n\nstart"), {QStringLiteral("budget")}, QStringLiteral("budget at the start")},
        {QStringLiteral("no match here"), {QStringLiteral("zzz")}, QStringLiteral("no match here")},
        // The earliest of several terms, case and diacritics ignored.
        {QStringLiteral("My Résumé and cover letter"),
         {QStringLiteral("letter"), QStringLiteral("resume")},
         QStringLiteral("My Résumé and cover letter")},
        {QStringLiteral("a line\r\nRÉSUMÉ follows"), {QStringLiteral("resume")}, QStringLiteral("RÉSUMÉ follows")},
        // Recognised text with spaces between the characters.
        {QStringLiteral("扫描件：季 度 报 告 第一页"),
         {QStringLiteral("季度报告")},
         QStringLiteral("扫描件：季 度 报 告 第一页")},
        {QStringLiteral("0123456789abcdef 季 度 报 告"),
         {QStringLiteral("季度报告")},
         QStringLiteral("…3456789abcdef 季 度 报 告")},
        // A Latin term never matches across spaces: no anchor, the text's start.
        {QStringLiteral("0123456789abcdefghij b u d g e t"),
         {QStringLiteral("budget")},
         QStringLiteral("0123456789abcdefghij b u d g e t")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString snippet = ContentIndex::snippet(c.text, c.terms, 14, 90);
        EXPECT_EQ(snippet, c.snippet);
        EXPECT_FALSE(snippet.contains(QLatin1Char('\n')) || snippet.contains(QStringLiteral("  ")));
    }
    // At most `after` characters past the anchor.
    EXPECT_EQ(ContentIndex::snippet(QStringLiteral("budget 1234567890"), {QStringLiteral("budget")}, 14, 8),
              QStringLiteral("budget 1"));
}

TEST(ContentSnippet, TheFoldedSearchAnchorsWhereTheCollatedSearchDoes)
{
    // Texts of characters the folded search knows (ASCII, full-width forms, ideographs, radicals,
    // Latin ligatures, the ideographic comma and full stop) mixed with ones it does not (accents,
    // combining marks, the Kelvin sign, kana, Hangul, controls), and terms cut from them with
    // case, width, ligatures and radicals changed: the anchor is the same with and without
    // folding, also for matches that would begin or end inside a ligature.
    const QString known = QStringLiteral("abcdeABCDE01.-_ \n\t,ＡＢｃｄ０季度报告，。fistﬁﬃﬀﬅﬆ户戶⼾长⻓车⻋人⼈");
    const QString unknown = QStringLiteral("éÉe\u0301ß\u212Aｶカか\uAC00\u0000\u00AD\u2028");
    QRandomGenerator random(49);
    const auto pick = [&](const QString& from) { return from.at(random.bounded(int(from.size()))); };
    // Look-alikes that collate differently or the same, to pair a term with text it only seems to match.
    const QHash<char16_t, QChar> alike{{u'ß', u's'},      {u'é', u'e'},   {u'É', u'E'},   {u'ﬁ', u'f'},       {u'\u212A', u'k'},
                                       {u'\u00AD', u'-'}, {u'ｶ', u'カ'},  {u'カ', u'か'}, {u'\u0301', u'\''}, {u'⼾', u'戶'},
                                       {u'戶', u'户'},    {u'⻓', u'长'}, {u'车', u'⻋'}, {u'人', u'⼈'},     {u'ﬅ', u't'}};
    // A ligature in a term as its letters, or the letters as one.
    const QHash<QString, QString> spelled{
        {QStringLiteral("ﬁ"), QStringLiteral("fi")}, {QStringLiteral("ﬃ"), QStringLiteral("ffi")},
        {QStringLiteral("ﬀ"), QStringLiteral("ff")}, {QStringLiteral("ﬆ"), QStringLiteral("st")},
        {QStringLiteral("fi"), QStringLiteral("ﬁ")}, {QStringLiteral("st"), QStringLiteral("ﬅ")}};
    const auto variant = [&](QChar c) {
        const char16_t u = c.unicode();
        if (alike.contains(u) && random.bounded(2) == 0) return alike.value(u);
        if (u >= u'a' && u <= u'z' && random.bounded(3) == 0) return QChar(char16_t(u + 0xFEE0 - 0x20));
        if (u >= u'a' && u <= u'z' && random.bounded(3) == 0) return QChar(char16_t(u - 0x20));
        if (u >= 0xFF21 && u <= 0xFF3A && random.bounded(2) == 0) return QChar(char16_t(u - 0xFEE0 + 0x20));
        return c;
    };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = random.bounded(1, 400);
        const int unknownShare = random.bounded(4) == 0 ? 0 : random.bounded(1, 12);
        for (int i = 0; i < length; ++i)
            text += unknownShare > 0 && random.bounded(100) < unknownShare ? pick(unknown) : pick(known);
        QStringList terms;
        for (int t = random.bounded(1, 4); t > 0; --t) {
            const int from = random.bounded(int(text.size()));
            QString term;
            for (const QChar c : text.mid(from, random.bounded(1, 6))) term += variant(c);
            for (auto it = spelled.begin(); it != spelled.end(); ++it)
                if (random.bounded(3) == 0) term.replace(it.key(), it.value());
            if (random.bounded(5) == 0) term += pick(known);
            term.remove(QRegularExpression(QStringLiteral("\\s")));
            terms.append(term);
        }
        SCOPED_TRACE(QStringLiteral("round %1: %2 in %3").arg(round).arg(terms.join(u'|'), text).toStdString());
        ASSERT_EQ(ContentIndex::snippetAnchor(text, terms, true), ContentIndex::snippetAnchor(text, terms, false));
    }
}

TEST(ContentSnippet, EveryRadicalAnchorsWhereTheCollatedSearchDoes)
{
    // Each radical beside the ideograph the root collation takes as equal to it, found by its
    // sort key: a term of either anchors in a text of the other as the collated search does.
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator, UCOL_PRIMARY);
    const auto key = [&](char16_t c) {
        uint8_t bytes[64];
        const int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(&c), 1, bytes, int32_t(sizeof bytes));
        return QByteArray(reinterpret_cast<const char*>(bytes), std::min<int32_t>(size, int32_t(sizeof bytes)));
    };
    QHash<QByteArray, char16_t> ideographs;
    for (char16_t c = 0x3400; c <= 0x4DBF; ++c) ideographs.insert(key(c), c);
    for (char16_t c = 0x4E00; c != 0xA000; ++c) ideographs.insert(key(c), c);
    int paired = 0;
    for (char16_t radical = 0x2E80; radical <= 0x2FDF; ++radical) {
        const char16_t ideograph = ideographs.value(key(radical), u'\u4E01');
        if (ideograph != u'\u4E01') ++paired;
        for (const auto& [text, term] : {std::pair(radical, ideograph), std::pair(ideograph, radical)}) {
            const QString in = QStringLiteral("甲") + QChar(text) + QStringLiteral("乙");
            const QStringList terms{QString(QChar(term))};
            ASSERT_EQ(ContentIndex::snippetAnchor(in, terms, true), ContentIndex::snippetAnchor(in, terms, false))
                << std::hex << int(radical) << " " << int(ideograph);
        }
    }
    EXPECT_GT(paired, 300);
    ucol_close(collator);
}

TEST(ContentScopes, ANineScopeSetAnswersAsItsScopesTriedOneByOne)
{
    using Scope = ContentIndex::Scope;
    const std::vector<Scope> scopes{
        Scope::of(QStringLiteral("/home/u"), false),       Scope::of(QStringLiteral("/home/u/Docs"), true),
        Scope::of(QStringLiteral("/data"), true),          Scope::of(QStringLiteral("/media/x/a"), false),
        Scope::of(QStringLiteral("/media/x/a/b/c"), true), Scope::of(QStringLiteral("/srv/é"), true),
        Scope::of(QStringLiteral("/opt/one"), false),      Scope::of(QStringLiteral("/opt/one/two"), false),
        Scope::of(QStringLiteral("/tmp/t"), true),
    };
    const ContentIndex::ScopeSet nine(scopes);
    const ContentIndex::ScopeSet root({Scope::of(QStringLiteral("/"), true)});
    const ContentIndex::ScopeSet rootAlone({Scope::of(QStringLiteral("/"), false)});
    const QStringList pieces{QStringLiteral("home"),  QStringLiteral("u"),   QStringLiteral("Docs"),    QStringLiteral("data"),
                             QStringLiteral("media"), QStringLiteral("x"),   QStringLiteral("a"),       QStringLiteral("b"),
                             QStringLiteral("c"),     QStringLiteral("srv"), QStringLiteral("e\u0301"), QStringLiteral("opt"),
                             QStringLiteral("one"),   QStringLiteral("two"), QStringLiteral("tmp"),     QStringLiteral("t")};
    QRandomGenerator random(7);
    for (int i = 0; i < 5000; ++i) {
        QString path;
        const int depth = 1 + int(random.bounded(5));
        for (int d = 0; d < depth; ++d) path += QLatin1Char('/') + pieces[int(random.bounded(pieces.size()))];
        path += QStringLiteral("/f.txt");
        bool oneByOne = false;
        for (const Scope& scope : scopes) oneByOne = oneByOne || ContentIndex::ScopeSet({scope}).contains(path);
        ASSERT_EQ(nine.contains(path), oneByOne) << path.toStdString();
        ASSERT_TRUE(root.contains(path));
    }
    EXPECT_TRUE(rootAlone.contains(QStringLiteral("/f.txt")));
    EXPECT_FALSE(rootAlone.contains(QStringLiteral("/a/f.txt")));
    EXPECT_FALSE(ContentIndex::ScopeSet({}).contains(QStringLiteral("/f.txt")));
}

namespace {

class ContentSearch : public ContentIndexTest {
protected:
    void SetUp() override
    {
        ContentIndexTest::SetUp();
        index->setSearchRoots({docs()});
        indexDocuments({
            write(QStringLiteral("alpha.txt"), "The quarterly report is ready.\nSee the appendix.", 1'700'000'300),
            write(QStringLiteral("beta.md"), "secret body text about budgets", 1'700'000'100),
            write(QStringLiteral("organ.txt"), "organ music x y", 1'700'000'200),
            write(QStringLiteral("sub/gamma.txt"), "another report, filed below", 1'700'000'400),
            write(QStringLiteral("sub/delta.md"), "report draft", 1'700'000'500),
            write(QStringLiteral("中文.txt"), "这是中文文档，讨论季度报告", 1'700'000'600),
        });
    }
};

TEST_F(ContentSearch, TypedTextIsAlwaysLiteral)
{
    struct Case {
        QString query;
        QStringList hits;  // sorted
    };
    const Case cases[] = {
        {QStringLiteral("a\" OR \"b"), {QStringLiteral("organ.txt")}},
        {QStringLiteral("NEAR(x y)"), {}},
        {QStringLiteral("body:secret"), {}},
        {QStringLiteral("-report"),
         {QStringLiteral("alpha.txt"), QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}},
        {QStringLiteral("^rep"), {QStringLiteral("alpha.txt"), QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}},
        {QStringLiteral("{body}: x"), {QStringLiteral("beta.md")}},
        {QStringLiteral("x*y"), {}},  // two letters: too short to look up
        {QStringLiteral("\""), {}},
        {QStringLiteral("rep\uE000ort"), {}},
        {QStringLiteral("report") + QChar(0) + QStringLiteral("x"), {}},
        {QString(10000, QLatin1Char('r')), {}},
        {QStringLiteral("report"),
         {QStringLiteral("alpha.txt"), QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}},
        {QStringLiteral("季度"), {QStringLiteral("中文.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.left(40).toStdString());
        QStringList hits = found(c.query);
        hits.sort();
        EXPECT_EQ(hits, c.hits) << contentJoined(hits).toStdString();
    }
}

TEST_F(ContentSearch, OrdersMetadataAndSnippets)
{
    FileSearchOptions byName;
    byName.order = FileSearchOrder::nameAscending;
    const auto named = search(QStringLiteral("report"), 50, std::nullopt, byName);
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 3u);
    EXPECT_EQ(QFileInfo((*named)[0].path).fileName(), QStringLiteral("alpha.txt"));
    EXPECT_EQ(QFileInfo((*named)[1].path).fileName(), QStringLiteral("delta.md"));
    EXPECT_EQ(QFileInfo((*named)[2].path).fileName(), QStringLiteral("gamma.txt"));
    for (const auto& hit : *named) EXPECT_TRUE(hit.metadata.has_value());  // hidden by the panel, still there
    EXPECT_EQ((*named)[0].metadata->modified, 1'700'000'300.0);
    EXPECT_EQ((*named)[0].snippet, QStringLiteral("The quarterly report is ready. See the appendix."));

    FileSearchOptions newest;
    newest.order = FileSearchOrder::newest;
    EXPECT_EQ(found(QStringLiteral("report"), newest),
              (QStringList{QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt"), QStringLiteral("alpha.txt")}));
    const auto limited = search(QStringLiteral("report"), 1, std::nullopt, newest);
    ASSERT_TRUE(limited);
    ASSERT_EQ(limited->size(), 1u);
    EXPECT_TRUE(limited->front().path.endsWith(QLatin1String("delta.md")));

    const auto relevant = search(QStringLiteral("report"));
    ASSERT_TRUE(relevant);
    ASSERT_EQ(relevant->size(), 3u);
    for (const auto& hit : *relevant) EXPECT_FALSE(hit.metadata.has_value());
    FileSearchOptions shown;
    shown.showsMetadata = true;
    const auto withMetadata = search(QStringLiteral("report"), 2, std::nullopt, shown);
    ASSERT_TRUE(withMetadata);
    ASSERT_EQ(withMetadata->size(), 2u);
    for (const auto& hit : *withMetadata) EXPECT_TRUE(hit.metadata.has_value());
}

// The documents holding "harbour" as FTS5's own bm25 orders them, best first, relative to `folder`.
QStringList harbourAsFtsRanksIt(const QString& databasePath, const QString& folder)
{
    QStringList names;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT path FROM docs_fts JOIN docs ON docs.id = docs_fts.rowid "
                                 "WHERE docs_fts MATCH '\"harbour\" *' ORDER BY bm25(docs_fts)",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.append(
            QDir(folder).relativeFilePath(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

TEST_F(ContentIndexTest, RelevanceRanksAsTheFullTextIndexDoesAlsoAfterARowChanges)
{
    // Rows of different lengths with the word once, twice or in a phrase: the order is the one
    // FTS5's bm25 gives, also when a row searched before has changed its length since.
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        QByteArray text = "harbour ";
        if (i % 3 == 0) text += "harbour again ";
        for (int n = 0; n < 3 + 7 * ((i * 5) % 12); ++n) text += "filler" + QByteArray::number(n) + ' ';
        paths.append(write(QStringLiteral("doc%1.txt").arg(i), text));
    }
    indexDocuments(paths);
    const auto ranked = [&] { return harbourAsFtsRanksIt(index->databasePath(), docs()); };
    const QStringList before = ranked();
    ASSERT_EQ(before.size(), 12);
    EXPECT_EQ(found(QStringLiteral("harbour")), before);
    EXPECT_EQ(found(QStringLiteral("harbour")), before);

    // The first row grows long, the last short.
    QByteArray longer = "harbour ";
    for (int n = 0; n < 400; ++n) longer += "more" + QByteArray::number(n) + ' ';
    write(before.first(), longer);
    write(before.last(), "harbour harbour");
    indexDocuments({doc(before.first()), doc(before.last())});
    const QStringList after = ranked();
    ASSERT_NE(after, before);
    EXPECT_EQ(after.first(), before.last());
    EXPECT_EQ(found(QStringLiteral("harbour")), after);
}

TEST_F(ContentIndexTest, DamagedFullTextTablesAreRebuiltOnceWhereverTheDamageShows)
{
    // The full-text index's own rows are deleted with plain SQL beside the index: the database still
    // opens, and the damage shows on the next search or write. Either way the database is made anew
    // once, the documents it held are read into it again, and content search answers.
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "found by a write" : "found by a search");
        const QString tag = byWrite ? QStringLiteral("w") : QStringLiteral("s");
        const QString kept = write(tag + QStringLiteral("/kept.txt"), "quartz" + tag.toUtf8() + " ledger");
        indexDocuments({kept});
        ASSERT_EQ(found(QStringLiteral("quartz") + tag), QStringList{tag + QStringLiteral("/kept.txt")});

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(index->databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM docs_fts_data", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        LogCapture log;
        const int generation = index->generation();
        if (byWrite) {
            indexDocuments({write(tag + QStringLiteral("/new.txt"), "garnet" + tag.toUtf8() + " minutes")});
        } else {
            search(QStringLiteral("quartz") + tag);
            settle();
        }
        EXPECT_EQ(log.count(QStringLiteral("内容索引：数据库已损坏，重新建立")), 1);
        EXPECT_EQ(index->generation(), generation + 1);
        EXPECT_EQ(log.count(QStringLiteral("写入失败")), 0);
        EXPECT_EQ(log.count(QStringLiteral("cannot rollback")), 0);
        EXPECT_EQ(log.count(QStringLiteral("malformed")), 0);
        EXPECT_EQ(found(QStringLiteral("quartz") + tag), QStringList{tag + QStringLiteral("/kept.txt")});
        if (byWrite) {
            EXPECT_EQ(found(QStringLiteral("garnet") + tag), QStringList{tag + QStringLiteral("/new.txt")});
        }
        // Nothing is left waiting, and nothing more is rebuilt.
        indexDocuments({kept});
        EXPECT_TRUE(pending().isEmpty());
        EXPECT_EQ(index->generation(), generation + 1);
    }
}

TEST_F(ContentIndexTest, APageOfManyHitsHasEachTextsSnippetInOrderWithoutTheDamagedTexts)
{
    // Forty documents with the word at different places, three of them with a stored text that
    // no longer inflates: a page holds each readable document's own snippet, in the page's order;
    // by relevance the next rows stand in for the damaged ones.
    QStringList paths;
    QHash<QString, QString> texts;
    for (int i = 0; i < 40; ++i) {
        QByteArray text = "line " + QByteArray::number(i) + "\n";
        for (int n = 0; n < (i * 7) % 23; ++n) text += "word" + QByteArray::number(n) + ' ';
        text += i % 4 == 0 ? "HARBOUR" : "harbour";
        for (int n = 0; n < 3 + (i * 5) % 11; ++n) text += " tail" + QByteArray::number(i * n);
        const QString name = QStringLiteral("doc%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        paths.append(write(name, text));
        texts.insert(name, QString::fromUtf8(text));
    }
    indexDocuments(paths);
    const QStringList damaged{QStringLiteral("doc03.txt"), QStringLiteral("doc10.txt"), QStringLiteral("doc21.txt")};
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index->databasePath().toUtf8().constData(), &db), SQLITE_OK);
        for (const QString& name : damaged) {
            const QByteArray sql = "UPDATE docs SET text = x'ffff0102' WHERE path = '" + doc(name).toUtf8() + "'";
            EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(db);
    }
    const QStringList ranked = harbourAsFtsRanksIt(index->databasePath(), docs());
    ASSERT_EQ(ranked.size(), 40);
    const auto expected = [&](QStringList names, int limit) {
        std::vector<std::pair<std::string, std::string>> page;
        for (const QString& name : names) {
            if (int(page.size()) == limit) break;
            if (!damaged.contains(name))
                page.emplace_back(name.toStdString(),
                                  ContentIndex::snippet(texts.value(name), {QStringLiteral("harbour")}, 14, 90).toStdString());
        }
        return page;
    };
    const auto page = [&](int limit, const FileSearchOptions& options) {
        std::vector<std::pair<std::string, std::string>> hits;
        for (const auto& hit :
             search(QStringLiteral("harbour"), limit, std::nullopt, options).value_or(std::vector<ContentIndex::Hit>{}))
            hits.emplace_back(QDir(docs()).relativeFilePath(hit.path).toStdString(), hit.snippet.toStdString());
        return hits;
    };
    EXPECT_EQ(page(30, {}), expected(ranked, 30));
    EXPECT_EQ(page(50, {}), expected(ranked, 50));
    FileSearchOptions byName;
    byName.order = FileSearchOrder::nameAscending;
    QStringList names = texts.keys();
    names.sort();
    // By name the page is chosen first; a damaged text drops its hit.
    EXPECT_EQ(page(30, byName), expected(names.mid(0, 30), 30));
    EXPECT_EQ(page(50, byName), expected(names, 50));
}

TEST_F(ContentSearch, NothingForALimitOfZeroACancelledRequestOrTheFolderKind)
{
    bool called = false;
    index->search(QStringLiteral("report"), 0, std::nullopt, {}, Locked<bool>(false), [&](std::vector<ContentIndex::Hit> hits) {
        called = true;
        EXPECT_TRUE(hits.empty());
    });
    EXPECT_TRUE(called);  // at once, on the calling thread

    called = false;
    Locked<bool> flag(false);
    index->search(QStringLiteral("report"), 50, std::nullopt, {}, flag, [&](std::vector<ContentIndex::Hit>) { called = true; });
    index->searchQueue().sync([] {});
    flag.write(true);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    FileSearchOptions folders;
    folders.kinds = {FileSearchKind::folders};
    EXPECT_TRUE(found(QStringLiteral("report"), folders).isEmpty());
    FileSearchOptions documents;
    documents.kinds = {FileSearchKind::documents};
    EXPECT_EQ(found(QStringLiteral("report"), documents).size(), 3);
}

TEST_F(ContentSearch, ScopesFiltersAndDeletedFiles)
{
    const auto sorted = [this](const QString& text, const std::optional<QString>& within = std::nullopt) {
        QStringList names = found(text, {}, within);
        names.sort();
        return names;
    };
    EXPECT_EQ(sorted(QStringLiteral("report"), doc(QStringLiteral("sub"))),
              (QStringList{QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}));
    // A typed folder with filters: its direct children only.
    EXPECT_EQ(found(docs() + QStringLiteral("/report *.txt")), QStringList{QStringLiteral("alpha.txt")});
    EXPECT_EQ(found(QStringLiteral("report *.md")), QStringList{QStringLiteral("sub/delta.md")});
    EXPECT_EQ(sorted(QStringLiteral("report !gam")), (QStringList{QStringLiteral("alpha.txt"), QStringLiteral("sub/delta.md")}));
    // Root scopes: a document outside every root is never found.
    index->setSearchRoots({doc(QStringLiteral("sub"))});
    EXPECT_EQ(sorted(QStringLiteral("report")), (QStringList{QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}));
    index->setSearchRoots({docs()});
    ASSERT_TRUE(QFile::remove(doc(QStringLiteral("alpha.txt"))));
    EXPECT_EQ(sorted(QStringLiteral("report")), (QStringList{QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}));
    FileSearchOptions byName;
    byName.order = FileSearchOrder::nameAscending;
    EXPECT_EQ(found(QStringLiteral("report"), byName),
              (QStringList{QStringLiteral("sub/delta.md"), QStringLiteral("sub/gamma.txt")}));
    // The deleted file would be the first by name: the next one takes its place.
    const auto first = search(QStringLiteral("report"), 1, std::nullopt, byName);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_TRUE(first->front().path.endsWith(QLatin1String("sub/delta.md")));
}

TEST_F(ContentSearch, AFlagSetDuringALongQueryStopsIt)
{
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(write(QStringLiteral("many/%1.txt").arg(i), QByteArray("common words for file ") + QByteArray::number(i)));
    indexDocuments(many);
    FileSearchOptions byName;
    byName.order = FileSearchOrder::nameAscending;
    ASSERT_EQ(search(QStringLiteral("common"), 5000, std::nullopt, byName)->size(), 3000u);

    // The flag is set from another thread while the query runs: nothing is delivered.
    Locked<bool> flag(false);
    std::atomic<bool> started{false};
    bool called = false;
    index->searchQueue().async([&] { started = true; });
    index->search(QStringLiteral("common"), 5000, std::nullopt, byName, flag,
                  [&](std::vector<ContentIndex::Hit>) { called = true; });
    std::thread setter([&] {
        while (!started) std::this_thread::yield();
        flag.write(true);
    });
    setter.join();
    index->searchQueue().sync([] {});
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
