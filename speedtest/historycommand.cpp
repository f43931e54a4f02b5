/*
 * Implements `speedtest history`: it resolves the database path, then either clears every run or
 * opens the store read-only and sends the runs that HistoryStore::forEach yields for --limit and
 * --since to one of three printers. The table printer writes fixed-width, UTF-8 aware columns in
 * the user's chosen unit. The CSV printer writes Mbit/s and milliseconds with RFC 4180 quoting.
 * The JSON printer writes one compact object per run with the engine's result keys. A missing
 * bandwidth or latency figure appears as "-" in the table, as an empty CSV cell, or as an absent
 * JSON key.
 */
#include "historycommand.h"

#include "historystore.h"
#include "historytime.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>

using nlohmann::ordered_json;

namespace {

// Formats with exactly `decimals` digits after the point, rounding as printf does: fixed(12.3456,
// 2) gives "12.35".
std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The caller chooses the text for an empty figure; CSV passes "" so the cell stays blank.
std::string optionalFixed(const std::optional<double> &value, int decimals, const char *absent)
{
    return value ? fixed(*value, decimals) : absent;
}

// Converts bytes per second to SI megabits per second: 12,500,000 B/s times 8, divided by 1e6,
// gives 100 Mbit/s. An unmeasured figure stays empty.
std::optional<double> mbits(const std::optional<double> &bytesPerSecond)
{
    if (!bytesPerSecond)
        return std::nullopt;
    return *bytesPerSecond * 8.0 / 1e6;
}

// Milliseconds as a person reads them: loopback's microseconds, a
// satellite's hundreds.
std::string ms(const std::optional<double> &value)
{
    if (!value)
        return "-";
    // Uses three decimals below 1 ms, one below 100 ms and none above: 0.0421 gives "0.042", 23.47
    // gives "23.5" and 612.4 gives "612".
    return fixed(*value, *value < 1.0 ? 3 : (*value < 100.0 ? 1 : 0));
}

size_t codePoints(const std::string &text)
{
    // Counts UTF-8 characters by skipping continuation bytes (top bits 10), so a multi-byte
    // character such as the "≥" prefix counts once and the padding lines up.
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Pads (or cuts, at a character boundary) to `width` characters.
std::string column(std::string text, size_t width, bool right)
{
    // When the text is too long, keeps width - 1 characters, stepping over each character's
    // continuation bytes so none is split, then adds "~" so the result is exactly `width`
    // characters: "Very long name" at width 8 becomes "Very lo~".
    if (codePoints(text) > width) {
        size_t keep = 0;
        size_t at = 0;
        while (at < text.size() && keep < width - 1) {
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            ++keep;
        }
        text = text.substr(0, at) + "~";
    }
    // Pads by characters, not bytes, so a row holding multi-byte text is as wide as one without
    // it.
    const std::string pad(width - codePoints(text), ' ');
    return right ? pad + text : text + pad;
}

void printTable(const Options &options, const HistoryStore &store, std::ostream &out)
{
    const Unit &unit = options.unit;
    const std::string down = "Download (" + unit.name() + ")";
    const std::string up = "Upload (" + unit.name() + ")";
    out << column("Time (local)", 16, false) << "  " << column("Server", 28, false) << "  "
        << column(down, 16, true) << "  " << column(up, 16, true) << "  "
        << column("Idle ms", 8, true) << "  " << column("Loaded ms down/up", 17, true) << "  "
        << "Grade\n";
    // Counted as rows are printed, for the footer's "1 run" or "N runs".
    size_t rows = 0;
    // A figure the engine's own speed capped is marked as a lower bound.
    auto bandwidth = [&unit](const HistoryRun::Phase &phase) {
        // Shows bandwidth in the unit chosen on the command line with two decimals, prefixed with
        // "≥" when the engine's own speed capped it; a phase with no figure shows "-".
        const std::optional<double> &value = phase.bandwidthBytesPerSecond;
        if (!value)
            return std::string("-");
        return (phase.engineLimited ? "\u2265" : "") + fixed(unit.fromBytesPerSecond(*value), 2);
    };
    // Prints only the runs forEach yields for --limit and --since, in the order it yields them.
    // The loaded column joins the download and upload iqm latencies as "down/up", e.g.
    // "35.2/48.0".
    store.forEach(options.history.limit, options.history.sinceUtc, [&](const HistoryRun &run) {
        out << column(HistoryTime::local(run.time), 16, false) << "  "
            << column(run.serverLabel(), 28, false) << "  "
            << column(bandwidth(run.download), 16, true) << "  "
            << column(bandwidth(run.upload), 16, true) << "  "
            << column(ms(run.idleLatencyMs), 8, true) << "  "
            << column(ms(run.download.latencyIqmMs) + "/" + ms(run.upload.latencyIqmMs), 17, true)
            << "  " << run.bufferbloatGrade.value_or("-") << "\n";
        ++rows;
    });
    // The footer names the database file, so the user can see which history was read.
    out << rows << (rows == 1 ? " run" : " runs") << " (" << store.path() << ")\n";
}

// RFC 4180. Text from a server list could start a formula in a spreadsheet,
// so such a field gets a leading apostrophe and stays text.
std::string csvField(std::string text, bool fromOutside)
{
    // Guards only text from outside (server list, ISP, proxy): a leading =, +, -, @, tab or CR
    // gets an apostrophe, so "=SUM(A1)" becomes "'=SUM(A1)".
    if (fromOutside && !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        text.insert(text.begin(), '\'');
    // Quotes a field only when it holds a comma, a quote, CR or LF; inside the quotes each " is
    // doubled, so He said "hi", ok becomes "He said ""hi"", ok".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

void printCsv(const Options &options, const HistoryStore *store, std::ostream &out)
{
    // Writes the header even without a database, so an empty export still opens with its columns.
    // Lines end in CRLF as RFC 4180 asks.
    out << "Time (UTC),Result ID,Server ID,Server,Location,Country,Host,Network,Proxy,"
           "Download (Mbit/s),Upload (Mbit/s),Idle latency (ms),Idle jitter (ms),"
           "Latency during download (ms),Latency during upload (ms),"
           "Latency timeouts during download,Latency timeouts during upload,Bufferbloat grade,"
           "Downloaded (B),Uploaded (B),Report\r\n";
    if (!store)
        return;
    // Figures are always in Mbit/s and ms with three decimals, whatever the table's unit option
    // says, so the units named in the header hold. Timeout and byte counts are plain integers.
    store->forEach(options.history.limit, options.history.sinceUtc, [&](const HistoryRun &run) {
        // An empty cell, not 0, for a figure that was not measured.
        const std::string fields[] = {
            csvField(run.time, false),
            csvField(run.resultId, false),
            csvField(run.serverId, true),
            csvField(run.serverName, true),
            csvField(run.serverLocation, true),
            csvField(run.serverCountry, true),
            csvField(run.serverHost, true),
            csvField(run.isp, true),
            csvField(run.proxy, true),
            optionalFixed(mbits(run.download.bandwidthBytesPerSecond), 3, ""),
            optionalFixed(mbits(run.upload.bandwidthBytesPerSecond), 3, ""),
            optionalFixed(run.idleLatencyMs, 3, ""),
            optionalFixed(run.idleJitterMs, 3, ""),
            optionalFixed(run.download.latencyIqmMs, 3, ""),
            optionalFixed(run.upload.latencyIqmMs, 3, ""),
            std::to_string(run.download.latencyTimeouts),
            std::to_string(run.upload.latencyTimeouts),
            run.bufferbloatGrade.value_or(""),
            std::to_string(run.download.bytes),
            std::to_string(run.upload.bytes),
            csvField(run.reportPath, false),
        };
        std::string line;
        for (const std::string &field : fields)
            line += (line.empty() ? "" : ",") + field;
        out << line << "\r\n";
    });
}

// Milliseconds to the microsecond, as in the engine's messages.
void putOptional(ordered_json &group, const char *key, const std::optional<double> &value)
{
    // An absent figure adds no key. A present one is rounded to a thousandth, so 12.34567 becomes
    // 12.346.
    if (value)
        group[key] = std::round(*value * 1000.0) / 1000.0;
}

ordered_json phaseJson(const HistoryRun::Phase &phase)
{
    ordered_json group;
    // Bandwidth is written as whole bytes per second and elapsed as whole milliseconds, as llround
    // gives: 11,999,999.6 becomes 12,000,000.
    if (phase.bandwidthBytesPerSecond)
        group["bandwidth"] = static_cast<long long>(std::llround(*phase.bandwidthBytesPerSecond));
    group["bytes"] = phase.bytes;
    group["elapsed"] = static_cast<long long>(std::llround(phase.elapsedMs));
    group["connections"] = phase.connections;
    group["cpuTime"] = std::round(phase.cpuSeconds * 1000.0) / 1000.0;
    // lowerBound and unmeasured appear only when they carry something, which keeps ordinary lines
    // short.
    if (phase.engineLimited)
        group["lowerBound"] = true;
    if (!phase.unmeasured.empty())
        group["unmeasured"] = phase.unmeasured;
    ordered_json latency;
    putOptional(latency, "iqm", phase.latencyIqmMs);
    putOptional(latency, "low", phase.latencyLowMs);
    putOptional(latency, "high", phase.latencyHighMs);
    putOptional(latency, "jitter", phase.latencyJitterMs);
    // The latency object appears only when at least one statistic exists, and samples and timeouts
    // are then added to it; a phase with no loaded latency has no latency key at all.
    if (!latency.empty()) {
        latency["samples"] = phase.latencySamples;
        latency["timeouts"] = phase.latencyTimeouts;
        group["latency"] = latency;
    }
    return group;
}

// The keys and units of the engine's result message.
void printJson(const Options &options, const HistoryStore *store, std::ostream &out)
{
    // Without a database nothing is written, so a JSON-lines reader sees zero runs.
    if (!store)
        return;
    store->forEach(options.history.limit, options.history.sinceUtc, [&](const HistoryRun &run) {
        ordered_json line;
        line["timestamp"] = run.time;
        line["id"] = run.resultId;
        if (!run.isp.empty())
            line["isp"] = run.isp;
        if (!run.proxy.empty())
            line["proxy"] = run.proxy;
        // With no idle figures, ping stays a null json value and is written as "ping": null.
        ordered_json ping;
        putOptional(ping, "latency", run.idleLatencyMs);
        putOptional(ping, "jitter", run.idleJitterMs);
        putOptional(ping, "low", run.idleLowMs);
        putOptional(ping, "high", run.idleHighMs);
        line["ping"] = ping;
        line["download"] = phaseJson(run.download);
        line["upload"] = phaseJson(run.upload);
        ordered_json server;
        // The server list's fields go out only for a run from the list (serverId set); a --host
        // run carries only host, ip and port.
        if (!run.serverId.empty()) {
            server["id"] = run.serverId;
            server["name"] = run.serverName;
            server["location"] = run.serverLocation;
            server["country"] = run.serverCountry;
        }
        server["host"] = run.serverHost;
        server["ip"] = run.serverIp;
        server["port"] = run.serverPort;
        line["server"] = server;
        if (run.bufferbloatGrade) {
            // Written only when the run has a grade, with the latency increase in milliseconds
            // beside it.
            line["bufferbloat"] = { { "grade", *run.bufferbloatGrade },
                                    { "increase", run.latencyIncreaseMs.value_or(0.0) } };
        }
        if (!run.reportPath.empty())
            line["report"] = run.reportPath;
        // Writes one compact line per run. Non-ASCII text stays UTF-8, and invalid UTF-8 is
        // replaced with U+FFFD instead of making dump throw, so one bad server name cannot end the
        // listing.
        out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    });
}

} // namespace

void HistoryCommand::run(const Options &options, std::ostream &out)
{
    // An empty --history-file means the default location.
    const std::string path
        = options.historyFile.empty() ? HistoryStore::defaultPath() : options.historyFile;
    std::error_code code;
    // Checked with an error_code, so a location that cannot be examined counts as missing instead
    // of throwing; the path is taken as UTF-8.
    const bool exists = std::filesystem::exists(std::filesystem::u8path(path), code);

    if (options.history.clear) {
        size_t removed = 0;
        // Clearing a file that does not exist removes nothing and opens nothing, so --clear does
        // not create an empty database.
        if (exists)
            removed = HistoryStore(path, HistoryStore::Mode::ReadWrite).clear();
        out << "Removed " << removed << (removed == 1 ? " run" : " runs") << " from " << path
            << " (the result pages stay where they are)\n";
        return;
    }

    std::unique_ptr<HistoryStore> store;
    // Opened read-only so that listing leaves the file unchanged. When the file is missing, each
    // format handles the null store: CSV writes its header, JSON writes nothing and the table
    // prints a message.
    if (exists)
        store = std::make_unique<HistoryStore>(path, HistoryStore::Mode::ReadOnly);
    switch (options.history.format) {
    case HistoryOptions::Format::Csv:
        printCsv(options, store.get(), out);
        break;
    case HistoryOptions::Format::Json:
        printJson(options, store.get(), out);
        break;
    case HistoryOptions::Format::Table:
        if (store)
            printTable(options, *store, out);
        else
            out << "No runs recorded yet (" << path << ")\n";
        break;
    }
    // Flushed so the whole listing is out before the command returns, e.g. when piped.
    out.flush();
}
