#include "commandline.h"
#include "engineerror.h"
#include "netvaneconfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Options parse(std::vector<std::string> args, const std::string &environmentUrl = "")
{
    args.insert(args.begin(), "speedtest");
    std::vector<const char *> argv;
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    return CommandLine::parse(static_cast<int>(argv.size()), argv.data(), environmentUrl);
}

struct GoodCase
{
    const char *name;
    std::vector<std::string> args;
    void (*check)(const Options &);
};

class GoodArguments : public ::testing::TestWithParam<GoodCase>
{
};

TEST_P(GoodArguments, Parse)
{
    const GoodCase &c = GetParam();
    Options options;
    ASSERT_NO_THROW(options = parse(c.args));
    c.check(options);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, GoodArguments,
    ::testing::Values(
        GoodCase { "app_with_server",
                   { "-u", "bps", "-f", "json", "-p", "yes", "-s", "1001" },
                   [](const Options &o) {
                       EXPECT_EQ(o.format, Options::Format::Json);
                       EXPECT_TRUE(o.progress);
                       EXPECT_EQ(o.unit.name(), "bps");
                       EXPECT_EQ(o.serverId, "1001");
                       EXPECT_EQ(o.action, Options::Action::Measure);
                   } },
        GoodCase { "app_without_server",
                   { "-u", "bps", "-f", "json", "-p", "yes" },
                   [](const Options &o) { EXPECT_TRUE(o.serverId.empty()); } },
        GoodCase { "defaults",
                   {},
                   [](const Options &o) {
                       EXPECT_EQ(o.format, Options::Format::Human);
                       EXPECT_DOUBLE_EQ(o.durationSeconds, 10.0);
                       EXPECT_EQ(o.settingsUrl, NETVANE_DEFAULT_SETTINGS_URL);
                       EXPECT_EQ(o.ipResolve, CURL_IPRESOLVE_WHATEVER);
                   } },
        GoodCase { "byte_unit_and_no_progress",
                   { "-u", "MB/s", "-p", "no" },
                   [](const Options &o) {
                       EXPECT_EQ(o.unit.name(), "MB/s");
                       EXPECT_FALSE(o.progress);
                   } },
        GoodCase { "list",
                   { "-L" },
                   [](const Options &o) { EXPECT_EQ(o.action, Options::Action::ListServers); } },
        GoodCase { "host_and_duration",
                   { "--host", "[::1]:18081", "--duration", "2.5", "-6" },
                   [](const Options &o) {
                       EXPECT_EQ(o.host, "[::1]:18081");
                       EXPECT_DOUBLE_EQ(o.durationSeconds, 2.5);
                       EXPECT_EQ(o.ipResolve, CURL_IPRESOLVE_V6);
                   } },
        GoodCase {
            "settings_and_report",
            { "--settings-url", "https://example.org/a/client/", "--report-dir", "/tmp/r", "-4" },
            [](const Options &o) {
                EXPECT_EQ(o.settingsUrl, "https://example.org/a/client/");
                EXPECT_EQ(o.reportDir, "/tmp/r");
                EXPECT_EQ(o.ipResolve, CURL_IPRESOLVE_V4);
            } },
        GoodCase { "help",
                   { "--help" },
                   [](const Options &o) {
                       EXPECT_EQ(o.action, Options::Action::Print);
                       EXPECT_NE(o.printText.find("--settings-url"), std::string::npos);
                   } },
        GoodCase { "version",
                   { "--version" },
                   [](const Options &o) {
                       EXPECT_NE(o.printText.find(NETVANE_VERSION), std::string::npos);
                   } }),
    [](const auto &info) { return std::string(info.param.name); });

class BadArguments : public ::testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(BadArguments, AreUsageErrors)
{
    try {
        parse(GetParam());
        FAIL() << "accepted";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Usage);
        EXPECT_EQ(error.exitCode(), 2);
        EXPECT_FALSE(error.message().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadArguments,
    ::testing::Values(
        std::vector<std::string> { "-u", "Mbit" }, std::vector<std::string> { "-u", "mbps" },
        std::vector<std::string> { "-u" }, std::vector<std::string> { "-f", "xml" },
        std::vector<std::string> { "-p", "maybe" }, std::vector<std::string> { "-s" },
        std::vector<std::string> { "-s", "" }, std::vector<std::string> { "--duration", "0" },
        std::vector<std::string> { "--duration", "ten" }, std::vector<std::string> { "-4", "-6" },
        std::vector<std::string> { "-s", "1", "--host", "a:1" },
        std::vector<std::string> { "--host", "127.0.0.1" },
        std::vector<std::string> { "--host", "::1:80" },
        std::vector<std::string> { "--host", "h:70000" },
        std::vector<std::string> { "--settings-url", "http://h/x/" },
        std::vector<std::string> { "--settings-url", "ftp://h/client/" },
        std::vector<std::string> { "--frobnicate" }, std::vector<std::string> { "stray" }));

TEST(SettingsUrl, EnvironmentOverridesDefaultAndOptionOverridesBoth)
{
    EXPECT_EQ(parse({}, "http://10.1.2.3:8080/client/").settingsUrl,
              "http://10.1.2.3:8080/client/");
    EXPECT_EQ(parse({ "--settings-url", "http://a/client/" }, "http://b/client/").settingsUrl,
              "http://a/client/");
}

TEST(SettingsUrl, BadEnvironmentValueFallsBackWithWarning)
{
    const Options options = parse({}, "http://b/other/");
    EXPECT_EQ(options.settingsUrl, NETVANE_DEFAULT_SETTINGS_URL);
    ASSERT_EQ(options.warnings.size(), 1u);
    EXPECT_NE(options.warnings.front().find("http://b/other/"), std::string::npos);
}

TEST(OutputUnits, SiPrefixes)
{
    // 1 Mbps is 10^6 bit/s = 125000 bytes/s.
    EXPECT_DOUBLE_EQ(Unit::parse("Mbps").fromBytesPerSecond(125000), 1.0);
    EXPECT_DOUBLE_EQ(Unit::parse("kbps").fromBytesPerSecond(125), 1.0);
    EXPECT_DOUBLE_EQ(Unit::parse("Gbps").fromBytesPerSecond(125e6), 1.0);
    EXPECT_DOUBLE_EQ(Unit::parse("bps").fromBytesPerSecond(1), 8.0);
    EXPECT_DOUBLE_EQ(Unit::parse("kB/s").fromBytesPerSecond(1000), 1.0);
    EXPECT_EQ(Unit::parse("GB/s").format(2.5e9), "2.50 GB/s");
}

} // namespace
