#include "report.h"

#include "engineerror.h"
#include "historysection.h"
#include "svgchart.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include "widetext.h"

#include <windows.h>

#include <shlobj.h>
// COM's headers define "interface" as a macro; the run result has a member
// of that name.
#undef interface
#endif

namespace fs = std::filesystem;

namespace {

const char kDownColour[] = "#2f9be0";
const char kUpColour[] = "#9b59d0";
const char kIdleColour[] = "#3cb371";

// Replaces the four characters that would break element text or a double-quoted attribute; the
// single quote is left as it is.
std::string escape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Milliseconds with enough digits for loopback's microseconds.
std::string ms(double value)
{
    // Below one millisecond three decimals are kept: 0.0421 shows as "0.042", 12.3456 as "12.35".
    return fixed(value, value < 1.0 ? 3 : 2);
}

std::string mbps(double bytesPerSecond)
{
    // Bytes per second times 8 over a million: 1,250,000 B/s shows as "10.00 Mbps".
    return fixed(bytesPerSecond * 8.0 / 1e6, 2) + " Mbps";
}

std::string megabytes(uint64_t bytes)
{
    return fixed(static_cast<double>(bytes) / 1e6, 1) + " MB";
}

std::string row(const std::string &name, const std::string &value)
{
    return "<tr><th>" + escape(name) + "</th><td>" + escape(value) + "</td></tr>\n";
}

std::string latencyText(const LatencyStats &stats)
{
    if (stats.count == 0)
        return "not measured";
    std::string text = ms(stats.iqm) + " ms (low " + ms(stats.low) + ", high " + ms(stats.high);
    // Jitter needs at least two samples, so it is left out for a single one.
    if (stats.count > 1)
        text += ", jitter " + ms(stats.jitter);
    text += ", " + std::to_string(stats.count) + " samples";
    if (stats.timeouts > 0)
        text += ", " + std::to_string(stats.timeouts)
            + " of them timed out and count as the timeout";
    return text + ")";
}

std::string figure(const char *title, const std::string &value, const std::string &note)
{
    return "<div class=\"figure\"><div class=\"title\">" + std::string(title)
        + "</div><div class=\"value\">" + escape(value) + "</div><div class=\"note\">"
        + escape(note) + "</div></div>\n";
}

std::string phaseFigure(const char *title, const PhaseResult &phase)
{
    std::string note = megabytes(phase.bytes) + " in " + fixed(phase.elapsedMs / 1000.0, 1) + " s, "
        + std::to_string(phase.connections) + " connections";
    // An unmeasured phase explains why and never also gets the lower-bound note.
    if (!phase.hasBandwidth)
        note += ". Not measured: " + phase.unmeasured;
    else if (phase.engineLimited)
        note += ". A lower bound: this computer, not the line, set the pace";
    return figure(title, phase.hasBandwidth ? mbps(phase.bandwidth) : "not measured", note);
}

SvgChart::Points ratePoints(const PhaseResult &phase)
{
    SvgChart::Points points;
    for (size_t i = 0; i < phase.rates.size(); ++i)
        points.emplace_back((static_cast<double>(i) + 0.5) * phase.step,
                            phase.rates[i] * 8.0 / 1e6);
    return points;
}

SvgChart::Points latencyPoints(const std::vector<LatencySample> &samples, double offset)
{
    SvgChart::Points points;
    for (const LatencySample &sample : samples)
        points.emplace_back(offset + sample.at, sample.ms);
    return points;
}

std::string charts(const RunResult &result)
{
    SvgChart throughput("seconds into the phase", "Mbps");
    // Only the download's measuring window is shaded.
    throughput.addBand(result.download.windowFrom, result.download.windowTo,
                       "rgba(47,155,224,0.10)");
    throughput.addLine("Download", kDownColour, ratePoints(result.download));
    throughput.addLine("Upload", kUpColour, ratePoints(result.upload));

    SvgChart latency("seconds into the test", "ms");
    // The three latency series share one time axis: idle probes start at 0, download probes are
    // shifted past the last idle sample plus a quarter second, and upload probes past the end of
    // the download. With the last idle sample at 4.0 s and a 10,000 ms download, download probes
    // start at 4.25 s and upload probes at 14.25 s.
    const double idleEnd = result.ping.samples.empty() ? 0.0 : result.ping.samples.back().at + 0.25;
    const double downEnd = idleEnd + result.download.elapsedMs / 1000.0;
    latency.addDots("Idle", kIdleColour, latencyPoints(result.ping.samples, 0.0));
    latency.addDots("During download", kDownColour,
                    latencyPoints(result.download.latency, idleEnd));
    latency.addDots("During upload", kUpColour, latencyPoints(result.upload.latency, downEnd));

    return "<h2>Throughput</h2>\n<p class=\"note\">Each point is a quarter second. The shaded "
           "stretch is "
           "the download's measuring window, after the connections ramped up.</p>\n"
        + throughput.render(760, 260) + "\n<h2>Latency</h2>\n"
        + "<p class=\"note\">Round trips on an idle connection, then on a separate connection "
          "while the "
          "download and the upload run.</p>\n"
        + latency.render(760, 260) + "\n";
}

std::string bufferbloat(const RunResult &result)
{
    const LatencyStats down = LatencyStats::of(result.download.latency);
    const LatencyStats up = LatencyStats::of(result.upload.latency);
    const std::optional<double> increase = Report::latencyIncrease(result);
    // Without a figure from latencyIncrease the section gives the sample counts instead of a
    // grade.
    if (!increase) {
        return "<h2>Bufferbloat</h2><p>Not graded: " + std::to_string(down.count) + " and "
            + std::to_string(up.count)
            + " latency samples under load (download, upload); a grade needs "
            + std::to_string(Report::kMinLoadedSamples) + " in one of them.</p>\n";
    }
    const auto enough
        = [](const LatencyStats &stats) { return stats.count >= Report::kMinLoadedSamples; };
    // Chosen the same way as in latencyIncrease, so the loaded IQM shown is the one the grade was
    // computed from.
    const double loaded = std::max(enough(down) ? down.iqm : 0.0, enough(up) ? up.iqm : 0.0);
    const std::string grade = Report::bufferbloatGrade(*increase);
    // The thresholds written in this text must stay in step with bufferbloatGrade, which decides
    // the grade.
    return "<h2>Bufferbloat</h2><p><span class=\"grade\">" + grade + "</span> Latency rose by "
        + fixed(*increase, 1) + " ms under load (idle median " + ms(result.ping.stats.median)
        + " ms, busiest loaded IQM " + ms(loaded)
        + " ms). Grades: A+ under 5 ms, A under 30, B under 60, C under 200, D under 400, F "
          "above.</p>\n";
}

const char kStyle[]
    = R"(body{font-family:Helvetica,Arial,sans-serif;background:#10141c;color:#e6e9ef;margin:2em auto;max-width:800px}
h1{font-weight:normal}h2{font-weight:normal;margin-top:1.6em;border-bottom:1px solid #2a3140}
.figures{display:flex;gap:1em;flex-wrap:wrap}.figure{background:#1a2130;border-radius:8px;padding:1em;flex:1;min-width:170px}
.title{color:#9aa4b6}.value{font-size:1.7em;margin:.2em 0}.note{color:#9aa4b6;font-size:.9em}
table{border-collapse:collapse}th{text-align:left;color:#9aa4b6;font-weight:normal;padding:.2em 1em .2em 0}
.chart{width:100%;background:#1a2130;border-radius:8px}.chart text{fill:#9aa4b6;font-size:11px}
.chart .grid{stroke:#2a3140}.grade{font-size:1.6em;background:#2a3140;border-radius:6px;padding:.1em .4em;margin-right:.4em}
h3{font-weight:normal;font-size:1em;color:#9aa4b6;margin:1.2em 0 .4em}table.history{width:100%;font-size:.9em}
.history td{padding:.2em 1em .2em 0}.history td:first-child{white-space:nowrap}
.history tr.this td{background:#24304a;color:#ffffff}.tag{background:#2f9be0;color:#10141c;border-radius:4px;padding:0 .3em;font-size:.85em}
a{color:#7fc4f0}
)";

} // namespace

std::string Report::newId()
{
    std::random_device device;
    // The generator is seeded from two 32-bit random_device draws; its two 64-bit outputs fill the
    // 16 bytes, low byte first.
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const uint64_t value = random();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
    // Set the version nibble to 4 and the variant bits to 10, the standard layout of a random
    // UUID.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string id;
    for (int i = 0; i < 16; ++i) {
        char part[3];
        std::snprintf(part, sizeof part, "%02x", bytes[i]);
        // Dashes before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += part;
    }
    return id;
}

std::string Report::html(const RunResult &result, const std::vector<HistoryRun> &history)
{
    const TestStart &start = result.start;
    const Server &server = start.server;
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<title>Netvane result "
        + escape(result.id) + "</title>\n<style>" + kStyle + "</style></head><body>\n"
        + "<h1>Netvane speed test</h1>\n<p class=\"note\">" + escape(result.timestamp)
        + " (UTC)</p>\n" + "<div class=\"figures\">\n"
        + figure("Idle latency", ms(result.ping.stats.median) + " ms",
                 "jitter " + ms(result.ping.stats.jitter) + " ms, low " + ms(result.ping.stats.low)
                     + ", high " + ms(result.ping.stats.high))
        + phaseFigure("Download", result.download) + phaseFigure("Upload", result.upload)
        + "</div>\n";
    page += bufferbloat(result);
    page += charts(result);
    page += "<h2>Details</h2>\n<table>\n";
    // The server row is shown only when the server carries an id.
    if (!server.id.empty()) {
        page += row("Server",
                    server.sponsor + " (" + server.name + ", " + server.country + "), id "
                        + server.id);
    }
    page += row("Server address",
                start.serverIp + " port " + std::to_string(start.serverPort) + " (" + server.host
                    + ")");
    page += row("Connected through",
                start.proxy.empty() ? "a direct connection" : "the proxy " + start.proxy);
    page += row("Engine processor time",
                fixed(result.download.cpuSeconds, 2) + " s during the download, "
                    + fixed(result.upload.cpuSeconds, 2) + " s during the upload");
    if (start.hasWhoami) {
        page += row("Network", start.isp);
        page += row("External address", start.externalIp);
    }
    page += row("Local address",
                start.interface.internalIp
                    + (start.interface.found ? " on " + start.interface.name : ""));
    page += row("Latency during download", latencyText(LatencyStats::of(result.download.latency)));
    page += row("Latency during upload", latencyText(LatencyStats::of(result.upload.latency)));
    page += row("Result id", result.id);
    page += "</table>\n<p class=\"note\">Packet loss is not reported: TCP hides it from the "
            "measuring program.</p>\n";
    if (!history.empty())
        page += HistorySection::html(history, result.id);
    return page + "</body></html>\n";
}

std::string Report::write(const RunResult &result, const std::string &dir,
                          const std::vector<HistoryRun> &history)
{
    const fs::path file = fs::u8path(filePath(result.id, dir));
    std::error_code code;
    // The error_code overload is used so a failure becomes an EngineError with the folder named,
    // not a filesystem exception.
    fs::create_directories(file.parent_path(), code);
    if (code) {
        throw EngineError(EngineError::Kind::Internal,
                          "cannot create the report folder " + file.parent_path().u8string() + ": "
                              + code.message());
    }
    // Binary mode writes the page's line endings unchanged on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << html(result, history);
    out.close();
    // The stream is checked after close() so a failure while flushing the last data is caught too.
    if (!out)
        throw EngineError(EngineError::Kind::Internal,
                          "cannot write the report " + file.u8string());
    return fileUrl(file.u8string());
}

std::string Report::filePath(const std::string &id, const std::string &dir)
{
    const fs::path folder = dir.empty() ? fs::u8path(defaultDirectory()) : fs::u8path(dir);
    std::error_code code;
    const fs::path absolute = fs::absolute(folder, code);
    // When the absolute path cannot be made, the folder is used as given.
    return ((code ? folder : absolute) / fs::u8path(id + ".html")).u8string();
}

std::string Report::defaultDirectory()
{
#ifdef _WIN32
    // The user's local (not roaming) application data: results belong to
    // this machine. Asked of the shell in UTF-16, since the user's name in
    // the path need not fit the ANSI code page.
    std::string base;
    wchar_t *known = nullptr;
    // The buffer is freed whether or not the call succeeded, as the shell API requires; the
    // environment variable is the fallback, and the current folder after it.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)))
        base = WideText::toUtf8(known);
    CoTaskMemFree(known);
    if (base.empty())
        base = WideText::toUtf8(_wgetenv(L"LOCALAPPDATA"));
    return (base.empty() ? std::string(".") : base) + "\\Netvane\\results";
#else
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise the home-based default
    // applies.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/netvane/results";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/netvane/results";
#endif
}

std::string Report::fileUrl(const std::string &absolutePath)
{
    std::string path = absolutePath;
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/'); // "C:/x" becomes "/C:/x"
    std::string url = "file://";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~'
            || c == ':';
        if (plain) {
            url += c;
        } else {
            char part[4];
            std::snprintf(part, sizeof part, "%%%02X", u);
            url += part;
        }
    }
    return url;
}

std::optional<double> Report::latencyIncrease(const RunResult &result)
{
    const LatencyStats down = LatencyStats::of(result.download.latency);
    const LatencyStats up = LatencyStats::of(result.upload.latency);
    const auto enough = [](const LatencyStats &stats) { return stats.count >= kMinLoadedSamples; };
    // Idle samples are required, and at least one phase must have kMinLoadedSamples round trips
    // under load.
    if (result.ping.stats.count == 0 || (!enough(down) && !enough(up)))
        return std::nullopt;
    // The busier phase's IQM counts, and a phase with too few samples contributes 0. Idle median
    // 12 ms, download IQM 40 ms over 6 samples, upload with 3 samples: rise 28 ms, grade A. A rise
    // below zero is reported as 0.
    const double loaded = std::max(enough(down) ? down.iqm : 0.0, enough(up) ? up.iqm : 0.0);
    return std::max(0.0, loaded - result.ping.stats.median);
}

std::string Report::escapeHtml(const std::string &text)
{
    return escape(text);
}

std::string Report::bufferbloatGrade(double increaseMs)
{
    // Each bound is strict, so exactly 5 ms grades A, not A+.
    if (increaseMs < 5)
        return "A+";
    if (increaseMs < 30)
        return "A";
    if (increaseMs < 60)
        return "B";
    if (increaseMs < 200)
        return "C";
    if (increaseMs < 400)
        return "D";
    return "F";
}
