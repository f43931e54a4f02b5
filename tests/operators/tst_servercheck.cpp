// The conformance check against nginx servers that each get one rule of
// the protocol wrong, and the engine's error line when a server refuses it
// for a limit.

#include "../engine/engineprocess.h"
#include "ownnginx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

namespace {

// Everything for these tests sits here. Each suite's setup wipes it, and the engine's reports also
// go beneath it.
std::string scratch()
{
    return EngineProcess::env("OPERATORS_SCRATCH") + "/check";
}

int port(int offset)
{
    // OPERATORS_CHECK_PORT is the base. Offsets 0 to 10 become PORT0 to PORT10 in the nginx
    // configuration, and offset 19 is left unused for the unreachable-server case. std::stoi
    // throws if the variable is not a number.
    return std::stoi(EngineProcess::env("OPERATORS_CHECK_PORT")) + offset;
}

void writeRandomFile(const std::string &path, size_t bytes)
{
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 random(1);
    // Each block is 2^17 eight-byte words, that is 1,048,576 bytes. The file therefore grows in
    // whole mebibytes, and a size that is not a multiple of one is rounded up.
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0; written < bytes; written += block.size() * 8) {
        for (uint64_t &word : block)
            word = random();
        out.write(reinterpret_cast<const char *>(block.data()), block.size() * 8);
    }
}

struct CheckRun
{
    int exitCode = -1;
    std::set<std::string> passed;
    std::set<std::string> failed;
    std::string output;
};

// Reads every output line until the process stops giving any, and only then collects the exit
// code.
CheckRun runCheck(const std::string &host)
{
    CheckRun run;
    EngineProcess process({ EngineProcess::env("SPEEDTEST_CHECK_BIN"), host });
    std::string line;
    while (process.readLine(line)) {
        run.output += line + "\n";
        // The rule name sits between the five-character prefix and the first colon. For "FAIL
        // keep-alive: ..." the colon is at 15, and substr(5, 10) gives "keep-alive". With no
        // colon, colon is npos, so the rest of the line is taken.
        const size_t colon = line.find(':');
        // rfind with position 0 tests only for the prefix at the start of the line.
        if (line.rfind("PASS ", 0) == 0)
            run.passed.insert(line.substr(5, colon - 5));
        else if (line.rfind("FAIL ", 0) == 0)
            run.failed.insert(line.substr(5, colon - 5));
    }
    run.exitCode = process.finish();
    return run;
}

// The eight rule names. The unreachable case expects every one to fail, and EachMistake expects
// eight PASS and FAIL results in all.
const std::set<std::string> kAllRules
    = { "latency",           "download-range", "download-incompressible",
        "upload-after-body", "upload-largest", "whoami",
        "keep-alive",        "no-store" };

class Misconfigured : public ::testing::Test
{
protected:
    // Runs once per derived suite: EachMistake and EngineRefused each wipe the folder and start
    // their own nginx. The configuration files, payloads and temp folder must exist before nginx
    // is started on port(10).
    static void SetUpTestSuite()
    {
        const std::string dir = scratch();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/temp");
        const std::string source = EngineProcess::env("OPERATORS_SOURCE") + "/nginx/";
        std::map<std::string, std::string> values
            = { { "DIR", dir }, { "USER_LINE", OwnNginx::userLine() } };
        for (int i = 0; i <= 10; ++i)
            values["PORT" + std::to_string(i)] = std::to_string(port(i));
        for (const char *name :
             { "good-latency.conf", "good-download.conf", "good-upload.conf", "good-whoami.conf" })
            OwnNginx::fill(source + name, dir + "/" + name, values);
        OwnNginx::fill(source + "misconfigured.conf.in", dir + "/nginx.conf", values);
        // 128u << 20 is 134,217,728 bytes, exactly 128 blocks of random data.
        writeRandomFile(dir + "/payload.bin", 128u << 20);
        // The temporary stream creates an empty file and is gone at the end of the statement.
        std::ofstream(dir + "/empty");
        // The comma expression creates zeros.bin first and passes its path on. resize_file then
        // extends it with zero bytes to 128 MiB.
        std::filesystem::resize_file((std::ofstream(dir + "/zeros.bin"), dir + "/zeros.bin"),
                                     128u << 20);
        s_nginx = std::make_unique<OwnNginx>(dir, dir + "/nginx.conf", "127.0.0.1", port(10));
    }
    // Releases the suite's nginx once, after the suite's last test.
    static void TearDownTestSuite() { s_nginx.reset(); }

    void SetUp() override
    {
        // Each test stops at once, with the error log attached, when nginx failed to start. The
        // ternary avoids dereferencing a null pointer.
        ASSERT_TRUE(s_nginx && s_nginx->running()) << (s_nginx ? s_nginx->errorLog() : "");
    }

    static std::unique_ptr<OwnNginx> s_nginx;
};

std::unique_ptr<OwnNginx> Misconfigured::s_nginx;

struct MistakeCase
{
    const char *name;
    // Added to the base port to reach the server that makes this mistake.
    int offset;
    const char *rule; // the one rule that fails; none for the right server
};

class EachMistake : public Misconfigured, public ::testing::WithParamInterface<MistakeCase>
{
};

TEST_P(EachMistake, IsCaughtByItsRuleAlone)
{
    const MistakeCase &mistake = GetParam();
    // Offsets 1 to 9 each make one mistake; offset 0 is the right server.
    const CheckRun run = runCheck("127.0.0.1:" + std::to_string(port(mistake.offset)));
    std::set<std::string> expectedFailures;
    if (mistake.rule)
        expectedFailures.insert(mistake.rule);
    // Must match exactly, so a second rule failing alongside the expected one is also caught.
    EXPECT_EQ(run.failed, expectedFailures) << run.output;
    // Fails if a rule printed neither a PASS nor a FAIL line.
    EXPECT_EQ(run.passed.size() + run.failed.size(), kAllRules.size()) << run.output;
    // Exit code 1 when any rule fails, 0 when all pass.
    EXPECT_EQ(run.exitCode, mistake.rule ? 1 : 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, EachMistake,
    ::testing::Values(MistakeCase { "Right", 0, nullptr },
                      MistakeCase { "LatencyWithABody", 1, "latency" },
                      MistakeCase { "LatencyQueued", 2, "latency" },
                      MistakeCase { "RangeIgnored", 3, "download-range" },
                      MistakeCase { "PayloadOfZeros", 4, "download-incompressible" },
                      MistakeCase { "UploadAnsweredAtOnce", 5, "upload-after-body" },
                      MistakeCase { "BodyLimitBelowTheEngines", 6, "upload-largest" },
                      MistakeCase { "WhoamiWithoutOperator", 7, "whoami" },
                      MistakeCase { "FewRequestsPerConnection", 8, "keep-alive" },
                      MistakeCase { "DownloadCacheable", 9, "no-store" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ServerCheck, UnreachableServerFailsEveryRule)
{
    // A port in this test's range that nothing listens on.
    const CheckRun run = runCheck("127.0.0.1:" + std::to_string(port(19)));
    // Unlike the other tests, this one needs no nginx, so it is a plain test.
    EXPECT_EQ(run.failed, kAllRules) << run.output;
    EXPECT_EQ(run.exitCode, 1);
}

TEST(ServerCheck, BadServerArgumentIsAUsageError)
{
    // A host with no port is expected to give exit code 2, not 1.
    EXPECT_EQ(runCheck("no-port").exitCode, 2);
}

struct RefusalCase
{
    const char *name;
    int offset;
    // A piece of text expected inside the engine's last error message.
    const char *line;
};

class EngineRefused : public Misconfigured, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(EngineRefused, SaysWhichLimit)
{
    const std::string reports = scratch() + "/reports";
    EngineProcess engine({ EngineProcess::env("SPEEDTEST_BIN"), "-f", "json", "--host",
                           "127.0.0.1:" + std::to_string(port(GetParam().offset)), "--duration",
                           "2", "--report-dir", reports });
    std::string line;
    std::string error;
    while (engine.readLine(line)) {
        // Passing false turns off exceptions, so a line that is not JSON gives a discarded value,
        // and is_object() then skips it.
        const auto message = nlohmann::json::parse(line, nullptr, false);
        if (message.is_object() && message.value("type", "") == "log"
            && message.value("level", "") == "error")
            error = message.value("message", "");
    }
    // The engine is expected to exit with 4 after a refusal.
    EXPECT_EQ(engine.finish(), 4);
    EXPECT_NE(error.find(GetParam().line), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, EngineRefused,
    ::testing::Values(
        RefusalCase { "BodyTooLarge", 6,
                      "the server refused the upload: the body is larger than it accepts (HTTP "
                      "413)" },
        RefusalCase { "TooManyConnections", 10,
                      "the server refused the download: too many connections from this address "
                      "(HTTP 429)" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
