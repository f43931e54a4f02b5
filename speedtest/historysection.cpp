/*
 * Builds the history part of the result page as HTML from runs given oldest first. html() keeps
 * only the newest kChartRuns and gathers a label and the Mbps and latency figures of each run into
 * HistoryChart series. It draws the two charts only when there are at least two runs. It then
 * writes a table of up to kTableRuns runs, newest first, through tableRow, which escapes every
 * value with Report::escapeHtml. A figure that is missing prints as a dash, and a note explaining
 * the dash is added only when a row holds one.
 */
#include "historysection.h"

#include "historychart.h"
#include "historytime.h"
#include "report.h"

#include <algorithm>
#include <cstdio>

namespace {

const char kDownColour[] = "#2f9be0";
const char kUpColour[] = "#9b59d0";
const char kIdleColour[] = "#3cb371";

// Bytes per second become megabits per second: 12.5e6 B/s times 8 over 1e6 gives 100. An absent
// figure stays absent.
std::optional<double> mbps(const std::optional<double> &bytesPerSecond)
{
    if (!bytesPerSecond)
        return std::nullopt;
    return *bytesPerSecond * 8.0 / 1e6;
}

std::string text(const std::optional<double> &value, int decimals)
{
    if (!value)
        return "-";
    char out[48];
    // A value below 1 gets one more decimal so it keeps a significant digit: with 2 decimals,
    // 0.456 prints "0.456" and 12.5 prints "12.50". A missing value is the dash that the note in
    // html() looks for.
    std::snprintf(out, sizeof out, "%.*f", *value < 1.0 ? decimals + 1 : decimals, *value);
    return out;
}

std::string bandwidth(const HistoryRun::Phase &phase)
{
    // A figure the engine's own speed capped is marked as a lower bound.
    return (phase.engineLimited && phase.bandwidthBytesPerSecond ? "\u2265" : "")
        + text(mbps(phase.bandwidthBytesPerSecond), 2);
}

std::string cell(const std::string &value)
{
    return "<td>" + Report::escapeHtml(value) + "</td>";
}

std::string tableRow(const HistoryRun &run, bool thisRun)
{
    std::string when = Report::escapeHtml(HistoryTime::shortUtc(run.time));
    // The current run is tagged rather than linked; another run links to its saved report only
    // when it has a path.
    if (thisRun)
        when += " <span class=\"tag\">this run</span>";
    else if (!run.reportPath.empty())
        when = "<a href=\"" + Report::escapeHtml(Report::fileUrl(run.reportPath)) + "\">" + when
            + "</a>";
    return std::string(thisRun ? "<tr class=\"this\">" : "<tr>") + "<td>" + when + "</td>"
        + cell(run.serverLabel()) + cell(bandwidth(run.download)) + cell(bandwidth(run.upload))
        + cell(text(run.idleLatencyMs, 2)) + cell(text(run.download.latencyIqmMs, 2))
        + cell(text(run.upload.latencyIqmMs, 2)) + cell(run.bufferbloatGrade.value_or("-"))
        + "</tr>\n";
}

} // namespace

std::string HistorySection::html(const std::vector<HistoryRun> &all, const std::string &thisRunId)
{
    // Keeps only the last kChartRuns entries. With 70 runs and kChartRuns at 50, first is 20 and
    // runs holds entries 20 to 69.
    const size_t first = all.size() > kChartRuns ? all.size() - kChartRuns : 0;
    const std::vector<HistoryRun> runs(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    std::string page = "<h2 id=\"history\">History</h2>\n";
    if (runs.empty())
        return page + "<p>No runs recorded on this computer.</p>\n";

    // marked stays at runs.size(), which is the index of no run, when no run has thisRunId.
    size_t marked = runs.size();
    std::vector<std::string> labels;
    HistoryChart::Values down, up, idle, loadedDown, loadedUp;
    for (size_t i = 0; i < runs.size(); ++i) {
        const HistoryRun &run = runs[i];
        // If several runs share the id, the last of them is the one marked.
        if (run.resultId == thisRunId)
            marked = i;
        // shortUtc gives "YYYY-MM-DD HH:MM"; dropping the first five characters removes the year
        // and its dash.
        labels.push_back(HistoryTime::shortUtc(run.time).substr(5)); // MM-DD HH:MM
        down.push_back(mbps(run.download.bandwidthBytesPerSecond));
        up.push_back(mbps(run.upload.bandwidthBytesPerSecond));
        idle.push_back(run.idleLatencyMs);
        loadedDown.push_back(run.download.latencyIqmMs);
        loadedUp.push_back(run.upload.latencyIqmMs);
    }

    page += "<p class=\"note\">The last " + std::to_string(runs.size())
        + (runs.size() == 1 ? " run" : " runs")
        + " recorded on this computer, oldest on the left; this run is marked. Times are "
          "UTC.</p>\n";
    // A chart of a single point is skipped; the table alone shows that run.
    if (runs.size() > 1) {
        HistoryChart speed(labels, marked, "Mbps");
        speed.addSeries("Download", kDownColour, down);
        speed.addSeries("Upload", kUpColour, up);
        HistoryChart latency(labels, marked, "ms");
        latency.addSeries("Idle", kIdleColour, idle);
        latency.addSeries("During download", kDownColour, loadedDown);
        latency.addSeries("During upload", kUpColour, loadedUp);
        page += "<h3>Download and upload</h3>\n" + speed.render(760, 220)
            + "\n<h3>Latency: idle and under load</h3>\n" + latency.render(760, 220) + "\n";
    }

    page += "<h3>Newest first</h3>\n<table class=\"history\">\n<tr><th>Time "
            "(UTC)</th><th>Server</th>"
            "<th>Down Mbps</th><th>Up Mbps</th><th>Idle ms</th><th>Loaded ms down</th><th>Loaded "
            "ms up</th><th>Grade</th></tr>\n";
    const size_t shown = std::min(kTableRuns, runs.size());
    std::string rows;
    // Walks from the newest run backwards. With 30 runs and shown at 20, i goes from 30 down to
    // 11, emitting runs[29] through runs[10].
    for (size_t i = runs.size(); i > runs.size() - shown; --i)
        rows += tableRow(runs[i - 1], runs[i - 1].resultId == thisRunId);
    page += rows + "</table>\n";
    if (rows.find("<td>-</td>") != std::string::npos)
        page += "<p class=\"note\">A dash: the run did not measure that figure.</p>\n";
    return page;
}
