// The real engine against the real back end on loopback: every run is
// recorded where the user's data lives, shows on its result page with the
// runs before it, and a broken history never costs a result.

#include "engineprocess.h"
#include "historytestsupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using nlohmann::json;

namespace {

struct EngineRun
{
    // Stays at -1 until the process has finished.
    int exitCode = -1;
    std::vector<json> lines;
};

// The window's arguments, short phases, and the data folder under `home`.
EngineRun runEngine(const std::string &home, const std::string &serverId)
{
    // `env` sets XDG_DATA_HOME for the engine only, so its data folder and history go under the
    // temporary home. The binary path and the settings URL come from the test's environment.
    EngineProcess process({ "env", "XDG_DATA_HOME=" + home, EngineProcess::env("SPEEDTEST_BIN"),
                            "-u", "bps", "-f", "json", "-p", "no", "-s", serverId, "--settings-url",
                            EngineProcess::env("NETVANE_TEST_SETTINGS_URL"), "--duration", "1" });
    EngineRun run;
    std::string line;
    while (process.readLine(line))
        run.lines.push_back(json::parse(line, nullptr, false));
    // Called only after all output has been read.
    run.exitCode = process.finish();
    return run;
}

std::string historyOutput(const std::string &home, const std::string &format)
{
    // Uses the same home as the runs, so it lists the database those runs wrote.
    EngineProcess process({ "env", "XDG_DATA_HOME=" + home, EngineProcess::env("SPEEDTEST_BIN"),
                            "history", "--format", format });
    std::string out;
    std::string line;
    while (process.readLine(line))
        out += line + "\n";
    EXPECT_EQ(process.finish(), 0);
    return out;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Resuming at at + 1 also counts matches that overlap.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(HistoryRuns, ThreeRunsAreListedAndChartedOnTheThirdPage)
{
    TempDir home;
    std::vector<std::string> ids;
    std::string lastPage;
    for (const char *server : { "1001", "1002", "1003" }) {
        const EngineRun run = runEngine(home.path(), server);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_FALSE(run.lines.empty());
        const json &result = run.lines.back();
        ASSERT_EQ(result["type"], "result") << result.dump();
        for (const json &line : run.lines) {
            // Any log line other than the engine-limit note fails the run.
            const bool log = line["type"] == "log";
            EXPECT_FALSE(log && !EngineProcess::isEngineLimitNote(line["message"])) << line.dump();
        }
        ids.push_back(result["result"]["id"]);
        lastPage = result["result"]["url"].get<std::string>().substr(7);
    }
    // The history goes to netvane/history.sqlite under XDG_DATA_HOME.
    EXPECT_TRUE(std::filesystem::exists(home.file("netvane/history.sqlite")));

    // readLine keeps the CR of each CRLF and historyOutput puts the LF back.
    const std::string csv = historyOutput(home.path(), "csv");
    const auto rows = parseCsv(csv);
    ASSERT_EQ(rows.size(), 4u) << csv;
    // Column 1 is the result id and column 2 is the server id. The runs are oldest first.
    EXPECT_EQ(rows[1][1], ids[0]);
    EXPECT_EQ(rows[3][1], ids[2]);
    EXPECT_EQ(rows[2][2], "1002");
    EXPECT_EQ(rows[0].back(), "Report");
    // The last column is the report page's path, the same one the result URL points to.
    EXPECT_EQ(rows[3].back(), lastPage);

    const std::string page = readBytes(lastPage);
    const std::string history = page.substr(page.find("<h2 id=\"history\">History</h2>"));
    for (const std::string &id : { ids[0], ids[1] })
        EXPECT_NE(history.find(id + ".html"), std::string::npos) << "a link to " << id;
    // Only this run's row is marked.
    EXPECT_EQ(count(history, "<tr class=\"this\">"), 1u);
    // Download and upload: three dots each, this run's drawn larger.
    EXPECT_EQ(count(history, "<circle r=\"3\" fill=\"#2f9be0\""), 2u + 2u);
    EXPECT_EQ(count(history, "<circle r=\"4.5\""), 5u);
    // The JSON output has one object per recorded run.
    EXPECT_EQ(count(historyOutput(home.path(), "json"), "\"timestamp\""), 3u);
}

TEST(HistoryRuns, CorruptDatabaseStillGivesTheResultAndAWarning)
{
    TempDir home;
    const std::string path = home.file("netvane/history.sqlite");
    std::filesystem::create_directories(home.file("netvane"));
    // 8 KiB of one repeated byte, with no SQLite header at the start.
    const std::string junk(8192, 'x');
    writeBytes(path, junk);

    const EngineRun run = runEngine(home.path(), "1001");
    EXPECT_EQ(run.exitCode, 0);
    // At least the warning line and the result line.
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines.back()["type"], "result");
    EXPECT_TRUE(run.lines.back()["result"].contains("url")) << "the page is still written";
    std::vector<std::string> warnings;
    for (const json &line : run.lines) {
        // Every log line other than the engine-limit note must be a warning. Exactly one is
        // allowed, and it must name the file.
        if (line["type"] == "log" && !EngineProcess::isEngineLimitNote(line["message"])) {
            EXPECT_EQ(line["level"], "warning");
            warnings.push_back(line["message"]);
        }
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not kept in the history"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
    // The engine neither rewrites nor removes the damaged file.
    EXPECT_EQ(readBytes(path), junk);
}
