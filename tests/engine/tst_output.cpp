/*
 * Checks the JSON result line and the HTML report built from a RunResult, and the report helpers
 * for ids, file URLs and bufferbloat grades. sampleResult builds one shared run with ping and
 * download data and a default upload, so it also stands for a phase that measured nothing. Tests
 * needing gaps, limits or timeouts change a copy of it before writing it out.
 */
#include "jsonoutput.h"
#include "report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

namespace {

RunResult sampleResult()
{
    RunResult result;
    result.start.server.id = "1001";
    // The sponsor holds the three HTML-special characters, so the page test can check escaping.
    result.start.server.sponsor = "Lab <&>";
    result.start.server.address = "127.0.0.1";
    result.start.server.host = "127.0.0.1:18081";
    result.start.serverIp = "127.0.0.1";
    result.start.serverPort = 18081;
    result.start.interface.internalIp = "127.0.0.1";
    result.id = Report::newId();
    result.timestamp = "2024-01-01T00:00:00.000Z";
    result.ping.samples = { { 0.0, 10.0 }, { 0.25, 12.0 }, { 0.5, 11.0 } };
    // The samples 10, 12 and 11 give the latency 11 and jitter 1.5 checked below.
    result.ping.stats = LatencyStats::of(result.ping.samples);
    result.download.hasBandwidth = true;
    result.download.bandwidth = 12'500'000;
    result.download.bytes = 30'000'000;
    // The fraction must be dropped: the output is expected to hold the integer 2500.
    result.download.elapsedMs = 2500.4;
    result.download.rates = { 1e7, 1.2e7, 1.25e7 };
    result.download.latency = { { 0.1, 40.0 } };
    return result;
}

TEST(JsonResult, CarriesOnlyWhatWasMeasured)
{
    std::ostringstream out;
    JsonOutput(out, true).result(sampleResult());
    const std::string text = out.str();
    // ASSERT stops the test on a bad count, so parsing only runs on output that is exactly one
    // line.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one object, one line";
    const auto message = nlohmann::json::parse(text);
    EXPECT_EQ(message["type"], "result");
    EXPECT_DOUBLE_EQ(message["ping"]["latency"].get<double>(), 11.0);
    EXPECT_DOUBLE_EQ(message["ping"]["jitter"].get<double>(), 1.5);
    EXPECT_TRUE(message["download"]["elapsed"].is_number_integer());
    EXPECT_EQ(message["download"]["elapsed"], 2500);
    EXPECT_EQ(message["download"]["bandwidth"], 12'500'000);
    // One loaded sample: a level, but no jitter.
    EXPECT_EQ(message["download"]["latency"]["iqm"], 40.0);
    EXPECT_FALSE(message["download"]["latency"].contains("jitter"));
    // The upload measured nothing: no bandwidth and no latency group.
    EXPECT_FALSE(message["upload"].contains("bandwidth"));
    EXPECT_FALSE(message["upload"].contains("latency"));
    EXPECT_FALSE(message.contains("packetLoss"));
    EXPECT_FALSE(message.contains("isp")) << "no whoami answer, no isp";
    EXPECT_FALSE(message["interface"].contains("isVpn")) << "interface not found";
    EXPECT_EQ(message["server"]["port"], 18081);
}

TEST(JsonResult, GapsLimitsAndTimeoutsAreNamed)
{
    RunResult result = sampleResult();
    result.download.engineLimited = true;
    result.download.cpuSeconds = 2.5;
    // The third field marks a timeout; its 3000 ms is what the output reports as the high value.
    result.download.latency = { { 1.0, 40.0 }, { 1.3, 3000.0, true } };
    // With this text set, the upload must carry no bandwidth, and the page must quote the text
    // after "Not measured:".
    result.upload.unmeasured = "1448 bytes in 2000 ms are too few to measure";
    std::ostringstream out;
    JsonOutput(out, true).result(result);
    const auto message = nlohmann::json::parse(out.str());
    EXPECT_EQ(message["download"]["lowerBound"], true);
    EXPECT_EQ(message["download"]["cpuTime"], 2.5);
    EXPECT_EQ(message["download"]["latency"]["samples"], 2);
    EXPECT_EQ(message["download"]["latency"]["timeouts"], 1);
    EXPECT_EQ(message["download"]["latency"]["high"], 3000.0) << "a timeout counts as the timeout";
    EXPECT_FALSE(message["upload"].contains("lowerBound"));
    EXPECT_FALSE(message["upload"].contains("bandwidth"));

    const std::string page = Report::html(result);
    EXPECT_NE(page.find("A lower bound"), std::string::npos);
    EXPECT_NE(page.find("Not measured: 1448 bytes"), std::string::npos);
    EXPECT_NE(page.find("1 of them timed out"), std::string::npos);
    EXPECT_NE(page.find("Not graded"), std::string::npos) << "two loaded samples are too few";
}

TEST(ResultPage, IsSelfContainedAndEscaped)
{
    const std::string page = Report::html(sampleResult());
    EXPECT_NE(page.find("<svg"), std::string::npos);
    // The sponsor must appear escaped and never in its raw form.
    EXPECT_NE(page.find("Lab &lt;&amp;&gt;"), std::string::npos);
    EXPECT_EQ(page.find("Lab <&>"), std::string::npos);
    // Nothing is fetched when it opens: no scripts, links or sources.
    for (const char *outside : { "<script", "<link", "src=", "href=", "@import", "url(" })
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST(ResultPage, IdIsARandomUuid)
{
    // The fixed 4 and the 8 to b digit are the version and variant of a random UUID, in lowercase
    // hex.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = Report::newId();
    EXPECT_TRUE(std::regex_match(a, uuid)) << a;
    // Two calls must give different ids.
    EXPECT_NE(a, Report::newId());
}

TEST(ResultPage, FileUrlEncodesThePath)
{
    // A space becomes %20 and a percent sign %25; a Windows path gets forward slashes and a third
    // slash before the drive letter.
    EXPECT_EQ(Report::fileUrl("/home/a b/r%.html"), "file:///home/a%20b/r%25.html");
    EXPECT_EQ(Report::fileUrl("C:\\Users\\x\\r.html"), "file:///C:/Users/x/r.html");
}

TEST(ResultPage, BufferbloatGradeBoundaries)
{
    const struct
    {
        double ms;
        const char *grade;
    } cases[]
        = { { 0, "A+" }, { 4.99, "A+" }, { 5, "A" },   { 29.9, "A" }, { 30, "B" },  { 59.9, "B" },
            { 60, "C" }, { 199, "C" },   { 200, "D" }, { 399, "D" },  { 400, "F" }, { 5000, "F" } };
    for (const auto &c : cases)
        EXPECT_EQ(Report::bufferbloatGrade(c.ms), c.grade) << c.ms;
}

} // namespace
