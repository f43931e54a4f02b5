#include "phasepolicy.h"

#include "measurement.h"
#include "throughputledger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A rise smaller than this after adding connections means the line, not
// the number of flows, limits the total.
constexpr double kRiseFactor = 1.10;
// A slice more than this above the one before: still climbing.
constexpr double kPlateauRise = 1.05;
constexpr double kSliceBytes = 48.0 * 1024.0;
constexpr double kMinStableSeconds = 3.0;
constexpr double kSegmentBytes = 1448.0;
constexpr double kInitialSegments = 10.0;
// Stable: the last slices spread by less than this, and the two halves of
// the window differ by less than kMaxDrift (no slope left).
constexpr double kMaxSpread = 0.05;
constexpr double kMaxDrift = 0.015;
constexpr int kStableSlices = 4;
// Each slice of the stability test holds at least this much: fewer bytes
// are too coarse (counted in whole segments) and too uneven on a slow line
// to agree within kMaxSpread, and such a line would always run to its
// deadline.
constexpr double kStableSliceBytes = 128.0 * 1024.0;
// On a line that slow the count itself shows a steady rate: it keeps within
// a band this narrow (a share of the window's bytes) around the straight
// line between the window's ends, over a window of four time slices and
// 128 KiB at least. The band bounds how far the figure may stand off the
// line.
constexpr double kStraightBand = 0.025;
constexpr double kMinWindowSeconds = 1.0;
// Less than this in the window is too little to tell a rate from a burst.
constexpr double kMinWindowBytes = 64.0 * 1024.0;
constexpr double kStallSeconds = 5.0;
// The data has reached the line once a slice carries this share of the rate
// the phase ended with, and no more than kBurst of it.
constexpr double kReached = 0.95;
constexpr double kBurst = 1.10;
constexpr double kReachStep = 0.05;
// Within a slice of where the data reached the line, the window begins
// where a slice carries this share of the rate: the climb is over there.
constexpr double kFullyReached = 0.99;
// An end is steady when each of its slices is within this share of its mean
// (and two segments, a slice's rounding): bytes held back for a loss and
// handed over later make it less even than that.
constexpr double kSteadyShare = 0.03;
constexpr double kMinSteadyWindowBytes = 2.0 * kMinWindowBytes;
// A stretch is even when each of this many half slices is (as above).
constexpr int kEvenParts = 4;
// Held-back bytes are looked for at this step, in windows this long or longer.
constexpr double kUnheldStep = 0.01;
// Each end moves by a quarter of the window at most, so it keeps half of a
// window this long: no less than the shortest window there is.
constexpr double kMinUnheldSeconds = 2.0 * kMinWindowSeconds;
// Less held back than two segments, or than 20 ms of the line, is the
// count's own rounding and the host's timing, not a hole.
constexpr double kHeldSegments = 2.0;
constexpr double kHeldSeconds = 0.02;
// A hole still open at the deadline began no earlier than this before it.
constexpr double kHeldEndSeconds = 2.0;
constexpr double kHeldEndRtts = 5.0;
// A window's start is in a hole when the count later climbs this far above
// the line through the window's ends: more than the line's own jitter.
constexpr double kHoleSegments = 4.0;
constexpr double kHoleSeconds = 0.05;
// A half slice this far above the line is bytes handed over late, not the
// line's own unevenness.
constexpr double kRepaidBurst = 1.5;
// Below this loaded round trip over the idle one, a bottleneck queue is
// not told from the host's own jitter.
constexpr double kQueueingMs = 5.0;
constexpr double kQueueingShare = 0.1;
constexpr double kQueueingMinRtt = 0.001;
// Probes go out one at a time, each once the last has answered and at most
// this often.
constexpr double kProbeGapSeconds = 0.25;

// How far the count may stand off a line of `rate` before it is a hole (or
// a dip) rather than the count's own unevenness.
double holeBytes(double rate)
{
    return std::max(kHoleSegments * kSegmentBytes, kHoleSeconds * rate);
}

// Whether each of `parts` stretches of `part` seconds up to `end` is within
// kSteadyShare (and two segments, a stretch's rounding) of `rate`.
bool even(const ThroughputLedger &ledger, double end, double part, int parts, double rate)
{
    const double slack = kHeldSegments * kSegmentBytes;
    for (int i = 0; i < parts; ++i) {
        const double bytes = ledger.bytesBetween(end - (i + 1) * part, end - i * part);
        if (std::abs(bytes - rate * part) > kSteadyShare * rate * part + slack)
            return false;
    }
    return true;
}

// How far the count from `from` to `to` falls below (`low`, 0 or less) and
// climbs above (`high`, 0 or more) a line of `rate` through its start, in
// bytes.
struct Offsets
{
    double low = 0.0;
    double high = 0.0;
};

Offsets offsetsFromLine(const ThroughputLedger &ledger, double from, double to, double rate)
{
    Offsets offsets;
    double count = 0.0;
    for (double at = from + kUnheldStep; at <= to + 1e-9; at += kUnheldStep) {
        count += ledger.bytesBetween(at - kUnheldStep, at);
        const double off = count - rate * (at - from);
        offsets.low = std::min(offsets.low, off);
        offsets.high = std::max(offsets.high, off);
    }
    return offsets;
}

// A corner of the count's upper hull: a time, and the bytes counted by then.
using Corner = std::pair<double, double>;

// Whether a window begun at `from`, with `count` bytes counted by then,
// starts in a hole whose bytes came back by the hull corner after it. The
// rate a phase ended with runs above the line where late bursts lift most
// of the end's few half slices, as behind a deep queue on a slow, long
// path, and a hole judged by that rate goes unseen. The hull tells it
// without that rate: the line ran full into the corner before `from`, the
// count fell below the chord to the next corner by more than a hole, and a
// burst far above the chord's rate took it back there, well before the end
// (by `by`). A climb still going on at the first corner, or a line that
// slowed after it, is no such hole.
bool repaidHole(const ThroughputLedger &ledger, const Corner &before, const Corner &after,
                double from, double count, double by, double part)
{
    const auto &[t1, c1] = before;
    const auto &[t2, c2] = after;
    if (t2 > by || t2 <= t1)
        return false;
    const double rate = (c2 - c1) / (t2 - t1);
    if (c1 + rate * (from - t1) - count <= holeBytes(rate)
        || ledger.rate(t1 - part, t1) < kReached * rate)
        return false;
    for (double at = from; at + part <= t2 + 1e-9; at += kUnheldStep) {
        if (ledger.rate(at, at + part) > kRepaidBurst * rate)
            return true;
    }
    return false;
}

} // namespace

double PhaseWindow::length() const
{
    return to - from;
}

PhasePolicy::PhasePolicy(const Limits &limits)
    : m_limits(limits)
    , m_connections(initialConnections())
{ }

int PhasePolicy::initialConnections() const
{
    int wanted = m_limits.initialConnections;
    if (m_limits.baseRtt >= 0.15)
        wanted *= 2;
    return std::min({ wanted, m_limits.maxInitialConnections, m_limits.maxConnections });
}

bool PhasePolicy::queueing(double elapsed, const std::vector<LatencySample> &samples) const
{
    // Within a millisecond the probe's delay under load is the hosts' own
    // work (a busy processor on loopback), not a queue on a line.
    if (m_limits.baseRtt < kQueueingMinRtt)
        return false;
    // The lower of the last two round trips: one slow answer is jitter,
    // both slow is a queue. A queue slows the probes too, so they may be a
    // while apart: each waits for the one before, a loaded round trip, and
    // the last may still be on its way. On a slow line they also go less
    // often, so their own spacing counts too.
    double lookback = std::max(2.0, 4.0 * m_limits.baseRtt);
    if (!samples.empty()) {
        double gap = kProbeGapSeconds;
        if (samples.size() >= 2)
            gap = std::max(gap, samples.back().at - samples[samples.size() - 2].at);
        lookback = std::max(lookback, 3.0 * samples.back().ms / 1000.0 + 2.0 * gap);
    }
    const double since = elapsed - lookback;
    double lowest = 0.0;
    int count = 0;
    for (auto sample = samples.rbegin();
         count < 2 && sample != samples.rend() && sample->at >= since; ++sample) {
        lowest = count == 0 ? sample->ms : std::min(lowest, sample->ms);
        ++count;
    }
    const double base = m_limits.baseRtt * 1000.0;
    return count >= 2 && lowest - base >= std::max(kQueueingMs, kQueueingShare * base);
}

int PhasePolicy::rampUp(double elapsed, double confirmed, const ThroughputLedger &ledger,
                        int connections, bool queueing)
{
    if (m_settled)
        return 0;
    if (!queueing)
        m_queueingSince = -1.0;
    else if (m_queueingSince < 0.0)
        m_queueingSince = elapsed;
    // New flows need most of a phase's second half to settle themselves.
    if (elapsed >= m_limits.maxSeconds / 2.0) {
        m_settled = true;
        return 0;
    }
    // Judge only data from after the last change had time to show, and
    // only once the rate has stopped climbing: TCP's slow start climbs on
    // its own, whatever the number of flows, and would pass for a gain.
    const double first = ledger.firstByteAt();
    if (first < 0.0)
        return 0;
    const double from = std::max(first, m_lastChange + rampSettleTime());
    const double slice = rampSlice(confirmed, ledger);
    if (confirmed - from < 2.0 * slice)
        return 0;
    const double older = ledger.rate(confirmed - 2.0 * slice, confirmed - slice);
    const double recent = ledger.rate(confirmed - slice, confirmed);
    if (recent > older * kPlateauRise)
        return 0;
    const double rate = (older + recent) / 2.0;
    // A standing queue at the bottleneck means the line is already full:
    // more flows would only overfill the queue, and the losses that follow
    // hold bytes back for round trips at a time. Slow start's overshoot
    // fills a short queue too, and the probes still show it at the plateau
    // its losses cause, though those losses drain it a round trip or two
    // later: only a queue that stands longer says the line is full.
    if (queueing) {
        // Longer than that: a slice, two round trips (half a second at least).
        if (elapsed - m_queueingSince >= sliceLength())
            m_settled = true;
        return 0;
    }
    if ((m_base >= 0.0 && rate < m_base * kRiseFactor) || connections >= m_limits.maxConnections) {
        m_settled = true;
        return 0;
    }
    m_base = rate;
    m_lastChange = elapsed;
    const int added = std::min(connections, m_limits.maxConnections - connections);
    m_connections = connections + added;
    return added;
}

bool PhasePolicy::stable(double elapsed, double confirmed, const ThroughputLedger &ledger) const
{
    if (!m_settled || elapsed < kMinStableSeconds)
        return false;
    const PhaseWindow span = window(confirmed, ledger);
    const double mean = ledger.rate(span.from, span.to);
    if (mean <= 0.0)
        return false;
    const double slice = std::max(sliceLength(), kStableSliceBytes / mean);
    if (!slicesAgree(confirmed, slice, mean, span, ledger) && !straight(slice, span, ledger))
        return false;
    const double middle = (span.from + span.to) / 2.0;
    const double drift = std::abs(ledger.rate(middle, span.to) - ledger.rate(span.from, middle));
    return drift / mean < kMaxDrift;
}

bool PhasePolicy::slicesAgree(double confirmed, double slice, double mean, const PhaseWindow &span,
                              const ThroughputLedger &ledger) const
{
    if (span.length() < kStableSlices * slice)
        return false;
    double low = 0.0;
    double high = 0.0;
    for (int i = 0; i < kStableSlices; ++i) {
        const double to = confirmed - i * slice;
        const double rate = ledger.rate(to - slice, to);
        low = i == 0 ? rate : std::min(low, rate);
        high = i == 0 ? rate : std::max(high, rate);
    }
    return (high - low) / mean < kMaxSpread;
}

bool PhasePolicy::straight(double slice, const PhaseWindow &span,
                           const ThroughputLedger &ledger) const
{
    // Only where the slices had to be stretched to hold enough bytes: a
    // faster line's slices tell by themselves.
    if (slice <= sliceLength() || span.length() < kStableSlices * sliceLength())
        return false;
    const double bytes = ledger.bytesBetween(span.from, span.to);
    if (bytes < kStableSliceBytes)
        return false;
    // The band around the chord between the window's ends.
    const Offsets offsets = offsetsFromLine(ledger, span.from, span.to, bytes / span.length());
    return offsets.high - offsets.low <= kStraightBand * bytes;
}

bool PhasePolicy::settled() const
{
    return m_settled;
}

double PhasePolicy::lastChange() const
{
    return m_lastChange;
}

PhaseWindow PhasePolicy::window(double end, const ThroughputLedger &ledger) const
{
    PhaseWindow span;
    span.to = end;
    // Each new flow opens its window from ten segments, doubling once a
    // round trip, until it carries its share of the line; on a long path
    // that takes seconds. The time follows from the rate the line gives and
    // the round trip. The data's own ups and downs are no guide: on a long
    // lossy path TCP holds bytes back until a lost segment has been sent
    // again and then hands them over at once, and a window begun between
    // such a pause and its burst would count bytes twice over. Where loss
    // slows the opening further, the figure reads low, never high.
    const double rate = ledger.rate(std::max(0.0, end - 1.0), end);
    double opening = 0.0;
    if (m_limits.baseRtt > 0.0 && rate > 0.0) {
        const double segments
            = rate * m_limits.baseRtt / (std::max(1, m_connections) * kSegmentBytes);
        opening = (2.0 + std::log2(std::max(1.0, segments / kInitialSegments))) * m_limits.baseRtt;
    }
    span.from = m_lastChange + std::max(settleTime(), opening);
    const double earliest = span.from;
    // Everything below judges the rate the phase ended with, so a hole
    // still open at the deadline is taken off first.
    span.to = beforeHeldEnd(earliest, end, ledger);
    // The window keeps a third of the time since the last change, and a
    // second: a shorter one is more noise than figure.
    const double latest = span.to - std::max(kMinWindowSeconds, (span.to - m_lastChange) / 3.0);
    // Where loss slowed the opening, or the requests began late, the line
    // fills later than the model says: the window then starts where the
    // data first reached the rate the phase ended with.
    const Reach reached = reach(span.from, latest, span.to, ledger);
    const double final = reached.rate;
    span.from = std::max(span.from, reachedAt(span.from, latest, reached, ledger));
    span.from = std::min(span.from, latest);
    // An even end shows the line's rate on its own: the window may then
    // keep less than a third, to leave out a late dip.
    span.from = std::max(span.from, afterLastDip(span.from, latest, span.to, ledger));
    span.from = std::max(0.0, outOfHole(span.from, earliest, latest, span.to, final, ledger));
    return withEnoughBytes(unheld(span, final, ledger), earliest, ledger);
}

PhaseWindow PhasePolicy::withEnoughBytes(const PhaseWindow &span, double earliest,
                                         const ThroughputLedger &ledger) const
{
    // On a slow line the ramp and hole rules above can leave a window too
    // short to measure, when every second since the connections settled
    // would hold enough: a figure from all of them beats none.
    if (span.from <= earliest || ledger.bytesBetween(span.from, span.to) >= kMinWindowBytes)
        return span;
    const PhaseWindow wide { earliest, span.to };
    return ledger.bytesBetween(wide.from, wide.to) >= kMinWindowBytes ? wide : span;
}

PhaseWindow PhasePolicy::unheld(const PhaseWindow &span, double line,
                                const ThroughputLedger &ledger) const
{
    // TCP hands bytes over in order: after a lost segment a flow's later
    // bytes wait in the kernel until the resend arrives. A window that ends
    // while some are waiting reads low, one that begins then reads high.
    // On a full line the bytes that did arrive grow by the rate, less what
    // is held back at the time; so where the count stands highest above a
    // line of the phase's slope, nothing was held back. Each end of the
    // window moves there, within the outer quarter of its length.
    const double step = kUnheldStep;
    // A flow holds bytes back for a round trip or a few (a timeout at most),
    // and less than a few segments is rounding, not a hole.
    const double reach = std::min(span.length() / 4.0, std::max(1.0, 4.0 * m_limits.baseRtt));
    const int steps = static_cast<int>(std::floor(reach / step));
    if (span.length() < kMinUnheldSeconds || steps < 1)
        return span;
    PhaseWindow moved = span;
    double slope = ledger.rate(span.from, span.to);
    const double total = ledger.bytesBetween(span.from, span.to);
    for (int round = 0; round < 2 && slope > 0.0; ++round) {
        // The count at a time, less slope x time, both from span.from.
        double early = 0.0;
        double late = total;
        const double held = std::max(kHeldSegments * kSegmentBytes, kHeldSeconds * slope);
        double bestFrom = held;
        double bestTo = total - slope * span.length() + held;
        PhaseWindow best = span;
        // Losses later in the window leave the line short of data while
        // the flows recover, so the count runs above the slope early on even
        // where nothing was held back; it never runs above the line's rate.
        const double earlySlope = std::max(slope, line);
        for (int i = 1; i <= steps; ++i) {
            const double at = span.from + i * step;
            early += ledger.bytesBetween(at - step, at);
            if (early - earlySlope * (at - span.from) > bestFrom) {
                bestFrom = early - earlySlope * (at - span.from);
                best.from = at;
            }
            const double back = span.to - i * step;
            late -= ledger.bytesBetween(back, back + step);
            if (late - slope * (back - span.from) > bestTo) {
                bestTo = late - slope * (back - span.from);
                best.to = back;
            }
        }
        moved = best;
        slope = ledger.rate(moved.from, moved.to);
    }
    return moved;
}

double PhasePolicy::firstReach(double from, double latest, double end, double final,
                               const ThroughputLedger &ledger) const
{
    const double slice = sliceLength();
    if (final <= 0.0)
        return -1.0;
    // The slice begun at `latest` may reach into the window: a line full
    // only late in the phase is still found where it filled.
    for (double at = from; at <= latest + 1e-9 && at + slice <= end + 1e-9; at += kReachStep) {
        const double rate = ledger.rate(at, at + slice);
        // A slice far above the final rate is the burst that follows a lost
        // segment, not the line: it does not count as having got there.
        if (rate >= kReached * final && rate <= kBurst * final)
            return at;
    }
    return -1.0;
}

double PhasePolicy::reachedAt(double from, double latest, const Reach &reached,
                              const ThroughputLedger &ledger) const
{
    // Nothing came close: the end ran above the rest, as when bytes held
    // back for a lost segment arrive at once, and a window of the end alone
    // would be that burst.
    if (reached.at < 0.0)
        return from;
    const double slice = sliceLength();
    return closer(reached.at, std::min(reached.at + slice, latest), slice, reached.rate, ledger);
}

double PhasePolicy::closer(double at, double until, double slice, double final,
                           const ThroughputLedger &ledger) const
{
    // A slice that reached kReached of the rate may still hold the last of
    // the climb, a shortfall the window would keep: where a slice begun
    // a little later carries the rate itself, the window begins there.
    for (double t = at; t <= until + 1e-9; t += kUnheldStep) {
        const double rate = ledger.rate(t, t + slice);
        if (rate >= kFullyReached * final && rate <= kBurst * final)
            return t;
    }
    return at;
}

PhasePolicy::Reach PhasePolicy::reach(double from, double latest, double end,
                                      const ThroughputLedger &ledger) const
{
    // A loss leaves a hole and, once the resend arrives, a burst of the
    // bytes held back. Where the end takes in a burst whose hole began
    // before it, its mean runs above the line, but most of a full line's
    // short stretches still carry its rate: their middle goes first. Where
    // several of the few half slices a long path's end has take in bytes
    // handed over late, their middle runs above the line instead, and no
    // slice before the end reaches it: the mean, with holes and bursts
    // evened out, is then the closer. A hole inside the end whose bytes
    // came back before the end pulls the middle below the line while the
    // count ends on it: where the end is long enough to find where nothing
    // was held back, the rate between those points goes first when it is
    // the higher.
    double first = middleRate(latest, end, ledger);
    double second = ledger.rate(latest, end);
    if (end - latest >= kMinUnheldSeconds) {
        const PhaseWindow past = unheld(PhaseWindow { latest, end }, second, ledger);
        second = ledger.rate(past.from, past.to);
        if (second > first)
            std::swap(first, second);
    }
    const double at = firstReach(from, latest, end, first, ledger);
    if (at >= 0.0)
        return { first, at };
    const double secondAt = firstReach(from, latest, end, second, ledger);
    if (secondAt >= 0.0)
        return { second, secondAt };
    // A burst that takes in most of a long path's end raises both above the
    // line; the last slice, past it, may still carry the line's own rate.
    // Only an even one, and not slower than all since the connections
    // settled: one in a hole would date the line's filling to the opening.
    const double last = ledger.rate(end - sliceLength(), end);
    if (last < ledger.rate(from, end) || !even(ledger, end, sliceLength() / 2.0, 2, last))
        return { second, -1.0 };
    return { last, firstReach(from, latest, end, last, ledger) };
}

double PhasePolicy::middleRate(double from, double end, const ThroughputLedger &ledger) const
{
    const double part = sliceLength() / 2.0;
    const int parts = static_cast<int>(std::floor((end - from) / part + 1e-9));
    if (parts < 3)
        return ledger.rate(from, end);
    std::vector<double> rates;
    for (int i = 0; i < parts; ++i)
        rates.push_back(ledger.rate(end - (i + 1) * part, end - i * part));
    std::nth_element(rates.begin(), rates.begin() + parts / 2, rates.end());
    return rates[static_cast<size_t>(parts / 2)];
}

double PhasePolicy::afterLastDip(double from, double latest, double end,
                                 const ThroughputLedger &ledger) const
{
    // Losses in the opening cut a flow's window for many round trips on a
    // long path, so the line runs below its rate now and then before it
    // holds still; one slice at the rate is no proof it is over. Only an
    // even end tells the rate to judge the stretch before it by.
    const double slice = sliceLength();
    const int slices = static_cast<int>(std::floor((end - latest) / slice + 1e-9));
    const double tail = end - slices * slice;
    const double final = ledger.rate(tail, end);
    if (final <= 0.0 || slices < 2 || from >= tail || !even(ledger, end, slice, slices, final))
        return from;
    // Back from the even end along the line of its rate: where the count
    // stands above it by more than the count's own unevenness, less came in
    // since then than the line carries.
    const double tolerance = holeBytes(final);
    double since = 0.0; // bytes from `at` to `tail`
    double onLine = tail;
    for (double at = tail - kUnheldStep; at >= from - 1e-9; at -= kUnheldStep) {
        since += ledger.bytesBetween(at, at + kUnheldStep);
        const double above = final * (tail - at) - since;
        if (above > tolerance) {
            // On a slow line the rest may be too few bytes to tell a rate
            // from a burst: the window then stays as it was.
            return ledger.bytesBetween(onLine, end) < kMinSteadyWindowBytes ? from : onLine;
        }
        if (above <= 0.0)
            onLine = at;
    }
    return from;
}

double PhasePolicy::beforeHeldEnd(double from, double end, const ThroughputLedger &ledger) const
{
    // A loss late in a long path's phase can hold bytes back past the
    // deadline while the line stays full. The count then runs even at the
    // line's rate up to the hole, falls short of that rate from there to
    // the end, and the burst that has begun to hand the bytes over shows
    // that the line did carry them. Without such an even stretch before it
    // a shortfall at the end is no different from the phase's other ups and
    // downs, and without a burst after it the line itself slowed down.
    const double part = sliceLength() / 2.0;
    const double probe = std::max(0.25, m_limits.baseRtt);
    // A flow holds bytes back until its resend lands, a timeout at most, and
    // hands them over within about as long again; behind a deep queue on a
    // long path that takes seconds. A shortfall that began before that is
    // the line's own, however the data ran before it.
    const double earliest = end - std::max(kHeldEndSeconds, kHeldEndRtts * m_limits.baseRtt);
    for (double at = end - probe; at >= earliest - 1e-9 && at - kEvenParts * part >= from - 1e-9;
         at -= kUnheldStep) {
        const double before = ledger.rate(at - kEvenParts * part, at);
        if (before <= 0.0 || !even(ledger, at, part, kEvenParts, before))
            continue;
        if (before * (end - at) - ledger.bytesBetween(at, end) <= holeBytes(before))
            return end;
        if (ledger.bytesBetween(from, at) < kMinSteadyWindowBytes)
            return end;
        for (double burst = at; burst + probe <= end + 1e-9; burst += kReachStep) {
            if (ledger.rate(burst, burst + probe) > kBurst * before)
                return at;
        }
        return end;
    }
    return end;
}

double PhasePolicy::outOfHole(double from, double earliest, double latest, double end, double final,
                              const ThroughputLedger &ledger) const
{
    // The first answers after an overfilled queue lost segments wait for
    // their resends, round trips at a time on a long path, while the line
    // stays full; the data that reaches the rate first may be inside such a
    // hole. Then the count after `from` climbs above the line through the
    // window's ends, and a window begun there counts the held bytes twice.
    const double slope = ledger.rate(from, end);
    if (slope <= 0.0 || from < earliest)
        return from;
    // Losses later in the window leave the line short of data while the
    // flows recover, so the count also climbs above the line through the
    // ends when nothing was held back at `from`; it never climbs above the
    // line's own rate.
    const double line = std::max(slope, final);
    const double highest = offsetsFromLine(ledger, from, end, line).high;
    // Where nothing was held back the count stands on its upper hull: the
    // start moves back to the hull's corner before the hole.
    const int steps = static_cast<int>(std::floor((end - earliest) / kUnheldStep));
    std::vector<Corner> hull; // bytes since `earliest`
    double total = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double at = earliest + i * kUnheldStep;
        if (i > 0)
            total += ledger.bytesBetween(at - kUnheldStep, at);
        // Drop corners that lie on or below the line from the one before
        // them to this point.
        while (hull.size() >= 2) {
            const auto &[t1, c1] = hull[hull.size() - 2];
            const auto &[t2, c2] = hull.back();
            if ((c2 - c1) * (at - t1) > (total - c1) * (t2 - t1))
                break;
            hull.pop_back();
        }
        hull.emplace_back(at, total);
    }
    size_t corner = 0;
    while (corner + 1 < hull.size() && hull[corner + 1].first <= from + 1e-9)
        ++corner;
    // Neither the climb above the line nor the hull shows a hole there.
    if (highest <= holeBytes(line)
        && (corner + 1 >= hull.size()
            || !repaidHole(ledger, hull[corner], hull[corner + 1], from,
                           ledger.bytesBetween(earliest, from), end - sliceLength(),
                           sliceLength() / 2.0)))
        return from;
    // A corner may still be inside a hole, the hull's first point above
    // all, which is only where the window may begin at the earliest: the
    // count then climbs from it faster than the line carries, and the next
    // corner is where nothing was held back. The climb is held bytes where
    // it stands above the line by a tenth of what the line carried meanwhile
    // (a burst) or by a hole's worth (bytes that came back over most of a
    // second, only a little faster than the line), whichever is less.
    while (corner + 1 < hull.size()) {
        const auto &[t1, c1] = hull[corner];
        const auto &[t2, c2] = hull[corner + 1];
        const double rate = ledger.rate(t2, end);
        const double carried = rate * (t2 - t1);
        if (t2 > latest || c2 - c1 - carried <= std::min((kBurst - 1.0) * carried, holeBytes(rate)))
            break;
        ++corner;
    }
    return hull[corner].first;
}

std::string PhasePolicy::unmeasurable(const PhaseWindow &window,
                                      const ThroughputLedger &ledger) const
{
    const double bytes = ledger.bytesBetween(window.from, window.to);
    if (window.length() >= kMinWindowSeconds * 0.999 && bytes >= kMinWindowBytes)
        return {};
    return std::to_string(static_cast<uint64_t>(std::llround(bytes))) + " bytes in "
        + std::to_string(static_cast<int>(std::lround(window.length() * 1000.0)))
        + " ms are too few to measure (" + std::to_string(ledger.totalBytes())
        + " bytes moved in the whole phase)";
}

bool PhasePolicy::stalled(double elapsed, double lastMoved) const
{
    return elapsed - lastMoved > std::max(kStallSeconds, 5.0 * m_limits.baseRtt);
}

double PhasePolicy::settleTime() const
{
    // New connections need their handshake and a few round trips of slow
    // start before they carry their share.
    return std::max(1.0, 4.0 * m_limits.baseRtt);
}

double PhasePolicy::rampSettleTime() const
{
    return std::max(0.25, 3.0 * m_limits.baseRtt);
}

double PhasePolicy::rampSlice(double confirmed, const ThroughputLedger &ledger) const
{
    // Long enough to span two round trips and to hold enough segments that
    // their count is not noise.
    const double recentRate = ledger.rate(std::max(0.0, confirmed - 1.0), confirmed);
    const double forBytes = recentRate > 0.0 ? kSliceBytes / recentRate : 1.0;
    return std::clamp(std::max(2.0 * m_limits.baseRtt, forBytes), 0.25, 2.0);
}

double PhasePolicy::sliceLength() const
{
    return std::max(0.5, 2.0 * m_limits.baseRtt);
}
