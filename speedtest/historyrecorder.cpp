/*
 * Opens the store lazily on first use and remembers a failed open, so later calls neither retry
 * nor warn again. latest and record each catch EngineError and turn it into one warning and an
 * empty or false result.
 */
#include "historyrecorder.h"

#include "engineerror.h"

HistoryRecorder::HistoryRecorder(const std::string &path, Warn warn, int busyTimeoutMs)
    : m_path(path.empty() ? HistoryStore::defaultPath() : path)
    , m_warn(std::move(warn))
    , m_busyTimeoutMs(busyTimeoutMs)
{ }

HistoryRecorder::~HistoryRecorder() = default;

HistoryStore *HistoryRecorder::store()
{
    // The open was already tried: return the store, or null after a failure, with no further
    // warning.
    if (m_store || m_failed)
        return m_store.get();
    try {
        m_store = std::make_unique<HistoryStore>(m_path, HistoryStore::Mode::ReadWrite,
                                                 m_busyTimeoutMs);
    } catch (const EngineError &failure) {
        // Said once: the run is neither shown with its history nor kept.
        m_failed = true;
        m_warn("this run is not kept in the history: " + failure.message());
    }
    return m_store.get();
}

std::vector<HistoryRun> HistoryRecorder::latest(size_t count)
{
    HistoryStore *history = store();
    if (!history)
        return {};
    try {
        return history->latest(count);
    } catch (const EngineError &failure) {
        // Only the page's earlier runs are lost; the store stays open for record.
        m_warn("the result page shows no earlier runs: " + failure.message());
        return {};
    }
}

bool HistoryRecorder::record(const HistoryRun &run)
{
    HistoryStore *history = store();
    if (!history)
        return false;
    try {
        history->record(run);
        return true;
    } catch (const EngineError &failure) {
        m_warn("this run is not kept in the history: " + failure.message());
        return false;
    }
}
