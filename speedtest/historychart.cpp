/*
 * Draws an SVG chart of named series across runs. Each run gets an equal-width slot on x, and all
 * series share one y scale rounded up to a whole step. render emits layers in order: the band for
 * the marked run, grid lines with y labels, thinned run labels, the unit and legend, then each
 * series' lines and dots with hover titles. Labels, names and the unit pass through escapeHtml,
 * while colours are inserted as given.
 */
#include "historychart.h"

#include "report.h"
#include "svgchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string figure(double value)
{
    char text[32];
    // Values below 1 keep three decimals, so 0.5 becomes "0.500" and 12.5 becomes "12.50".
    std::snprintf(text, sizeof text, value < 1.0 ? "%.3f" : "%.2f", value);
    return text;
}

} // namespace

HistoryChart::HistoryChart(std::vector<std::string> labels, size_t marked, std::string unit)
    : m_labels(std::move(labels))
    , m_marked(marked)
    , m_unit(std::move(unit))
{ }

void HistoryChart::addSeries(const std::string &name, const std::string &colour,
                             const Values &values)
{
    m_series.push_back({ name, colour, values });
}

std::string HistoryChart::render(int width, int height) const
{
    const double left = 56, right = 12, top = 28, bottom = 36;
    const double plotW = width - left - right;
    const double plotH = height - top - bottom;
    // With no labels there is still one slot, so the slot width never divides by zero.
    const size_t runs = std::max<size_t>(m_labels.size(), 1);
    double maxY = 0.0;
    for (const Series &series : m_series) {
        for (const std::optional<double> &value : series.values) {
            if (value)
                maxY = std::max(maxY, *value);
        }
    }
    const double yStep = SvgChart::niceStep(maxY > 0 ? maxY : 1.0, 5);
    // The top is the peak rounded up to a whole step, and never less than one step; with a step of
    // 20, a peak of 87 becomes 100.
    maxY = std::max(yStep, std::ceil(maxY / yStep) * yStep);
    const double slot = plotW / static_cast<double>(runs);
    // Each run sits in the middle of its slot: with plotW 600 and 10 runs, slot is 60 and run 0
    // lands at x 86.
    auto px = [&](size_t run) { return left + (static_cast<double>(run) + 0.5) * slot; };
    // SVG y grows downwards, so 0 maps to the bottom of the plot and maxY to its top.
    auto py = [&](double y) { return top + plotH - y / maxY * plotH; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
        + std::to_string(width) + " " + std::to_string(height)
        + "\" role=\"img\" class=\"chart history\">";
    // A marked index past the last label, such as one meaning none, draws no band.
    if (m_marked < m_labels.size()) {
        svg += "<rect class=\"marked\" x=\"" + SvgChart::coordinate(px(m_marked) - slot / 2)
            + "\" y=\"" + SvgChart::coordinate(top) + "\" width=\"" + SvgChart::coordinate(slot)
            + "\" height=\"" + SvgChart::coordinate(plotH) + "\" fill=\"rgba(255,255,255,0.08)\"/>";
    }
    // The half-step allowance keeps the top grid line when repeated additions leave y a little
    // above maxY.
    for (double y = 0.0; y <= maxY + yStep / 2; y += yStep) {
        svg += "<line x1=\"" + SvgChart::coordinate(left) + "\" x2=\""
            + SvgChart::coordinate(left + plotW) + "\" y1=\"" + SvgChart::coordinate(py(y))
            + "\" y2=\"" + SvgChart::coordinate(py(y)) + "\" class=\"grid\"/>";
        svg += "<text x=\"" + SvgChart::coordinate(left - 6) + "\" y=\""
            + SvgChart::coordinate(py(y) + 4) + "\" text-anchor=\"end\">" + SvgChart::axisLabel(y)
            + "</text>";
    }
    // At most six labels, always the newest run's.
    const size_t every = std::max<size_t>(1, (runs + 5) / 6);
    // Counting back from the newest run: with 20 runs every is 4, so runs 19, 15, 11, 7 and 3 are
    // labelled.
    for (size_t run = 0; run < m_labels.size(); ++run) {
        if ((m_labels.size() - 1 - run) % every != 0)
            continue;
        svg += "<text x=\"" + SvgChart::coordinate(px(run)) + "\" y=\""
            + SvgChart::coordinate(top + plotH + 16) + "\" text-anchor=\"middle\">"
            + Report::escapeHtml(m_labels[run]) + "</text>";
    }
    svg += "<text x=\"" + SvgChart::coordinate(left) + "\" y=\"16\">" + Report::escapeHtml(m_unit)
        + "</text>";
    // Legend names are laid from the right edge leftwards, the last series outermost, each taking
    // 10 px plus an estimated 7 px per character.
    double legendX = left + plotW;
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        svg += "<text x=\"" + SvgChart::coordinate(legendX)
            + "\" y=\"16\" text-anchor=\"end\" style=\"fill:" + it->colour + "\">"
            + Report::escapeHtml(it->name) + "</text>";
        legendX -= 10.0 + 7.0 * static_cast<double>(it->name.size());
    }

    for (const Series &series : m_series) {
        // A run without the figure breaks the line rather than dropping to 0.
        std::string points;
        // flush emits the points gathered so far as one polyline and starts again, so a series
        // with gaps becomes several polylines.
        auto flush = [&]() {
            if (!points.empty())
                svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + series.colour
                    + "\" points=\"" + points + "\"/>";
            points.clear();
        };
        // Values beyond the number of runs are not drawn.
        for (size_t run = 0; run < series.values.size() && run < runs; ++run) {
            if (!series.values[run]) {
                flush();
                continue;
            }
            points += SvgChart::coordinate(px(run)) + ","
                + SvgChart::coordinate(py(*series.values[run])) + " ";
        }
        flush();
        // Dots come after the lines so they sit on top; the marked run's dot is larger with a
        // white outline.
        for (size_t run = 0; run < series.values.size() && run < runs; ++run) {
            if (!series.values[run])
                continue;
            const bool marked = run == m_marked;
            svg += "<circle r=\"" + std::string(marked ? "4.5" : "3") + "\" fill=\"" + series.colour
                + "\"" + (marked ? " stroke=\"#ffffff\" stroke-width=\"1.5\"" : "") + " cx=\""
                + SvgChart::coordinate(px(run)) + "\" cy=\""
                + SvgChart::coordinate(py(*series.values[run])) + "\"><title>"
                + Report::escapeHtml((run < m_labels.size() ? m_labels[run] : std::string()) + ": "
                                     + series.name + " " + figure(*series.values[run]) + " "
                                     + m_unit)
                + "</title></circle>";
        }
    }
    svg += "</svg>";
    return svg;
}
