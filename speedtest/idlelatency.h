#pragma once

#include "curleasy.h"
#include "measurement.h"

#include <functional>

// Idle latency: round trips on one warm keep-alive connection, spaced a
// quarter of a second apart, with a progress report after each.
class IdleLatency
{
public:
    using Progress = std::function<void(const PingProgress &)>;

    IdleLatency(const Server &server, const ConnectionSettings &settings, int samples,
                Progress progress);
    IdleLatencyResult run();

private:
    Server m_server;
    ConnectionSettings m_settings;
    int m_samples = 10;
    Progress m_progress;
};
