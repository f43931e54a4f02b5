#include "throughputphase.h"

#include "engineerror.h"

#include <algorithm>

namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(250);
constexpr auto kProbeInterval = std::chrono::milliseconds(250);
constexpr auto kStallLimit = std::chrono::seconds(5);
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr int kInitialConnections = 2;
constexpr int kMaxConnections = 16;
// A rise smaller than this after adding connections means the line, not
// the number of flows, limits the total.
constexpr double kRiseFactor = 1.10;
constexpr double kAverageSeconds = 1.0;
constexpr double kStep = 0.25;

} // namespace

ThroughputPhase::ThroughputPhase(Direction direction, const Server &server,
                                 const ConnectionSettings &settings, double maxSeconds,
                                 Progress progress)
    : m_direction(direction)
    , m_server(server)
    , m_settings(settings)
    , m_maxSeconds(maxSeconds)
    , m_progress(std::move(progress))
{ }

ThroughputPhase::~ThroughputPhase()
{
    for (auto &transfer : m_transfers)
        m_multi.removeQuietly(*transfer);
    if (m_probe)
        m_multi.removeQuietly(*m_probe);
}

PhaseResult ThroughputPhase::run()
{
    m_start = Clock::now();
    m_lastMoved = m_start;
    m_lastProbe = m_start;
    m_probe = std::make_unique<LatencyProbe>(m_multi, m_server.baseUrl(), m_settings);
    addConnections(kInitialConnections);
    m_probe->send();

    TimePoint nextTick = m_start + kReportInterval;
    double stopAt = 0.0;
    double windowEnd = 0.0;
    bool early = false;
    for (;;) {
        m_multi.perform();
        collectLatency();
        const TimePoint now = Clock::now();
        checkHealth(now);
        if (now >= nextTick) {
            if (tick(now)) {
                stopAt = since(now);
                windowEnd = confirmedUntil(now);
                early = stopAt < m_maxSeconds;
                break;
            }
            nextTick = now + kReportInterval;
        }
        const auto wait
            = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
        m_multi.poll(std::max(wait, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1));
    }
    drain();

    PhaseResult result;
    result.elapsedMs = stopAt * 1000.0;
    result.bytes = m_ledger.totalBytes();
    // The window ends where every byte was booked at the moment of the
    // stop. Uploads still on the wire then speed up as the others finish,
    // so the time they cover is left out rather than credited with that
    // final sprint.
    result.windowTo = windowEnd;
    result.windowFrom = StabilityTracker::windowStart(m_lastChange, windowEnd);
    result.hasBandwidth = result.windowTo > result.windowFrom;
    result.bandwidth = m_ledger.rate(result.windowFrom, result.windowTo);
    result.connections = static_cast<int>(m_transfers.size());
    result.stoppedEarly = early;
    result.step = kStep;
    result.rates = m_ledger.series(kStep, stopAt);
    result.latency = m_latency;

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
    m_lastMoved = at;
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
    rampUp(elapsed, confirmed);
    const double from = confirmed - kAverageSeconds;
    if (from >= m_lastChange + 0.5)
        m_stability.add(elapsed, m_ledger.rate(from, confirmed));
    if (elapsed >= m_maxSeconds || (m_settled && m_stability.stable()))
        return true;
    if (m_progress)
        m_progress(progressAt(elapsed, confirmed, std::min(0.99, elapsed / m_maxSeconds)));
    return false;
}

void ThroughputPhase::rampUp(double elapsed, double confirmed)
{
    if (m_settled || elapsed < m_nextRampCheck)
        return;
    const double rate = m_ledger.rate(std::max(0.0, confirmed - kAverageSeconds), confirmed);
    const int count = static_cast<int>(m_transfers.size());
    if ((m_rampBase >= 0.0 && rate < m_rampBase * kRiseFactor) || count >= kMaxConnections) {
        m_settled = true;
        return;
    }
    m_rampBase = rate;
    addConnections(std::min(count, kMaxConnections - count));
    m_lastChange = elapsed;
    m_stability.restart();
    m_nextRampCheck = elapsed + kAverageSeconds;
}

void ThroughputPhase::addConnections(int count)
{
    for (int i = 0; i < count; ++i) {
        Transfer::Observer &observer = *this;
        m_transfers.push_back(std::make_unique<Transfer>(m_multi, m_direction, m_server.baseUrl(),
                                                         m_settings, observer));
        m_transfers.back()->begin();
    }
}

void ThroughputPhase::probeLatency(TimePoint now)
{
    if (m_probe->busy() || now - m_lastProbe < kProbeInterval)
        return;
    m_lastProbe = now;
    m_probe->send();
}

void ThroughputPhase::collectLatency()
{
    if (m_probe->hasSample())
        m_latency.push_back({ since(Clock::now()), m_probe->takeSample() });
}

void ThroughputPhase::checkHealth(TimePoint now) const
{
    if (m_fatal) {
        throw EngineError(EngineError::Kind::Network,
                          std::string(m_direction == Direction::Download ? "download" : "upload")
                              + " from " + m_server.host + " failed: " + m_lastFailure);
    }
    if (now - m_lastMoved > kStallLimit) {
        throw EngineError(
            EngineError::Kind::Network,
            "no data moved to or from " + m_server.host + " for 5 s"
                + (m_lastFailure.empty() ? std::string() : " (" + m_lastFailure + ")"));
    }
}

void ThroughputPhase::drain()
{
    // Requests under way finish, so every byte the server handled is
    // counted; the few that take too long are cut off.
    for (auto &transfer : m_transfers)
        transfer->stop();
    m_multi.removeQuietly(*m_probe);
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
}

double ThroughputPhase::confirmedUntil(TimePoint now) const
{
    if (m_direction == Direction::Download)
        return since(now);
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
