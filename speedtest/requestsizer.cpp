/*
 * Sizes the next request from the last one's throughput so it takes about the target seconds, kept
 * within the minimum and maximum and grown at most fourfold per request.
 */
#include "requestsizer.h"

#include <algorithm>

namespace {

constexpr uint64_t kMaxGrowth = 4;

} // namespace

RequestSizer::RequestSizer(uint64_t initial, uint64_t minimum, uint64_t maximum,
                           double targetSeconds)
    : m_next(std::clamp(initial, minimum, maximum))
    , m_min(minimum)
    , m_max(maximum)
    , m_target(targetSeconds)
{ }

uint64_t RequestSizer::next() const
{
    return m_next;
}

void RequestSizer::finished(uint64_t bytes, double seconds)
{
    // Zero bytes carry no rate, so the size stays unchanged.
    if (bytes == 0)
        return;
    // A zero duration gives the maximum before the growth cap: 2 MB in 0.5 s with a 2 s target
    // wants 8 MB, within the 8 MB fourfold cap, then clamped to the limits.
    uint64_t wanted = m_max;
    if (seconds > 0.0) {
        const double ideal = static_cast<double>(bytes) / seconds * m_target;
        wanted = ideal >= static_cast<double>(m_max) ? m_max : static_cast<uint64_t>(ideal);
    }
    wanted = std::min(wanted, bytes * kMaxGrowth);
    m_next = std::clamp(wanted, m_min, m_max);
}
