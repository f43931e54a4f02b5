/*
 * Collects line and dot series and shaded x bands, then renders them as one SVG string. render
 * scales both axes from zero to the largest x and y among all points, rounded up to a tick step
 * from niceStep. It draws the bands first, then the grid and labels, the legend and the series, so
 * later elements paint over earlier ones. Coordinates are written with one decimal through
 * coordinate. Names, labels and colours go into the markup as given.
 */
#include "svgchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

SvgChart::SvgChart(std::string xLabel, std::string yLabel)
    : m_xLabel(std::move(xLabel))
    , m_yLabel(std::move(yLabel))
{ }

void SvgChart::addLine(const std::string &name, const std::string &colour, const Points &points)
{
    m_series.push_back({ name, colour, points, true });
}

void SvgChart::addDots(const std::string &name, const std::string &colour, const Points &points)
{
    m_series.push_back({ name, colour, points, false });
}

void SvgChart::addBand(double from, double to, const std::string &colour)
{
    m_bands.push_back({ from, to, colour });
}

double SvgChart::niceStep(double range, int count)
{
    // An empty range or no ticks falls back to a step of 1.
    if (range <= 0.0 || count <= 0)
        return 1.0;
    const double raw = range / count;
    // Example: range 37 over 8 ticks gives raw 4.625 and magnitude 1, so the first factor not
    // below raw is 5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        if (raw <= factor * magnitude)
            return factor * magnitude;
    }
    return 10.0 * magnitude;
}

std::string SvgChart::render(int width, int height) const
{
    // Margins in SVG units around the plot area, leaving room for the y labels, the legend and the
    // axis titles.
    const double left = 56, right = 12, top = 28, bottom = 36;
    const double plotW = width - left - right;
    const double plotH = height - top - bottom;
    // Axes start at 0, so negative values would be drawn left of or below the plot area.
    double maxX = 0.0;
    double maxY = 0.0;
    for (const Series &series : m_series) {
        for (const auto &point : series.points) {
            maxX = std::max(maxX, point.first);
            maxY = std::max(maxY, point.second);
        }
    }
    const double xStep = niceStep(maxX > 0 ? maxX : 1.0, 8);
    const double yStep = niceStep(maxY > 0 ? maxY : 1.0, 5);
    // Maxima round up to whole steps and never fall below one step, so an all-zero chart still has
    // a nonzero scale; a maxY of 730 with step 200 becomes 800.
    maxX = std::max(xStep, std::ceil(maxX / xStep) * xStep);
    maxY = std::max(yStep, std::ceil(maxY / yStep) * yStep);
    auto px = [&](double x) { return left + x / maxX * plotW; };
    auto py = [&](double y) { return top + plotH - y / maxY * plotH; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
        + std::to_string(width) + " " + std::to_string(height) + "\" role=\"img\" class=\"chart\">";
    for (const Band &band : m_bands) {
        svg += "<rect x=\"" + coordinate(px(band.from)) + "\" y=\"" + coordinate(top)
            + "\" width=\"" + coordinate(std::max(0.0, px(band.to) - px(band.from)))
            + "\" height=\"" + coordinate(plotH) + "\" fill=\"" + band.colour + "\"/>";
    }
    // Half a step of slack keeps floating-point accumulation from dropping the last grid line at
    // maxY.
    for (double y = 0.0; y <= maxY + yStep / 2; y += yStep) {
        svg += "<line x1=\"" + coordinate(left) + "\" x2=\"" + coordinate(left + plotW) + "\" y1=\""
            + coordinate(py(y)) + "\" y2=\"" + coordinate(py(y)) + "\" class=\"grid\"/>";
        svg += "<text x=\"" + coordinate(left - 6) + "\" y=\"" + coordinate(py(y) + 4)
            + "\" text-anchor=\"end\">" + axisLabel(y) + "</text>";
    }
    for (double x = 0.0; x <= maxX + xStep / 2; x += xStep) {
        svg += "<text x=\"" + coordinate(px(x)) + "\" y=\"" + coordinate(top + plotH + 16)
            + "\" text-anchor=\"middle\">" + axisLabel(x) + "</text>";
    }
    svg += "<text x=\"" + coordinate(left + plotW / 2) + "\" y=\"" + coordinate(height - 4.0)
        + "\" text-anchor=\"middle\">" + m_xLabel + "</text>";
    svg += "<text x=\"" + coordinate(left) + "\" y=\"16\">" + m_yLabel + "</text>";

    double legendX = left + plotW;
    // The legend runs right to left from the plot's right edge, in reverse, so names read in
    // insertion order; each takes about 7 units per character plus a 10-unit gap.
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        // A style attribute, so the page's text colour does not override it.
        svg += "<text x=\"" + coordinate(legendX) + "\" y=\"16\" text-anchor=\"end\" style=\"fill:"
            + it->colour + "\">" + it->name + "</text>";
        legendX -= 10.0 + 7.0 * static_cast<double>(it->name.size());
    }
    for (const Series &series : m_series) {
        // A line series becomes one polyline in point order; a dot series becomes one circle per
        // point.
        if (series.line) {
            std::string points;
            for (const auto &point : series.points)
                points += coordinate(px(point.first)) + "," + coordinate(py(point.second)) + " ";
            svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + series.colour
                + "\" points=\"" + points + "\"/>";
        } else {
            for (const auto &point : series.points) {
                svg += "<circle r=\"3\" fill=\"" + series.colour + "\" cx=\""
                    + coordinate(px(point.first)) + "\" cy=\"" + coordinate(py(point.second))
                    + "\"/>";
            }
        }
    }
    svg += "</svg>";
    return svg;
}

std::string SvgChart::coordinate(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string SvgChart::axisLabel(double value)
{
    char text[32];
    // Whole numbers and values of 100 or more print without decimals; others get two significant
    // digits, so 2.5 stays "2.5" and 0.333 becomes "0.33".
    if (std::fabs(value) >= 100 || value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}
