// What people and programs see of the history: `speedtest history` as a
// table, CSV and JSON lines, its command line, and the result page's
// history section.

#include "commandline.h"
#include "engineerror.h"
#include "historycommand.h"
#include "historysection.h"
#include "historystore.h"
#include "historytestsupport.h"
#include "historytime.h"
#include "report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

Options parse(std::vector<std::string> args)
{
    // Mirrors the argv that main receives, whose first entry is the program name, so "history"
    // comes right after it as in a real call.
    args.insert(args.begin(), "speedtest");
    // These pointers borrow from the strings in `args`. They stay valid because `args` is neither
    // changed nor destroyed until the parse returns.
    std::vector<const char *> argv;
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    return CommandLine::parse(static_cast<int>(argv.size()), argv.data(), "");
}

// Runs the history command on a given database file and returns everything it printed. An
// EngineError from parsing or from the run goes straight through to the test.
std::string history(const std::string &database, std::vector<std::string> args)
{
    // The subcommand and the database go first, so each test's own arguments follow and the
    // command reads the test's file.
    args.insert(args.begin(), { "history", "--history-file", database });
    std::ostringstream out;
    HistoryCommand::run(parse(args), out);
    return out.str();
}

class HistoryOutput : public ::testing::Test
{
protected:
    // Stores runs 1 to 3, at minutes 1 to 3. Run 2 lacks its upload bandwidth and upload latency,
    // and its server name starts with '=' and holds quotes and a comma, so the tests can check
    // blank figures and field escaping.
    void SetUp() override
    {
        m_path = m_dir.file("history.sqlite");
        // The store is local to SetUp, so it is closed before any test reads the file.
        HistoryStore store(m_path, HistoryStore::Mode::ReadWrite);
        for (int n = 1; n <= 3; ++n) {
            HistoryRun run = sampleRun(n);
            if (n == 2) {
                run.upload.bandwidthBytesPerSecond.reset();
                run.upload.latencyIqmMs.reset();
                run.serverName = "=HYPERLINK(\"http://x\"), \"Nord\"";
            }
            store.record(run);
        }
    }

    // Removed with the database after every test, so each test starts from the same three runs.
    TempDir m_dir;
    std::string m_path;
};

} // namespace

TEST_F(HistoryOutput, CsvOpensInASpreadsheetWithUnitsAndBlanksForAbsentFigures)
{
    // Four records: the header and the three runs, oldest first.
    const auto rows = parseCsv(history(m_path, { "--format", "csv" }));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> &header = rows[0];
    // Finds a header's index. When the header is missing, it records a failure and returns 0 so
    // the test can go on.
    auto column = [&header](const std::string &name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name)
                return i;
        }
        ADD_FAILURE() << "no column " << name;
        return size_t(0);
    };
    // An unescaped comma or quote in the server name would split a field and lengthen that record.
    for (const auto &row : rows)
        EXPECT_EQ(row.size(), header.size());
    const size_t time = column("Time (UTC)");
    const size_t down = column("Download (Mbit/s)");
    const size_t up = column("Upload (Mbit/s)");
    // Called only to check that these headers exist.
    column("Idle latency (ms)");
    column("Latency during upload (ms)");
    // Row 1 is minute 1 and row 3 is minute 3, so the rows run oldest first.
    EXPECT_EQ(rows[1][time], "2024-05-01T00:01:00.000Z");
    EXPECT_EQ(rows[3][time], "2024-05-01T00:03:00.000Z");
    // sampleRun(1): 1.25e6 B/s * 11 = 110 Mbit/s.
    EXPECT_EQ(rows[1][down], "110.000");
    EXPECT_EQ(rows[2][up], "") << "absent, not 0";
    EXPECT_EQ(rows[2][column("Latency during upload (ms)")], "");
    // A server name cannot become a formula, and its quotes and comma survive.
    EXPECT_EQ(rows[2][column("Server")], "'=HYPERLINK(\"http://x\"), \"Nord\"");
}

TEST_F(HistoryOutput, JsonLinesLeaveOutWhatWasNotMeasured)
{
    // `--limit 2` keeps the two newest runs, 2 and 3, and prints them oldest first, one JSON
    // object per line.
    std::istringstream lines(history(m_path, { "--format", "json", "--limit", "2" }));
    std::vector<nlohmann::json> runs;
    std::string line;
    // Each line is parsed on its own. A line that is not valid JSON throws and fails the test.
    while (std::getline(lines, line))
        runs.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["timestamp"], "2024-05-01T00:02:00.000Z");
    // Run 2 has no upload bandwidth, so the key is left out instead of being written as null or 0.
    EXPECT_FALSE(runs[0]["upload"].contains("bandwidth"));
    EXPECT_EQ(runs[0]["download"]["bandwidth"], 1.25e6 * 12);
    EXPECT_EQ(runs[1]["upload"]["bandwidth"], 1.25e6 * 13);
    // sampleRun(n) gives figures of n + 10, so run 3 has a latency of 13.
    EXPECT_EQ(runs[1]["ping"]["latency"], 13.0);
    EXPECT_EQ(runs[1]["server"]["id"], "1001");
    EXPECT_EQ(runs[1]["bufferbloat"]["grade"], "A");
}

TEST_F(HistoryOutput, TableShowsADashForAbsentFiguresAndCounts)
{
    // The bound is inclusive and falls exactly on run 2, so runs 2 and 3 are shown.
    const std::string table = history(m_path, { "--since", "2024-05-01T00:02Z" });
    std::istringstream lines(table);
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << table; // header, two runs, the count
    EXPECT_NE(rows[0].find("Download (Mbps)"), std::string::npos);
    EXPECT_NE(rows[1].find(" - "), std::string::npos) << "upload absent: " << rows[1];
    // Run 3's 1.25e6 × 13 B/s × 8 bits is 130 Mbit/s. The table shows two decimals, while the CSV
    // shows three.
    EXPECT_NE(rows[2].find("130.00"), std::string::npos) << rows[2];
    EXPECT_EQ(rows[3], "2 runs (" + m_path + ")");
}

TEST_F(HistoryOutput, ClearNeedsYesAndEmptiesTheDatabase)
{
    // Both refusals happen while parsing, before any database is opened: `--clear` needs `--yes`,
    // and it cannot be combined with `--limit`.
    EXPECT_THROW(parse({ "history", "--clear", "--history-file", m_path }), EngineError);
    EXPECT_THROW(parse({ "history", "--clear", "--yes", "--limit", "2" }), EngineError);
    EXPECT_EQ(history(m_path, { "--clear", "--yes" }).rfind("Removed 3 runs", 0), 0u);
    // Reopening the file read-only shows that every row is gone.
    EXPECT_EQ(HistoryStore(m_path, HistoryStore::Mode::ReadOnly).count(), 0u);
}

TEST_F(HistoryOutput, CorruptDatabaseIsAnErrorAndStaysAsItWas)
{
    // Overwrites the first 16 bytes, where an SQLite file keeps its header string, so the file no
    // longer opens as a database.
    std::string bytes = readBytes(m_path);
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = 'x';
    writeBytes(m_path, bytes);
    for (const char *format : { "table", "csv", "json" }) {
        try {
            history(m_path, { "--format", format });
            ADD_FAILURE() << "no error for " << format;
        } catch (const EngineError &failure) {
            // Every format fails the same way, with the same exit code and a message that names
            // the cause.
            EXPECT_EQ(failure.exitCode(), 5);
            EXPECT_NE(failure.message().find("not a database"), std::string::npos);
        }
    }
    // Clearing a corrupt file is refused too. The byte comparison below covers all four attempts
    // together.
    EXPECT_THROW(history(m_path, { "--clear", "--yes" }), EngineError);
    EXPECT_EQ(readBytes(m_path), bytes);
}

TEST(HistoryCommandLine, NoDatabaseYetIsAnEmptyHistoryAndCreatesNothing)
{
    TempDir dir;
    // Neither the file nor the folder "none" exists.
    const std::string path = dir.file("none/history.sqlite");
    // Each form treats a missing file as an empty history: the table prints a message, CSV prints
    // only the header, JSON prints nothing, and clearing removes 0 runs.
    EXPECT_EQ(history(path, {}), "No runs recorded yet (" + path + ")\n");
    EXPECT_EQ(parseCsv(history(path, { "--format", "csv" })).size(), 1u);
    EXPECT_EQ(history(path, { "--format", "json" }), "");
    EXPECT_EQ(history(path, { "--clear", "--yes" }).rfind("Removed 0 runs", 0), 0u);
    // None of these calls creates the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

struct SinceCase
{
    const char *text;
    // When this is set, it is the canonical bound the text must give.
    const char *utc; // nullptr: refused
};

class SinceArgument : public ::testing::TestWithParam<SinceCase>
{
};

TEST_P(SinceArgument, NamesAnUtcBound)
{
    const SinceCase &c = GetParam();
    const std::optional<std::string> bound = HistoryTime::sinceBound(c.text);
    if (!c.utc) {
        // The streamed `*bound` is evaluated only when the expectation fails, that is, only when
        // `bound` holds a value.
        EXPECT_FALSE(bound.has_value()) << *bound;
        EXPECT_THROW(parse({ "history", "--since", c.text }), EngineError);
        return;
    }
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(*bound, c.utc);
    // The time function and the command line must agree on both the accepted and the refused
    // texts.
    EXPECT_EQ(parse({ "history", "--since", c.text }).history.sinceUtc, c.utc);
}

// Local times are read in the zone set for this test (UTC+2, no summer time).
INSTANTIATE_TEST_SUITE_P(
    HistoryTime, SinceArgument,
    ::testing::Values(SinceCase { "2024-05-01Z", "2024-05-01T00:00:00.000Z" },
                      SinceCase { "2024-05-01T13:45Z", "2024-05-01T13:45:00.000Z" },
                      SinceCase { "2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z" },
                      SinceCase { "2024-05-01", "2024-04-30T22:00:00.000Z" },
                      SinceCase { "2024-05-01 08:30", "2024-05-01T06:30:00.000Z" },
                      SinceCase { "2024-13-01", nullptr },
                      SinceCase { "2024-05-01T25:00", nullptr }, SinceCase { "yesterday", nullptr },
                      SinceCase { "2024-05-01Zulu", nullptr }, SinceCase { "", nullptr }));

TEST(HistoryTime, ShowsLocalTime)
{
    // In this zone, 23:30Z plus 2 hours is 01:30 on the next day. shortUtc drops the seconds and
    // the fraction, and text that cannot be read is returned unchanged.
    EXPECT_EQ(HistoryTime::local("2024-05-01T23:30:00.123Z"), "2024-05-02 01:30");
    EXPECT_EQ(HistoryTime::shortUtc("2024-05-01T23:30:00.123Z"), "2024-05-01 23:30");
    EXPECT_EQ(HistoryTime::local("garbage"), "garbage");
}

TEST(HistoryPage, ChartsTheRunsAndMarksThisOneInATableOfTwenty)
{
    std::vector<HistoryRun> runs;
    for (int n = 1; n <= 30; ++n)
        runs.push_back(sampleRun(n));
    // Index 28 is the 29th run. The page's own result is the 30th run, runs.back().
    runs[28].download.bandwidthBytesPerSecond.reset(); // the 29th: nothing measured
    RunResult result;
    result.id = runs.back().resultId;
    result.timestamp = runs.back().time;
    const std::string page = Report::html(result, runs);
    // Everything is searched from the history heading onward, so the page's own charts before it
    // are not counted.
    const std::string history = page.substr(page.find("<h2 id=\"history\">History</h2>"));

    // Two charts after the page's own, inline; nothing loaded from elsewhere.
    size_t charts = 0;
    // Counts every "<svg" start. Searching again from at + 1 steps past each match.
    for (size_t at = history.find("<svg"); at != std::string::npos;
         at = history.find("<svg", at + 1))
        ++charts;
    EXPECT_EQ(charts, 2u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    // Thirty dots per series; the download line breaks at the 29th run.
    EXPECT_NE(history.find("The last 30 runs"), std::string::npos);
    size_t lines = 0;
    const std::string downLine = "stroke=\"#2f9be0\" points=";
    // Counts the elements drawn in the download colour with a points list.
    for (size_t at = history.find(downLine); at != std::string::npos;
         at = history.find(downLine, at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << "download: a line before the gap, one dot after it, and the "
                            "latency chart's line";

    // The table: the last 20, newest first, this run marked, a dash for
    // the missing figure.
    const std::string table = history.substr(history.find("<table"));
    size_t rows = 0;
    // Unmarked rows open with "<tr><td>". Of the 20 rows, one is marked, leaving 19.
    for (size_t at = table.find("<tr><td>"); at != std::string::npos;
         at = table.find("<tr><td>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 19u);
    // The first "</tr>" closes the header row, so the marked row must be the next one. Newest
    // first puts this run, the 30th, at the top.
    EXPECT_EQ(table.find("<tr class=\"this\">"), table.find("<tr", table.find("</tr>")));
    EXPECT_NE(table.find("this run"), std::string::npos);
    EXPECT_NE(table.find("<td>-</td>"), std::string::npos);
    // The table holds runs 11 to 30, so the 10th run at minute 10 must not appear.
    EXPECT_EQ(table.find(runs[9].time.substr(0, 10) + " 00:10"), std::string::npos)
        << "the 10th run is older than the last 20";
    // The run that measured no download still keeps its link to its report page.
    EXPECT_NE(table.find("href=\"file:///tmp/reports/" + runs[28].resultId + ".html\""),
              std::string::npos);
}

int main(int argc, char **argv)
{
    // A fixed zone, so local times are known.
    setenv("TZ", "XST-2", 1);
    // Makes the C library read TZ again now. This happens before InitGoogleTest, so every test,
    // including the parameterised ones, sees the fixed zone.
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
