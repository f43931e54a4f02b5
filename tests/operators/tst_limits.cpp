// The back end's limits against clients that abuse it, while a normal test
// runs beside them: a flood of connections from one address, a body that
// stops half-way, headers that never end.

#include "../engine/engineprocess.h"
#include "ownnginx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kFlood = 100;
constexpr int kCap = 32; // backend/measure.conf.in
constexpr auto kCutWithin = std::chrono::seconds(16); // the 10 s timeouts and a margin
constexpr auto kNotBefore = std::chrono::seconds(5); // the engine's own patience

int backEndPort()
{
    return std::stoi(EngineProcess::env("OPERATORS_CHECK_PORT")) + 20;
}

// A TCP connection from a loopback address of its own to the measuring
// server, so its limits count it apart from the engine's.
class RawClient
{
public:
    RawClient(const char *from, int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = m_fd >= 0
            && bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
            && connect(m_fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }
    bool send(const std::string &bytes) const
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
            == static_cast<ssize_t>(bytes.size());
    }
    // The status of the answer, reading only its headers; 0 without one.
    int status(std::chrono::milliseconds limit) const
    {
        std::string head;
        const auto until = SteadyClock::now() + limit;
        while (head.find("\r\n\r\n") == std::string::npos && SteadyClock::now() < until) {
            pollfd p { m_fd, POLLIN, 0 };
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (recv(m_fd, &c, 1, 0) != 1)
                return 0;
            head += c;
        }
        return head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
    }
    // True once the server has closed or reset the connection (unread
    // data may still wait in the socket).
    bool closedByServer() const
    {
        pollfd p { m_fd, POLLRDHUP, 0 };
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Waits until the server closes the connection; how long that took, or
// nothing within the limit.
std::optional<SteadyClock::duration> timeToClose(const RawClient &client,
                                                 SteadyClock::time_point from)
{
    while (SteadyClock::now() - from < kCutWithin) {
        if (client.closedByServer())
            return SteadyClock::now() - from;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

struct FloodOutcome
{
    int served = 0;
    int refused = 0;
    int other = 0;
    int servedAndCut = 0;
};

// Many downloads at once from one address, none of them read.
FloodOutcome flood(int port)
{
    FloodOutcome outcome;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kFlood; ++i) {
        clients.push_back(std::make_unique<RawClient>("127.0.0.2", port));
        clients.back()->send("GET /speedtest/download HTTP/1.1\r\nHost: flood\r\n"
                             "Range: bytes=0-134217727\r\n\r\n");
    }
    std::vector<const RawClient *> served;
    for (const auto &client : clients) {
        const int status = client->status(std::chrono::seconds(5));
        if (status == 206) {
            ++outcome.served;
            served.push_back(client.get());
        } else if (status == 429) {
            ++outcome.refused;
        } else {
            ++outcome.other;
        }
    }
    const auto stalled = SteadyClock::now();
    for (const RawClient *client : served) {
        if (timeToClose(*client, stalled))
            ++outcome.servedAndCut;
    }
    return outcome;
}

// Sends the start of a request from its own address, then nothing more.
std::optional<SteadyClock::duration> stall(const char *from, int port, const std::string &start)
{
    RawClient client(from, port);
    if (!client.connected() || !client.send(start))
        return SteadyClock::duration::zero();
    return timeToClose(client, SteadyClock::now());
}

TEST(Limits, AbusersAreCutOffWhileATestBesideThemCompletes)
{
    const std::string state = EngineProcess::env("OPERATORS_SCRATCH") + "/limits";
    const std::string ctl = EngineProcess::env("OPERATORS_SOURCE") + "/../../backend/ctl";
    std::filesystem::remove_all(state);
    ASSERT_EQ(EngineProcess::run(
                  { ctl, "start", "--port", std::to_string(backEndPort()), "--state", state }),
              0);
    // Stops the back end when this test ends, however it ends.
    std::system(("(while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; "
                 + EngineProcess::quote(ctl) + " stop --state " + EngineProcess::quote(state)
                 + ") >/dev/null 2>&1 &")
                    .c_str());
    const int port = backEndPort() + 1;

    auto floodRun = std::async(std::launch::async, flood, port);
    const std::string body = "POST /speedtest/upload HTTP/1.1\r\nHost: slow\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Length: 16777216\r\n\r\n"
        + std::string(64 * 1024, 'x');
    auto slowBody = std::async(std::launch::async, stall, "127.0.0.3", port, body);
    auto slowHeaders = std::async(std::launch::async, stall, "127.0.0.4", port,
                                  std::string("GET /speedtest/latency HTTP/1.1\r\nHost: slow\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EngineProcess engine({ EngineProcess::env("SPEEDTEST_BIN"), "-f", "json", "--host",
                           "127.0.0.1:" + std::to_string(port), "--duration", "3", "--report-dir",
                           state + "/reports" });
    nlohmann::json result;
    std::string line;
    while (engine.readLine(line)) {
        const auto message = nlohmann::json::parse(line, nullptr, false);
        if (message.is_object() && message.value("type", "") == "result")
            result = message;
        if (message.is_object() && message.value("type", "") == "log"
            && !EngineProcess::isEngineLimitNote(message.value("message", "")))
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(engine.finish(), 0);
    for (const char *phase : { "download", "upload" }) {
        ASSERT_TRUE(result[phase]["bandwidth"].is_number()) << result.dump();
        EXPECT_GT(result[phase]["bandwidth"].get<double>(), 0.0) << phase;
    }

    const FloodOutcome outcome = floodRun.get();
    EXPECT_EQ(outcome.served, kCap);
    EXPECT_EQ(outcome.refused, kFlood - kCap);
    EXPECT_EQ(outcome.other, 0);
    EXPECT_EQ(outcome.servedAndCut, outcome.served) << "unread downloads must time out";
    for (auto *stalled : { &slowBody, &slowHeaders }) {
        const std::optional<SteadyClock::duration> cut = stalled->get();
        ASSERT_TRUE(cut) << "a stalled request was never cut off";
        EXPECT_GE(*cut, kNotBefore) << "cut off sooner than a slow but working client may pause";
    }
    EngineProcess::run({ ctl, "stop", "--state", state });
}

} // namespace
