#pragma once

#include "historyrun.h"

#include <functional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the test is done.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const;
    std::string file(const std::string &name) const;

private:
    std::string m_path;
};

// A plausible run; `n` varies the time, the figures and the id.
HistoryRun sampleRun(int n);
// RFC 4180, strictly (quoted fields may hold commas, quotes and line
// breaks; every record ends in CRLF); a test failure on anything else.
std::vector<std::vector<std::string>> parseCsv(const std::string &text);
std::string readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::string &bytes);
// Runs SQL on its own connection, as another program would; returns
// SQLite's error text, empty on success.
std::string runSql(const std::string &database, const std::string &sql);
// The first column of the first row as text ("NULL" for NULL), or
// "error: ..." when the query fails.
std::string queryText(const std::string &database, const std::string &sql);

// Runs `body` in a child process with a mount namespace of its own (so a
// mount it makes goes away with it) and returns what it returns, or why it
// could not run. Needs root.
std::string inOwnMountNamespace(const std::function<std::string()> &body);
