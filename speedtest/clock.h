#pragma once

#include <chrono>

// Every duration the engine measures comes from this monotonic clock.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Seconds = std::chrono::duration<double>;
using Millis = std::chrono::duration<double, std::milli>;
