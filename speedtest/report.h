#pragma once

#include "measurement.h"

#include <cstddef>
#include <string>

// The self-contained HTML result page: figures, server, time, charts of
// throughput and latency, and a bufferbloat grade. It needs no network to
// open.
class Report
{
public:
    // A random (version 4) UUID.
    static std::string newId();
    // Writes <dir>/<id>.html (dir empty: defaultDirectory()) and returns its
    // file:// URL. Throws EngineError (internal) when it cannot be written.
    static std::string write(const RunResult &result, const std::string &dir);
    static std::string html(const RunResult &result);

    // The user's data folder: $XDG_DATA_HOME/netvane/results (default
    // ~/.local/share), or %LOCALAPPDATA%\Netvane\results on Windows.
    static std::string defaultDirectory();
    static std::string fileUrl(const std::string &absolutePath);
    // Grade of the latency added under load, in ms: A+ < 5, A < 30, B < 60,
    // C < 200, D < 400, F otherwise.
    static std::string bufferbloatGrade(double increaseMs);
    // Fewer loaded round trips than this in both phases give no grade.
    static constexpr size_t kMinLoadedSamples = 5;
};
