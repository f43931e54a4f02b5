/*
 * Holds the SQLite layout of the run history and the mapping between a HistoryRun and a row. The
 * schema is a list of migration steps, and their count is the version. One column list, built by
 * macros, serves both insertSql() and columns(). bind() and read() walk that same order, bind()
 * with 1-based placeholders and read() with 0-based result columns. A new column therefore has to
 * go into the step, the macros, both walkers and the placeholder count together.
 */
#include "historyschema.h"

#include "historystatement.h"

#include <string>

namespace {

// Units are part of the column names: bandwidth in bytes per second (as
// in the engine's JSON), latency and durations in milliseconds, times in
// ISO-8601 UTC, which sorts as text. NULL means the figure was not
// measured.
const char kVersion1[] = R"(
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    result_id TEXT NOT NULL UNIQUE,
    time_utc TEXT NOT NULL,
    server_id TEXT,
    server_name TEXT,
    server_location TEXT,
    server_country TEXT,
    server_host TEXT NOT NULL,
    server_ip TEXT,
    server_port INTEGER,
    proxy TEXT,
    isp TEXT,
    external_ip TEXT,
    internal_ip TEXT,
    interface_name TEXT,
    is_vpn INTEGER NOT NULL DEFAULT 0,
    idle_latency_ms REAL,
    idle_jitter_ms REAL,
    idle_low_ms REAL,
    idle_high_ms REAL,
    download_bandwidth_bytes_per_s REAL,
    download_bytes INTEGER NOT NULL,
    download_elapsed_ms REAL NOT NULL,
    download_connections INTEGER NOT NULL,
    download_latency_iqm_ms REAL,
    download_latency_low_ms REAL,
    download_latency_high_ms REAL,
    download_latency_jitter_ms REAL,
    download_latency_samples INTEGER NOT NULL DEFAULT 0,
    download_latency_timeouts INTEGER NOT NULL DEFAULT 0,
    download_cpu_s REAL,
    download_engine_limited INTEGER NOT NULL DEFAULT 0,
    download_unmeasured TEXT,
    upload_bandwidth_bytes_per_s REAL,
    upload_bytes INTEGER NOT NULL,
    upload_elapsed_ms REAL NOT NULL,
    upload_connections INTEGER NOT NULL,
    upload_latency_iqm_ms REAL,
    upload_latency_low_ms REAL,
    upload_latency_high_ms REAL,
    upload_latency_jitter_ms REAL,
    upload_latency_samples INTEGER NOT NULL DEFAULT 0,
    upload_latency_timeouts INTEGER NOT NULL DEFAULT 0,
    upload_cpu_s REAL,
    upload_engine_limited INTEGER NOT NULL DEFAULT 0,
    upload_unmeasured TEXT,
    latency_increase_ms REAL,
    bufferbloat_grade TEXT,
    report_path TEXT
);
CREATE INDEX runs_by_time ON runs (time_utc);
)";

// Column order of insertSql() and columns(); bind() and read() follow it.
#define NETVANE_HISTORY_PHASE_COLUMNS(phase)                                                       \
    phase "_bandwidth_bytes_per_s, " phase "_bytes, " phase "_elapsed_ms, " phase                  \
          "_connections, " phase "_latency_iqm_ms, " phase "_latency_low_ms, " phase               \
          "_latency_high_ms, " phase "_latency_jitter_ms, " phase "_latency_samples, " phase       \
          "_latency_timeouts, " phase "_cpu_s, " phase "_engine_limited, " phase "_unmeasured, "

// Holds 48 names in all: 19 for the run, 13 for each phase, then 3 more. The trailing ", " in the
// phase macro lets "upload" and the last names follow directly.
#define NETVANE_HISTORY_COLUMNS                                                                    \
    "result_id, time_utc, server_id, server_name, server_location, server_country, "               \
    "server_host, server_ip, server_port, proxy, isp, external_ip, internal_ip, "                  \
    "interface_name, is_vpn, idle_latency_ms, idle_jitter_ms, idle_low_ms, "                       \
    "idle_high_ms, " NETVANE_HISTORY_PHASE_COLUMNS("download") NETVANE_HISTORY_PHASE_COLUMNS(      \
        "upload") "latency_increase_ms, bufferbloat_grade, report_path"

// Columns per phase in that list.
constexpr int kPhaseColumns = 13;

// first is 20 for download and 33 for upload; offsets 0 to 12 follow the phase macro's order.
void bindPhase(HistoryStatement &insert, int first, const HistoryRun::Phase &phase)
{
    insert.bindDouble(first, phase.bandwidthBytesPerSecond);
    // Counts go in as signed 64-bit integers, SQLite's integer type.
    insert.bindInt(first + 1, static_cast<int64_t>(phase.bytes));
    insert.bindDouble(first + 2, phase.elapsedMs);
    insert.bindInt(first + 3, phase.connections);
    insert.bindDouble(first + 4, phase.latencyIqmMs);
    insert.bindDouble(first + 5, phase.latencyLowMs);
    insert.bindDouble(first + 6, phase.latencyHighMs);
    insert.bindDouble(first + 7, phase.latencyJitterMs);
    insert.bindInt(first + 8, static_cast<int64_t>(phase.latencySamples));
    insert.bindInt(first + 9, static_cast<int64_t>(phase.latencyTimeouts));
    insert.bindDouble(first + 10, phase.cpuSeconds);
    insert.bindInt(first + 11, phase.engineLimited ? 1 : 0);
    insert.bindText(first + 12, phase.unmeasured);
}

// first is the result column of the phase's first name: 19 for download, 32 for upload, one lower
// than the placeholders.
HistoryRun::Phase readPhase(const HistoryStatement &select, int first)
{
    HistoryRun::Phase phase;
    phase.bandwidthBytesPerSecond = select.optionalDouble(first);
    // Read back through the same casts that bindPhase used.
    phase.bytes = static_cast<uint64_t>(select.integer(first + 1));
    phase.elapsedMs = select.real(first + 2);
    phase.connections = static_cast<int>(select.integer(first + 3));
    phase.latencyIqmMs = select.optionalDouble(first + 4);
    phase.latencyLowMs = select.optionalDouble(first + 5);
    phase.latencyHighMs = select.optionalDouble(first + 6);
    phase.latencyJitterMs = select.optionalDouble(first + 7);
    phase.latencySamples = static_cast<size_t>(select.integer(first + 8));
    phase.latencyTimeouts = static_cast<size_t>(select.integer(first + 9));
    phase.cpuSeconds = select.real(first + 10);
    phase.engineLimited = select.integer(first + 11) != 0;
    phase.unmeasured = select.text(first + 12);
    return phase;
}

} // namespace

int HistorySchema::version()
{
    // One step per version: with only kVersion1 this is 1, and appending a step raises it.
    return static_cast<int>(migrations().size());
}

const std::vector<const char *> &HistorySchema::migrations()
{
    // Append a step for every change; never edit a step that has shipped.
    static const std::vector<const char *> steps = { kVersion1 };
    // A static vector built once. Editing a shipped step would leave databases made by it with a
    // layout the version number no longer describes.
    return steps;
}

const char *HistorySchema::insertSql()
{
    // One placeholder per column: 19 for the run, 13 per phase, 3 after.
    static const std::string sql = [] {
        std::string text = "INSERT INTO runs (" NETVANE_HISTORY_COLUMNS ") VALUES (?";
        // Starts after the first "?" and adds 47 more, 48 in all, one for each name in
        // NETVANE_HISTORY_COLUMNS.
        for (int i = 1; i < 19 + 2 * kPhaseColumns + 3; ++i)
            text += ", ?";
        return text + ")";
    }();
    // The string is static and built once, so the returned pointer stays valid for the rest of the
    // program.
    return sql.c_str();
}

const char *HistorySchema::columns()
{
    // Concatenated at compile time; read() expects a SELECT of these names in this order.
    return NETVANE_HISTORY_COLUMNS;
}

void HistorySchema::bind(HistoryStatement &insert, const HistoryRun &run)
{
    // Placeholders 1 to 19 are the run's own fields in column order.
    insert.bindText(1, run.resultId);
    insert.bindText(2, run.time);
    insert.bindText(3, run.serverId);
    insert.bindText(4, run.serverName);
    insert.bindText(5, run.serverLocation);
    insert.bindText(6, run.serverCountry);
    insert.bindText(7, run.serverHost);
    insert.bindText(8, run.serverIp);
    insert.bindInt(9, run.serverPort);
    insert.bindText(10, run.proxy);
    insert.bindText(11, run.isp);
    insert.bindText(12, run.externalIp);
    insert.bindText(13, run.internalIp);
    insert.bindText(14, run.interfaceName);
    insert.bindInt(15, run.isVpn ? 1 : 0);
    insert.bindDouble(16, run.idleLatencyMs);
    insert.bindDouble(17, run.idleJitterMs);
    insert.bindDouble(18, run.idleLowMs);
    insert.bindDouble(19, run.idleHighMs);
    // Download takes placeholders 20 to 32 and upload 33 to 45.
    bindPhase(insert, 20, run.download);
    bindPhase(insert, 20 + kPhaseColumns, run.upload);
    // after is 46: increase, grade and report path take 46, 47 and 48, the last placeholder.
    const int after = 20 + 2 * kPhaseColumns;
    insert.bindDouble(after, run.latencyIncreaseMs);
    insert.bindText(after + 1, run.bufferbloatGrade);
    insert.bindText(after + 2, run.reportPath);
}

HistoryRun HistorySchema::read(const HistoryStatement &select)
{
    HistoryRun run;
    // Result columns 0 to 18 mirror placeholders 1 to 19, one lower.
    run.resultId = select.text(0);
    run.time = select.text(1);
    run.serverId = select.text(2);
    run.serverName = select.text(3);
    run.serverLocation = select.text(4);
    run.serverCountry = select.text(5);
    run.serverHost = select.text(6);
    run.serverIp = select.text(7);
    run.serverPort = static_cast<long>(select.integer(8));
    run.proxy = select.text(9);
    run.isp = select.text(10);
    run.externalIp = select.text(11);
    run.internalIp = select.text(12);
    run.interfaceName = select.text(13);
    run.isVpn = select.integer(14) != 0;
    run.idleLatencyMs = select.optionalDouble(15);
    run.idleJitterMs = select.optionalDouble(16);
    run.idleLowMs = select.optionalDouble(17);
    run.idleHighMs = select.optionalDouble(18);
    run.download = readPhase(select, 19);
    run.upload = readPhase(select, 19 + kPhaseColumns);
    // after is 45, so the last three names are read from 45 to 47.
    const int after = 19 + 2 * kPhaseColumns;
    run.latencyIncreaseMs = select.optionalDouble(after);
    run.bufferbloatGrade = select.optionalText(after + 1);
    run.reportPath = select.text(after + 2);
    return run;
}
