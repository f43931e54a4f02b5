#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalised when it goes. Every failure
// throws EngineError (internal) with SQLite's own words, e.g. "database is
// locked"; the store adds which file.
class HistoryStatement
{
public:
    HistoryStatement(sqlite3 *db, const char *sql);
    ~HistoryStatement();
    HistoryStatement(const HistoryStatement &) = delete;
    HistoryStatement &operator=(const HistoryStatement &) = delete;

    // Parameters count from 1. An empty text or an empty optional binds NULL.
    void bindText(int index, const std::string &value);
    void bindText(int index, const std::optional<std::string> &value);
    void bindDouble(int index, const std::optional<double> &value);
    void bindInt(int index, int64_t value);

    // True while there is a row to read; false when the statement is done.
    bool step();
    void reset();

    // Columns count from 0. NULL reads as empty.
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<double> optionalDouble(int column) const;
    double real(int column) const;
    int64_t integer(int column) const;

    // Runs SQL without results (several statements are allowed).
    static void exec(sqlite3 *db, const char *sql);
    // SQLite's words for the connection's last failure, with the system's
    // when a file operation failed: "disk I/O error (No space left on
    // device)".
    static std::string errorText(sqlite3 *db);

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
