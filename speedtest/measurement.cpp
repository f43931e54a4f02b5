/*
 * Summarises latency samples: count and timeout tally are set for any input, median, iqm, low and
 * high only when there is a sample, and jitter only from two samples on.
 */
#include "measurement.h"

#include "statistics.h"

LatencyStats LatencyStats::of(const std::vector<LatencySample> &samples)
{
    LatencyStats out;
    out.count = samples.size();
    if (samples.empty())
        return out;
    std::vector<double> ms;
    ms.reserve(samples.size());
    for (const LatencySample &sample : samples) {
        ms.push_back(sample.ms);
        out.timeouts += sample.timedOut ? 1 : 0;
    }
    out.median = stats::median(ms);
    out.iqm = stats::iqm(ms);
    out.low = stats::minimum(ms);
    out.high = stats::maximum(ms);
    if (ms.size() > 1)
        out.jitter = stats::jitter(ms);
    return out;
}
