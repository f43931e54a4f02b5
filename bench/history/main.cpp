// The result history's costs: the time and disk space to record one run
// the way the engine does (open, read the runs for the page, add one,
// close), and the time to query a history of 10,000 runs.
//   bench_history [runs-to-record]   (default 200)
// Works in a temporary folder; prints figures, asserts nothing.

#include "commandline.h"
#include "historycommand.h"
#include "historyrecorder.h"
#include "historyschema.h"
#include "historysection.h"
#include "historystatement.h"
#include "historystore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a synthetic run whose fields vary with n; the id pads n to twelve digits, so n = 7 ends
// in 000000000007.
HistoryRun run(int n)
{
    HistoryRun r;
    char text[64];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    r.resultId = text;
    // Four runs a day: 10,000 runs are about seven years.
    const int day = n / 4;
    // With 28-day months and 336-day years every field has a fixed width and grows with n, so the
    // texts sort in run order; n = 10000 gives day 2500, so 2027-06-09T00:40.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00.000Z", 2020 + day / 336,
                  1 + day / 28 % 12, 1 + day % 28, n % 4 * 6, n % 60);
    r.time = text;
    r.serverId = std::to_string(1001 + n % 3);
    r.serverName = "Netvane Lab";
    r.serverLocation = "Loopback";
    r.serverCountry = "Local";
    r.serverHost = "127.0.0.1:18081";
    r.serverIp = "127.0.0.1";
    r.serverPort = 18081;
    r.isp = "Local network";
    r.externalIp = "203.0.113.7";
    r.internalIp = "192.168.1.20";
    r.interfaceName = "wlan0";
    r.idleLatencyMs = 12.0 + n % 9;
    r.idleJitterMs = 0.8;
    r.idleLowMs = 11.0;
    r.idleHighMs = 25.0;
    // Download and upload get the same figures; bandwidth cycles from 11,000,000 to 15,900,000
    // bytes per second over each 50 runs.
    for (HistoryRun::Phase *phase : { &r.download, &r.upload }) {
        phase->bandwidthBytesPerSecond = 1.1e7 + 1e5 * (n % 50);
        phase->bytes = 110000000 + static_cast<uint64_t>(n);
        phase->elapsedMs = 10004.0;
        phase->connections = 8;
        phase->latencyIqmMs = 40.0 + n % 13;
        phase->latencyLowMs = 15.0;
        phase->latencyHighMs = 120.0;
        phase->latencyJitterMs = 6.0;
    }
    r.latencyIncreaseMs = 30.0;
    r.bufferbloatGrade = "B";
    r.reportPath = "/home/someone/.local/share/netvane/results/" + r.resultId + ".html";
    return r;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy; with an even count it returns the upper middle value (index 2 of 4), and it
// needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Takes index floor(p times count), kept below the count: 200 values at p = 0.95 give index 190,
// and 10 values give index 9, the largest.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// Adds the write-ahead log and shared-memory files when they exist; the error_code overload
// reports a missing file instead of throwing, and its size is then skipped.
uintmax_t databaseBytes(const std::string &path)
{
    uintmax_t total = 0;
    for (const char *suffix : { "", "-wal", "-shm" }) {
        std::error_code code;
        const uintmax_t size = fs::file_size(path + suffix, code);
        if (!code)
            total += size;
    }
    return total;
}

// Records `count` runs as `count` engines would, one after the other.
std::vector<double> recordLikeTheEngine(const std::string &path, int first, int count)
{
    std::vector<double> times;
    for (int n = first; n < first + count; ++n) {
        // The clock starts before the recorder opens the file and stops once the run is recorded,
        // before the recorder leaves scope.
        const auto start = Clock::now();
        HistoryRecorder recorder(path, [](const std::string &text) {
            std::fprintf(stderr, "warning: %s\n", text.c_str());
        });
        // Reads one run fewer than the chart holds, so the list holds at most kChartRuns once the
        // new run is appended.
        std::vector<HistoryRun> runs = recorder.latest(HistorySection::kChartRuns - 1);
        runs.push_back(run(n));
        recorder.record(runs.back());
        times.push_back(ms(Clock::now() - start));
    }
    return times;
}

// Fills the history up to `total` runs in one transaction (far faster
// than the engine's one run per open).
void fill(const std::string &path, int from, int total)
{
    // One transaction and one reused statement insert runs from `from` up to total - 1; after 200
    // recorded runs this brings the history to 10,000.
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    HistoryStatement::exec(db, "BEGIN");
    {
        // The inner scope ends the statement's life before COMMIT and close.
        HistoryStatement insert(db, HistorySchema::insertSql());
        for (int n = from; n < total; ++n) {
            HistorySchema::bind(insert, run(n));
            insert.step();
            insert.reset();
        }
    }
    HistoryStatement::exec(db, "COMMIT");
    sqlite3_close(db);
}

// Returns the median of the repeats' times, so a single slow repeat barely moves it.
double timeIt(int repeats, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(ms(Clock::now() - start));
    }
    return median(times);
}

// Builds an argv as the command line would give it; the pointers stay valid because args is not
// changed after they are taken.
Options historyOptions(const std::string &path, std::vector<std::string> args)
{
    args.insert(args.begin(), { "speedtest", "history", "--history-file", path });
    std::vector<const char *> argv;
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    return CommandLine::parse(static_cast<int>(argv.size()), argv.data(), "");
}

} // namespace

int main(int argc, char **argv)
{
    // A count below 10, or text that atoi reads as 0, becomes 10.
    const int toRecord = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    std::random_device random;
    // A random suffix keeps this folder apart from others in the temporary directory.
    const std::string folder
        = (fs::temp_directory_path() / ("netvane-bench-history-" + std::to_string(random())))
              .u8string();
    std::error_code made;
    // create_directory returns false for a folder that already exists, so the bench stops rather
    // than work in it.
    if (!fs::create_directory(fs::u8path(folder), made) || made)
        return 1;
    const std::string path = folder + "/history.sqlite";
    std::printf("SQLite %s, database in %s\n", sqlite3_libversion(), folder.c_str());

    // 1. Recording, as each engine run does it, on a new history.
    const std::vector<double> fresh = recordLikeTheEngine(path, 0, toRecord);
    const uintmax_t sizeSmall = databaseBytes(path);
    std::printf("record one run (open, read %zu for the page, add, close), first %d runs: "
                "median %.2f ms, 95th percentile %.2f ms\n",
                HistorySection::kChartRuns - 1, toRecord, median(fresh), percentile(fresh, 0.95));

    // 2. Size per run: grow the history to 10,000 and compare.
    fill(path, toRecord, 10000);
    const uintmax_t sizeLarge = databaseBytes(path);
    // The growth is divided by the runs the fill added: 9,800 when 200 were recorded.
    std::printf("database size: %ju bytes at %d runs, %ju bytes at 10000 runs: %.0f bytes per "
                "run\n",
                sizeSmall, toRecord, sizeLarge,
                static_cast<double>(sizeLarge - sizeSmall) / (10000.0 - toRecord));

    // 3. Recording with 10,000 runs already there.
    const std::vector<double> large = recordLikeTheEngine(path, 10000, toRecord);
    // Runs numbered from 10000 get ids and times after every run already stored.
    std::printf("record one run at 10000 runs: median %.2f ms, 95th percentile %.2f ms\n",
                median(large), percentile(large, 0.95));

    // 4. Queries on 10,000+ runs.
    HistoryStore store(path, HistoryStore::Mode::ReadOnly);
    std::printf("queries at %zu runs (median of 20):\n", store.count());
    std::printf("  latest 49 for the result page:      %8.3f ms\n",
                timeIt(20, [&]() { store.latest(HistorySection::kChartRuns - 1); }));
    // Each run is handed to the callback, which only counts it.
    std::printf("  every run, read:                    %8.3f ms\n", timeIt(20, [&]() {
                    size_t n = 0;
                    store.forEach(0, {}, [&n](const HistoryRun &) { ++n; });
                }));
    // Run 9880 is thirty synthetic days of four runs before run 10000; its time, 2027-05-07T00:40,
    // is the --since bound.
    const std::string monthAgo = run(10000 - 30 * 4).time;
    size_t lastMonth = 0;
    // lastMonth keeps the count from the final repeat for printing.
    const double monthTook = timeIt(20, [&]() { lastMonth = store.latest(0, monthAgo).size(); });
    std::printf("  the last month (--since), read:     %8.3f ms (%zu runs)\n", monthTook,
                lastMonth);
    for (const char *format : { "table", "csv", "json" }) {
        // Options are parsed once, outside the timed work, so only the command and its output are
        // timed; bytes keeps the last repeat's size.
        const Options options = historyOptions(path, { "--format", format });
        size_t bytes = 0;
        const double took = timeIt(20, [&]() {
            std::ostringstream out;
            HistoryCommand::run(options, out);
            bytes = out.str().size();
        });
        std::printf("  speedtest history --format %-5s    %8.3f ms (%zu bytes)\n", format, took,
                    bytes);
    }
    const Options last20 = historyOptions(path, { "--limit", "20" });
    std::printf("  speedtest history --limit 20:       %8.3f ms\n", timeIt(20, [&]() {
                    std::ostringstream out;
                    HistoryCommand::run(last20, out);
                }));

    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing; the bench returns 0 either
    // way.
    fs::remove_all(folder, ignored);
    return 0;
}
