#include "historyschema.h"

#include "historystatement.h"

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
    upload_bandwidth_bytes_per_s REAL,
    upload_bytes INTEGER NOT NULL,
    upload_elapsed_ms REAL NOT NULL,
    upload_connections INTEGER NOT NULL,
    upload_latency_iqm_ms REAL,
    upload_latency_low_ms REAL,
    upload_latency_high_ms REAL,
    upload_latency_jitter_ms REAL,
    latency_increase_ms REAL,
    bufferbloat_grade TEXT,
    report_path TEXT
);
CREATE INDEX runs_by_time ON runs (time_utc);
)";

// Column order of insertSql() and columns(); bind() and read() follow it.
#define NETVANE_HISTORY_COLUMNS                                                                    \
    "result_id, time_utc, server_id, server_name, server_location, server_country, "               \
    "server_host, server_ip, server_port, isp, external_ip, internal_ip, interface_name, "         \
    "is_vpn, idle_latency_ms, idle_jitter_ms, idle_low_ms, idle_high_ms, "                         \
    "download_bandwidth_bytes_per_s, download_bytes, download_elapsed_ms, "                        \
    "download_connections, download_latency_iqm_ms, download_latency_low_ms, "                     \
    "download_latency_high_ms, download_latency_jitter_ms, upload_bandwidth_bytes_per_s, "         \
    "upload_bytes, upload_elapsed_ms, upload_connections, upload_latency_iqm_ms, "                 \
    "upload_latency_low_ms, upload_latency_high_ms, upload_latency_jitter_ms, "                    \
    "latency_increase_ms, bufferbloat_grade, report_path"

void bindPhase(HistoryStatement &insert, int first, const HistoryRun::Phase &phase)
{
    insert.bindDouble(first, phase.bandwidthBytesPerSecond);
    insert.bindInt(first + 1, static_cast<int64_t>(phase.bytes));
    insert.bindDouble(first + 2, phase.elapsedMs);
    insert.bindInt(first + 3, phase.connections);
    insert.bindDouble(first + 4, phase.latencyIqmMs);
    insert.bindDouble(first + 5, phase.latencyLowMs);
    insert.bindDouble(first + 6, phase.latencyHighMs);
    insert.bindDouble(first + 7, phase.latencyJitterMs);
}

HistoryRun::Phase readPhase(const HistoryStatement &select, int first)
{
    HistoryRun::Phase phase;
    phase.bandwidthBytesPerSecond = select.optionalDouble(first);
    phase.bytes = static_cast<uint64_t>(select.integer(first + 1));
    phase.elapsedMs = select.real(first + 2);
    phase.connections = static_cast<int>(select.integer(first + 3));
    phase.latencyIqmMs = select.optionalDouble(first + 4);
    phase.latencyLowMs = select.optionalDouble(first + 5);
    phase.latencyHighMs = select.optionalDouble(first + 6);
    phase.latencyJitterMs = select.optionalDouble(first + 7);
    return phase;
}

} // namespace

int HistorySchema::version()
{
    return static_cast<int>(migrations().size());
}

const std::vector<const char *> &HistorySchema::migrations()
{
    // Append a step for every change; never edit a step that has shipped.
    static const std::vector<const char *> steps = { kVersion1 };
    return steps;
}

const char *HistorySchema::insertSql()
{
    return "INSERT INTO runs (" NETVANE_HISTORY_COLUMNS ") VALUES "
           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

const char *HistorySchema::columns()
{
    return NETVANE_HISTORY_COLUMNS;
}

void HistorySchema::bind(HistoryStatement &insert, const HistoryRun &run)
{
    insert.bindText(1, run.resultId);
    insert.bindText(2, run.time);
    insert.bindText(3, run.serverId);
    insert.bindText(4, run.serverName);
    insert.bindText(5, run.serverLocation);
    insert.bindText(6, run.serverCountry);
    insert.bindText(7, run.serverHost);
    insert.bindText(8, run.serverIp);
    insert.bindInt(9, run.serverPort);
    insert.bindText(10, run.isp);
    insert.bindText(11, run.externalIp);
    insert.bindText(12, run.internalIp);
    insert.bindText(13, run.interfaceName);
    insert.bindInt(14, run.isVpn ? 1 : 0);
    insert.bindDouble(15, run.idleLatencyMs);
    insert.bindDouble(16, run.idleJitterMs);
    insert.bindDouble(17, run.idleLowMs);
    insert.bindDouble(18, run.idleHighMs);
    bindPhase(insert, 19, run.download);
    bindPhase(insert, 27, run.upload);
    insert.bindDouble(35, run.latencyIncreaseMs);
    insert.bindText(36, run.bufferbloatGrade);
    insert.bindText(37, run.reportPath);
}

HistoryRun HistorySchema::read(const HistoryStatement &select)
{
    HistoryRun run;
    run.resultId = select.text(0);
    run.time = select.text(1);
    run.serverId = select.text(2);
    run.serverName = select.text(3);
    run.serverLocation = select.text(4);
    run.serverCountry = select.text(5);
    run.serverHost = select.text(6);
    run.serverIp = select.text(7);
    run.serverPort = static_cast<long>(select.integer(8));
    run.isp = select.text(9);
    run.externalIp = select.text(10);
    run.internalIp = select.text(11);
    run.interfaceName = select.text(12);
    run.isVpn = select.integer(13) != 0;
    run.idleLatencyMs = select.optionalDouble(14);
    run.idleJitterMs = select.optionalDouble(15);
    run.idleLowMs = select.optionalDouble(16);
    run.idleHighMs = select.optionalDouble(17);
    run.download = readPhase(select, 18);
    run.upload = readPhase(select, 26);
    run.latencyIncreaseMs = select.optionalDouble(34);
    run.bufferbloatGrade = select.optionalText(35);
    run.reportPath = select.text(36);
    return run;
}
