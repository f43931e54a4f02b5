/*
 * Chooses a measuring server by idle latency. pick starts one LatencyProbe per server on a shared
 * CurlMulti. It then loops, performing transfers and polling, until each candidate has enough
 * samples or has failed, or until a deadline passes. Each probe's first answer is dropped because
 * it includes connection setup. The medians go to choose, which takes the first server in list
 * order within a tie margin of the lowest.
 */
#include "serverpicker.h"

#include "clock.h"
#include "curlmulti.h"
#include "engineerror.h"
#include "latencyprobe.h"
#include "statistics.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t kRoundTrips = 3; // after the one that opens the connection
constexpr auto kTimeLimit = std::chrono::seconds(3);
// Medians closer than this (or than a tenth of the lowest, whichever is
// larger) tie: three samples cannot tell them apart.
constexpr double kTieFloorMs = 1.0;
constexpr double kTieShare = 0.1;

// Per-server probe state; server points into the caller's vector, which must outlive pick.
struct Candidate
{
    const Server *server = nullptr;
    std::unique_ptr<LatencyProbe> probe;
    std::vector<double> samples;
    bool done = false;
};

} // namespace

Server ServerPicker::pick(const std::vector<Server> &servers, const ConnectionSettings &settings)
{
    // A single server needs no probing, so it is returned without any network traffic.
    if (servers.size() == 1)
        return servers.front();
    CurlMulti multi;
    std::vector<Candidate> candidates;
    for (const Server &server : servers) {
        Candidate candidate;
        candidate.server = &server;
        candidate.probe = std::make_unique<LatencyProbe>(multi, server.baseUrl(), settings);
        candidate.probe->send();
        // The probe is held by unique_ptr, so it keeps its address while the vector grows.
        candidates.push_back(std::move(candidate));
    }
    const TimePoint deadline = Clock::now() + kTimeLimit;
    std::string firstFailure;
    for (;;) {
        multi.perform();
        bool allDone = true;
        for (Candidate &candidate : candidates) {
            LatencyProbe &probe = *candidate.probe;
            // A busy probe leaves allDone false, and finished candidates keep it true; only idle
            // probes are inspected below.
            if (candidate.done || probe.busy()) {
                allDone = allDone && candidate.done;
                continue;
            }
            if (probe.failed()) {
                if (firstFailure.empty())
                    firstFailure = candidate.server->host + ": " + probe.failure();
                candidate.done = true;
                continue;
            }
            // With kRoundTrips at 3, a candidate is done after its fourth answer.
            const double ms = probe.takeSample();
            if (probe.answers() > 1) // the first answer paid for the connection
                candidate.samples.push_back(ms);
            if (candidate.samples.size() >= kRoundTrips) {
                candidate.done = true;
                continue;
            }
            probe.send();
            allDone = false;
        }
        // When the deadline ends the loop, candidates with some samples still count, with medians
        // from fewer round trips.
        if (allDone || Clock::now() >= deadline)
            break;
        multi.poll(std::chrono::milliseconds(50));
    }

    std::vector<std::optional<double>> medians;
    for (const Candidate &candidate : candidates) {
        if (candidate.samples.empty())
            medians.emplace_back();
        else
            medians.emplace_back(stats::median(candidate.samples));
    }
    const std::optional<size_t> best = choose(medians);
    // Each probe is removed from the multi handle before leaving, for both the return and the
    // throw below.
    for (Candidate &candidate : candidates)
        multi.removeQuietly(*candidate.probe);
    if (!best) {
        // Only the first failure is quoted, so the message stays one line however many servers
        // failed.
        throw EngineError(EngineError::Kind::Network,
                          "no listed server answered"
                              + (firstFailure.empty() ? std::string() : " (" + firstFailure + ")"));
    }
    return *candidates[*best].server;
}

std::optional<size_t> ServerPicker::choose(const std::vector<std::optional<double>> &medians)
{
    std::optional<double> lowest;
    for (const std::optional<double> &ms : medians) {
        if (ms && (!lowest || *ms < *lowest))
            lowest = ms;
    }
    if (!lowest)
        return std::nullopt;
    // Example: a lowest of 8 ms gives a limit of 9 ms, because the 1 ms floor is larger; a lowest
    // of 40 ms gives 44 ms, because the tenth is larger.
    const double limit = *lowest + std::max(kTieFloorMs, *lowest * kTieShare);
    for (size_t i = 0; i < medians.size(); ++i) {
        // Scanning in list order returns the first median within the limit, not necessarily the
        // lowest.
        if (medians[i] && *medians[i] <= limit)
            return i;
    }
    return std::nullopt;
}
