#pragma once

#include <string>
#include <vector>

class ThroughputLedger;
struct LatencySample;

// The stretch of a phase its figure is taken from, in seconds since the
// phase began.
struct PhaseWindow
{
    double from = 0.0;
    double to = 0.0;

    double length() const;
};

// Decides, from the bytes booked so far, when a download or upload adds
// connections, when its figure has settled, and which stretch of time the
// figure comes from. It only reads the ledger, so recorded or synthetic
// traces can drive it without a network.
class PhasePolicy
{
public:
    struct Limits
    {
        int maxConnections = 16;
        double maxSeconds = 10.0;
        // Idle round trip of the path: TCP needs a few of them to settle.
        double baseRtt = 0.0;
        // Connections to begin with on a short path: on a slow line with a
        // short queue fewer flows leave it idle while one of them waits out
        // a retransmission timeout.
        int initialConnections = 4;
        // Connections to begin with at most, however long the path.
        int maxInitialConnections = 8;
    };

    explicit PhasePolicy(const Limits &limits);

    // Connections to open at the start: slow start takes longer the longer
    // the path, and parallel flows open the line's window sooner.
    int initialConnections() const;

    // Whether the loaded round trips probed up to `elapsed` stand well above
    // the idle one: the line's bottleneck holds a queue.
    bool queueing(double elapsed, const std::vector<LatencySample> &samples) const;
    // One look at the phase (every quarter second); `confirmed` is the time
    // up to which every byte is booked; `queueing` is the answer above.
    // Returns the connections to add now.
    int rampUp(double elapsed, double confirmed, const ThroughputLedger &ledger, int connections,
               bool queueing);
    // True once connections are no longer added and the figure holds still:
    // the phase may end before its deadline.
    bool stable(double elapsed, double confirmed, const ThroughputLedger &ledger) const;
    bool settled() const;
    double lastChange() const;

    // Where the figure of a phase that ended at `end` comes from: after the
    // last change of connections has settled and past any ramp still
    // visible in the data.
    PhaseWindow window(double end, const ThroughputLedger &ledger) const;
    // Why the window cannot give a figure, or empty when it can.
    std::string unmeasurable(const PhaseWindow &window, const ThroughputLedger &ledger) const;
    // No data moved for longer than the path can explain.
    bool stalled(double elapsed, double lastMoved) const;

private:
    double settleTime() const;
    double rampSettleTime() const;
    double rampSlice(double confirmed, const ThroughputLedger &ledger) const;
    double sliceLength() const;
    // Whether the last four slices of `slice` seconds up to `confirmed`
    // spread by less than a stable end may; `mean` is the window's rate.
    bool slicesAgree(double confirmed, double slice, double mean, const PhaseWindow &span,
                     const ThroughputLedger &ledger) const;
    // Whether a line too slow for slices of the usual length (`slice` is
    // the stretched one) counts its bytes along a straight line.
    bool straight(double slice, const PhaseWindow &span, const ThroughputLedger &ledger) const;
    // The rate the phase ended with, from `latest` to `end`, that the data
    // after `from` is judged by, and the first time after `from` a slice
    // came close to it (negative when none did).
    struct Reach
    {
        double rate = 0.0;
        double at = -1.0;
    };
    Reach reach(double from, double latest, double end, const ThroughputLedger &ledger) const;
    // The middle of the half slices' rates from `from` to `end`.
    double middleRate(double from, double end, const ThroughputLedger &ledger) const;
    // The first time from `from` to `latest` a slice of data (ending by
    // `end`) came close to `final` (negative when none did).
    double firstReach(double from, double latest, double end, double final,
                      const ThroughputLedger &ledger) const;
    // Where the climb to the rate ended: after the first slice that came
    // close, where a slice carried the rate itself (`from` when none came
    // close).
    double reachedAt(double from, double latest, const Reach &reached,
                     const ThroughputLedger &ledger) const;
    // The first time from `at` to `until` a slice carried the rate
    // `final` itself (`at` when none did).
    double closer(double at, double until, double slice, double final,
                  const ThroughputLedger &ledger) const;
    // Where a phase ends steady: the first time after `from` the count
    // stands on the line the end draws back at its own rate, past the last
    // stretch that ran below it (`from` when the end is not steady).
    double afterLastDip(double from, double latest, double end,
                        const ThroughputLedger &ledger) const;
    // Where the window ends: `end`, or where a hole began whose bytes the
    // line carried but TCP still held back at `end`.
    double beforeHeldEnd(double from, double end, const ThroughputLedger &ledger) const;
    // `from` moved to where the hole it falls in began (no further back
    // than `earliest`) or, where that too is inside a hole, ended (no
    // later than `latest`): where bytes held back at `from` are handed
    // over later, the count climbs above the line from `from` to `end`.
    // `final` is the rate the phase ended with.
    double outOfHole(double from, double earliest, double latest, double end, double final,
                     const ThroughputLedger &ledger) const;
    // The window with its ends moved off bytes TCP held back at them.
    // `line` is the rate the phase ended with.
    PhaseWindow unheld(const PhaseWindow &span, double line, const ThroughputLedger &ledger) const;
    // `span`, or where it holds too few bytes to measure, begun at
    // `earliest` if that gives enough.
    PhaseWindow withEnoughBytes(const PhaseWindow &span, double earliest,
                                const ThroughputLedger &ledger) const;

    Limits m_limits;
    double m_lastChange = 0.0;
    double m_base = -1.0;
    // When the probes began to show the queue they still show (negative
    // while they show none).
    double m_queueingSince = -1.0;
    int m_connections = 2;
    bool m_settled = false;
};
