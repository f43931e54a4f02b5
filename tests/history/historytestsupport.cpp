/*
 * Helpers for the history tests: a temporary directory that removes itself, sample runs derived
 * from an index, a strict CSV reader, whole-file reads and writes, small SQLite helpers that
 * report errors as text, and a way to run a function in a child process with a private mount
 * namespace. TempDir owns its directory from construction to destruction. The SQLite helpers open
 * and close the database on every call, so no connection outlives a call. The CSV reader flags
 * malformed input through gtest expectations but still returns what it has read.
 */
#include "historytestsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "netvane-history-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place. On failure m_path stays empty, so file() yields "/"
    // followed by the name.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!m_path.empty()) {
        // Owner permissions are added back first, so a test that made the directory read-only
        // still gets it removed. Errors are ignored.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
}

const std::string &TempDir::path() const
{
    return m_path;
}

std::string TempDir::file(const std::string &name) const
{
    return m_path + "/" + name;
}

HistoryRun sampleRun(int n)
{
    HistoryRun run;
    char text[64];
    // The index is zero-padded into the last 12 digits of the id.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    run.resultId = text;
    // The minute is n % 60, the hour n / 60 % 24 and the day 1 + n / 1440 % 28. For n = 1500 that
    // gives day 2, hour 1, minute 0, so indices below 40320 give distinct times.
    std::snprintf(text, sizeof text, "2024-05-%02dT%02d:%02d:00.000Z", 1 + n / 1440 % 28,
                  n / 60 % 24, n % 60);
    run.time = text;
    run.serverId = "1001";
    run.serverName = "Netvane Lab";
    run.serverLocation = "Loopback";
    run.serverCountry = "Local";
    run.serverHost = "127.0.0.1:18081";
    run.serverIp = "127.0.0.1";
    run.serverPort = 18081;
    run.isp = "Local network";
    run.externalIp = "127.0.0.1";
    run.internalIp = "127.0.0.1";
    run.interfaceName = "lo";
    run.idleLatencyMs = 10.0 + n % 7;
    run.idleJitterMs = 0.5;
    run.idleLowMs = 9.0;
    run.idleHighMs = 20.0;
    for (HistoryRun::Phase *phase : { &run.download, &run.upload }) {
        // Differs with n % 13; n = 0 gives 12.5e6 bytes per second. The loop gives download and
        // upload identical figures.
        phase->bandwidthBytesPerSecond = 1.25e6 * (10 + n % 13);
        phase->bytes = 12500000;
        phase->elapsedMs = 10000.0;
        phase->connections = 4;
        phase->latencyIqmMs = 30.0 + n % 11;
        phase->latencyLowMs = 12.0;
        phase->latencyHighMs = 80.0;
        phase->latencyJitterMs = 4.0;
    }
    run.latencyIncreaseMs = 25.0;
    run.bufferbloatGrade = "A";
    run.reportPath = "/tmp/reports/" + run.resultId + ".html";
    return run;
}

std::vector<std::vector<std::string>> parseCsv(const std::string &text)
{
    // Starts with one record holding one empty field. Empty text keeps it that way, passes the
    // check below, and returns no records.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    size_t i = 0;
    while (i < text.size()) {
        std::string &field = records.back().back();
        // A quote opens a quoted field only at the start of a field. A quote anywhere else is
        // reported as stray.
        if (text[i] == '"' && field.empty()) {
            for (++i; i < text.size(); ++i) {
                if (text[i] == '"') {
                    // Two quotes in a row inside a quoted field stand for one literal quote.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
            // Skips the shared ++i below, because the inner loop has already stepped past the
            // closing quote.
            continue;
        }
        if (text[i] == ',') {
            records.back().emplace_back();
        } else if (text.compare(i, 2, "\r\n") == 0) {
            records.emplace_back(1);
            // Together with the ++i at the bottom, this steps over both characters of the CRLF.
            ++i;
        } else {
            EXPECT_NE(text[i], '\n') << "bare line feed at " << i;
            EXPECT_NE(text[i], '"') << "stray quote at " << i;
            field += text[i];
        }
        ++i;
    }
    // For "a,b\r\n" the records are [a, b] and one empty record. That trailing empty record is
    // what shows the last line ended in CRLF, and it is dropped.
    EXPECT_TRUE(records.back().size() == 1 && records.back()[0].empty())
        << "the last record must end in CRLF";
    records.pop_back();
    return records;
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns an empty string on success and the error text otherwise. The handle is closed even when
// opening fails, since sqlite3_open can still allocate one.
std::string runSql(const std::string &database, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::string error;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    } else {
        char *message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "failed";
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

// Returns the first column of the first row as text, "NULL" for an SQL NULL, an empty string when
// there is no row, and "error: " followed by SQLite's message on failure.
std::string queryText(const std::string &database, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::string value;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK
        || sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        value = std::string("error: ") + sqlite3_errmsg(db);
    } else {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char *>(text) : "NULL";
        } else if (code != SQLITE_DONE) {
            value = std::string("error: ") + sqlite3_errmsg(db);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The body runs only in a forked child. Its memory changes never reach the caller; only its
// returned string comes back through the pipe.
std::string inOwnMountNamespace(const std::function<std::string()> &body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        close(channel[0]);
        std::string answer;
        // Making every mount below / private keeps what the body mounts from spreading to the
        // parent's namespace. Without the privilege, the answer says so.
        if (unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            answer = "cannot have a mount namespace of its own";
        else
            answer = body();
        const ssize_t written = write(channel[1], answer.data(), answer.size());
        // _exit skips the parent's atexit handlers and static destructors in the child. A short
        // write is reported as failure.
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    // The parent closes its write end, or read would never reach end of file once the child has
    // exited.
    close(channel[1]);
    std::string answer;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed or exited non-zero is reported with whatever text it managed to send.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process failed: " + answer;
    return answer;
}
