/*
 * Converts the engine's RunResult into a HistoryRun for the store, keeping the history's rule that
 * a statistic with too few samples stays empty rather than zero. phaseOf treats download and
 * upload the same way. fromResult copies the server, connection and idle figures, then derives the
 * bufferbloat grade from the latency increase.
 */
#include "historyrun.h"

#include "report.h"

namespace {

HistoryRun::Phase phaseOf(const PhaseResult &phase)
{
    HistoryRun::Phase out;
    // A phase without a measured bandwidth leaves it empty; bytes, elapsed time and connections
    // are copied in any case.
    if (phase.hasBandwidth)
        out.bandwidthBytesPerSecond = phase.bandwidth;
    out.bytes = phase.bytes;
    out.elapsedMs = phase.elapsedMs;
    out.connections = phase.connections;
    out.cpuSeconds = phase.cpuSeconds;
    out.engineLimited = phase.engineLimited;
    out.unmeasured = phase.unmeasured;
    const LatencyStats loaded = LatencyStats::of(phase.latency);
    out.latencySamples = loaded.count;
    out.latencyTimeouts = loaded.timeouts;
    // iqm, low and high need one sample and jitter needs two, so a phase with a single probe gets
    // latency figures but no jitter.
    if (loaded.count > 0) {
        out.latencyIqmMs = loaded.iqm;
        out.latencyLowMs = loaded.low;
        out.latencyHighMs = loaded.high;
    }
    if (loaded.count > 1)
        out.latencyJitterMs = loaded.jitter;
    return out;
}

} // namespace

HistoryRun HistoryRun::fromResult(const RunResult &result, const std::string &reportPath)
{
    const TestStart &start = result.start;
    HistoryRun run;
    run.resultId = result.id;
    run.time = result.timestamp;
    run.serverId = start.server.id;
    // The list's sponsor becomes the name and the list's name field becomes the location, which
    // serverLabel shows as "Sponsor (Location)".
    run.serverName = start.server.sponsor;
    run.serverLocation = start.server.name;
    run.serverCountry = start.server.country;
    run.serverHost = start.server.host;
    run.serverIp = start.serverIp;
    run.serverPort = start.serverPort;
    run.proxy = start.proxy;
    // ISP and external address come only from whoami; the internal address is copied even when no
    // interface was found.
    if (start.hasWhoami) {
        run.isp = start.isp;
        run.externalIp = start.externalIp;
    }
    run.internalIp = start.interface.internalIp;
    if (start.interface.found) {
        run.interfaceName = start.interface.name;
        run.isVpn = start.interface.isVpn;
    }
    // Idle latency is stored as the median, unlike the loaded phases' iqm.
    const LatencyStats &idle = result.ping.stats;
    if (idle.count > 0) {
        run.idleLatencyMs = idle.median;
        run.idleLowMs = idle.low;
        run.idleHighMs = idle.high;
    }
    if (idle.count > 1)
        run.idleJitterMs = idle.jitter;
    run.download = phaseOf(result.download);
    run.upload = phaseOf(result.upload);
    run.latencyIncreaseMs = Report::latencyIncrease(result);
    // With no increase there is no grade.
    if (run.latencyIncreaseMs)
        run.bufferbloatGrade = Report::bufferbloatGrade(*run.latencyIncreaseMs);
    run.reportPath = reportPath;
    return run;
}

std::string HistoryRun::serverLabel() const
{
    // A --host run has no sponsor and is known by its ADDRESS:PORT; a sponsor without a location
    // is shown alone.
    if (serverName.empty())
        return serverHost;
    return serverLocation.empty() ? serverName : serverName + " (" + serverLocation + ")";
}
