#pragma once

#include "historyrun.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// The result history: an SQLite database in write-ahead-log mode, so
// readers never wait for a writer and two engines can record at once. A
// database is only ever added to or cleared on request: a locked, corrupt
// or newer file is left exactly as it is and the failure is thrown as
// EngineError (internal) naming the file.
class HistoryStore
{
public:
    enum class Mode {
        ReadOnly, // the file must exist; nothing is written
        ReadWrite, // the file and its folder are created when missing
    };
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    HistoryStore(const std::string &path, Mode mode, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // <data folder>/history.sqlite, beside the result pages' folder.
    static std::string defaultPath();

    void record(const HistoryRun &run);
    // The latest `limit` runs (0: all) at or after `sinceUtc` (ISO-8601
    // UTC; empty: from the first), oldest first.
    void forEach(size_t limit, const std::string &sinceUtc,
                 const std::function<void(const HistoryRun &)> &each) const;
    std::vector<HistoryRun> latest(size_t limit, const std::string &sinceUtc = {}) const;
    size_t count() const;
    // Removes every run; returns how many there were.
    size_t clear();
    int schemaVersion() const;
    const std::string &path() const;

private:
    void useWal(int busyTimeoutMs);
    void migrate();
    int readVersion() const;
    [[noreturn]] void fail(const std::string &what) const;

    struct Close
    {
        void operator()(sqlite3 *db) const;
    };

    std::string m_path;
    std::unique_ptr<sqlite3, Close> m_db;
    int m_version = 0;
};
