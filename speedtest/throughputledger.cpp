/*
 * Books transferred bytes into fixed-width time buckets, either at one instant or spread evenly
 * over an interval. It answers byte counts and rates over any window by taking whole buckets and
 * prorating partial ones. The running total and the latest booked time are kept beside the
 * buckets, and the bucket vector grows on demand with zeros.
 */
#include "throughputledger.h"

#include <algorithm>
#include <cmath>

ThroughputLedger::ThroughputLedger(double bucketSeconds)
    : m_bucket(bucketSeconds)
{ }

void ThroughputLedger::addAt(double at, uint64_t bytes)
{
    m_total += bytes;
    m_latest = std::max(m_latest, at);
    // A negative time is clamped to 0, so it lands in bucket 0.
    addToBucket(static_cast<size_t>(std::max(0.0, at) / m_bucket), static_cast<double>(bytes));
}

void ThroughputLedger::addSpan(double from, double to, uint64_t bytes)
{
    from = std::max(0.0, from);
    if (to <= from) {
        addAt(from, bytes);
        return;
    }
    m_total += bytes;
    m_latest = std::max(m_latest, to);
    // Example with 0.01 s buckets: 200 bytes over 0.005 to 0.025 gives 10000 bytes a second, so
    // bucket 0 gets 50, bucket 1 gets 100 and bucket 2 gets 50.
    const double perSecond = static_cast<double>(bytes) / (to - from);
    const size_t first = static_cast<size_t>(from / m_bucket);
    const size_t last = static_cast<size_t>(to / m_bucket);
    for (size_t i = first; i <= last; ++i) {
        const double begin = std::max(from, static_cast<double>(i) * m_bucket);
        const double end = std::min(to, static_cast<double>(i + 1) * m_bucket);
        if (end > begin)
            addToBucket(i, perSecond * (end - begin));
    }
}

uint64_t ThroughputLedger::totalBytes() const
{
    return m_total;
}

double ThroughputLedger::firstByteAt() const
{
    const auto first = std::find_if(m_buckets.begin(), m_buckets.end(),
                                    [](double bytes) { return bytes > 0.0; });
    if (first == m_buckets.end())
        return -1.0;
    // The result is the bucket's start, so it is accurate only to one bucket width.
    return static_cast<double>(first - m_buckets.begin()) * m_bucket;
}

double ThroughputLedger::bytesBetween(double from, double to) const
{
    from = std::max(0.0, from);
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    const size_t first = static_cast<size_t>(from / m_bucket);
    const size_t last = std::min(m_buckets.size(), static_cast<size_t>(to / m_bucket) + 1);
    for (size_t i = first; i < last; ++i) {
        const double start = static_cast<double>(i) * m_bucket;
        // The bucket bookings are still going into holds bytes only up to
        // the latest of them: a window that ends there takes all of it.
        const double width = std::min(m_bucket, m_latest - start);
        // A bucket starting at or after the latest booking has no width; it counts whole only if
        // the window covers its start.
        if (width <= 0.0) {
            if (from <= start && to >= start)
                sum += m_buckets[i];
            continue;
        }
        const double begin = std::max(from, start);
        const double end = std::min(to, start + width);
        // A bucket wholly inside counts whole, free of rounding.
        const double share = (end - begin) / width;
        if (share > 1.0 - 1e-9)
            sum += m_buckets[i];
        else if (share > 0.0)
            sum += m_buckets[i] * share;
    }
    return sum;
}

double ThroughputLedger::rate(double from, double to) const
{
    return to > from ? bytesBetween(from, to) / (to - from) : 0.0;
}

std::vector<double> ThroughputLedger::series(double step, double until) const
{
    std::vector<double> out;
    // The 1e-9 slack keeps accumulated rounding from dropping the last step: a step of 0.25 until
    // 1.0 yields four rates.
    for (double at = 0.0; at + step <= until + 1e-9; at += step)
        out.push_back(rate(at, at + step));
    return out;
}

void ThroughputLedger::addToBucket(size_t index, double bytes)
{
    if (index >= m_buckets.size())
        m_buckets.resize(index + 1, 0.0);
    m_buckets[index] += bytes;
}
