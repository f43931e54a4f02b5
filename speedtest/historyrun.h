#pragma once

#include "measurement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One completed run as the history keeps it: the figures of the result
// with their units in the names. A figure that was not measured is empty,
// never zero, so the history can tell "nothing measured" from "nothing
// moved".
struct HistoryRun
{
    struct Phase
    {
        std::optional<double> bandwidthBytesPerSecond;
        uint64_t bytes = 0;
        double elapsedMs = 0.0;
        int connections = 0;
        // Latency on a separate connection while the phase ran.
        std::optional<double> latencyIqmMs;
        std::optional<double> latencyLowMs;
        std::optional<double> latencyHighMs;
        std::optional<double> latencyJitterMs;
        size_t latencySamples = 0;
        size_t latencyTimeouts = 0; // probes that had no answer in time
        double cpuSeconds = 0.0; // the engine's own processor time
        bool engineLimited = false; // the figure is a lower bound
        std::string unmeasured; // why there is no bandwidth
    };

    std::string resultId;
    std::string time; // ISO-8601 UTC, as in the result message
    std::string serverId; // empty for --host
    std::string serverName; // the list's sponsor
    std::string serverLocation;
    std::string serverCountry;
    std::string serverHost; // ADDRESS:PORT
    std::string serverIp; // address actually connected
    long serverPort = 0;
    std::string proxy; // empty: a direct connection
    std::string isp; // empty without whoami
    std::string externalIp;
    std::string internalIp;
    std::string interfaceName;
    bool isVpn = false;
    std::optional<double> idleLatencyMs; // median
    std::optional<double> idleJitterMs;
    std::optional<double> idleLowMs;
    std::optional<double> idleHighMs;
    Phase download;
    Phase upload;
    std::optional<double> latencyIncreaseMs; // under load, over the idle median
    std::optional<std::string> bufferbloatGrade;
    std::string reportPath; // empty when the page could not be written

    static HistoryRun fromResult(const RunResult &result, const std::string &reportPath);
    // The label people know a server by: "Sponsor (Location)" or the host.
    std::string serverLabel() const;
};
