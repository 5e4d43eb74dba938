#pragma once

#include "Base/Locked.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <map>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class SQLiteDatabase;

// A failing database step inside the content index's work queue. It never leaves that queue: a
// transaction or the caller catches it and logs or rolls back.
struct SQLiteFailure : std::exception {
    const char* what() const noexcept override { return "SQLite step failed"; }
};

// One prepared statement, finalised when released. Values are always bound as parameters.
class SQLiteStatement {
public:
    // With a database, the statement's steps tell it about damage they meet.
    explicit SQLiteStatement(sqlite3_stmt* handle, SQLiteDatabase* database = nullptr) : handle(handle), m_database(database) { }
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // NULL for nothing; otherwise a blob copied by SQLite (an empty value is a zero-length blob).
    void bind(int index, const std::optional<QByteArray>& bytes);
    // Text as UTF-8, copied by SQLite.
    void bindText(int index, const QString& text);
    void bind(int index, double value);
    void bind(int index, qint64 value);
    void bindNull(int index);
    // sqlite3_step's result code.
    int step();
    // Resets the statement and clears its bindings.
    void reset();

    sqlite3_stmt* const handle;

private:
    SQLiteDatabase* const m_database;
};

// One connection, closed with sqlite3_close_v2 when released.
class SQLiteDatabase {
public:
    // Read-write and no-mutex, plus create when asked; a busy time-out of 2,000 ms. Nothing (and
    // a logged error) when the file cannot be opened.
    static std::unique_ptr<SQLiteDatabase> open(const QString& path, bool create);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs a script of constant SQL; false (and a logged error) on failure.
    bool execute(const QString& sql);
    // The first statement of `sql`; nothing (and a logged error) on failure or an empty statement.
    std::unique_ptr<SQLiteStatement> prepare(const QString& sql);
    // The first statement of `sql`, prepared the first time and kept until the connection closes;
    // the caller resets it when done with it. Nothing (and a logged error) on failure.
    SQLiteStatement* kept(const QString& sql);
    // Column 0 of the first row as a 32-bit integer; 0 when preparation failed or no row came.
    int intValue(const QString& sql);
    // With a flag: SQLite calls back every 2,048 steps and interrupts the running statement while
    // the flag is set. Without: the handler is removed.
    void observeCancellation(std::optional<Locked<bool>> flag);

    // Whether a step, script or preparation on this connection met a damaged file
    // (SQLITE_CORRUPT, or SQLITE_NOTADB), in any of its extended forms. It stays set.
    bool damaged() const { return m_damaged; }
    void noteResult(int result);
    static bool isDamage(int result);

    sqlite3* const handle;

private:
    explicit SQLiteDatabase(sqlite3* handle) : handle(handle) { }
    bool m_damaged = false;
    std::optional<Locked<bool>> m_cancellation;
    std::map<QString, std::unique_ptr<SQLiteStatement>> m_kept;
};
