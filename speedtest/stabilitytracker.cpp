/*
 * Keeps a phase's last few moving averages and says when they agree closely enough; windowStart
 * places the measuring window after the last change of connections.
 */
#include "stabilitytracker.h"

#include "statistics.h"

#include <algorithm>
#include <vector>

StabilityTracker::StabilityTracker(double maxSpread, size_t averages, double minSeconds)
    : m_maxSpread(maxSpread)
    , m_averages(averages)
    , m_minSeconds(minSeconds)
{ }

void StabilityTracker::add(double elapsed, double movingAverage)
{
    m_lastElapsed = elapsed;
    m_recent.push_back(movingAverage);
    // Only the newest m_averages values stay; older ones drop from the front.
    while (m_recent.size() > m_averages)
        m_recent.pop_front();
}

void StabilityTracker::restart()
{
    // m_lastElapsed is kept, so the minimum time still counts from the phase start.
    m_recent.clear();
}

bool StabilityTracker::stable() const
{
    if (m_recent.size() < m_averages || m_lastElapsed < m_minSeconds)
        return false;
    const std::vector<double> recent(m_recent.begin(), m_recent.end());
    // A zero mean is never stable; averages 100, 101, 99, 100 give a spread of 0.02, which is not
    // under the default bound.
    return stats::mean(recent) > 0.0 && stats::spread(recent) < m_maxSpread;
}

double StabilityTracker::windowStart(double lastChange, double end)
{
    constexpr double kSettleSeconds = 1.0;
    // A change at 0.5 s in a 10 s phase gives 1.5 s; a change at 7 s is capped at 5 s.
    return std::max(0.0, std::min(lastChange + kSettleSeconds, end / 2.0));
}
