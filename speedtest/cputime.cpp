/*
 * Adds user and kernel processor time for the whole process, using GetProcessTimes on Windows and
 * getrusage elsewhere; a failing call yields 0.
 */
#include "cputime.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

double processCpuSeconds()
{
#ifdef _WIN32
    FILETIME created {}, exited {}, kernel {}, user {};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    auto seconds = [](const FILETIME &time) {
        // Joins the two 32-bit halves into one count of 100 ns units, so 10,000,000 ticks make one
        // second.
        const unsigned long long ticks
            = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        return static_cast<double>(ticks) / 1e7; // 100 ns ticks
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}
