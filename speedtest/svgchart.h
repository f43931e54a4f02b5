#pragma once

#include <string>
#include <utility>
#include <vector>

// A small line-and-point chart rendered as inline SVG, for a page that must
// open offline.
class SvgChart
{
public:
    using Points = std::vector<std::pair<double, double>>;

    SvgChart(std::string xLabel, std::string yLabel);

    void addLine(const std::string &name, const std::string &colour, const Points &points);
    void addDots(const std::string &name, const std::string &colour, const Points &points);
    // A shaded stretch of the x axis, e.g. the window a figure comes from.
    void addBand(double from, double to, const std::string &colour);
    std::string render(int width, int height) const;

    // Round step for about `count` ticks over `range`.
    static double niceStep(double range, int count);
    // A coordinate with one decimal, and an axis label as short as its
    // value allows.
    static std::string coordinate(double value);
    static std::string axisLabel(double value);

private:
    struct Series
    {
        std::string name;
        std::string colour;
        Points points;
        bool line = true;
    };
    struct Band
    {
        double from = 0.0;
        double to = 0.0;
        std::string colour;
    };

    std::string m_xLabel;
    std::string m_yLabel;
    std::vector<Series> m_series;
    std::vector<Band> m_bands;
};
