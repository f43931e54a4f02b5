#include "idlelatency.h"

#include "clock.h"
#include "curlmulti.h"
#include "engineerror.h"
#include "latencyprobe.h"

namespace {

constexpr int kFewestSamples = 4;
constexpr auto kLongestSampling = std::chrono::milliseconds(1500);

constexpr auto kSpacing = std::chrono::milliseconds(100);

// Sends one probe and waits for its answer.
double roundTrip(CurlMulti &multi, LatencyProbe &probe, const Server &server)
{
    probe.send();
    while (probe.busy()) {
        multi.perform();
        if (probe.busy())
            multi.poll(std::chrono::milliseconds(100));
    }
    if (!probe.hasSample()) {
        throw EngineError(EngineError::Kind::Network,
                          "no answer from " + server.host + ": " + probe.failure());
    }
    return probe.takeSample();
}

} // namespace

IdleLatency::IdleLatency(const Server &server, const ConnectionSettings &settings, int samples,
                         Progress progress)
    : m_server(server)
    , m_settings(settings)
    , m_samples(samples)
    , m_progress(std::move(progress))
{ }

void IdleLatency::countFirst(double ms)
{
    m_firstMs = ms;
}

IdleLatencyResult IdleLatency::run()
{
    CurlMulti multi;
    LatencyProbe probe(multi, m_server.baseUrl(), m_settings);
    IdleLatencyResult result;
    if (m_firstMs >= 0.0)
        result.samples.push_back({ 0.0, m_firstMs });
    TimePoint start = Clock::now();
    // An exchange that had to open a connection is no sample; one on a
    // connection kept warm (whoami's) is.
    const double first = roundTrip(multi, probe, m_server);
    if (probe.lastConnected()) {
        start = Clock::now();
    } else {
        result.samples.push_back({ 0.0, first });
        if (m_progress) {
            m_progress({ LatencyStats::of(result.samples),
                         static_cast<double>(result.samples.size()) / m_samples });
        }
    }
    TimePoint nextSend = result.samples.empty() ? start : start + kSpacing;
    bool done = false;
    for (int i = static_cast<int>(result.samples.size()); i < m_samples && !done; ++i) {
        const auto wait
            = std::chrono::duration_cast<std::chrono::milliseconds>(nextSend - Clock::now());
        if (wait.count() > 0)
            multi.poll(wait);
        const TimePoint sent = Clock::now();
        const double ms = roundTrip(multi, probe, m_server);
        result.samples.push_back({ Seconds(sent - start).count(), ms });
        nextSend = sent + kSpacing;
        // On a long path every round trip is slow; a few samples must do
        // there, so the whole run stays short. The last report says so at
        // once rather than in a report of its own.
        done = i + 1 >= m_samples
            || (i + 1 >= kFewestSamples && Clock::now() - start >= kLongestSampling);
        if (m_progress) {
            PingProgress progress;
            progress.stats = LatencyStats::of(result.samples);
            progress.progress = done ? 1.0 : static_cast<double>(i + 1) / m_samples;
            m_progress(progress);
        }
    }
    result.stats = LatencyStats::of(result.samples);
    return result;
}
