#pragma once

#include <cstdint>

// Sizes the next request of a connection so that it lasts about the target
// time at the rate its previous request achieved. Growth is bounded per
// step so one fast measurement does not overshoot.
class RequestSizer
{
public:
    RequestSizer(uint64_t initial, uint64_t minimum, uint64_t maximum, double targetSeconds);

    uint64_t next() const;
    // Bytes and seconds of the request that just finished.
    void finished(uint64_t bytes, double seconds);

private:
    uint64_t m_next = 0;
    uint64_t m_min = 0;
    uint64_t m_max = 0;
    double m_target = 0.25;
};
