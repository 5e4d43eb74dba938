#include "FileSearch/Content/SQLiteDatabase.h"

#include "Base/LazyLibrary.h"
#include "Base/Log.h"
#include "FileSearch/Content/SQLiteLibrary.h"

#include <sqlite3.h>

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(handle); }

void SQLiteStatement::bind(int index, const std::optional<QByteArray>& bytes)
{
    if (!bytes) {
        sqlite3_bind_null(handle, index);
        return;
    }
    // A zero-length blob rather than NULL, also for an empty value.
    sqlite3_bind_blob64(handle, index, bytes->isEmpty() ? "" : bytes->constData(), sqlite3_uint64(bytes->size()),
                        SQLITE_TRANSIENT);
}

void SQLiteStatement::bindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(handle, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SQLiteStatement::bind(int index, double value) { sqlite3_bind_double(handle, index, value); }

void SQLiteStatement::bind(int index, qint64 value) { sqlite3_bind_int64(handle, index, value); }

void SQLiteStatement::bindNull(int index) { sqlite3_bind_null(handle, index); }

int SQLiteStatement::step()
{
    const int result = sqlite3_step(handle);
    if (m_database) m_database->noteResult(result);
    return result;
}

void SQLiteStatement::reset()
{
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const QString& path, bool create)
{
    QString missing;
    if (!LazyLibrary::available(SQLiteLibrary::soname, &missing)) {
        Log::app().error(QStringLiteral("内容索引：打不开数据库 %1（%2）").arg(path, missing));
        return nullptr;
    }
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK || !handle) {
        Log::app().error(QStringLiteral("内容索引：打不开数据库 ") + path);
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, 2000);
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(handle));
}

SQLiteDatabase::~SQLiteDatabase()
{
    m_kept.clear();
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    sqlite3_close_v2(handle);
}

bool SQLiteDatabase::execute(const QString& sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    noteResult(result);
    if (result == SQLITE_OK) return true;
    Log::app().error(QStringLiteral("内容索引：") + (message ? QString::fromUtf8(message) : QString()));
    sqlite3_free(message);
    return false;
}

std::unique_ptr<SQLiteStatement> SQLiteDatabase::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &statement, nullptr);
    noteResult(result);
    if (result != SQLITE_OK || !statement) {
        Log::app().error(QStringLiteral("内容索引：") + QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<SQLiteStatement>(statement, this);
}

SQLiteStatement* SQLiteDatabase::kept(const QString& sql)
{
    auto found = m_kept.find(sql);
    if (found != m_kept.end()) return found->second.get();
    std::unique_ptr<SQLiteStatement> statement = prepare(sql);
    if (!statement) return nullptr;
    return m_kept.emplace(sql, std::move(statement)).first->second.get();
}

int SQLiteDatabase::intValue(const QString& sql)
{
    const auto statement = prepare(sql);
    if (!statement) return 0;
    return statement->step() == SQLITE_ROW ? sqlite3_column_int(statement->handle, 0) : 0;
}

bool SQLiteDatabase::isDamage(int result)
{
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void SQLiteDatabase::noteResult(int result)
{
    if (isDamage(result)) m_damaged = true;
}

namespace {
int sqliteCancellationProgress(void* context) { return static_cast<Locked<bool>*>(context)->read() ? 1 : 0; }
}  // namespace

void SQLiteDatabase::observeCancellation(std::optional<Locked<bool>> flag)
{
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    m_cancellation = std::move(flag);
    if (m_cancellation) sqlite3_progress_handler(handle, 2048, sqliteCancellationProgress, &*m_cancellation);
}
