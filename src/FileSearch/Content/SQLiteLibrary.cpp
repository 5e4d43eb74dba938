// The functions of SQLite that the content index calls, as forwarders to the library loaded at the
// first call (Base/LazyLibrary.h): a program whose content index never opens its database maps no
// part of it. SQLiteDatabase::open asks whether the library loads before the first call. Each
// definition is checked against the library's own declaration.
#include "FileSearch/Content/SQLiteLibrary.h"

#include "Base/LazyLibrary.h"

#include <sqlite3.h>

#define TOVRANE_FORWARD_SQLITE(result, name, parameters, arguments)                                                              \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(SQLiteLibrary::soname, #name) arguments; }

TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_blob64,
                       (sqlite3_stmt * statement, int index, const void* data, sqlite3_uint64 length, void (*release)(void*)),
                       (statement, index, data, length, release))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_double, (sqlite3_stmt * statement, int index, double value), (statement, index, value))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_int64, (sqlite3_stmt * statement, int index, sqlite3_int64 value),
                       (statement, index, value))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_null, (sqlite3_stmt * statement, int index), (statement, index))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_pointer,
                       (sqlite3_stmt * statement, int index, void* pointer, const char* type, void (*release)(void*)),
                       (statement, index, pointer, type, release))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_text,
                       (sqlite3_stmt * statement, int index, const char* text, int length, void (*release)(void*)),
                       (statement, index, text, length, release))
TOVRANE_FORWARD_SQLITE(int, sqlite3_bind_text64,
                       (sqlite3_stmt * statement, int index, const char* text, sqlite3_uint64 length, void (*release)(void*),
                        unsigned char encoding),
                       (statement, index, text, length, release, encoding))
TOVRANE_FORWARD_SQLITE(int, sqlite3_busy_timeout, (sqlite3 * database, int ms), (database, ms))
TOVRANE_FORWARD_SQLITE(int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement))
TOVRANE_FORWARD_SQLITE(int, sqlite3_close_v2, (sqlite3 * database), (database))
TOVRANE_FORWARD_SQLITE(const void*, sqlite3_column_blob, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(double, sqlite3_column_double, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(int, sqlite3_column_int, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(const unsigned char*, sqlite3_column_text, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(int, sqlite3_column_type, (sqlite3_stmt * statement, int column), (statement, column))
TOVRANE_FORWARD_SQLITE(const char*, sqlite3_errmsg, (sqlite3 * database), (database))
TOVRANE_FORWARD_SQLITE(int, sqlite3_exec,
                       (sqlite3 * database, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                        char** message),
                       (database, sql, callback, context, message))
TOVRANE_FORWARD_SQLITE(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))
TOVRANE_FORWARD_SQLITE(void, sqlite3_free, (void* memory), (memory))
TOVRANE_FORWARD_SQLITE(int, sqlite3_get_autocommit, (sqlite3 * database), (database))
TOVRANE_FORWARD_SQLITE(sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * database), (database))
TOVRANE_FORWARD_SQLITE(int, sqlite3_open_v2, (const char* filename, sqlite3** database, int flags, const char* vfs),
                       (filename, database, flags, vfs))
TOVRANE_FORWARD_SQLITE(int, sqlite3_prepare_v2,
                       (sqlite3 * database, const char* sql, int length, sqlite3_stmt** statement, const char** tail),
                       (database, sql, length, statement, tail))
TOVRANE_FORWARD_SQLITE(void, sqlite3_progress_handler, (sqlite3 * database, int steps, int (*handler)(void*), void* context),
                       (database, steps, handler, context))
TOVRANE_FORWARD_SQLITE(int, sqlite3_reset, (sqlite3_stmt * statement), (statement))
TOVRANE_FORWARD_SQLITE(void, sqlite3_result_double, (sqlite3_context * context, double value), (context, value))
TOVRANE_FORWARD_SQLITE(void, sqlite3_result_error_code, (sqlite3_context * context, int code), (context, code))
TOVRANE_FORWARD_SQLITE(int, sqlite3_step, (sqlite3_stmt * statement), (statement))

#undef TOVRANE_FORWARD_SQLITE
