#pragma once

#include "clock.h"
#include "curleasy.h"
#include "curlmulti.h"
#include "latencyprobe.h"
#include "measurement.h"
#include "stabilitytracker.h"
#include "throughputledger.h"
#include "transfer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A download or upload phase: parallel connections, added while the total
// still rises; a separate connection probing latency under load; a report
// every quarter second; an early end once the figure is stable.
class ThroughputPhase : private Transfer::Observer
{
public:
    using Progress = std::function<void(const PhaseProgress &)>;

    ThroughputPhase(Direction direction, const Server &server, const ConnectionSettings &settings,
                    double maxSeconds, Progress progress);
    ~ThroughputPhase() override;

    PhaseResult run();

private:
    void received(TimePoint at, uint64_t bytes) override;
    void confirmed(TimePoint from, TimePoint to, uint64_t bytes) override;
    void moved(TimePoint at) override;
    void failedRequest(const std::string &why, bool fatal) override;

    // Returns true when the phase should end.
    bool tick(TimePoint now);
    void rampUp(double elapsed, double confirmed);
    void addConnections(int count);
    void probeLatency(TimePoint now);
    void collectLatency();
    void checkHealth(TimePoint now) const;
    void drain();
    // Seconds up to which every byte of the phase is booked.
    double confirmedUntil(TimePoint now) const;
    double since(TimePoint at) const;
    PhaseProgress progressAt(double elapsed, double confirmed, double fraction) const;

    Direction m_direction = Direction::Download;
    Server m_server;
    ConnectionSettings m_settings;
    double m_maxSeconds = 10.0;
    Progress m_progress;

    // The multi handle outlives the requests that use it.
    CurlMulti m_multi;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::unique_ptr<LatencyProbe> m_probe;
    ThroughputLedger m_ledger;
    StabilityTracker m_stability;
    std::vector<LatencySample> m_latency;

    TimePoint m_start;
    TimePoint m_lastMoved;
    TimePoint m_lastProbe;
    double m_lastChange = 0.0;
    double m_nextRampCheck = 1.0;
    double m_rampBase = -1.0;
    bool m_settled = false;
    bool m_fatal = false;
    std::string m_lastFailure;
};
