/*
 * Wraps a single prepared SQLite statement: it binds parameters, steps, reads columns and
 * finalises the statement in its destructor. Every checked SQLite call that fails ends in
 * failWith, which throws EngineError (internal) carrying errorText for the connection. exec and
 * errorText are static and need no prepared statement.
 */
#include "historystatement.h"

#include "engineerror.h"

#include <sqlite3.h>

#include <system_error>

namespace {

[[noreturn]] void failWith(sqlite3 *db)
{
    throw EngineError(EngineError::Kind::Internal, HistoryStatement::errorText(db));
}

} // namespace

HistoryStatement::HistoryStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // -1 tells SQLite to read sql up to its terminating NUL. The tail pointer is discarded, so
    // only the first statement in sql is prepared.
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        failWith(db);
}

HistoryStatement::~HistoryStatement()
{
    sqlite3_finalize(m_statement);
}

void HistoryStatement::bindText(int index, const std::string &value)
{
    // An empty string binds NULL rather than empty text, so it reads back as nullopt through
    // optionalText. SQLITE_TRANSIENT makes SQLite copy the bytes, so value need not outlive the
    // call.
    const int code = value.empty()
        ? sqlite3_bind_null(m_statement, index)
        : sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        fail();
}

void HistoryStatement::bindText(int index, const std::optional<std::string> &value)
{
    // An absent optional becomes an empty string and so binds NULL, the same as an empty one.
    bindText(index, value.value_or(std::string()));
}

void HistoryStatement::bindDouble(int index, const std::optional<double> &value)
{
    const int code = value ? sqlite3_bind_double(m_statement, index, *value)
                           : sqlite3_bind_null(m_statement, index);
    if (code != SQLITE_OK)
        fail();
}

void HistoryStatement::bindInt(int index, int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail();
}

bool HistoryStatement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Any other code, such as SQLITE_BUSY, throws. fail is noreturn, so the missing return value
    // is never reached.
    fail();
}

void HistoryStatement::reset()
{
    // reset rewinds the statement for another run, and clear_bindings sets every parameter back to
    // NULL so no earlier value carries over.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::string HistoryStatement::text(int column) const
{
    const unsigned char *value = sqlite3_column_text(m_statement, column);
    // A NULL column gives a null pointer and reads as an empty string. The length comes from
    // column_bytes, read after column_text, so embedded NUL bytes are kept.
    if (!value)
        return {};
    return std::string(reinterpret_cast<const char *>(value),
                       static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

std::optional<std::string> HistoryStatement::optionalText(int column) const
{
    // The type is checked before text() is called, so NULL and empty text stay distinct here.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::optional<double> HistoryStatement::optionalDouble(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(m_statement, column);
}

double HistoryStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

int64_t HistoryStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

void HistoryStatement::exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message text from sqlite3_exec is freed unused; the connection's own error is
        // reported through failWith instead.
        sqlite3_free(error);
        failWith(db);
    }
}

std::string HistoryStatement::errorText(sqlite3 *db)
{
    std::string text = sqlite3_errmsg(db);
    // Masking to the low byte turns an extended code such as SQLITE_IOERR_WRITE into its primary
    // code, so the cases below match it.
    switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM: {
        // The system's error number (errno, or GetLastError on Windows).
        const int system = sqlite3_system_errno(db);
        if (system != 0)
            text += " (" + std::system_category().message(system) + ")";
        break;
    }
    default:
        break;
    }
    return text;
}

void HistoryStatement::fail() const
{
    failWith(m_db);
}
