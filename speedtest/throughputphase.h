#pragma once

#include "ackcounter.h"
#include "clock.h"
#include "curleasy.h"
#include "curlmulti.h"
#include "latencyprobe.h"
#include "measurement.h"
#include "phasepolicy.h"
#include "throughputledger.h"
#include "transfer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A download or upload phase: parallel connections, added while the total
// still rises; two connections of their own probing latency under load; a
// report every quarter second; an early end once the figure is stable and
// the loaded round trips can be graded.
class ThroughputPhase : private Transfer::Observer
{
public:
    using Progress = std::function<void(const PhaseProgress &)>;

    // What the run knows of the path before the phase.
    struct PathHints
    {
        double baseRtt = 0.0; // idle round trip in seconds (0 when unknown)
        // The phase before on the same path moved this many bytes a second
        // (0 when there was none).
        double earlierRate = 0.0;
    };

    ThroughputPhase(Direction direction, const Server &server, const ConnectionSettings &settings,
                    double maxSeconds, const PathHints &hints, Progress progress);
    ~ThroughputPhase() override;

    PhaseResult run();

private:
    void received(TimePoint at, uint64_t bytes) override;
    void confirmed(TimePoint from, TimePoint to, uint64_t bytes) override;
    void moved(TimePoint at) override;
    void failedRequest(const std::string &why, bool fatal) override;

    // Returns true when the phase should end.
    bool tick(TimePoint now);
    // Whether the window up to `confirmed` holds the loaded round trips a
    // bufferbloat grade needs: a phase that ends early keeps them. On a
    // slow line the probes go seconds apart.
    bool enoughToGrade(double confirmed) const;
    void addConnections(int count);
    void sampleUploads(TimePoint now);
    void probeLatency(TimePoint now);
    void collectLatency();
    void checkHealth(TimePoint now) const;
    // Ends every request; returns the time up to which all bytes are booked.
    double finish(TimePoint now);
    // Every connection counts its bytes as they cross the line.
    bool countsLive() const;
    // Seconds up to which every byte of the phase is booked.
    double confirmedUntil(TimePoint now) const;
    double since(TimePoint at) const;
    PhaseProgress progressAt(double elapsed, double confirmed, double fraction) const;

    Direction m_direction = Direction::Download;
    Server m_server;
    ConnectionSettings m_settings;
    double m_maxSeconds = 10.0;
    Progress m_progress;

    // Connections report to the counter while the multi holds them, so it
    // outlives the multi; the multi outlives the requests that use it.
    AckCounter m_acks;
    CurlMulti m_multi;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::vector<std::unique_ptr<LatencyProbe>> m_probes;
    ThroughputLedger m_ledger;
    PhasePolicy m_policy;
    std::vector<LatencySample> m_latency;

    TimePoint m_start;
    TimePoint m_lastMoved;
    TimePoint m_lastProbe;
    TimePoint m_lastSample;
    bool m_fatal = false;
    std::string m_lastFailure;
};
