// The phase policy driven by synthetic traces: what a path delivers over
// time, booked the way the engine books it (whole segments as they are
// acknowledged or arrive), ticked every quarter second like a real phase.
#include "measurement.h"
#include "phasepolicy.h"
#include "throughputledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kSegment = 1448.0;

// Payload bytes per second a line of `bitsPerSecond` carries: each full
// Ethernet frame of 1514 bytes holds one segment.
double ceilingOf(double bitsPerSecond)
{
    return bitsPerSecond / 8 * kSegment / 1514.0;
}

struct Trace
{
    const char *name;
    double baseRtt; // seconds
    // Bytes per second the path delivers at time t with n connections.
    std::function<double(double t, int n)> rate;
    // Whether the loaded round trip stands above the idle one (never when
    // empty).
    std::function<bool(double t, int n)> queueing = {};
};

struct Outcome
{
    double stopAt = 0.0;
    int connections = 2;
    double lastChange = 0.0;
    PhaseWindow window;
    double figure = 0.0; // bytes per second over the window
    std::string unmeasurable;
};

Outcome drive(const Trace &trace, double maxSeconds = 10.0)
{
    PhasePolicy policy(PhasePolicy::Limits { 16, maxSeconds, trace.baseRtt });
    ThroughputLedger ledger;
    Outcome out;
    out.connections = policy.initialConnections();
    double pending = 0.0;
    const double dt = 0.001;
    for (int ms = 1;; ++ms) {
        const double t = ms * dt;
        pending += trace.rate(t, out.connections) * dt;
        if (pending >= kSegment) {
            const double whole = std::floor(pending / kSegment) * kSegment;
            ledger.addAt(t, static_cast<uint64_t>(whole));
            pending -= whole;
        }
        if (ms % 250 != 0)
            continue;
        const bool queueing = trace.queueing && trace.queueing(t, out.connections);
        out.connections += policy.rampUp(t, t, ledger, out.connections, queueing);
        if (t >= maxSeconds - 1e-9 || policy.stable(t, t, ledger)) {
            out.stopAt = t;
            break;
        }
    }
    out.lastChange = policy.lastChange();
    out.window = policy.window(out.stopAt, ledger);
    out.unmeasurable = policy.unmeasurable(out.window, ledger);
    out.figure = ledger.rate(out.window.from, out.window.to);
    return out;
}

// Bytes per 10 ms recorded on the emulated link, from tests/engine/data.
std::vector<double> recorded(const std::string &name)
{
    std::ifstream in(std::string(ENGINE_TEST_DATA_DIR) + "/" + name);
    std::vector<double> buckets;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        for (double bytes = 0.0; words >> bytes;)
            buckets.push_back(bytes);
    }
    return buckets;
}

// A phase recorded behind a queue (the probes saw it from `queueingFrom`
// on, so no flows were added), replayed.
Outcome driveRecorded(const std::string &name, double baseRtt, double queueingFrom = 2.0,
                      double maxSeconds = 10.0)
{
    const std::vector<double> buckets = recorded(name);
    EXPECT_GE(buckets.size(), 1000u) << name << ": a whole phase";
    return drive({ name.c_str(), baseRtt,
                   [&](double t, int) {
                       const auto i = static_cast<size_t>(t / 0.01);
                       return i < buckets.size() ? buckets[i] / 0.01 : 0.0;
                   },
                   [=](double t, int) { return t > queueingFrom; } },
                 maxSeconds);
}

// TCP slow start of n flows on one path: nothing until the handshakes and
// the requests are done, then each flow's ten segments doubling every round
// trip, up to the line's rate.
double slowStart(double t, double rtt, double line, int n)
{
    const double first = 2.0 * rtt;
    if (t < first)
        return 0.0;
    return std::min(line, n * 10.0 * kSegment / rtt * std::pow(2.0, (t - first) / rtt));
}

TEST(PhasePolicy, FlatShortPathStopsEarlyWithTheLineRate)
{
    const double line = 100e6 / 8;
    const Outcome out = drive({ "flat", 0.001, [=](double, int) { return line; } });
    EXPECT_LT(out.stopAt, 10.0) << "a stable line ends before the deadline";
    EXPECT_GE(out.stopAt, 3.0);
    EXPECT_NEAR(out.figure / line, 1.0, 0.005);
    EXPECT_GE(out.window.from, out.lastChange + 1.0) << "the window follows the last change";
}

TEST(PhasePolicy, SlowUplinkGivesItsRateNeverZero)
{
    // 0.3 Mbit/s: a segment every 39 ms, whatever the number of flows.
    const double line = 0.3e6 / 8;
    const Outcome out
        = drive({ "slow uplink", 0.05, [=](double t, int) { return t < 0.1 ? 0.0 : line; } });
    EXPECT_TRUE(out.unmeasurable.empty()) << out.unmeasurable;
    EXPECT_NEAR(out.figure / line, 1.0, 0.02);
    EXPECT_LE(out.connections, 8) << "more flows cannot help a saturated line";
}

TEST(PhasePolicy, LongPathLeavesSlowStartOutOfTheWindow)
{
    // 50 Mbit/s at 600 ms: slow start lasts about five seconds.
    const double line = 50e6 / 8;
    const double rtt = 0.6;
    const Outcome out
        = drive({ "600 ms", rtt, [=](double t, int n) { return slowStart(t, rtt, line, n); } });
    const double full = 2.0 * rtt + rtt * std::log2(line / (8 * 10.0 * kSegment / rtt));
    EXPECT_GE(out.window.from, full - rtt) << "the window began in the first half of slow start";
    EXPECT_TRUE(out.unmeasurable.empty()) << out.unmeasurable;
    EXPECT_NEAR(out.figure / line, 1.0, 0.02);
}

TEST(PhasePolicy, AnOpeningSlowedByLossStaysOutOfTheWindow)
{
    // The line fills later than slow start would: requests answered late,
    // or losses in the opening; the rate climbs in a straight line instead.
    struct Case
    {
        double rtt, line, climbFrom, climbTo;
    };
    for (const Case c : { Case { 0.6, 5e6 / 8, 1.8, 5.5 }, Case { 0.3, 20e6 / 8, 1.0, 6.0 },
                          Case { 0.02, 100e6 / 8, 0.1, 3.0 } }) {
        const Outcome out
            = drive({ "slow opening", c.rtt, [=](double t, int) {
                         return c.line
                             * std::clamp((t - c.climbFrom) / (c.climbTo - c.climbFrom), 0.0, 1.0);
                     } });
        EXPECT_NEAR(out.figure / c.line, 1.0, 0.02) << "round trip " << c.rtt;
    }
}

TEST(PhasePolicy, StallsAndCatchUpsDoNotRaiseTheFigure)
{
    // A steady 1 Mbit/s line read by an engine that is not scheduled for a
    // quarter second now and then: nothing is booked, then all of it at once.
    const double line = 1e6 / 8;
    for (const double rtt : { 0.0, 0.02, 0.3 }) {
        const Outcome out = drive({ "stalls", rtt, [=](double t, int) {
                                       const double phase = std::fmod(t, 1.3);
                                       if (phase < 0.25)
                                           return 0.0;
                                       return phase < 0.5 ? 2.0 * line : line;
                                   } });
        // Averaged over whole stall cycles the line gives exactly its rate;
        // a window cut between a stall and its burst gives more.
        EXPECT_LT(out.figure / line, 1.01) << "rtt " << rtt;
        EXPECT_GT(out.figure / line, 0.95) << "rtt " << rtt;
    }
}

TEST(PhasePolicy, BytesHeldBackAtTheWindowsEndsDoNotMoveTheFigure)
{
    // A full line where half of the data (two flows of four) now and
    // then waits 0.6 s for a lost segment, then comes all at once: the
    // count stands below the line while a loss is being repaired. Wherever
    // the holes fall against the window's ends, the figure is the line's.
    const double line = 20e6 / 8;
    const long period = 1500; // ms
    const long hole = 600;
    for (const long offset : { 0L, 300L, 600L, 900L, 1200L }) {
        const Outcome out = drive({ "holes", 0.1, [=](double t, int) {
                                       const long at = (std::lround(t * 1000.0) + offset) % period;
                                       if (at < hole)
                                           return 0.5 * line;
                                       // The held bytes arrive in the millisecond after.
                                       return at == hole ? line + 0.5 * line * hole : line;
                                   } });
        EXPECT_NEAR(out.figure / line, 1.0, 0.01) << "offset " << offset << " ms";
    }
}

TEST(PhasePolicy, ABurstAtTheEndIsNotTakenForTheLine)
{
    // 1 Mbit/s at 600 ms: a loss late in the phase holds back most of the
    // data for two round trips, which then arrives at once, so the end of
    // the phase runs far above the line.
    const double line = 1e6 / 8;
    const Outcome out = drive({ "late burst", 0.6, [=](double t, int) {
                                   const long ms = std::lround(t * 1000.0);
                                   if (ms < 1500)
                                       return 0.0;
                                   if (ms >= 7500 && ms < 8700)
                                       return 0.2 * line;
                                   return ms == 8700 ? line + 0.8 * line * 1200.0 : line;
                               } });
    EXPECT_LT(out.figure / line, 1.02);
    EXPECT_GT(out.figure / line, 0.95);
}

TEST(PhasePolicy, TheBurstAfterAHoleDoesNotSetTheRateTheLineReached)
{
    // Recorded: slow start overfilled the queue, so the line was full only
    // from 2.75 s, and losses at 4.5, 6.25 and 7.5 s left holes whose bytes
    // came in a burst once resent. The last third of the phase begins
    // inside the second hole and takes in its burst, so its mean runs 7 %
    // above the line: judged by that mean no slice ever reached the line.
    const double ceiling = ceilingOf(100e6);
    const Outcome out = driveRecorded("download-300ms-deep-queue.txt", 0.301);
    EXPECT_GE(out.window.from, 2.6) << "the window took in slow start";
    // The line ran full from 2.75 to 4.5 s: the losses after it must not
    // make that stretch look like bytes handed over late.
    EXPECT_LT(out.window.from, 3.0) << "the window left out a full stretch";
    // The flows' recovery from each loss left the line short by about 1 MB:
    // 2.6 % of the window.
    EXPECT_NEAR(out.figure / ceiling, 0.975, 0.01)
        << "stop " << out.stopAt << ", window " << out.window.from << " to " << out.window.to;
}

TEST(PhasePolicy, AStartBeforeASlowBurstLeavesOutTheBytesItHandsOver)
{
    // Recorded: the line ran full from 1 s on, but each hole's bytes came
    // back over most of a second, at less than a tenth above the line
    // between the count's corners. A window begun before that climb counts
    // its held bytes: 2 % over the line.
    const double ceiling = ceilingOf(100e6);
    const Outcome out = driveRecorded("download-150ms-overfilled-deep-queue.txt", 0.150);
    EXPECT_NEAR(out.lastChange, 1.5, 0.01) << "the recorded run added its flows then";
    EXPECT_NEAR(out.figure / ceiling, 1.0, 0.005)
        << "stop " << out.stopAt << ", window " << out.window.from << " to " << out.window.to;
}

TEST(PhasePolicy, AnEndFullOfBytesHandedOverLateDoesNotHideWhereTheLineWasReached)
{
    // Recorded: full from 5 s, then a loss at 6.5 s whose bytes came back
    // from 7.75 s, with more still trickling in until 9.25 s. The last
    // third holds five half slices at 600 ms; three of them run above the
    // line, so their middle does too, and no slice before reaches it.
    const double ceiling = ceilingOf(20e6);
    const Outcome out = driveRecorded("download-600ms-deep-queue.txt", 0.601);
    EXPECT_GE(out.window.from, 4.75) << "the window took in the opening";
    EXPECT_NEAR(out.figure / ceiling, 1.0, 0.01)
        << "stop " << out.stopAt << ", window " << out.window.from << " to " << out.window.to;
}

TEST(PhasePolicy, BytesHeldBackAtALongPathsEndDoNotPullTheWindowIntoTheOpening)
{
    // Recorded at 600 ms, ended where a download there does (a round trip
    // past ten seconds). In the first two, bytes a loss held back came back
    // as a burst that takes in most of the last third, so neither the
    // middle nor the mean of the end is the line's rate; the last slice,
    // past the burst, is. In the third, a hole takes in two of the end's
    // six half slices and the burst that repays it one: their middle reads
    // a quarter low, while the count ends nearly on the line (the last of
    // the burst comes after the deadline: 2 % short).
    struct Case
    {
        const char *name;
        double line;
        double fullFrom;
        double tolerance;
    };
    for (const Case c : { Case { "download-600ms-deep-queue-late-burst.txt", 20e6, 4.75, 0.01 },
                          Case { "download-600ms-deep-queue-late-hole.txt", 100e6, 5.9, 0.01 },
                          Case { "download-600ms-deep-queue-end-hole.txt", 100e6, 6.5, 0.025 } }) {
        const double ceiling = ceilingOf(c.line);
        const Outcome out = driveRecorded(c.name, 0.601, 2.0, 10.6);
        EXPECT_GE(out.window.from, c.fullFrom) << c.name << ": the window took in the opening";
        EXPECT_NEAR(out.figure / ceiling, 1.0, c.tolerance)
            << c.name << ": stop " << out.stopAt << ", window " << out.window.from << " to "
            << out.window.to;
    }
}

TEST(PhasePolicy, BurstsOverASlowLinesEndDoNotHideAHoleAtTheWindowsStart)
{
    // Recorded at 600 ms on a 1 Mbit/s line: bursts of bytes held back for
    // a loss lift three of the end's five half slices above the line, so
    // their middle reads 19 % high. Judged by that rate, the hole the window
    // began in went unseen, and the window counted its bytes: 5 % high.
    // The window is taken where that phase ended, from its own bookings:
    // replayed a quarter second at a time, its bytes fall into the slices
    // a little differently, and the middle with them.
    const double ceiling = ceilingOf(1e6);
    ThroughputLedger ledger;
    const std::vector<double> buckets = recorded("download-600ms-slow-line-bursts.txt");
    for (size_t i = 0; i < buckets.size(); ++i)
        ledger.addAt((i + 0.5) * 0.01, static_cast<uint64_t>(buckets[i]));
    const PhasePolicy policy(PhasePolicy::Limits { 16, 10.0, 0.601 });
    const PhaseWindow window = policy.window(10.78, ledger);
    EXPECT_NEAR(ledger.rate(window.from, window.to) / ceiling, 0.985, 0.015)
        << "window " << window.from << " to " << window.to;
}

TEST(PhasePolicy, AShortfallLongerThanAFlowHoldsBytesIsNoHoleAtTheEnd)
{
    // Recorded: a sender whose probing overfills a short queue loses a
    // frame in thirty, so every 250 ms the count runs a little below the
    // line or above it. Such a shortfall seconds before the deadline, after
    // the phase's one even stretch early on, is the line's own ups and
    // downs: ending the window there left a second of data, 4 % high.
    const double ceiling = ceilingOf(20e6);
    const Outcome out = driveRecorded("download-20ms-lossy-shallow-queue.txt", 0.020, 0.5);
    EXPECT_GE(out.window.length(), 3.0)
        << "stop " << out.stopAt << ", window " << out.window.from << " to " << out.window.to;
    EXPECT_NEAR(out.figure / ceiling, 1.0, 0.01);
}

TEST(PhasePolicy, TheLastOfTheClimbStaysOutOfTheWindow)
{
    // A 20 Mbit/s upload at 300 ms: slow start brings it to 90 % of the
    // line at 1.8 s, and the flows' windows take another 0.3 s to fill it.
    // A slice that takes in that last climb still carries 95 % of the rate.
    const double line = 20e6 / 8;
    const double rtt = 0.3;
    const Outcome out = drive({ "upload, 300 ms", rtt,
                                [=](double t, int n) {
                                    if (t < 1.8)
                                        return std::min(0.9 * line, slowStart(t, rtt, line, n));
                                    return std::min(line, (0.9 + (t - 1.8) / 3.0) * line);
                                },
                                [](double t, int) { return t > 1.0; } });
    EXPECT_GE(out.window.from, 1.9) << "stop " << out.stopAt << ", window " << out.window.to;
    EXPECT_NEAR(out.figure / line, 1.0, 0.003);
}

TEST(PhasePolicy, ADipBeforeASteadyEndStaysOutOfTheWindow)
{
    // 5 Mbit/s at 300 ms. Losses cut the flows' windows for seconds, so the
    // line runs below its rate until it holds still, later than a third of
    // the phase from its end; where such dips go on all through the phase
    // they are the line's rate.
    struct Case
    {
        const char *name;
        std::function<bool(double)> dip; // running at 60 % of the line
        double expected;
    };
    const double line = 5e6 / 8;
    const std::vector<Case> cases = {
        { "a late dip", [](double t) { return t >= 5.5 && t < 6.9; }, 1.0 },
        { "recurring losses", [](double t) { return std::fmod(t, 2.5) >= 2.0; }, 0.92 },
    };
    for (const Case &c : cases) {
        const Outcome out = drive({ c.name, 0.3, [&](double t, int) {
                                       if (t < 0.6)
                                           return 0.0;
                                       return c.dip(t) ? 0.6 * line : line;
                                   } });
        EXPECT_NEAR(out.figure / line, c.expected, c.expected < 1.0 ? 0.03 : 0.01)
            << c.name << ", window " << out.window.from << " to " << out.window.to;
    }
}

TEST(PhasePolicy, AWindowDoesNotBeginInsideAHole)
{
    // 1 Mbit/s at 600 ms, full from 1.5 s. The opening overfilled the queue:
    // from 3 s half of the data waits a second for its resends, and the
    // held bytes are handed over bit by bit until 8 s. The count returns
    // to the line, so a window from inside the hole reads high. The probes
    // see the queue, so no flows are added.
    const double line = 1e6 / 8;
    const Outcome out = drive({ "hole", 0.6,
                                [=](double t, int) {
                                    if (t < 1.5)
                                        return 0.0;
                                    if (t >= 3.0 && t < 4.0)
                                        return 0.5 * line;
                                    return t >= 4.0 && t < 8.0 ? 1.125 * line : line;
                                },
                                [](double t, int) { return t > 2.0; } });
    EXPECT_NEAR(out.figure / line, 1.0, 0.01)
        << "window " << out.window.from << " to " << out.window.to << " stop " << out.stopAt
        << " last change " << out.lastChange;
}

TEST(PhasePolicy, AWindowDoesNotBeginInAHoleWhereTheConnectionsSettle)
{
    // 1 Mbit/s behind a half-second queue on a short path. Losses hold up to
    // 50 kB back, on and off, until 4 s; the line stays full throughout. The
    // window may first begin inside such a hole, and the count climbs from
    // there faster than the line carries, so a window begun there reads
    // high.
    const double line = 1e6 / 8;
    // (time, bytes held back) at the corners of the holes.
    const std::vector<std::pair<double, double>> held = {
        { 0.6, 0.0 }, { 1.1, 50e3 }, { 1.9, 45e3 }, { 2.3, 0.0 },
        { 3.1, 0.0 }, { 3.7, 30e3 }, { 4.0, 0.0 },
    };
    const Outcome out = drive({ "holes at the start", 0.007,
                                [&](double t, int) {
                                    if (t < 0.1)
                                        return 0.0;
                                    for (size_t i = 1; i < held.size(); ++i) {
                                        const auto &[t1, h1] = held[i - 1];
                                        const auto &[t2, h2] = held[i];
                                        if (t >= t1 && t < t2)
                                            return line - (h2 - h1) / (t2 - t1);
                                    }
                                    return line;
                                },
                                [](double t, int) { return t > 0.3; } });
    EXPECT_NEAR(out.figure / line, 1.0, 0.01)
        << "window " << out.window.from << " to " << out.window.to << " stop " << out.stopAt;
}

TEST(PhasePolicy, BytesStillHeldBackAtTheDeadlineAreNotALowerRate)
{
    // 20 Mbit/s at 600 ms behind a deep queue, full from about 4 s. A loss
    // at 7.5 s holds most of the data back for a second; the bytes are then
    // handed over at up to twice the line's rate, but not all of them by the
    // deadline. Where the line itself slows down instead, with no burst
    // after it, that slower end is part of the figure.
    struct Case
    {
        const char *name;
        double holeShare; // of the line, from 7.5 to 8.5 s
        double afterShare; // from 8.5 s to the end
        double low;
        double high;
    };
    const double line = 20e6 / 8;
    const std::vector<Case> cases = {
        { "held at the end", 0.1, 1.5, 0.99, 1.01 },
        { "held at the end, nothing before the hand-over", 0.0, 1.6, 0.99, 1.01 },
        { "the line slows", 0.7, 0.7, 0.85, 0.97 },
    };
    for (const Case &c : cases) {
        const Outcome out = drive({ c.name, 0.6,
                                    [&](double t, int n) {
                                        if (t >= 7.5 && t < 8.5)
                                            return c.holeShare * line;
                                        if (t >= 8.5)
                                            return c.afterShare * line;
                                        return slowStart(t, 0.6, line, n);
                                    },
                                    [](double t, int) { return t > 3.0; } });
        EXPECT_GT(out.figure / line, c.low)
            << c.name << ", window " << out.window.from << " to " << out.window.to;
        EXPECT_LT(out.figure / line, c.high)
            << c.name << ", window " << out.window.from << " to " << out.window.to;
    }
}

TEST(PhasePolicy, ASlowLinesOwnUnevennessDoesNotHoldItToTheDeadline)
{
    // Bytes per quarter second of 1 Mbit/s downloads (4 flows). Each
    // quarter holds about 20 segments, give or take a few: half-second
    // slices of a steady line differ by more than the spread a stable end
    // may have. Two recorded on the emulated link behind a deep queue,
    // where losses leave holes a second long: the phase runs on there.
    struct Case
    {
        const char *name;
        double rtt;
        bool stopsEarly;
        std::vector<double> quarters;
    };
    std::vector<double> steady;
    for (int i = 0; i < 40; ++i)
        steady.push_back(std::array { 34000.0, 26000.0, 30000.0 }[i % 3]);
    const Case cases[] = {
        { "steady, 20 segments a quarter", 0.001, true, steady },
        { "0 ms, 500 ms queue", 0.0005, false, { 25432, 28328, 15928, 8688,  20272, 34752, 41992,
                                                 28960, 30408, 37648, 49232, 23168, 7240,  34752,
                                                 53576, 30408, 27512, 24616, 26064, 27512, 30408,
                                                 43440, 34752, 26064, 17376, 26064, 50680, 31856,
                                                 28960, 30408, 28960, 20272, 24616, 27512, 41992,
                                                 37648, 28960, 30408, 27512, 8688 } },
        { "20 ms, 500 ms queue", 0.021, false, { 19640, 29776, 15928, 0,     17376, 57920, 52128,
                                                 20272, 23168, 17376, 37648, 56472, 28960, 30408,
                                                 24616, 24616, 33304, 23168, 46336, 28960, 30408,
                                                 30408, 28960, 17376, 24616, 26064, 52128, 30408,
                                                 28960, 23168, 0,     14480, 72400, 40544, 30408,
                                                 28960, 30408, 30408, 26064, 4344 } },
    };
    // The line carried 1e6 / 8 x 1448 / 1514 bytes a second of payload.
    const double ceiling = ceilingOf(1e6);
    for (const Case &c : cases) {
        const Outcome out = drive({ c.name, c.rtt, [&c](double t, int) {
                                       const auto i = static_cast<size_t>(t / 0.25);
                                       return i < c.quarters.size() ? c.quarters[i] / 0.25 : 0.0;
                                   } });
        // Early enough for a whole run with a 10 s upload to end within 20 s.
        if (c.stopsEarly) {
            EXPECT_LT(out.stopAt, 8.5) << c.name;
        }
        EXPECT_TRUE(out.unmeasurable.empty()) << c.name << ": " << out.unmeasurable;
        EXPECT_NEAR(out.figure / ceiling, 1.0, 0.03)
            << c.name << ", window " << out.window.from << " to " << out.window.to;
    }
}

TEST(PhasePolicy, ASlowUplinkEndsEarlyOnlyWhenItsCountRunsStraight)
{
    // At 0.25 Mbit/s a slice must last seconds to hold enough segments to
    // agree with the others, and four of them take longer than the phase.
    const double line = ceilingOf(0.25e6);
    struct Case
    {
        const char *name;
        std::function<double(double)> rate;
        bool stopsEarly;
    };
    const Case cases[] = {
        { "steady", [=](double) { return line; }, true },
        { "a little fast and slow in turn",
          [=](double t) { return std::fmod(t, 0.3) < 0.15 ? line * 1.3 : line * 0.7; }, true },
        { "still rising, 2 % a second", [=](double t) { return line * (1.0 + 0.02 * t); }, false },
        { "a hole of 0.4 s every 2 s, handed over after",
          [=](double t) {
              const double at = std::fmod(t, 2.0);
              return at < 1.2 ? line : at < 1.6 ? 0.0 : 2.0 * line;
          },
          false },
    };
    for (const Case &c : cases) {
        // Its queue fills at once: more flows cannot help.
        const Outcome out
            = drive({ c.name, 0.02, [&c](double t, int) { return t < 0.1 ? 0.0 : c.rate(t); },
                      [](double t, int) { return t > 0.5; } });
        if (c.stopsEarly) {
            // Early enough for a whole run with a 10 s download to end
            // well within 20 s, and as true as a whole phase.
            EXPECT_LT(out.stopAt, 7.0) << c.name;
            EXPECT_NEAR(out.figure / line, 1.0, 0.01) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(out.stopAt, 10.0) << c.name;
        }
    }
}

TEST(PhasePolicy, ASlowLinesFigureDoesNotDependOnATidyStart)
{
    // A 0.25 Mbit/s uplink whose one-frame queue loses segments: about
    // 15 kB/s, the last seconds a little faster. The window would begin
    // where the data first reached the end's rate and hold too few bytes;
    // since the connections settled there are enough.
    const double before = 13500.0;
    const double after = 17000.0;
    const Outcome out = drive({ "lossy slow uplink", 0.085, [=](double t, int) {
                                   return t < 0.3 ? 0.0 : t < 7.4 ? before : after;
                               } });
    EXPECT_TRUE(out.unmeasurable.empty()) << out.unmeasurable;
    EXPECT_GT(out.figure, before);
    EXPECT_LT(out.figure, after);
}

TEST(PhasePolicy, StillRisingCurveRunsToTheDeadline)
{
    const Outcome out
        = drive({ "rising", 0.02, [](double t, int) { return 1e6 * (1.0 + 0.1 * t); } });
    EXPECT_DOUBLE_EQ(out.stopAt, 10.0);
}

TEST(PhasePolicy, ConnectionsAreAddedWhileTheyHelpAndTheWindowWaitsForThem)
{
    // Each flow carries at most 2 MB/s of a 20 MB/s line: it takes 10 flows.
    const Outcome out
        = drive({ "flow-limited", 0.01, [](double, int n) { return std::min(20e6, 2e6 * n); } });
    EXPECT_EQ(out.connections, 16);
    EXPECT_GE(out.window.from, out.lastChange + 1.0);
    EXPECT_NEAR(out.figure / 20e6, 1.0, 0.005);
}

TEST(PhasePolicy, AStandingQueueMeansTheLineIsFull)
{
    // The same full line: without a queue to tell, one doubling finds that
    // more flows add nothing; with one, the flows are left as they are, so
    // new flows' slow start never overfills the queue.
    const double line = 10e6;
    for (const bool queueing : { false, true }) {
        const Outcome out = drive({ "full", 0.01, [=](double, int) { return line; },
                                    [=](double t, int) { return queueing && t > 0.5; } });
        EXPECT_EQ(out.connections, queueing ? 4 : 8) << "queueing " << queueing;
        EXPECT_NEAR(out.figure / line, 1.0, 0.005);
    }
}

TEST(PhasePolicy, SlowStartsOvershootIsNotAStandingQueue)
{
    // 300 ms away, each flow carries at most 2 MB/s of a 20 MB/s line. The
    // probes see a queue around the first plateau: slow start overshooting
    // a short queue, drained by the losses a round trip later, or a queue
    // that stays.
    struct Case
    {
        const char *name;
        double queueTo;
        int connections;
    };
    for (const Case &c : { Case { "overshoot", 2.3, 16 }, Case { "standing", 10.0, 8 } }) {
        const Outcome out = drive(
            { c.name, 0.3, [](double t, int n) { return t < 0.6 ? 0.0 : std::min(20e6, 2e6 * n); },
              [=](double t, int) { return t > 1.7 && t < c.queueTo; } });
        EXPECT_EQ(out.connections, c.connections) << c.name;
    }
}

TEST(PhasePolicy, AQueueIsTwoSlowProbesInARowOnARealPath)
{
    struct Case
    {
        const char *name;
        double baseRtt;
        std::vector<LatencySample> samples;
        bool queueing;
    };
    const std::vector<Case> cases = {
        { "both slow", 0.1, { { 8.0, 180.0 }, { 8.5, 160.0 } }, true },
        { "one slow, one not", 0.1, { { 8.0, 180.0 }, { 8.5, 102.0 } }, false },
        { "a single probe", 0.1, { { 8.5, 180.0 } }, false },
        { "slow long ago", 0.1, { { 1.0, 180.0 }, { 1.5, 180.0 } }, false },
        // A deep queue on a long path slows every probe to over a second.
        { "deep queue, long path", 0.6, { { 6.0, 1100.0 }, { 7.35, 1100.0 } }, true },
        // On a slow line probes go a second or more apart, and the last may
        // still be on its way.
        { "slow line, sparse probes", 0.15, { { 6.5, 640.0 }, { 7.75, 640.0 } }, true },
        { "timed out", 0.3, { { 7.0, 3000.0, true }, { 8.0, 3000.0, true } }, true },
        { "loopback under load", 0.0002, { { 8.0, 40.0 }, { 8.5, 40.0 } }, false },
    };
    for (const Case &c : cases) {
        const PhasePolicy policy(PhasePolicy::Limits { 16, 10.0, c.baseRtt });
        EXPECT_EQ(policy.queueing(9.0, c.samples), c.queueing) << c.name;
    }
}

TEST(PhasePolicy, TooLittleDataIsNotAFigure)
{
    // One burst of 20 kB, then nothing.
    const Outcome out = drive(
        { "trickle", 0.05, [](double t, int) { return t > 1.0 && t < 1.2 ? 100e3 : 0.0; } });
    EXPECT_FALSE(out.unmeasurable.empty());
    EXPECT_NE(out.unmeasurable.find("bytes"), std::string::npos) << out.unmeasurable;
}

TEST(PhasePolicy, LongerPathsOpenMoreConnectionsAtOnce)
{
    for (const auto &[rtt, connections] : { std::pair { 0.0, 4 }, std::pair { 0.08, 4 },
                                            std::pair { 0.15, 8 }, std::pair { 0.6, 8 } }) {
        EXPECT_EQ(PhasePolicy(PhasePolicy::Limits { 16, 10.0, rtt }).initialConnections(),
                  connections)
            << "rtt " << rtt;
    }
}

TEST(PhasePolicy, StallLimitGrowsWithTheRoundTrip)
{
    struct Case
    {
        double rtt, elapsed, lastMoved;
        bool stalled;
    };
    for (const Case &c : { Case { 0.0, 5.4, 0.5, false }, Case { 0.0, 5.6, 0.5, true },
                           Case { 1.5, 7.0, 0.5, false }, Case { 1.5, 8.1, 0.5, true } }) {
        const PhasePolicy policy(PhasePolicy::Limits { 16, 10.0, c.rtt });
        EXPECT_EQ(policy.stalled(c.elapsed, c.lastMoved), c.stalled)
            << "rtt " << c.rtt << " elapsed " << c.elapsed;
    }
}

} // namespace
