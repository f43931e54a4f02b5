#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A chart of figures over consecutive runs, as inline SVG for a page that
// must open offline: one point per run, a gap where a run has no figure,
// and one run marked.
class HistoryChart
{
public:
    using Values = std::vector<std::optional<double>>;

    // One label per run (shown for a few of them) and the run to mark.
    HistoryChart(std::vector<std::string> labels, size_t marked, std::string unit);

    void addSeries(const std::string &name, const std::string &colour, const Values &values);
    std::string render(int width, int height) const;

private:
    struct Series
    {
        std::string name;
        std::string colour;
        Values values;
    };

    std::vector<std::string> m_labels;
    size_t m_marked = 0;
    std::string m_unit;
    std::vector<Series> m_series;
};
