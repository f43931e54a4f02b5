// The local back end's demo servers do what their names say: the automatic
// pick takes the unlimited one on loopback, and a rate-limited one holds
// its rate for the server as a whole, in both directions.

#include "../engine/engineprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using nlohmann::json;

namespace {

const std::string &settingsUrl()
{
    static const std::string url = EngineProcess::env("NETVANE_TEST_SETTINGS_URL");
    return url;
}

// Runs the engine to its end and returns its result message (null if none),
// with the warnings it logged on the way under "warnings": they say why a
// figure is missing.
json runToResult(EngineProcess &engine)
{
    json result;
    json warnings = json::array();
    std::string line;
    while (engine.readLine(line)) {
        const json message = json::parse(line, nullptr, false);
        if (!message.is_object())
            continue;
        if (message.value("type", "") == "result")
            result = message;
        else if (message.value("type", "") == "log" && message.value("level", "") == "warning")
            warnings.push_back(message.value("message", ""));
    }
    if (!result.is_null())
        result["warnings"] = warnings;
    return result;
}

std::vector<std::string> engineArguments(const std::vector<std::string> &extra)
{
    std::vector<std::string> arguments
        = { EngineProcess::env("SPEEDTEST_BIN"), "-f", "json", "--report-dir",
            EngineProcess::env("OPERATORS_SCRATCH") + "/demo" };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(DemoServers, AutomaticPickOnLoopbackIsTheUnlimitedServer)
{
    // All three listed servers are the same nginx: their latencies tie,
    // and the first listed must win.
    EngineProcess engine(engineArguments({ "--settings-url", settingsUrl(), "--duration", "1" }));
    const json result = runToResult(engine);
    EXPECT_EQ(engine.finish(), 0);
    EXPECT_EQ(result["server"]["id"], "1001") << result.dump();
}

TEST(DemoServers, RateHoldsForTheWholeServerInBothDirections)
{
    // "Loopback 8 Mbps": 1,000,000 bytes a second for the server as a
    // whole. Two tests at once share it. Their phases do not line up
    // exactly (one may still download while the other uploads and has the
    // server to itself for part of its window), so their sum may pass the
    // rate, by up to the whole rate where one test's window falls where
    // the other's phase has ended; a limit per connection would give each
    // test several times the rate. On loopback the server's
    // acknowledgements of an upload come in lumps up to three quarters of
    // a second apart (its window opens 64 KB at a time), so the phases run
    // long enough for their windows to span more than one lump.
    constexpr double kRate = 1e6;
    constexpr double kMargin = 2.1;
    std::vector<std::unique_ptr<EngineProcess>> engines;
    for (int i = 0; i < 2; ++i) {
        engines.push_back(std::make_unique<EngineProcess>(
            engineArguments({ "--settings-url", settingsUrl(), "-s", "1003", "--duration", "6" })));
    }
    double sums[2] = { 0.0, 0.0 };
    for (auto &engine : engines) {
        const json result = runToResult(*engine);
        ASSERT_EQ(engine->finish(), 0);
        int i = 0;
        for (const char *phase : { "download", "upload" }) {
            ASSERT_TRUE(result[phase]["bandwidth"].is_number()) << result.dump();
            const double figure = result[phase]["bandwidth"];
            EXPECT_GT(figure, 0.0) << phase;
            sums[i++] += figure;
        }
    }
    EXPECT_LE(sums[0], kRate * kMargin) << "download of both tests together";
    EXPECT_LE(sums[1], kRate * kMargin) << "upload of both tests together";
}

} // namespace
