#include "throughputphase.h"

#include "cputime.h"
#include "engineerror.h"
#include "report.h"

#include <algorithm>

namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(250);
constexpr auto kProbeInterval = std::chrono::milliseconds(250);
// A probe puts at most this much on the direction being measured: its
// request (102 bytes) or its answer (128), each in a frame with IPv6 and
// TCP headers, and an acknowledgement of the other. The probes take no
// more than kProbeShare of the rate, and go at least every
// kLongestProbeInterval.
constexpr double kProbeWireBytes = 300.0;
constexpr double kProbeShare = 0.01;
constexpr double kLongestProbeInterval = 2.0;
// Uploads read the count of acknowledged bytes this often.
constexpr auto kSampleInterval = std::chrono::milliseconds(10);
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr long kProbeTimeoutMs = 3000;
// Probes each keep a connection of their own and one request under way.
// On a long path with a standing queue a round trip takes a second or
// more, and one probe alone would leave a few seconds' window with too few
// round trips to grade; two give twice as many at the same pace.
constexpr int kProbeConnections = 2;
constexpr int kMaxConnections = 16;
constexpr double kAverageSeconds = 1.0;
constexpr double kStep = 0.25;
// Share of the phase's wall time the engine spent on a core beyond which
// the engine itself, not the line, may have set the pace.
constexpr double kSaturatedCpu = 0.9;

// Only round trips probed while the line was loaded describe it.
bool probedIn(const LatencySample &sample, const PhaseWindow &window)
{
    return sample.at >= window.from && sample.at <= window.to;
}

// An uplink is rarely faster than its downlink, and a slow one is filled by
// a few flows: many would only fight over its short queue. So an upload
// opens as many flows at once as a long path wants only after a fast
// download.
PhasePolicy::Limits limits(Direction direction, double maxSeconds,
                           const ThroughputPhase::PathHints &hints)
{
    constexpr double kFastDownload = 20e6 / 8;
    const bool fast = direction == Direction::Download || hints.earlierRate >= kFastDownload;
    // The flows a short path begins with are the policy's own.
    PhasePolicy::Limits limits;
    limits.maxConnections = kMaxConnections;
    limits.maxSeconds = maxSeconds;
    limits.baseRtt = hints.baseRtt;
    limits.maxInitialConnections = fast ? 8 : 4;
    return limits;
}

// A download's first bytes come two round trips after it begins (the
// handshake, then the request), an upload's one (its body follows the
// handshake at once): a download's deadline is a round trip later, so both
// carry data for as long. Beyond a second a round trip is no path a run
// should wait for.
double deadline(Direction direction, double maxSeconds, const ThroughputPhase::PathHints &hints)
{
    constexpr double kLongestRoundTrip = 1.0;
    if (direction == Direction::Upload)
        return maxSeconds;
    return maxSeconds + std::clamp(hints.baseRtt, 0.0, kLongestRoundTrip);
}

} // namespace

ThroughputPhase::ThroughputPhase(Direction direction, const Server &server,
                                 const ConnectionSettings &settings, double maxSeconds,
                                 const PathHints &hints, Progress progress)
    : m_direction(direction)
    , m_server(server)
    , m_settings(settings)
    , m_maxSeconds(deadline(direction, maxSeconds, hints))
    , m_progress(std::move(progress))
    , m_policy(limits(direction, m_maxSeconds, hints))
{ }

ThroughputPhase::~ThroughputPhase()
{
    for (auto &transfer : m_transfers)
        m_multi.removeQuietly(*transfer);
    for (auto &probe : m_probes)
        m_multi.removeQuietly(*probe);
}

PhaseResult ThroughputPhase::run()
{
    const double cpuBefore = processCpuSeconds();
    m_start = Clock::now();
    m_lastMoved = m_start;
    m_lastProbe = m_start;
    m_lastSample = m_start;
    for (int i = 0; i < kProbeConnections; ++i) {
        m_probes.push_back(std::make_unique<LatencyProbe>(m_multi, m_server.baseUrl(), m_settings));
        m_probes.back()->measureUnderLoad(kProbeTimeoutMs);
    }
    addConnections(m_policy.initialConnections());
    m_probes.front()->send();

    TimePoint nextTick = m_start + kReportInterval;
    double stopAt = 0.0;
    double windowEnd = 0.0;
    for (;;) {
        m_multi.perform();
        const TimePoint now = Clock::now();
        if (now - m_lastSample >= kSampleInterval)
            sampleUploads(now);
        collectLatency();
        checkHealth(now);
        if (now >= nextTick) {
            if (tick(now)) {
                stopAt = since(now);
                windowEnd = finish(now);
                break;
            }
            nextTick = now + kReportInterval;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
        // A full send buffer wakes nobody: uploads look at their counts
        // on a clock of their own.
        if (m_direction == Direction::Upload)
            wait = std::min<std::chrono::milliseconds>(wait, kSampleInterval);
        m_multi.poll(std::max(wait, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1));
    }
    const double cpu = processCpuSeconds() - cpuBefore;

    PhaseResult result;
    result.elapsedMs = stopAt * 1000.0;
    result.bytes = m_ledger.totalBytes();
    const PhaseWindow window = m_policy.window(windowEnd, m_ledger);
    result.windowFrom = window.from;
    result.windowTo = window.to;
    result.unmeasured = m_policy.unmeasurable(window, m_ledger);
    result.hasBandwidth = result.unmeasured.empty();
    if (result.hasBandwidth)
        result.bandwidth = m_ledger.rate(window.from, window.to);
    result.connections = static_cast<int>(m_transfers.size());
    result.stoppedEarly = stopAt < m_maxSeconds;
    result.step = kStep;
    result.rates = m_ledger.series(kStep, stopAt);
    for (const LatencySample &sample : m_latency) {
        if (probedIn(sample, window))
            result.latency.push_back(sample);
    }
    result.cpuSeconds = cpu;
    result.engineLimited = stopAt > 0.0 && cpu >= kSaturatedCpu * stopAt;

    if (m_progress) {
        PhaseProgress last = progressAt(stopAt, stopAt, 1.0);
        last.hasBandwidth = result.hasBandwidth;
        last.bandwidth = result.bandwidth;
        m_progress(last);
    }
    return result;
}

void ThroughputPhase::received(TimePoint at, uint64_t bytes)
{
    m_ledger.addAt(since(at), bytes);
}

void ThroughputPhase::confirmed(TimePoint from, TimePoint to, uint64_t bytes)
{
    m_ledger.addSpan(since(from), since(to), bytes);
}

void ThroughputPhase::moved(TimePoint at)
{
    m_lastMoved = std::max(m_lastMoved, at);
}

void ThroughputPhase::failedRequest(const std::string &why, bool fatal)
{
    m_lastFailure = why;
    m_fatal = m_fatal || fatal;
}

bool ThroughputPhase::tick(TimePoint now)
{
    const double elapsed = since(now);
    const double confirmed = confirmedUntil(now);
    for (auto &transfer : m_transfers) {
        if (transfer->waitingToRetry() && transfer->retryAt() <= now)
            transfer->begin();
    }
    probeLatency(now);
    addConnections(m_policy.rampUp(elapsed, confirmed, m_ledger,
                                   static_cast<int>(m_transfers.size()),
                                   m_policy.queueing(elapsed, m_latency)));
    if (elapsed >= m_maxSeconds
        || (m_policy.stable(elapsed, confirmed, m_ledger) && enoughToGrade(confirmed)))
        return true;
    if (m_progress)
        m_progress(progressAt(elapsed, confirmed, std::min(0.99, elapsed / m_maxSeconds)));
    return false;
}

bool ThroughputPhase::enoughToGrade(double confirmed) const
{
    const PhaseWindow window = m_policy.window(confirmed, m_ledger);
    const auto inWindow
        = std::count_if(m_latency.begin(), m_latency.end(),
                        [&](const auto &sample) { return probedIn(sample, window); });
    return static_cast<size_t>(inWindow) >= Report::kMinLoadedSamples;
}

void ThroughputPhase::addConnections(int count)
{
    for (int i = 0; i < count; ++i) {
        Transfer::Observer &observer = *this;
        m_transfers.push_back(std::make_unique<Transfer>(m_multi, m_direction, m_server.baseUrl(),
                                                         m_settings, observer, &m_acks));
        m_transfers.back()->begin();
    }
}

void ThroughputPhase::sampleUploads(TimePoint now)
{
    m_lastSample = now;
    for (auto &transfer : m_transfers)
        transfer->sampleAcknowledged(now);
}

void ThroughputPhase::probeLatency(TimePoint now)
{
    const auto idle = std::find_if(m_probes.begin(), m_probes.end(),
                                   [](const auto &probe) { return !probe->busy(); });
    if (idle == m_probes.end())
        return;
    // On a slow line the probes' own packets would take a share of the rate
    // being measured, and of a short queue's few places: they go less often
    // there.
    const double elapsed = since(now);
    const double rate = m_ledger.rate(std::max(0.0, elapsed - 1.0), elapsed);
    Seconds interval = kProbeInterval;
    if (rate > 0.0) {
        interval = std::max(
            interval,
            Seconds(std::min(kLongestProbeInterval, kProbeWireBytes / (kProbeShare * rate))));
    }
    if (now - m_lastProbe < interval)
        return;
    m_lastProbe = now;
    (*idle)->send();
}

void ThroughputPhase::collectLatency()
{
    for (auto &probe : m_probes) {
        if (!probe->hasSample())
            continue;
        const bool timedOut = probe->lastTimedOut();
        m_latency.push_back({ since(probe->lastSent()), probe->takeSample(), timedOut });
    }
}

void ThroughputPhase::checkHealth(TimePoint now) const
{
    if (m_fatal) {
        throw EngineError(EngineError::Kind::Network,
                          std::string(m_direction == Direction::Download ? "download" : "upload")
                              + " from " + m_server.host + " failed: " + m_lastFailure);
    }
    if (m_policy.stalled(since(now), since(m_lastMoved))) {
        throw EngineError(
            EngineError::Kind::Network,
            "no data moved to or from " + m_server.host + " for "
                + std::to_string(static_cast<int>(since(now) - since(m_lastMoved))) + " s"
                + (m_lastFailure.empty() ? std::string() : " (" + m_lastFailure + ")"));
    }
}

double ThroughputPhase::finish(TimePoint now)
{
    for (auto &transfer : m_transfers)
        transfer->stop();
    for (auto &probe : m_probes)
        m_multi.removeQuietly(*probe);
    if (countsLive()) {
        // Every byte so far is booked; requests still under way are cut
        // off, so none of them races on alone after the stop.
        sampleUploads(now);
        for (auto &transfer : m_transfers) {
            transfer->cutOff();
            m_multi.removeQuietly(*transfer);
        }
        return since(now);
    }
    // Uploads known only from their answers: the window ends where every
    // byte was booked at the moment of the stop. Those still on the wire
    // then speed up as the others finish, so the time they cover is left
    // out rather than credited with that final sprint; they finish (or are
    // cut off) so the server's log and the figures agree.
    const double end = confirmedUntil(now);
    const TimePoint deadline = Clock::now() + kDrainLimit;
    auto busy = [this] {
        return std::any_of(m_transfers.begin(), m_transfers.end(),
                           [](const auto &transfer) { return transfer->active(); });
    };
    while (busy() && Clock::now() < deadline) {
        m_multi.perform();
        if (m_fatal)
            break;
        m_multi.poll(std::chrono::milliseconds(20));
    }
    for (auto &transfer : m_transfers)
        m_multi.removeQuietly(*transfer);
    return end;
}

bool ThroughputPhase::countsLive() const
{
    return std::all_of(m_transfers.begin(), m_transfers.end(),
                       [](const auto &transfer) { return transfer->countsLive(); });
}

double ThroughputPhase::confirmedUntil(TimePoint now) const
{
    if (countsLive())
        return since(m_direction == Direction::Upload ? std::min(now, m_lastSample) : now);
    // An upload's bytes are booked when its answer comes, so time is final
    // only up to the start of the oldest request still on the wire.
    TimePoint until = now;
    for (const auto &transfer : m_transfers) {
        if (transfer->active())
            until = std::min(until, transfer->requestStarted());
    }
    return since(until);
}

double ThroughputPhase::since(TimePoint at) const
{
    return Seconds(at - m_start).count();
}

PhaseProgress ThroughputPhase::progressAt(double elapsed, double confirmed, double fraction) const
{
    PhaseProgress progress;
    progress.progress = fraction;
    progress.elapsedMs = elapsed * 1000.0;
    progress.bytes = m_ledger.totalBytes();
    progress.connections = static_cast<int>(m_transfers.size());
    const double from = std::max(0.0, confirmed - kAverageSeconds);
    if (confirmed - from >= 0.2) {
        progress.hasBandwidth = true;
        progress.bandwidth = m_ledger.rate(from, confirmed);
    }
    return progress;
}
