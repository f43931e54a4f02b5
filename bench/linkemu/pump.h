#pragma once

#include "linkdirection.h"

#include <cstdint>
#include <string>

class TapDevice;

// Moves frames between two TAP devices through one LinkDirection each way.
// Sleeps in epoll on both devices and a timerfd armed for the next delivery
// (absolute CLOCK_MONOTONIC), and spins for the last SPIN nanoseconds before
// a delivery when asked to, since a wake-up is late by tens of microseconds.
// SIGUSR1 writes the statistics file; SIGINT and SIGTERM end the loop.
class Pump
{
public:
    Pump(const TapDevice &a, const TapDevice &b, LinkDirection &aToB, LinkDirection &bToA,
         std::string statsPath, int64_t spinNs);
    ~Pump();
    Pump(const Pump &) = delete;
    Pump &operator=(const Pump &) = delete;

    void run();
    void writeStats() const;

private:
    void readFrames(const TapDevice &from, LinkDirection &direction);
    void armTimer(int64_t when);
    void closeAll();

    const TapDevice &m_a;
    const TapDevice &m_b;
    LinkDirection &m_aToB;
    LinkDirection &m_bToA;
    std::string m_statsPath;
    int64_t m_spinNs = 0;
    int m_epoll = -1;
    int m_timer = -1;
    int m_signals = -1;
    int64_t m_armed = -1;
    LinkDirection::Writer m_writeA;
    LinkDirection::Writer m_writeB;
};

int64_t monotonicNs();
