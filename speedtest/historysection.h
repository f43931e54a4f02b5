#pragma once

#include "historyrun.h"

#include <cstddef>
#include <string>
#include <vector>

// The history part of the result page: charts of the latest runs and a
// table of the last few, with this run marked.
class HistorySection
{
public:
    // Runs the charts cover; the table shows the last kTableRuns of them.
    static constexpr size_t kChartRuns = 50;
    static constexpr size_t kTableRuns = 20;

    // `runs` oldest first, this run among them.
    static std::string html(const std::vector<HistoryRun> &runs, const std::string &thisRunId);
};
