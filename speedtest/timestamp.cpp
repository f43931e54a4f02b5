/*
 * Formats a system-clock time as UTC text with milliseconds, using the platform's reentrant gmtime
 * variant.
 */
#include "timestamp.h"

#include <cstdio>
#include <ctime>

std::string isoTimestamp(std::chrono::system_clock::time_point at)
{
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc {};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    // The buffer is far larger than the 24 characters the format produces.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}
