#pragma once

#include <chrono>
#include <string>

// ISO-8601 UTC with milliseconds, e.g. "2024-05-01T12:34:56.789Z".
std::string isoTimestamp(std::chrono::system_clock::time_point at
                         = std::chrono::system_clock::now());
