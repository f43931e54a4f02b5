/*
 * Runs the engine end to end. measure chooses a server from --host, by id or by latency. It then
 * meets the server with a whoami request, which fixes the proxy and the address used for the rest
 * of the run. Next come idle latency, download and upload in that order, and last the report and
 * history. m_settings is filled step by step with address family, proxy and pinned address, and
 * later phases copy it, so meetServer must run before any measurement.
 */
#include "speedtestrun.h"

#include "engineerror.h"
#include "historyrecorder.h"
#include "historysection.h"
#include "httpfetch.h"
#include "idlelatency.h"
#include "localinterface.h"
#include "output.h"
#include "proxysetting.h"
#include "report.h"
#include "serverlist.h"
#include "serverpicker.h"
#include "throughputphase.h"
#include "timestamp.h"
#include "whoamianswer.h"

namespace {

constexpr int kIdleSamples = 10;

} // namespace

SpeedTestRun::SpeedTestRun(const Options &options, Output &output)
    : m_options(options)
    , m_output(output)
{
    // Set first, so the server list, whoami and every phase use the same address family.
    m_settings.ipResolve = options.ipResolve;
}

void SpeedTestRun::listServers()
{
    m_output.serverList(ServerList::fetch(m_options.settingsUrl, m_settings));
}

Server SpeedTestRun::chooseServer()
{
    // --host skips the server list altogether; otherwise an id takes precedence over probing.
    if (!m_options.host.empty())
        return ServerList::fromHost(m_options.host);
    const std::vector<Server> servers = ServerList::fetch(m_options.settingsUrl, m_settings);
    if (!m_options.serverId.empty())
        return ServerList::find(servers, m_options.serverId);
    return ServerPicker::pick(servers, m_settings);
}

TestStart SpeedTestRun::meetServer(const Server &server)
{
    TestStart start;
    start.server = server;
    // The proxy depends on the server's address, so it is read only once the server is known; it
    // is kept in m_settings for every later request.
    const ProxySetting proxy = ProxySetting::fromEnvironment("http", server.address);
    m_settings.proxy = proxy.url;
    start.proxy = proxy.shown();
    ConnectionSettings warm = m_settings;
    // Only this copy carries m_warm's handle, so whoami's connection can serve the idle pings
    // while throughput phases, built from m_settings, open their own.
    warm.share = m_warm.handle();
    HttpFetch whoami(server.baseUrl() + "whoami", warm, 10000);
    whoami.run();
    // Only a transfer with no HTTP status at all is fatal; an error status still shows the server
    // is reachable, and the run goes on.
    if (!whoami.succeeded() && whoami.status() == 0) {
        throw EngineError(EngineError::Kind::Network,
                          "cannot reach " + server.host + ": " + whoami.failure());
    }
    start.serverIp = whoami.easy().primaryIp();
    start.serverPort = whoami.easy().primaryPort();
    // A name may resolve to other addresses later in the run (round-robin
    // DNS, a second address family): every connection goes where this one
    // went. Through a proxy, the proxy resolves.
    if (proxy.url.empty() && !start.serverIp.empty() && start.serverIp != server.address) {
        const bool v6 = start.serverIp.find(':') != std::string::npos;
        // Pins the name to the address whoami reached, as host:port:address with IPv6 bracketed,
        // e.g. "speed.example:8080:[2001:db8::1]".
        m_settings.resolve = { server.address + ":" + std::to_string(server.port) + ":"
                               + (v6 ? "[" + start.serverIp + "]" : start.serverIp) };
    }
    // The local address whoami used tells which interface the run goes through.
    start.interface = LocalInterface::find(whoami.easy().localIp());
    // A proxy would still open its own connection to the server then.
    if (whoami.succeeded() && proxy.url.empty())
        m_whoamiMs = whoami.easy().exchangeMs();
    if (whoami.succeeded()) {
        // A server without whoami still measures; its figures are left out.
        WhoamiAnswer answer;
        if (WhoamiAnswer::parse(whoami.body(), answer)) {
            start.hasWhoami = true;
            start.externalIp = answer.ip;
            start.isp = answer.isp;
        }
    }
    if (!start.hasWhoami)
        m_output.warning("the server did not say how it sees this client (/speedtest/whoami)");
    start.timestamp = isoTimestamp();
    return start;
}

void SpeedTestRun::measure()
{
    RunResult result;
    result.start = meetServer(chooseServer());
    m_output.testStart(result.start);

    const Server &server = result.start.server;
    ConnectionSettings warm = m_settings;
    warm.share = m_warm.handle();
    IdleLatency idle(server, warm, kIdleSamples,
                     [this](const PingProgress &progress) { m_output.ping(progress); });
    // The whoami round trip counts as the first idle sample.
    if (m_whoamiMs >= 0.0)
        idle.countFirst(m_whoamiMs);
    result.ping = idle.run();

    ThroughputPhase::PathHints hints;
    // The median idle latency in ms becomes seconds for the phases; it is zero when no ping
    // answered.
    hints.baseRtt = result.ping.stats.count > 0 ? result.ping.stats.median / 1000.0 : 0.0;
    // Download runs first, so upload receives the download rate as its earlierRate hint.
    for (const Direction direction : { Direction::Download, Direction::Upload }) {
        ThroughputPhase phase(direction, server, m_settings, m_options.durationSeconds, hints,
                              [this, direction](const PhaseProgress &progress) {
                                  m_output.phase(direction, progress);
                              });
        // A reference into result, so the phase's figures land in the result directly.
        PhaseResult &figures = direction == Direction::Download ? result.download : result.upload;
        figures = phase.run();
        // An unmeasured direction passes 0, so the next phase gets no rate hint from it.
        hints.earlierRate = figures.hasBandwidth ? figures.bandwidth : 0.0;
        const char *name = direction == Direction::Download ? "download" : "upload";
        if (!figures.hasBandwidth)
            m_output.warning(std::string(name) + " not measured: " + figures.unmeasured);
        if (figures.engineLimited) {
            m_output.warning(std::string(name)
                             + ": the engine kept a processor core busy throughout; the line "
                               "may be faster than measured");
        }
    }

    result.timestamp = isoTimestamp();
    result.id = Report::newId();
    // The history never stands between a run and its result: failures are
    // warnings.
    HistoryRecorder history(m_options.historyFile,
                            [this](const std::string &text) { m_output.warning(text); });
    // One slot fewer than the chart holds, since this run is appended next.
    std::vector<HistoryRun> runs = history.latest(HistorySection::kChartRuns - 1);
    // The report path is computed before writing, so the run handed to Report::write already
    // carries it.
    runs.push_back(
        HistoryRun::fromResult(result, Report::filePath(result.id, m_options.reportDir)));
    try {
        result.reportUrl = Report::write(result, m_options.reportDir, runs);
    } catch (const EngineError &failure) {
        m_output.warning(failure.message());
        // When the report fails, the history entry keeps no path to a page that was not written.
        runs.back().reportPath.clear();
    }
    // Recorded whether or not the report was written.
    history.record(runs.back());
    m_output.result(result);
}
