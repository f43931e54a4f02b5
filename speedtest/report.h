#pragma once

#include "historyrun.h"
#include "measurement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The self-contained HTML result page: figures, server, time, charts of
// throughput and latency, and a bufferbloat grade. It needs no network to
// open.
class Report
{
public:
    // A random (version 4) UUID.
    static std::string newId();
    // Writes filePath() and returns its file:// URL. Throws EngineError
    // (internal) when it cannot be written. `history`: the latest runs,
    // oldest first, this one among them (empty: no history section).
    static std::string write(const RunResult &result, const std::string &dir,
                             const std::vector<HistoryRun> &history = {});
    static std::string html(const RunResult &result, const std::vector<HistoryRun> &history = {});
    // <dir>/<id>.html as an absolute path (dir empty: defaultDirectory()).
    static std::string filePath(const std::string &id, const std::string &dir);

    // The user's data folder: $XDG_DATA_HOME/netvane/results (default
    // ~/.local/share), or %LOCALAPPDATA%\Netvane\results on Windows.
    static std::string defaultDirectory();
    static std::string fileUrl(const std::string &absolutePath);
    // Grade of the latency added under load, in ms: A+ < 5, A < 30, B < 60,
    // C < 200, D < 400, F otherwise.
    static std::string bufferbloatGrade(double increaseMs);
    // Fewer loaded round trips than this in both phases give no grade.
    static constexpr size_t kMinLoadedSamples = 5;
    // How far latency rose under load over the idle median, in ms; empty
    // without idle samples or enough samples under load to grade.
    static std::optional<double> latencyIncrease(const RunResult &result);
    static std::string escapeHtml(const std::string &text);
};
