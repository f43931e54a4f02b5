#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes moved over time during one phase, in fine time buckets. Times are
// seconds since the phase began.
//
// A download's bytes are booked when they arrive. An upload's bytes are
// booked only once the server has confirmed them (its answer to a POST
// came), spread evenly over the time that request was on the wire; bytes
// still in flight are never counted.
class ThroughputLedger
{
public:
    explicit ThroughputLedger(double bucketSeconds = 0.01);

    void addAt(double at, uint64_t bytes);
    void addSpan(double from, double to, uint64_t bytes);

    uint64_t totalBytes() const;
    // Start of the first time bucket that holds any bytes; negative before
    // the first byte.
    double firstByteAt() const;
    double bytesBetween(double from, double to) const;
    // Bytes per second over [from, to]; 0 for an empty interval.
    double rate(double from, double to) const;
    // Rate in consecutive steps of the given length, from 0 up to `until`.
    std::vector<double> series(double step, double until) const;

private:
    void addToBucket(size_t index, double bytes);

    double m_bucket = 0.01;
    // The latest time any byte was booked for: the last bucket holds bytes
    // only up to it.
    double m_latest = 0.0;
    std::vector<double> m_buckets;
    uint64_t m_total = 0;
};
