#include "historystore.h"

#include "engineerror.h"
#include "historyschema.h"
#include "historystatement.h"
#include "report.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Why the system will not let us write to an existing file. Opening for
// update neither creates nor truncates it.
std::string writeRefusal(const std::string &path)
{
    errno = 0;
    const std::fstream file(fs::u8path(path), std::ios::in | std::ios::out | std::ios::binary);
    const int reason = errno;
    if (file.is_open() || reason == 0)
        return "read-only";
    return std::generic_category().message(reason);
}

} // namespace

void HistoryStore::Close::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

HistoryStore::HistoryStore(const std::string &path, Mode mode, int busyTimeoutMs)
    : m_path(path)
{
    if (mode == Mode::ReadWrite) {
        const fs::path folder = fs::u8path(path).parent_path();
        std::error_code code;
        if (!folder.empty())
            fs::create_directories(folder, code);
        if (code)
            fail("cannot create its folder: " + code.message());
    }
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3 *db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    m_db.reset(db);
    if (code != SQLITE_OK)
        fail(db ? HistoryStatement::errorText(db) : sqlite3_errstr(code));
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // SQLite falls back to reading a file it may not write; say so now,
    // with the system's reason, rather than fail later with a vaguer error.
    if (mode == Mode::ReadWrite && sqlite3_db_readonly(db, "main") == 1)
        fail("cannot write to it (" + writeRefusal(path) + ")");

    try {
        // The first read of the file: a file that is not a database fails
        // here, before anything could be written to it.
        m_version = readVersion();
        if (mode == Mode::ReadOnly)
            return;
        if (m_version > HistorySchema::version())
            throw EngineError(EngineError::Kind::Internal,
                              "written by a newer Netvane (history schema "
                                  + std::to_string(m_version) + ", this engine knows "
                                  + std::to_string(HistorySchema::version()) + ")");
        useWal(busyTimeoutMs);
        if (m_version < HistorySchema::version())
            migrate();
    } catch (const EngineError &failure) {
        fail(failure.message());
    }
}

HistoryStore::~HistoryStore() = default;

std::string HistoryStore::defaultPath()
{
    const fs::path results = fs::u8path(Report::defaultDirectory());
    return (results.parent_path() / "history.sqlite").u8string();
}

void HistoryStore::useWal(int busyTimeoutMs)
{
    // Setting the journal mode can meet another engine's exclusive lock (its
    // own switch to WAL, or the checkpoint of the last connection to close)
    // without SQLite calling the busy handler: it then says "database is
    // locked" at once, and that run would not be kept. It waits here
    // instead, as long as any other statement would.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
    for (;;) {
        try {
            HistoryStatement::exec(m_db.get(), "PRAGMA journal_mode=WAL");
            return;
        } catch (const EngineError &) {
            if ((sqlite3_errcode(m_db.get()) & 0xFF) != SQLITE_BUSY
                || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void HistoryStore::migrate()
{
    // One writer at a time: a second engine opening a new database at the
    // same moment waits here, then finds the work done.
    HistoryStatement::exec(m_db.get(), "BEGIN IMMEDIATE");
    try {
        const int from = readVersion();
        if (from > HistorySchema::version())
            throw EngineError(EngineError::Kind::Internal, "written by a newer Netvane");
        const std::vector<const char *> &steps = HistorySchema::migrations();
        for (size_t step = static_cast<size_t>(from); step < steps.size(); ++step)
            HistoryStatement::exec(m_db.get(), steps[step]);
        const std::string setVersion
            = "PRAGMA user_version = " + std::to_string(HistorySchema::version());
        HistoryStatement::exec(m_db.get(), setVersion.c_str());
        HistoryStatement::exec(m_db.get(), "COMMIT");
    } catch (const EngineError &) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_version = HistorySchema::version();
}

int HistoryStore::readVersion() const
{
    HistoryStatement version(m_db.get(), "PRAGMA user_version");
    return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

void HistoryStore::record(const HistoryRun &run)
{
    try {
        HistoryStatement insert(m_db.get(), HistorySchema::insertSql());
        HistorySchema::bind(insert, run);
        insert.step();
    } catch (const EngineError &failure) {
        fail(failure.message());
    }
}

void HistoryStore::forEach(size_t limit, const std::string &sinceUtc,
                           const std::function<void(const HistoryRun &)> &each) const
{
    if (m_version == 0)
        return; // an empty file: nothing recorded yet
    const std::string sql = std::string("SELECT ") + HistorySchema::columns()
        + " FROM (SELECT * FROM runs WHERE ?1 IS NULL OR time_utc >= ?1 ORDER BY time_utc DESC, id "
          "DESC "
          "LIMIT ?2) ORDER BY time_utc, id";
    try {
        HistoryStatement select(m_db.get(), sql.c_str());
        select.bindText(1, sinceUtc); // empty binds NULL: no lower bound
        select.bindInt(2, limit == 0 ? -1 : static_cast<int64_t>(limit));
        while (select.step())
            each(HistorySchema::read(select));
    } catch (const EngineError &failure) {
        fail(failure.message());
    }
}

std::vector<HistoryRun> HistoryStore::latest(size_t limit, const std::string &sinceUtc) const
{
    std::vector<HistoryRun> runs;
    forEach(limit, sinceUtc, [&runs](const HistoryRun &run) { runs.push_back(run); });
    return runs;
}

size_t HistoryStore::count() const
{
    if (m_version == 0)
        return 0;
    try {
        HistoryStatement select(m_db.get(), "SELECT count(*) FROM runs");
        return select.step() ? static_cast<size_t>(select.integer(0)) : 0;
    } catch (const EngineError &failure) {
        fail(failure.message());
    }
}

size_t HistoryStore::clear()
{
    if (m_version == 0)
        return 0;
    try {
        HistoryStatement remove(m_db.get(), "DELETE FROM runs");
        remove.step();
        return static_cast<size_t>(sqlite3_changes(m_db.get()));
    } catch (const EngineError &failure) {
        fail(failure.message());
    }
}

int HistoryStore::schemaVersion() const
{
    return m_version;
}

const std::string &HistoryStore::path() const
{
    return m_path;
}

void HistoryStore::fail(const std::string &what) const
{
    throw EngineError(EngineError::Kind::Internal, m_path + ": " + what);
}
