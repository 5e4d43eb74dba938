#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Content/ContentTextBuffers.h"

#include "Shared/Text.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// One column-0 value of a query on the index's writing connection, as text.
QString dbValue(ContentIndex& index, const QString& sql, std::optional<QString> parameter = std::nullopt)
{
    const auto statement = index.database()->prepare(sql);
    if (!statement) return QStringLiteral("<prepare failed>");
    if (parameter) statement->bindText(1, *parameter);
    if (statement->step() != SQLITE_ROW) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement->handle, 0)));
}

int dbInt(ContentIndex& index, const QString& sql, std::optional<QString> parameter = std::nullopt)
{
    return dbValue(index, sql, std::move(parameter)).toInt();
}

// Rowids of the full-text rows that match one word.
int ftsMatches(ContentIndex& index, const QString& word)
{
    return dbInt(index, QStringLiteral("SELECT count(*) FROM docs_fts WHERE docs_fts MATCH ?"),
                 QStringLiteral("\"") + word + QStringLiteral("\""));
}

void storeText(ContentIndex& index, const QString& path, const QString& text, double mtime = 1, qint64 size = 10)
{
    index.upsert(path, mtime, size, ContentIndex::compress(text), ContentIndex::ftsText(text));
}

class ContentDatabase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(index.openAndPrepare()); }
    QString doc(const QString& name) const { return QStringLiteral("/home/u/") + name; }

    TempFolder folder;
    ContentIndex index{folder.path()};
};

TEST(ContentDatabaseOpening, EmptyFolderGivesAnIncrementalWalDatabaseOfVersion4)
{
    TempFolder folder;
    ContentIndex index(folder.path());
    ASSERT_TRUE(index.openAndPrepare());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("content.sqlite"))));
    EXPECT_EQ(dbInt(index, QStringLiteral("PRAGMA auto_vacuum")), 2);
    EXPECT_EQ(dbInt(index, QStringLiteral("PRAGMA user_version")), 4);
    EXPECT_EQ(dbValue(index, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(index.textCount(), 0);
}

TEST(ContentDatabaseOpening, OlderVersionIsReplacedWithItsLogFiles)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("content.sqlite"));
    {
        auto old = SQLiteDatabase::open(file, true);
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->execute(QStringLiteral("CREATE TABLE docs (x); INSERT INTO docs VALUES (1); PRAGMA user_version = 3;")));
    }
    // Leftover log files of the old database are removed with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile f(file + QLatin1String(suffix));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("leftover");
    }
    LogCapture log;
    ContentIndex index(folder.path());
    ASSERT_TRUE(index.openAndPrepare());
    EXPECT_EQ(log.count(QStringLiteral("内容索引：格式变了，重新建立")), 1);
    EXPECT_EQ(dbInt(index, QStringLiteral("PRAGMA user_version")), 4);
    EXPECT_EQ(dbInt(index, QStringLiteral("PRAGMA auto_vacuum")), 2);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 0);
    QFile shm(file + QStringLiteral("-shm"));
    ASSERT_TRUE(shm.open(QIODevice::ReadOnly));
    EXPECT_FALSE(shm.readAll().startsWith("leftover"));
}

TEST(ContentDatabaseOpening, ReopeningKeepsRowsAndRebuildsAliases)
{
    TempFolder folder;
    const QString decomposed = QStringLiteral("/home/u/cafe\u0301.txt");
    {
        ContentIndex index(folder.path());
        ASSERT_TRUE(index.openAndPrepare());
        storeText(index, decomposed, QStringLiteral("espresso"));
        index.closeWriter();
    }
    LogCapture log;
    ContentIndex index(folder.path());
    ASSERT_TRUE(index.openAndPrepare());
    EXPECT_EQ(log.count(QStringLiteral("格式变了")), 0);
    EXPECT_EQ(index.textCount(), 1);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 1);
    EXPECT_EQ(dbValue(index, QStringLiteral("SELECT key FROM path_aliases")), Text::nfc(decomposed));
    EXPECT_TRUE(index.document(Text::nfc(decomposed)));
    EXPECT_EQ(ftsMatches(index, QStringLiteral("espresso")), 1);
}

TEST(ContentDatabaseOpening, FileThatIsNotADatabaseFailsAndStays)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("content.sqlite"));
    const QByteArray junk = QByteArray("this is not a database, only text\n").repeated(40);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    LogCapture log;
    ContentIndex index(folder.path());
    EXPECT_FALSE(index.openAndPrepare());
    EXPECT_FALSE(index.isOpen());
    EXPECT_GE(log.count(QStringLiteral("内容索引：")), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

TEST_F(ContentDatabase, DecomposedPathIsStoredAsGivenAndFoundByEitherForm)
{
    const QString decomposed = doc(QStringLiteral("re\u0301sume\u0301.txt"));
    const QString composed = Text::nfc(decomposed);
    ASSERT_NE(decomposed, composed);
    storeText(index, decomposed, QStringLiteral("hello"));
    EXPECT_EQ(dbValue(index, QStringLiteral("SELECT path FROM docs")).toUtf8(), decomposed.toUtf8());
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM path_aliases")), 1);
    const auto byDecomposed = index.document(decomposed);
    const auto byComposed = index.document(composed);
    ASSERT_TRUE(byDecomposed && byComposed);
    EXPECT_EQ(*byDecomposed, *byComposed);
    // A second write under the other form updates the same row.
    storeText(index, composed, QStringLiteral("again"));
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 1);

    index.remove(byComposed->id, true);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM path_aliases")), 0);
    EXPECT_FALSE(index.document(composed));
    EXPECT_EQ(index.textCount(), 0);
}

TEST_F(ContentDatabase, ComposedAndAsciiPathsHaveNoAlias)
{
    for (const QString& path :
         {doc(QStringLiteral("plain.txt")), doc(QStringLiteral("caf\u00e9.txt")), doc(QStringLiteral("中文.txt"))})
        index.upsert(path, 1, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 3);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM path_aliases")), 0);
}

TEST_F(ContentDatabase, UpsertKeepsOneRowAndTheFullTextInStep)
{
    const QString path = doc(QStringLiteral("a.txt"));
    storeText(index, path, QStringLiteral("alpha bravo"));
    EXPECT_EQ(index.textCount(), 1);
    EXPECT_TRUE(index.resultsChanged());
    EXPECT_EQ(ftsMatches(index, QStringLiteral("bravo")), 1);

    // Replaced text: the old words go, the new ones come.
    storeText(index, path, QStringLiteral("charlie"), 2, 20);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 1);
    EXPECT_EQ(index.textCount(), 1);
    EXPECT_EQ(ftsMatches(index, QStringLiteral("bravo")), 0);
    EXPECT_EQ(ftsMatches(index, QStringLiteral("charlie")), 1);
    EXPECT_EQ(*index.document(path), (ContentIndex::Document{index.document(path)->id, 2, 20, true}));

    // Text, then none: the full-text row goes and the count with it.
    index.setResultsChanged(false);
    index.upsert(path, 3, 30, std::nullopt, std::nullopt);
    EXPECT_EQ(index.textCount(), 0);
    EXPECT_TRUE(index.resultsChanged());
    EXPECT_EQ(ftsMatches(index, QStringLiteral("charlie")), 0);
    EXPECT_FALSE(index.document(path)->hasText);

    // None, then none: nothing searchable changed.
    index.setResultsChanged(false);
    index.upsert(path, 4, 40, std::nullopt, std::nullopt);
    EXPECT_FALSE(index.resultsChanged());
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 1);
}

TEST_F(ContentDatabase, ChineseTextIsFoundByOneCharacter)
{
    storeText(index, doc(QStringLiteral("c.txt")), QStringLiteral("会议纪要：预算"));
    EXPECT_EQ(ftsMatches(index, QStringLiteral("预")), 1);
    EXPECT_EQ(ftsMatches(index, ContentIndex::ftsText(QStringLiteral("会议")).trimmed()), 1);
}

TEST_F(ContentDatabase, RemovingManyVacuumsFrom16AndRollsBackOnAMissingId)
{
    std::vector<QString> traced;
    sqlite3_trace_v2(
        index.database()->handle, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* sql) {
            static_cast<std::vector<QString>*>(context)->push_back(QString::fromUtf8(static_cast<const char*>(sql)));
            return 0;
        },
        &traced);
    const auto vacuumed = [&] {
        return std::count_if(traced.begin(), traced.end(),
                             [](const QString& s) { return s.contains(QStringLiteral("incremental_vacuum")); });
    };
    const auto store = [&](int count, const QString& prefix) {
        std::vector<qint64> ids;
        for (int i = 0; i < count; ++i) {
            const QString path = doc(prefix + QString::number(i));
            storeText(index, path, QStringLiteral("word%1").arg(i));
            ids.push_back(index.document(path)->id);
        }
        return ids;
    };

    EXPECT_TRUE(index.removeDocuments(store(15, QStringLiteral("a"))));
    EXPECT_EQ(vacuumed(), 0);
    EXPECT_EQ(index.textCount(), 0);
    EXPECT_TRUE(index.removeDocuments(store(16, QStringLiteral("b"))));
    EXPECT_EQ(vacuumed(), 1);
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 0);

    LogCapture log;
    std::vector<qint64> ids = store(3, QStringLiteral("c"));
    ids.insert(ids.begin() + 1, 999999);
    EXPECT_FALSE(index.removeDocuments(ids));
    EXPECT_EQ(dbInt(index, QStringLiteral("SELECT count(*) FROM docs")), 3);
    EXPECT_EQ(index.textCount(), 3);
    EXPECT_EQ(ftsMatches(index, QStringLiteral("word0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("内容索引：写入失败，已回滚")), 1);
    EXPECT_FALSE(index.removeDocuments({}));
    sqlite3_trace_v2(index.database()->handle, 0, nullptr, nullptr);
}

TEST_F(ContentDatabase, FailedTransactionLeavesNoRowAndRestoresCounters)
{
    index.setResultsChanged(false);
    LogCapture log;
    const bool committed = index.transaction([&] {
        storeText(index, doc(QStringLiteral("x.txt")), QStringLiteral("gone"));
        throw SQLiteFailure();
    });
    EXPECT_FALSE(committed);
    EXPECT_FALSE(index.document(doc(QStringLiteral("x.txt"))));
    EXPECT_EQ(index.textCount(), 0);
    EXPECT_FALSE(index.resultsChanged());
    EXPECT_EQ(ftsMatches(index, QStringLiteral("gone")), 0);
    EXPECT_EQ(log.count(QStringLiteral("内容索引：写入失败，已回滚")), 1);
}

TEST_F(ContentDatabase, DocumentsForManyPathsAreKeyedByTheirComposedForm)
{
    const QString decomposed = doc(QStringLiteral("e\u0301.txt"));
    index.upsert(decomposed, 1, 1, std::nullopt, std::nullopt);
    storeText(index, doc(QStringLiteral("b.txt")), QStringLiteral("b"));

    EXPECT_TRUE(index.documents({}).empty());
    EXPECT_EQ(index.keptLookupsForTesting, 0);

    const auto one = index.documents({decomposed});
    EXPECT_EQ(index.keptLookupsForTesting, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->first, Text::nfc(decomposed));

    const auto many = index.documents({decomposed, Text::nfc(decomposed), doc(QStringLiteral("b.txt")),
                                       doc(QStringLiteral("b.txt")), doc(QStringLiteral("none.txt"))});
    EXPECT_EQ(index.keptLookupsForTesting, 1);
    ASSERT_EQ(many.size(), 2u);
    EXPECT_FALSE(many.at(Text::nfc(decomposed)).hasText);
    EXPECT_TRUE(many.at(doc(QStringLiteral("b.txt"))).hasText);
}

TEST(ContentDatabaseClosed, OperationsNeedingTheConnectionFail)
{
    TempFolder folder;
    ContentIndex index(folder.path());
    EXPECT_TRUE(index.documents({}).empty());
    EXPECT_THROW(index.document(QStringLiteral("/a")), SQLiteFailure);
    EXPECT_THROW(index.documents({QStringLiteral("/a"), QStringLiteral("/b")}), SQLiteFailure);
    EXPECT_THROW(index.upsert(QStringLiteral("/a"), 1, 1, std::nullopt, std::nullopt), SQLiteFailure);
    EXPECT_FALSE(index.removeDocuments({1}));
    EXPECT_FALSE(index.transaction([] {}));
}

TEST(ContentDatabaseText, FullTextForm)
{
    const QString m = QStringLiteral(" \uE000 ");
    const struct {
        QString input, expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("Hello, world 42!"), QStringLiteral("Hello, world 42!")},
        {QStringLiteral("中文"), QStringLiteral(" 中  文 ")},
        {QStringLiteral("中，文"), QStringLiteral(" 中 ，") + m + QStringLiteral(" 文 ")},
        {QStringLiteral("中a.文"), QStringLiteral(" 中 a. 文 ")},
        {QStringLiteral("中😀文"), QStringLiteral(" 中 😀") + m + QStringLiteral(" 文 ")},
        {QStringLiteral("中\n文"), QStringLiteral(" 中 \n 文 ")},
        {QStringLiteral("中 文"), QStringLiteral(" 中   文 ")},
        {QStringLiteral("カナ、한국"), QStringLiteral(" カ  ナ 、") + m + QStringLiteral(" 한  국 ")},
        {QStringLiteral("中, 文"), QStringLiteral(" 中 , ") + m + QStringLiteral(" 文 ")},
        {QStringLiteral("𠀀x"), QStringLiteral(" 𠀀 x")},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentIndex::ftsText(c.input), c.expected) << c.input.toStdString();
}

TEST(ContentDatabaseText, CompressionRoundTripAndBadStreams)
{
    const QString text = QStringLiteral("Grüße 中文 ").repeated(2000);
    const auto compressed = ContentIndex::compress(text);
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->size(), text.toUtf8().size() / 10);
    EXPECT_NE(compressed->left(2), QByteArray("\x78\x9c", 2));  // raw: no zlib header
    EXPECT_EQ(ContentIndex::decompress(compressed), text);
    EXPECT_EQ(ContentIndex::decompress(ContentIndex::compress(QString())), QString());

    EXPECT_EQ(ContentIndex::decompress(std::nullopt), std::nullopt);
    EXPECT_EQ(ContentIndex::decompress(QByteArray("\xff\xfe garbage", 10)), std::nullopt);
    EXPECT_EQ(ContentIndex::decompress(compressed->left(compressed->size() / 2)), std::nullopt);
    // A valid stream of invalid UTF-8.
    QByteArray raw;
    raw.append(char(0x01));  // a stored block, final
    raw.append(char(0x03)).append(char(0x00)).append(char(0xfc)).append(char(0xff));
    raw.append("a\xff"
               "b",
               3);
    EXPECT_EQ(ContentIndex::decompress(raw), QStringLiteral("a\uFFFDb"));

    // A text many times larger than its stream, and one after another in the same buffers.
    const QString large = QStringLiteral("abcdefgh").repeated(400000);
    const auto packed = ContentIndex::compress(large);
    ASSERT_TRUE(packed);
    EXPECT_EQ(ContentIndex::decompress(packed), large);
    ContentTextBuffers buffers;
    for (const QString& each : {large, text, large}) {
        const QByteArray stream = *ContentIndex::compress(each);
        ASSERT_TRUE(buffers.inflate(stream.constData(), stream.size()));
        EXPECT_EQ(buffers.decode(), each);
    }
    // Every shorter stream is truncated; bytes past the stream's end are not read.
    const QByteArray small = *ContentIndex::compress(QStringLiteral("a short text, a short text"));
    for (qsizetype n = 0; n < small.size(); ++n) EXPECT_EQ(ContentIndex::decompress(small.left(n)), std::nullopt) << n;
    EXPECT_EQ(ContentIndex::decompress(small + QByteArray("trailing")), QStringLiteral("a short text, a short text"));
}

}  // namespace
