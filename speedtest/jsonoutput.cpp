/*
 * Turns engine events into single-line JSON messages. Each handler builds an object through
 * begin(), which waits out the pause since the previous line and stamps type and timestamp, then
 * hands it to write(), which prints, flushes and records the time. Progress messages (ping and
 * phase) are dropped when progress is off; server lists, results and log messages always go out.
 * Latencies are rounded to thousandths of a millisecond, fractions to four places, and bandwidth
 * and elapsed time to whole numbers.
 */
#include "jsonoutput.h"

#include "engineerror.h"
#include "timestamp.h"

#include <cmath>
#include <thread>

using nlohmann::ordered_json;

namespace {

// Minimum gap between two lines, measured from the end of the previous write.
constexpr auto kLineSpacing = std::chrono::milliseconds(250);

// Rounds to three decimals, e.g. 12.34567 ms scales to 12345.67, rounds to 12346, giving 12.346.
double ms3(double ms)
{
    return std::round(ms * 1000.0) / 1000.0;
}

// Progress fraction to four places, e.g. 0.123456 becomes 0.1235; anything at or above 1 is
// reported as exactly 1.
double fraction(double value)
{
    return value >= 1.0 ? 1.0 : std::round(value * 10000.0) / 10000.0;
}

ordered_json latencyGroup(const LatencyStats &stats)
{
    ordered_json group;
    group["iqm"] = ms3(stats.iqm);
    group["low"] = ms3(stats.low);
    group["high"] = ms3(stats.high);
    // Jitter needs two samples, so a single sample gives a group without it.
    if (stats.count > 1)
        group["jitter"] = ms3(stats.jitter);
    group["samples"] = stats.count;
    group["timeouts"] = stats.timeouts;
    return group;
}

} // namespace

JsonOutput::JsonOutput(std::ostream &out, bool progress)
    : m_out(out)
    , m_progress(progress)
{ }

void JsonOutput::serverList(const std::vector<Server> &servers)
{
    ordered_json message = begin("serverList");
    ordered_json list = ordered_json::array();
    for (const Server &server : servers) {
        // Field names differ from the Server members: the sponsor is shown as name and the
        // server's name as location.
        list.push_back({ { "id", server.id },
                         { "name", server.sponsor },
                         { "location", server.name },
                         { "country", server.country },
                         { "host", server.address },
                         { "port", server.port } });
    }
    message["servers"] = list;
    write(message);
}

void JsonOutput::testStart(const TestStart &start)
{
    ordered_json message = begin("testStart");
    // Written only when hasWhoami is set; otherwise the key is absent.
    if (start.hasWhoami)
        message["isp"] = start.isp;
    message["interface"] = interfaceJson(start);
    message["server"] = serverJson(start);
    write(message);
}

void JsonOutput::ping(const PingProgress &progress)
{
    if (!m_progress)
        return;
    // Round trips come faster than lines may go out; waiting for the line
    // would space the probes by the output's pace, so a step that comes too
    // soon is left out. The last one always goes.
    if (progress.progress < 1.0 && m_wroteLine && Clock::now() < m_lastLine + kLineSpacing)
        return;
    ordered_json message = begin("ping");
    ordered_json group;
    // Progress reports the median as latency, and jitter only from the second sample on.
    if (progress.stats.count > 1)
        group["jitter"] = ms3(progress.stats.jitter);
    group["latency"] = ms3(progress.stats.median);
    group["low"] = ms3(progress.stats.low);
    group["high"] = ms3(progress.stats.high);
    group["progress"] = fraction(progress.progress);
    message["ping"] = group;
    write(message);
}

void JsonOutput::phase(Direction direction, const PhaseProgress &progress)
{
    if (!m_progress)
        return;
    const char *type = direction == Direction::Download ? "download" : "upload";
    // The same word is both the message type and the key of its group.
    ordered_json message = begin(type);
    ordered_json group;
    if (progress.hasBandwidth)
        group["bandwidth"] = static_cast<long long>(std::llround(progress.bandwidth));
    group["bytes"] = progress.bytes;
    group["elapsed"] = static_cast<long long>(std::llround(progress.elapsedMs));
    group["progress"] = fraction(progress.progress);
    group["connections"] = progress.connections;
    message[type] = group;
    write(message);
}

void JsonOutput::result(const RunResult &result)
{
    ordered_json message = begin("result");
    if (result.start.hasWhoami)
        message["isp"] = result.start.isp;
    ordered_json ping;
    // Unlike progress lines, the final ping group always carries jitter, which stays zero when
    // fewer than two samples were taken.
    ping["jitter"] = ms3(result.ping.stats.jitter);
    ping["latency"] = ms3(result.ping.stats.median);
    ping["low"] = ms3(result.ping.stats.low);
    ping["high"] = ms3(result.ping.stats.high);
    message["ping"] = ping;
    message["download"] = phaseJson(result.download);
    message["upload"] = phaseJson(result.upload);
    message["server"] = serverJson(result.start);
    message["interface"] = interfaceJson(result.start);
    if (!result.start.proxy.empty())
        message["proxy"] = result.start.proxy;
    ordered_json id;
    id["id"] = result.id;
    if (!result.reportUrl.empty())
        id["url"] = result.reportUrl;
    message["result"] = id;
    write(message);
}

void JsonOutput::warning(const std::string &text)
{
    ordered_json message = begin("log");
    message["level"] = "warning";
    message["message"] = text;
    write(message);
}

void JsonOutput::error(const EngineError &error)
{
    ordered_json message = begin("log");
    message["level"] = "error";
    message["message"] = error.message();
    write(message);
}

ordered_json JsonOutput::serverJson(const TestStart &start)
{
    const Server &server = start.server;
    ordered_json group;
    // A server without an id gets only host, ip and port; the listing fields are left out.
    if (!server.id.empty()) {
        group["id"] = server.id;
        group["name"] = server.sponsor;
        group["location"] = server.name;
        group["country"] = server.country;
    }
    group["host"] = server.address;
    group["ip"] = start.serverIp;
    group["port"] = start.serverPort;
    return group;
}

ordered_json JsonOutput::interfaceJson(const TestStart &start)
{
    const InterfaceInfo &info = start.interface;
    ordered_json group;
    group["internalIp"] = info.internalIp;
    // Name, MAC and VPN flag only mean something when the address matched an interface.
    if (info.found) {
        group["name"] = info.name;
        if (!info.macAddr.empty())
            group["macAddr"] = info.macAddr;
        group["isVpn"] = info.isVpn;
    }
    if (start.hasWhoami)
        group["externalIp"] = start.externalIp;
    return group;
}

ordered_json JsonOutput::phaseJson(const PhaseResult &phase)
{
    ordered_json group;
    if (phase.hasBandwidth)
        group["bandwidth"] = static_cast<long long>(std::llround(phase.bandwidth));
    group["bytes"] = phase.bytes;
    group["elapsed"] = static_cast<long long>(std::llround(phase.elapsedMs));
    group["connections"] = phase.connections;
    // Processor seconds to the nearest millisecond.
    group["cpuTime"] = std::round(phase.cpuSeconds * 1000.0) / 1000.0;
    if (phase.engineLimited)
        group["lowerBound"] = true;
    // Loaded latency stats are recomputed from the raw samples; a phase with none has no latency
    // key.
    const LatencyStats loaded = LatencyStats::of(phase.latency);
    if (loaded.count > 0)
        group["latency"] = latencyGroup(loaded);
    return group;
}

ordered_json JsonOutput::begin(const char *type)
{
    // Blocks the caller until 250 ms have passed since the last line; the first line goes out at
    // once.
    if (m_wroteLine) {
        const TimePoint due = m_lastLine + kLineSpacing;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }
    ordered_json message;
    message["type"] = type;
    message["timestamp"] = isoTimestamp();
    return message;
}

void JsonOutput::write(const ordered_json &message)
{
    // Invalid UTF-8 from a server list is replaced rather than fatal.
    m_out << message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    m_out.flush();
    // Stamped after the flush, so time spent writing does not count toward the next pause.
    m_wroteLine = true;
    m_lastLine = Clock::now();
}
