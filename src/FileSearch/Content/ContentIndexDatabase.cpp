#include "FileSearch/Content/ContentIndex.h"

#include "Base/Log.h"
#include "FileSearch/Content/ContentTextBuffers.h"
#include "Shared/Text.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <zlib.h>

namespace {

constexpr int contentSchemaVersion = 4;

QString contentSchemaScript()
{
    return QStringList{
        QStringLiteral("PRAGMA journal_mode = WAL;"),
        QStringLiteral("PRAGMA synchronous = NORMAL;"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS docs ("),
        QStringLiteral("    id INTEGER PRIMARY KEY,"),
        QStringLiteral("    path TEXT NOT NULL UNIQUE,"),
        QStringLiteral("    mtime REAL NOT NULL,"),
        QStringLiteral("    size INTEGER NOT NULL,"),
        QStringLiteral("    text BLOB"),
        QStringLiteral(");"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS docs_fts USING fts5("),
        QStringLiteral("    body, content = '', tokenize = 'unicode61 remove_diacritics 2'"),
        QStringLiteral(");"),
        QStringLiteral("PRAGMA user_version = %1;").arg(contentSchemaVersion),
    }
        .join(QLatin1Char('\n'));
}

QString contentAliasScript()
{
    return QStringList{
        QStringLiteral("PRAGMA temp_store = FILE;"),
        QStringLiteral("CREATE TEMP TABLE path_aliases (id INTEGER PRIMARY KEY, key TEXT NOT NULL);"),
        QStringLiteral("CREATE INDEX temp.alias_keys ON path_aliases(key);"),
        QStringLiteral(
            "CREATE TEMP VIEW doc_keys AS SELECT path AS key, id FROM docs UNION ALL SELECT key, id FROM path_aliases;"),
        QStringLiteral("CREATE TEMP TRIGGER discard_alias AFTER DELETE ON main.docs"),
        QStringLiteral("BEGIN DELETE FROM path_aliases WHERE id = OLD.id; END;"),
    }
        .join(QLatin1Char('\n'));
}

QString columnText(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
}

ContentIndex::Document documentFromRow(sqlite3_stmt* statement)
{
    return {sqlite3_column_int64(statement, 0), sqlite3_column_double(statement, 1), sqlite3_column_int64(statement, 2),
            sqlite3_column_int(statement, 3) != 0};
}

// Resets a kept statement however the scope is left.
struct StatementReset {
    SQLiteStatement& statement;
    ~StatementReset() { statement.reset(); }
};

}  // namespace

QString ContentIndex::databasePath() const { return QDir(m_directory).filePath(QStringLiteral("content.sqlite")); }

bool ContentIndex::openDatabase()
{
    auto database = SQLiteDatabase::open(databasePath(), true);
    if (!database) return false;
    const int objects = database->intValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const int version = database->intValue(QStringLiteral("PRAGMA user_version"));
    if (version != contentSchemaVersion) {
        if (objects > 0) {
            Log::app().notice(QStringLiteral("内容索引：格式变了，重新建立"));
            database.reset();
            closeWriter();
            removeDatabaseFiles();
            database = SQLiteDatabase::open(databasePath(), true);
            if (!database) return false;
        }
        database->execute(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL;"));
    } else if (objects == 0) {
        database->execute(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL;"));
    }
    if (!database->execute(contentSchemaScript())) return false;
    m_searchQueue->sync([this] { m_reader.reset(); });
    m_database = std::move(database);
    return true;
}

bool ContentIndex::openAndPrepare()
{
    const auto fail = [this] {
        closeWriter();
        return false;
    };
    if (!openDatabase()) return fail();
    if (!preparePathLookup(*m_database)) return fail();
    int count = 0;
    {
        const auto counter = m_database->prepare(QStringLiteral("SELECT count(*) FROM docs WHERE text IS NOT NULL"));
        if (!counter || counter->step() != SQLITE_ROW) return fail();
        count = sqlite3_column_int(counter->handle, 0);
    }
    const QString sql[8] = {
        QStringLiteral(
            "SELECT id, mtime, size, text IS NOT NULL FROM docs\nWHERE id = (SELECT id FROM doc_keys WHERE key = ? LIMIT 1)"),
        QStringLiteral("UPDATE docs SET mtime = ?, size = ?, text = ? WHERE id = ?"),
        QStringLiteral("INSERT INTO docs (path, mtime, size, text) VALUES (?, ?, ?, ?)"),
        QStringLiteral("INSERT INTO path_aliases (id, key) VALUES (?, ?)"),
        QStringLiteral("INSERT INTO docs_fts (rowid, body) VALUES (?, ?)"),
        QStringLiteral("DELETE FROM docs WHERE id = ?"),
        QStringLiteral("SELECT text FROM docs WHERE id = ?"),
        QStringLiteral("INSERT INTO docs_fts (docs_fts, rowid, body) VALUES ('delete', ?, ?)"),
    };
    std::unique_ptr<SQLiteStatement> statements[8];
    for (int i = 0; i < 8; ++i) {
        statements[i] = m_database->prepare(sql[i]);
        if (!statements[i]) return fail();
    }
    m_textCount = count;
    m_documentQuery = std::move(statements[0]);
    m_updateDocStmt = std::move(statements[1]);
    m_insertDocStmt = std::move(statements[2]);
    m_insertAliasStmt = std::move(statements[3]);
    m_insertFTSStmt = std::move(statements[4]);
    m_deleteDocStmt = std::move(statements[5]);
    m_selectTextStmt = std::move(statements[6]);
    m_deleteFTSStmt = std::move(statements[7]);
    return true;
}

bool ContentIndex::preparePathLookup(SQLiteDatabase& database)
{
    if (!database.execute(contentAliasScript())) return false;
    const auto rows = database.prepare(
        QStringLiteral("SELECT id, path FROM docs WHERE length(CAST(path AS BLOB)) != length(path) ORDER BY path"));
    const auto insert = database.prepare(QStringLiteral("INSERT INTO path_aliases (id, key) VALUES (?, ?)"));
    if (!rows || !insert) return false;
    int result = SQLITE_ROW;
    while ((result = rows->step()) == SQLITE_ROW) {
        const QByteArray stored(reinterpret_cast<const char*>(sqlite3_column_text(rows->handle, 1)),
                                sqlite3_column_bytes(rows->handle, 1));
        const QString key = Text::nfc(QString::fromUtf8(stored));
        if (key.toUtf8() == stored) continue;
        insert->bind(1, qint64(sqlite3_column_int64(rows->handle, 0)));
        insert->bindText(2, key);
        const int inserted = insert->step();
        insert->reset();
        if (inserted != SQLITE_DONE) return false;
    }
    return result == SQLITE_DONE;
}

void ContentIndex::closeWriter()
{
    m_documentQuery.reset();
    m_updateDocStmt.reset();
    m_insertDocStmt.reset();
    m_insertAliasStmt.reset();
    m_insertFTSStmt.reset();
    m_deleteDocStmt.reset();
    m_selectTextStmt.reset();
    m_deleteFTSStmt.reset();
    m_database.reset();
}

void ContentIndex::removeDatabaseFiles()
{
    m_searchQueue->sync([this] {
        m_reader.reset();
        m_generation.withLock([](int& generation) { ++generation; });
        const QString base = databasePath();
        QFile::remove(base);
        QFile::remove(base + QStringLiteral("-wal"));
        QFile::remove(base + QStringLiteral("-shm"));
    });
}

bool ContentIndex::transaction(const std::function<void()>& body)
{
    if (!m_database || !m_database->execute(QStringLiteral("BEGIN"))) return false;
    const int textCount = m_textCount;
    const bool resultsChanged = m_resultsChanged;
    try {
        body();
        if (!m_database->execute(QStringLiteral("COMMIT"))) throw SQLiteFailure();
        return true;
    } catch (const SQLiteFailure&) {
        // A failing statement or COMMIT may have ended the transaction already.
        if (!sqlite3_get_autocommit(m_database->handle)) m_database->execute(QStringLiteral("ROLLBACK"));
        m_textCount = textCount;
        m_resultsChanged = resultsChanged;
        if (!recoverFromDamage()) Log::app().error(QStringLiteral("内容索引：写入失败，已回滚"));
        return false;
    }
}

bool ContentIndex::recoverFromDamage()
{
    if (!m_database || !m_database->damaged()) return false;
    rebuildAfterDamage();
    return true;
}

void ContentIndex::rebuildAfterDamage()
{
    Log::app().error(QStringLiteral("内容索引：数据库已损坏，重新建立"));
    // The documents it held are checked again against the new database: as many of their paths as
    // can still be read.
    QStringList known;
    if (m_database) {
        if (const auto rows = m_database->prepare(QStringLiteral("SELECT path FROM docs"))) {
            while (rows->step() == SQLITE_ROW) known.append(columnText(rows->handle, 0));
        }
    }
    closeWriter();
    removeDatabaseFiles();
    m_resultsChanged = true;
    if (!openAndPrepare()) {
        Log::app().error(QStringLiteral("内容索引：无法读取文档元数据"));
        m_textCount = 0;
        publish(true);
        return;
    }
    try {
        checkFiles(known);
    } catch (const SQLiteFailure&) {
        Log::app().error(QStringLiteral("内容索引：无法核对文件属性"));
    }
    publish(true);
    scheduleWork();
}

void ContentIndex::rebuildAfterSearchDamage(int generation)
{
    const int session = m_session.read();
    m_workQueueOpen.withLock([&](bool& open) {
        if (!open) return;
        m_workQueue->async([this, generation, session] {
            // Once: a rebuild since the search opened its connection already replaced what it read.
            if (m_database && m_session.read() == session && m_generation.read() == generation) rebuildAfterDamage();
        });
    });
}

std::optional<ContentIndex::Document> ContentIndex::document(const QString& path)
{
    if (!m_documentQuery) throw SQLiteFailure();
    StatementReset reset{*m_documentQuery};
    m_documentQuery->bindText(1, Text::nfc(path));
    const int result = m_documentQuery->step();
    if (result == SQLITE_ROW) return documentFromRow(m_documentQuery->handle);
    if (result == SQLITE_DONE) return std::nullopt;
    throw SQLiteFailure();
}

std::map<QString, ContentIndex::Document> ContentIndex::documents(const QStringList& paths)
{
    std::map<QString, Document> found;
    if (paths.isEmpty()) return found;
    if (paths.size() == 1) {
        ++keptLookupsForTesting;
        if (const auto doc = document(paths.first())) found.emplace(Text::nfc(paths.first()), *doc);
        return found;
    }
    if (!m_database) throw SQLiteFailure();
    QStringList marks;
    marks.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) marks.append(QStringLiteral("?"));
    const auto query = m_database->prepare(
        QStringLiteral(
            "SELECT docs.id, mtime, size, text IS NOT NULL, key FROM doc_keys JOIN docs ON docs.id = doc_keys.id\nWHERE key IN (")
        + marks.join(QLatin1Char(',')) + QStringLiteral(")"));
    if (!query) throw SQLiteFailure();
    for (qsizetype i = 0; i < paths.size(); ++i) query->bindText(int(i + 1), Text::nfc(paths[i]));
    int result = SQLITE_ROW;
    while ((result = query->step()) == SQLITE_ROW) found[columnText(query->handle, 4)] = documentFromRow(query->handle);
    if (result != SQLITE_DONE) throw SQLiteFailure();
    return found;
}

void ContentIndex::upsert(const QString& path, double mtime, qint64 size, const std::optional<QByteArray>& compressed,
                          const std::optional<QString>& body)
{
    if (!m_database || !m_updateDocStmt || !m_insertDocStmt || !m_insertAliasStmt || !m_insertFTSStmt) throw SQLiteFailure();
    const std::optional<Document> existing = document(path);
    qint64 id = 0;
    if (!existing) {
        {
            StatementReset reset{*m_insertDocStmt};
            m_insertDocStmt->bindText(1, path);
            m_insertDocStmt->bind(2, mtime);
            m_insertDocStmt->bind(3, size);
            m_insertDocStmt->bind(4, compressed);
            if (m_insertDocStmt->step() != SQLITE_DONE) throw SQLiteFailure();
        }
        id = sqlite3_last_insert_rowid(m_database->handle);
        const QString key = Text::nfc(path);
        if (key.toUtf8() != path.toUtf8()) {
            StatementReset reset{*m_insertAliasStmt};
            m_insertAliasStmt->bind(1, id);
            m_insertAliasStmt->bindText(2, key);
            if (m_insertAliasStmt->step() != SQLITE_DONE) throw SQLiteFailure();
        }
    } else {
        id = existing->id;
        if (existing->hasText) deleteFromFTS(id);
        {
            StatementReset reset{*m_updateDocStmt};
            m_updateDocStmt->bind(1, mtime);
            m_updateDocStmt->bind(2, size);
            m_updateDocStmt->bind(3, compressed);
            m_updateDocStmt->bind(4, id);
            if (m_updateDocStmt->step() != SQLITE_DONE) throw SQLiteFailure();
        }
        if (existing->hasText) --m_textCount;
    }
    if (!body) {
        if (existing && existing->hasText) m_resultsChanged = true;
        return;
    }
    StatementReset reset{*m_insertFTSStmt};
    m_insertFTSStmt->bind(1, id);
    m_insertFTSStmt->bindText(2, *body);
    if (m_insertFTSStmt->step() != SQLITE_DONE) throw SQLiteFailure();
    ++m_textCount;
    m_resultsChanged = true;
}

void ContentIndex::deleteFromFTS(qint64 id)
{
    if (!m_selectTextStmt || !m_deleteFTSStmt) throw SQLiteFailure();
    std::optional<QString> text;
    {
        StatementReset reset{*m_selectTextStmt};
        m_selectTextStmt->bind(1, id);
        if (m_selectTextStmt->step() != SQLITE_ROW || sqlite3_column_type(m_selectTextStmt->handle, 0) == SQLITE_NULL)
            throw SQLiteFailure();
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_selectTextStmt->handle, 0));
        text = decompress(QByteArray(blob ? blob : "", sqlite3_column_bytes(m_selectTextStmt->handle, 0)));
        if (!text) throw SQLiteFailure();
    }
    StatementReset reset{*m_deleteFTSStmt};
    m_deleteFTSStmt->bind(1, id);
    m_deleteFTSStmt->bindText(2, ftsText(*text));
    if (m_deleteFTSStmt->step() != SQLITE_DONE) throw SQLiteFailure();
}

void ContentIndex::remove(qint64 id, bool hasText)
{
    if (!m_deleteDocStmt) throw SQLiteFailure();
    if (hasText) {
        deleteFromFTS(id);
        --m_textCount;
        m_resultsChanged = true;
    }
    StatementReset reset{*m_deleteDocStmt};
    m_deleteDocStmt->bind(1, id);
    if (m_deleteDocStmt->step() != SQLITE_DONE) throw SQLiteFailure();
}

bool ContentIndex::removeDocuments(const std::vector<qint64>& ids)
{
    if (ids.empty() || !m_database) return false;
    const auto query = m_database->prepare(QStringLiteral("SELECT text IS NOT NULL FROM docs WHERE id = ?"));
    if (!query) return false;
    const bool committed = transaction([&] {
        for (const qint64 id : ids) {
            query->bind(1, id);
            const int result = query->step();
            const bool hasText = result == SQLITE_ROW && sqlite3_column_int(query->handle, 0) != 0;
            query->reset();
            if (result != SQLITE_ROW) throw SQLiteFailure();
            remove(id, hasText);
        }
    });
    if (committed && ids.size() >= 16) {
        m_database->execute(QStringLiteral("PRAGMA incremental_vacuum(200);"));
        m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    return committed;
}

std::optional<QByteArray> ContentIndex::compress(const QString& text)
{
    const QByteArray input = text.toUtf8();
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    QByteArray output(qsizetype(deflateBound(&stream, uLong(input.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    output.truncate(written);
    return output;
}

std::optional<QString> ContentIndex::decompress(const std::optional<QByteArray>& bytes)
{
    if (!bytes) return std::nullopt;
    ContentTextBuffers buffers;
    if (!buffers.inflate(bytes->constData(), bytes->size())) return std::nullopt;
    return buffers.decode();
}

bool ContentIndex::isCJK(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
           || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F);
}

QString ContentIndex::ftsText(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 2 + 8);
    bool cjk = false;
    bool separator = false;
    const QChar* const units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        // One scalar: a surrogate pair, or one unit.
        char32_t c = units[i].unicode();
        qsizetype width = 1;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            width = 2;
        }
        if (c < 0x80) {
            // ASCII: letters and digits continue a word, white space leaves the state alone, the rest
            // separates.
            out += units[i];
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
                cjk = false;
                separator = false;
            } else if (!(c == u' ' || (c >= u'\t' && c <= u'\r'))) {
                separator = true;
            }
            i += width;
            continue;
        }
        if (isCJK(c)) {
            if (cjk && separator) out += QStringLiteral(" \uE000 ");
            out += QLatin1Char(' ');
            out.append(units + i, width);
            out += QLatin1Char(' ');
            cjk = true;
            separator = false;
            i += width;
            continue;
        }
        const int mask = U_GET_GC_MASK(UChar32(c));
        constexpr int wordMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_CO_MASK;
        out.append(units + i, width);
        if (mask & wordMask) {
            cjk = false;
            separator = false;
        } else if (!u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE)) {
            separator = true;
        }
        i += width;
    }
    return out;
}
