#pragma once

#include "server.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Plain records of what a run observed. Every figure in them was measured;
// a figure that could not be measured is marked absent, never guessed.

struct LatencySample
{
    double at = 0.0; // seconds since the phase began, when the probe was sent
    double ms = 0.0;
    bool timedOut = false; // no answer in time: `ms` is the timeout
};

struct LatencyStats
{
    size_t count = 0; // the figures below are valid when count > 0
    size_t timeouts = 0; // samples that are a probe's timeout
    double median = 0.0;
    double iqm = 0.0;
    double low = 0.0;
    double high = 0.0;
    double jitter = 0.0; // valid when count > 1

    static LatencyStats of(const std::vector<LatencySample> &samples);
};

struct PingProgress
{
    LatencyStats stats;
    double progress = 0.0;
};

struct PhaseProgress
{
    double progress = 0.0;
    double elapsedMs = 0.0;
    uint64_t bytes = 0;
    bool hasBandwidth = false;
    double bandwidth = 0.0; // bytes per second
    int connections = 0;
};

struct PhaseResult
{
    bool hasBandwidth = false;
    double bandwidth = 0.0; // bytes per second over the stable window
    std::string unmeasured; // why there is no bandwidth
    uint64_t bytes = 0; // every payload byte moved in the phase
    double elapsedMs = 0.0;
    double windowFrom = 0.0; // seconds since the phase began
    double windowTo = 0.0;
    int connections = 0;
    bool stoppedEarly = false;
    double step = 0.25;
    std::vector<double> rates; // bytes per second in consecutive steps
    std::vector<LatencySample> latency; // loaded latency, probes sent in the window
    double cpuSeconds = 0.0; // the engine's own processor time in the phase
    // The engine kept a core busy all phase: the line may be faster than
    // the figure says.
    bool engineLimited = false;
};

struct IdleLatencyResult
{
    std::vector<LatencySample> samples;
    LatencyStats stats;
};

struct InterfaceInfo
{
    bool found = false; // the local address matched a system interface
    std::string internalIp;
    std::string name;
    std::string macAddr; // empty when the interface has no hardware address
    bool isVpn = false;
};

struct TestStart
{
    std::string timestamp;
    Server server;
    std::string serverIp; // address actually connected
    std::string proxy; // proxy the run went through, without credentials
    long serverPort = 0;
    InterfaceInfo interface;
    bool hasWhoami = false;
    std::string isp;
    std::string externalIp;
};

struct RunResult
{
    TestStart start;
    IdleLatencyResult ping;
    PhaseResult download;
    PhaseResult upload;
    std::string timestamp;
    std::string id;
    std::string reportUrl; // empty when the report could not be written
};
