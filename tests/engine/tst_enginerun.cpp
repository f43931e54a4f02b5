// The real engine against the real nginx back end on loopback.

#include "engineprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::string engine()
{
    return EngineProcess::env("SPEEDTEST_BIN");
}

std::string settingsUrl()
{
    return EngineProcess::env("NETVANE_TEST_SETTINGS_URL");
}

// Ports for the tests that start a back end of their own, clear of the
// shared one (see CMakeLists.txt).
int ownPort(int offset)
{
    return std::stoi(EngineProcess::env("ENGINE_TEST_OWN_PORT")) + offset;
}

std::string scratch(const std::string &name)
{
    const std::string dir = EngineProcess::env("ENGINE_TEST_SCRATCH") + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Milliseconds since the epoch of an engine timestamp ("...T12:34:56.789Z"),
// enough to compare two timestamps of one run.
long long timestampMs(const std::string &text)
{
    std::smatch m;
    static const std::regex form(R"(^\d{4}-\d\d-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})Z$)");
    if (!std::regex_match(text, m, form))
        return -1;
    return (((std::stoll(m[1]) * 24 + std::stoll(m[2])) * 60 + std::stoll(m[3])) * 60
            + std::stoll(m[4]))
        * 1000
        + std::stoll(m[5]);
}

// A back end of the test's own, for tests that stop it or read its log.
class OwnBackEnd
{
public:
    OwnBackEnd(int port, const std::string &name)
        : m_state(EngineProcess::env("ENGINE_TEST_SCRATCH") + "/" + name)
    {
        m_url = "http://127.0.0.1:" + std::to_string(port) + "/client/";
        // nginx appends to its log; start each test with an empty one.
        std::filesystem::remove(accessLog());
        m_ok = EngineProcess::run({ EngineProcess::env("BACKEND_CTL"), "start", "--port",
                                    std::to_string(port), "--state", m_state })
            == 0;
    }
    ~OwnBackEnd() { stop(); }
    void stop()
    {
        EngineProcess::run({ EngineProcess::env("BACKEND_CTL"), "stop", "--state", m_state });
    }
    bool ok() const { return m_ok; }
    const std::string &url() const { return m_url; }
    std::string accessLog() const { return m_state + "/logs/access.log"; }

private:
    std::string m_state;
    std::string m_url;
    bool m_ok = false;
};

void expectNumber(const json &group, const char *key)
{
    ASSERT_TRUE(group.contains(key)) << key << " in " << group.dump();
    EXPECT_TRUE(group[key].is_number()) << key << " in " << group.dump();
}

void expectWhole(const json &group, const char *key)
{
    ASSERT_TRUE(group.contains(key)) << key << " in " << group.dump();
    EXPECT_TRUE(group[key].is_number_integer()) << key << " in " << group.dump();
}

void checkServerAndInterface(const json &message)
{
    const json &server = message["server"];
    for (const char *key : { "id", "name", "location", "country", "host", "ip" })
        EXPECT_TRUE(server[key].is_string()) << key << " in " << server.dump();
    expectWhole(server, "port");
    const json &interface = message["interface"];
    for (const char *key : { "internalIp", "name", "externalIp", "macAddr" })
        EXPECT_TRUE(interface[key].is_string()) << key << " in " << interface.dump();
    EXPECT_TRUE(interface["isVpn"].is_boolean());
    EXPECT_EQ(interface["externalIp"], "127.0.0.1");
    EXPECT_EQ(message["isp"], "Local network");
}

TEST(EngineRun, JsonStreamWithTheAppsArguments)
{
    const std::string reports = scratch("stream-reports");
    EngineProcess process({ engine(), "-u", "bps", "-f", "json", "-p", "yes", "-s", "1002",
                            "--settings-url", settingsUrl(), "--duration", "2", "--report-dir",
                            reports });
    std::vector<json> messages;
    std::string line;
    while (process.readLine(line)) {
        const json message = json::parse(line, nullptr, false);
        ASSERT_TRUE(message.is_object()) << "not one JSON object: " << line;
        messages.push_back(message);
    }
    ASSERT_EQ(process.finish(), 0);

    // Order: testStart, ping..., download..., upload..., result.
    const std::vector<std::string> order = { "testStart", "ping", "download", "upload", "result" };
    size_t stage = 0;
    std::map<std::string, std::vector<json>> byType;
    for (const json &message : messages) {
        ASSERT_TRUE(message["type"].is_string());
        ASSERT_GE(timestampMs(message["timestamp"].get<std::string>()), 0) << message.dump();
        const std::string type = message["type"];
        if (type == "log") {
            if (EngineProcess::isEngineLimitNote(message.value("message", "")))
                continue;
            ADD_FAILURE() << "unexpected log line " << message.dump();
            continue;
        }
        while (stage < order.size() && order[stage] != type)
            ++stage;
        ASSERT_LT(stage, order.size()) << type << " out of order";
        byType[type].push_back(message);
    }
    ASSERT_EQ(byType["testStart"].size(), 1u);
    ASSERT_EQ(byType["result"].size(), 1u);
    EXPECT_EQ(messages.back()["type"], "result");
    EXPECT_GE(byType["ping"].size(), 3u);
    checkServerAndInterface(byType["testStart"].front());
    EXPECT_EQ(byType["testStart"].front()["server"]["id"], "1002");

    for (const char *phase : { "ping", "download", "upload" }) {
        const std::vector<json> &list = byType[phase];
        ASSERT_FALSE(list.empty()) << phase;
        double lastProgress = 0.0;
        long long lastMs = -1;
        for (const json &message : list) {
            const json &group = message[phase];
            expectNumber(group, "progress");
            const double progress = group["progress"];
            EXPECT_GE(progress, lastProgress) << phase;
            EXPECT_LE(progress, 1.0) << phase;
            lastProgress = progress;
            // At most four messages a second in each phase.
            const long long ms = timestampMs(message["timestamp"]);
            if (lastMs >= 0) {
                EXPECT_GE(ms - lastMs, 249) << phase << " messages too close";
            }
            lastMs = ms;
            if (std::string(phase) == "ping") {
                expectNumber(group, "latency");
            } else {
                expectWhole(group, "bytes");
                expectWhole(group, "elapsed");
            }
        }
        EXPECT_EQ(list.back()[phase]["progress"].get<double>(), 1.0) << phase;
    }

    const json &result = byType["result"].front();
    checkServerAndInterface(result);
    expectNumber(result["ping"], "latency");
    expectNumber(result["ping"], "jitter");
    for (const char *phase : { "download", "upload" }) {
        const json &group = result[phase];
        expectNumber(group, "bandwidth");
        EXPECT_GT(group["bandwidth"].get<double>(), 0.0);
        expectWhole(group, "bytes");
        expectWhole(group, "elapsed");
        EXPECT_LE(group["elapsed"].get<long long>(), 2600) << "--duration bounds each phase";
        for (const char *key : { "iqm", "low", "high", "jitter" })
            expectNumber(group["latency"], key);
        // The last progress message shows the final figure.
        EXPECT_EQ(byType[phase].back()[phase]["bandwidth"], group["bandwidth"]);
    }
    EXPECT_FALSE(result.contains("packetLoss"));
    EXPECT_FALSE(result.contains("proxy")) << "no proxy was set";
    for (const char *phase : { "download", "upload" }) {
        expectNumber(result[phase], "cpuTime");
        expectWhole(result[phase]["latency"], "samples");
        expectWhole(result[phase]["latency"], "timeouts");
    }

    const std::string url = result["result"]["url"];
    ASSERT_EQ(url.rfind("file://" + reports + "/", 0), 0u) << url;
    std::ifstream page(url.substr(7));
    std::stringstream html;
    html << page.rdbuf();
    EXPECT_NE(html.str().find(result["result"]["id"].get<std::string>()), std::string::npos);
    EXPECT_NE(html.str().find("<svg"), std::string::npos);
}

TEST(EngineRun, ProxyFromTheEnvironmentIsNamedWithoutItsPassword)
{
    // nginx takes a request with an absolute URL as a proxy would send it,
    // so the measuring server can stand in for a proxy on its own port.
    const std::string port
        = std::to_string(std::stoi(settingsUrl().substr(settingsUrl().rfind(':') + 1)) + 1);
    const std::string reports = scratch("proxy-reports");
    EngineProcess process({ "env", "-u", "no_proxy", "-u", "NO_PROXY",
                            "http_proxy=http://tester:secret@127.0.0.1:" + port, engine(), "-f",
                            "json", "-p", "no", "--host", "127.0.0.1:" + port, "--duration", "1",
                            "--report-dir", reports });
    json result;
    std::string line;
    while (process.readLine(line))
        result = json::parse(line, nullptr, false);
    ASSERT_EQ(process.finish(), 0);
    ASSERT_EQ(result["type"], "result") << result.dump();
    EXPECT_EQ(result["proxy"], "http://127.0.0.1:" + port);
    const std::string url = result["result"]["url"];
    std::ifstream page(url.substr(7));
    const std::string html((std::istreambuf_iterator<char>(page)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("the proxy http://127.0.0.1:" + port), std::string::npos);
    EXPECT_EQ(html.find("secret"), std::string::npos) << "the password reached the report";
}

TEST(EngineRun, UnknownServerIdIsAnErrorLine)
{
    EngineProcess process({ engine(), "-u", "bps", "-f", "json", "-p", "yes", "-s", "424242",
                            "--settings-url", settingsUrl() });
    std::vector<std::string> lines;
    std::string line;
    while (process.readLine(line))
        lines.push_back(line);
    EXPECT_EQ(process.finish(), 3);
    ASSERT_EQ(lines.size(), 1u);
    const json message = json::parse(lines.front());
    EXPECT_EQ(message["type"], "log");
    EXPECT_EQ(message["level"], "error");
    EXPECT_NE(message["message"].get<std::string>().find("424242"), std::string::npos);
    EXPECT_GE(timestampMs(message["timestamp"]), 0);
}

TEST(EngineRun, ReadableSummaryAfterPickingTheServer)
{
    const std::string reports = scratch("summary-reports");
    EngineProcess process(
        { engine(), "--settings-url", settingsUrl(), "--duration", "1", "--report-dir", reports });
    std::string text;
    std::string line;
    while (process.readLine(line))
        text += line + "\n";
    EXPECT_EQ(process.finish(), 0);
    for (const char *part :
         { "Server:", "Idle latency:", "Download:", "Upload:", "Mbps", "Result URL: file://" })
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing in\n" << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << "no JSON in the summary";
}

TEST(EngineRun, BackEndStoppedMidDownloadEndsWithError)
{
    OwnBackEnd backEnd(ownPort(0), "backend-stop");
    ASSERT_TRUE(backEnd.ok());
    EngineProcess process({ engine(), "-f", "json", "-p", "yes", "-s", "1003", "--settings-url",
                            backEnd.url(), "--duration", "20", "--report-dir",
                            scratch("stop-reports") });
    std::string line;
    bool stopped = false;
    SteadyClock::time_point stoppedAt;
    json last;
    while (process.readLine(line)) {
        last = json::parse(line, nullptr, false);
        if (!stopped && last["type"] == "download") {
            backEnd.stop();
            stoppedAt = SteadyClock::now();
            stopped = true;
        }
    }
    const auto waited = SteadyClock::now() - stoppedAt;
    EXPECT_EQ(process.finish(), 4);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(last["type"], "log");
    EXPECT_EQ(last["level"], "error");
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 6000);
}

TEST(EngineRun, BytesAgreeWithTheServersLog)
{
    // The unlimited server: nginx reads its bodies itself and logs every
    // request, cut off or not (the paced ones read through a script that
    // logs a cut-off body only once it notices).
    OwnBackEnd backEnd(ownPort(10), "backend-bytes");
    ASSERT_TRUE(backEnd.ok());
    EngineProcess process({ engine(), "-f", "json", "-p", "no", "-s", "1001", "--settings-url",
                            backEnd.url(), "--duration", "2", "--report-dir",
                            scratch("bytes-reports") });
    json result;
    std::string line;
    while (process.readLine(line))
        result = json::parse(line, nullptr, false);
    ASSERT_EQ(process.finish(), 0);
    ASSERT_EQ(result["type"], "result");
    backEnd.stop();

    // Fields: addr [time] port "METHOD uri proto" status request_length
    // bytes_sent body_bytes_sent request_time
    std::ifstream log(backEnd.accessLog());
    double served = 0;
    double received = 0;
    std::string entry;
    while (std::getline(log, entry)) {
        std::istringstream fields(entry);
        std::string addr, time, port, method, uri, proto, status;
        double requestLength = 0, bytesSent = 0;
        fields >> addr >> time >> port >> method >> uri >> proto >> status >> requestLength
            >> bytesSent;
        if (uri == "/speedtest/download")
            served += bytesSent;
        else if (uri == "/speedtest/upload")
            received += requestLength;
    }
    // A phase ends by cutting its transfers off: what was still in the
    // sockets' buffers then was handled by the server but never reached
    // (or was never confirmed to) the engine. The engine must never count
    // more than the server handled, and the rest is bounded by those
    // buffers.
    const double down = result["download"]["bytes"];
    const double up = result["upload"]["bytes"];
    ASSERT_GT(served, 0);
    ASSERT_GT(received, 0);
    const double inFlight = 8.0 * 1024 * 1024;
    const double downFlows = result["download"]["connections"];
    const double upFlows = result["upload"]["connections"];
    EXPECT_LE(down, served) << down << " counted, " << served << " served";
    EXPECT_GE(down, served - downFlows * inFlight) << down << " counted, " << served << " served";
    EXPECT_LE(up, received) << up << " counted, " << received << " received";
    EXPECT_GE(up, received - upFlows * inFlight) << up << " counted, " << received << " received";
}

} // namespace
