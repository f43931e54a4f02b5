#pragma once

#include <cstddef>
#include <deque>

// Decides when a phase's figure has settled: the spread of the last few
// one-second moving averages is under a bound, after a minimum time.
class StabilityTracker
{
public:
    explicit StabilityTracker(double maxSpread = 0.02, size_t averages = 4,
                              double minSeconds = 3.0);

    // One moving average (bytes/s) taken `elapsed` seconds into the phase.
    void add(double elapsed, double movingAverage);
    // The number of connections changed: earlier averages no longer
    // describe the line.
    void restart();
    bool stable() const;

    // Start of the window the figure is taken from (seconds into the
    // phase): one second after the last change of connections, so TCP's
    // ramp-up stays out, but never later than half of the phase.
    static double windowStart(double lastChange, double end);

private:
    double m_maxSpread = 0.02;
    size_t m_averages = 4;
    double m_minSeconds = 3.0;
    double m_lastElapsed = 0.0;
    std::deque<double> m_recent;
};
