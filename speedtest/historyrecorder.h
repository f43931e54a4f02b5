#pragma once

#include "historyrun.h"
#include "historystore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The engine's side of the history. Nothing here can stop a run from
// reporting its result: every failure becomes one warning saying what was
// not recorded or shown, and the database is left as it was.
class HistoryRecorder
{
public:
    using Warn = std::function<void(const std::string &)>;

    // `path` empty: HistoryStore::defaultPath().
    HistoryRecorder(const std::string &path, Warn warn,
                    int busyTimeoutMs = HistoryStore::kDefaultBusyTimeoutMs);
    ~HistoryRecorder();

    // Up to `count` of the latest runs, oldest first; empty when the
    // history cannot be read.
    std::vector<HistoryRun> latest(size_t count);
    // True when the run was recorded.
    bool record(const HistoryRun &run);

private:
    HistoryStore *store();

    std::string m_path;
    Warn m_warn;
    int m_busyTimeoutMs = HistoryStore::kDefaultBusyTimeoutMs;
    std::unique_ptr<HistoryStore> m_store;
    bool m_failed = false;
};
