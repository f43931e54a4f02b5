#pragma once

#include "curleasy.h"
#include "measurement.h"

#include <functional>

// Idle latency: round trips on one warm keep-alive connection (whoami's
// answer the first of them), a tenth of a second apart at the least, with
// a progress report after each.
class IdleLatency
{
public:
    using Progress = std::function<void(const PingProgress &)>;

    IdleLatency(const Server &server, const ConnectionSettings &settings, int samples,
                Progress progress);
    // A round trip already measured on the same warm connection: the first
    // sample, one probe fewer on a long path.
    void countFirst(double ms);
    IdleLatencyResult run();

private:
    Server m_server;
    ConnectionSettings m_settings;
    int m_samples = 10;
    Progress m_progress;
    double m_firstMs = -1.0; // none when negative
};
