// The real engine and back end on an emulated link (bench/linkemu): a long
// round trip, a slow uplink and a deep bottleneck queue. A correctness
// check, not a timing one: the run ends in a result whose download and
// upload figures are there, non-zero and near the link's payload ceiling,
// with enough loaded round trips for a bufferbloat grade.
// Needs root, /dev/net/tun and iproute2; skips and says why otherwise.

#include "engineprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

using nlohmann::json;

namespace {

struct LinkCase
{
    const char *name;
    double rttMs;
    double downMbit;
    double upMbit;
    double queueMs;
};

std::ostream &operator<<(std::ostream &out, const LinkCase &link)
{
    return out << link.name;
}

// Most TCP payload the link carries, in bytes per second.
double ceilingBytes(double mbit)
{
    return mbit * 1e6 / 8 * 1448 / 1514;
}

// Why the emulator cannot run here, or empty when it can.
std::string missingPrerequisite()
{
    if (geteuid() != 0)
        return "needs root for network namespaces and TAP devices";
    if (!std::filesystem::exists("/dev/net/tun"))
        return "no /dev/net/tun on this system";
    if (EngineProcess::run({ "sh", "-c", "command -v ip >/dev/null" }) != 0)
        return "needs ip (iproute2)";
    return {};
}

// linkemu up ... down, and the back end in the server namespace.
class EmulatedLink
{
public:
    EmulatedLink(const LinkCase &link, const std::string &scratch)
        : m_scratch(scratch)
    {
        m_name = "nvl-t" + std::to_string(getpid()) + "-" + link.name;
        EngineProcess up({ EngineProcess::env("LINKEMU"), "up", "--name", m_name, "--rtt",
                           std::to_string(link.rttMs), "--down", std::to_string(link.downMbit),
                           "--up", std::to_string(link.upMbit), "--queue",
                           std::to_string(link.queueMs) });
        std::string line;
        while (up.readLine(line)) {
            const auto equals = line.find('=');
            if (equals != std::string::npos)
                m_variables[line.substr(0, equals)] = line.substr(equals + 1);
        }
        m_up = up.finish() == 0 && !variable("LINKEMU_SERVER_NS").empty();
        if (!m_up)
            return;
        m_backEnd = EngineProcess::run({ "ip", "netns", "exec", variable("LINKEMU_SERVER_NS"),
                                         EngineProcess::env("BACKEND_CTL"), "start", "--listen",
                                         variable("LINKEMU_SERVER_IP"), "--port", "18080",
                                         "--state", m_scratch + "/backend" })
            == 0;
    }
    ~EmulatedLink()
    {
        if (m_backEnd)
            EngineProcess::run({ "ip", "netns", "exec", variable("LINKEMU_SERVER_NS"),
                                 EngineProcess::env("BACKEND_CTL"), "stop", "--state",
                                 m_scratch + "/backend" });
        // Removes the namespaces even when up stopped halfway.
        EngineProcess::run({ EngineProcess::env("LINKEMU"), "down", m_name });
    }
    EmulatedLink(const EmulatedLink &) = delete;
    EmulatedLink &operator=(const EmulatedLink &) = delete;

    bool up() const { return m_up; }
    bool backEndRuns() const { return m_backEnd; }
    std::string variable(const std::string &key) const
    {
        const auto found = m_variables.find(key);
        return found == m_variables.end() ? std::string() : found->second;
    }

private:
    std::string m_scratch;
    std::string m_name;
    std::map<std::string, std::string> m_variables;
    bool m_up = false;
    bool m_backEnd = false;
};

class EmulatedLinkRun : public testing::TestWithParam<LinkCase>
{
};

TEST_P(EmulatedLinkRun, ResultNearTheCeilingBothWays)
{
    const std::string missing = missingPrerequisite();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const LinkCase link = GetParam();
    const std::string scratch = EngineProcess::env("LINKEMU_TEST_SCRATCH") + "/" + link.name;
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);

    EmulatedLink emulated(link, scratch);
    if (!emulated.up())
        GTEST_SKIP() << "the link emulator could not set up (see its message above)";
    ASSERT_TRUE(emulated.backEndRuns()) << "the back end did not start in the server namespace";

    EngineProcess engine({ "ip", "netns", "exec", emulated.variable("LINKEMU_CLIENT_NS"),
                           EngineProcess::env("SPEEDTEST_BIN"), "--host",
                           emulated.variable("LINKEMU_SERVER_IP") + ":18081", "-f", "json", "-p",
                           "yes", "--report-dir", scratch + "/report" });
    json result;
    std::vector<std::string> logs;
    std::string line;
    while (engine.readLine(line)) {
        const json message = json::parse(line, nullptr, false);
        ASSERT_FALSE(message.is_discarded()) << "not a JSON line: " << line;
        if (message.value("type", "") == "result")
            result = message;
        else if (message.value("type", "") == "log")
            logs.push_back(message.dump());
    }
    const int exitCode = engine.finish();
    std::ostringstream context;
    for (const std::string &log : logs)
        context << "\n  log: " << log;
    ASSERT_EQ(exitCode, 0) << context.str();
    ASSERT_TRUE(result.is_object()) << "no result line" << context.str();

    // Each idle sample, whoami's answer among them, is one round trip of the
    // idle link and a small request's time on the uplink: no handshake, no
    // queue.
    const json &ping = result.value("ping", json::object());
    EXPECT_GE(ping.value("low", 0.0), link.rttMs - 1.0) << ping.dump();
    EXPECT_LE(ping.value("high", 1e9), link.rttMs + 15.0) << ping.dump();

    const std::map<std::string, double> ceilings { { "download", ceilingBytes(link.downMbit) },
                                                   { "upload", ceilingBytes(link.upMbit) } };
    for (const auto &[phase, ceiling] : ceilings) {
        SCOPED_TRACE(phase);
        const json &figures = result.value(phase, json::object());
        ASSERT_TRUE(figures.contains("bandwidth") && figures["bandwidth"].is_number())
            << "no " << phase << " figure: " << figures.dump() << context.str();
        const double bandwidth = figures["bandwidth"].get<double>();
        // A figure above what the link carries is a counting fault; one well
        // below it means the engine lost track of the link. How close it
        // comes is the grid benchmark's question, not this test's: on a
        // busy host the emulated link itself stalls now and then.
        EXPECT_LE(bandwidth / ceiling, 1.03)
            << phase << " " << bandwidth * 8 / 1e6 << " Mbit/s over a ceiling of "
            << ceiling * 8 / 1e6 << " Mbit/s" << context.str();
        EXPECT_GE(bandwidth / ceiling, 0.70)
            << phase << " " << bandwidth * 8 / 1e6 << " Mbit/s against a ceiling of "
            << ceiling * 8 / 1e6 << " Mbit/s" << context.str();
    }
    // Even where a standing queue makes each round trip take a second,
    // one phase's window holds enough probes to grade, and a phase that
    // ended early, when a slow line's probes go seconds apart, kept its own.
    constexpr int kGradeSamples = 5;
    const int samples = std::max(result.value(json::json_pointer("/download/latency/samples"), 0),
                                 result.value(json::json_pointer("/upload/latency/samples"), 0));
    EXPECT_GE(samples, kGradeSamples) << result.dump() << context.str();
    for (const char *phase : { "download", "upload" }) {
        const json &figures = result.value(phase, json::object());
        if (figures.value("elapsed", 0.0) < 9500.0) {
            EXPECT_GE(figures.value(json::json_pointer("/latency/samples"), 0), kGradeSamples)
                << phase << " ended early: " << result.dump() << context.str();
        }
    }
}

// Rates in Mbit/s of frame bytes; the queue holds rate x queueMs each way.
INSTANTIATE_TEST_SUITE_P(Links, EmulatedLinkRun,
                         testing::Values(LinkCase { "LongPath", 100, 20, 5, 100 },
                                         LinkCase { "SlowUplink", 50, 8, 0.3, 600 },
                                         LinkCase { "Satellite", 600, 20, 5, 500 }),
                         [](const testing::TestParamInfo<LinkCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
