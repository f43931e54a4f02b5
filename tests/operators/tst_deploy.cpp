// The deploy guide followed on a host stood in for by a network namespace:
// backend/deploy/install with an operator's certificate, nginx running the
// result, one XML line listing the server on a static web server, then the
// conformance check (http and https) and a test run from outside.

#include "../engine/engineprocess.h"
#include "ownnginx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The stand-in host and this side of its link, in a subnet that follows the
// build's test port, so two builds' suites never share it.
const std::string kSubnet
    = "10.146." + std::to_string(std::stoi(EngineProcess::env("OPERATORS_CHECK_PORT")) % 250) + ".";
const std::string kHostAddress = kSubnet + "1";
const std::string kOutsideAddress = kSubnet + "2";

// Runs a shell command; its output (with errors) goes to out.
bool sh(const std::string &command, std::string &out)
{
    out.clear();
    EngineProcess process({ "/bin/sh", "-c", command + " 2>&1" });
    std::string line;
    while (process.readLine(line))
        out += line + "\n";
    return process.finish() == 0;
}

bool sh(const std::string &command)
{
    std::string ignored;
    return sh(command, ignored);
}

// A network namespace joined to this one by a veth pair; removed when the
// object goes, or by a watcher when the test is killed.
class HostNamespace
{
public:
    HostNamespace()
        : m_name("nvdeploy" + std::to_string(getpid()))
        , m_link("nvd" + std::to_string(getpid()))
    {
        m_ok = sh("ip netns add " + m_name + " && ip link add " + m_link + "a type veth peer name "
                      + m_link + "b && ip link set " + m_link + "b netns " + m_name
                      + " && ip addr add " + kOutsideAddress + "/30 dev " + m_link
                      + "a && ip link set " + m_link + "a up && ip netns exec " + m_name
                      + " ip addr add " + kHostAddress + "/30 dev " + m_link + "b && ip netns exec "
                      + m_name + " ip link set " + m_link + "b up && ip netns exec " + m_name
                      + " ip link set lo up",
                  m_error);
        std::system(("(while kill -0 " + std::to_string(getpid())
                     + " 2>/dev/null; do sleep 1; done; ip netns del " + m_name + "; ip link del "
                     + m_link + "a) >/dev/null 2>&1 &")
                        .c_str());
    }
    ~HostNamespace()
    {
        sh("ip netns del " + m_name + "; ip link del " + m_link + "a 2>/dev/null; true");
    }
    bool ok() const { return m_ok; }
    const std::string &error() const { return m_error; }
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
    std::string m_link;
    bool m_ok = false;
    std::string m_error;
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int runCheck(const std::vector<std::string> &arguments, std::string &output)
{
    std::vector<std::string> command = { EngineProcess::env("SPEEDTEST_CHECK_BIN") };
    command.insert(command.end(), arguments.begin(), arguments.end());
    EngineProcess check(command);
    std::string line;
    while (check.readLine(line))
        output += line + "\n";
    return check.finish();
}

TEST(Deploy, GuideFollowedOnAHostInANamespace)
{
    if (geteuid() != 0 || !fs::exists("/usr/sbin/ip"))
        GTEST_SKIP() << "needs root and iproute2 for a network namespace";
    const std::string scratch = EngineProcess::env("OPERATORS_SCRATCH") + "/deploy";
    const std::string root = scratch + "/root";
    fs::remove_all(scratch);
    fs::create_directories(root + "/etc/nginx");
    const std::string source = EngineProcess::env("OPERATORS_SOURCE");

    // The operator's certificate, for the host's address.
    const std::string cert = scratch + "/fullchain.pem";
    const std::string key = scratch + "/key.pem";
    std::string out;
    ASSERT_TRUE(sh("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + kHostAddress
                       + " -addext subjectAltName=IP:" + kHostAddress + " -keyout " + key + " -out "
                       + cert,
                   out))
        << out;

    // The host's main nginx.conf as Debian ships it, in the parts that
    // matter: a low worker_connections, the sites included.
    OwnNginx::fill(source + "/nginx/deploy-main.conf.in", root + "/etc/nginx/nginx.conf",
                   { { "ROOT", root }, { "USER_LINE", OwnNginx::userLine() } });
    fs::create_directories(root + "/temp");

    const std::string install = source + "/../../backend/deploy/install";
    ASSERT_TRUE(sh(install + " --cert " + cert + " --key " + key
                       + " --server-name measure.example --root " + root,
                   out))
        << out;
    EXPECT_NE(readAll(root + "/etc/nginx/nginx.conf").find("worker_connections 4096;"),
              std::string::npos);
    EXPECT_NE(
        readAll(root + "/etc/systemd/system/nginx.service.d/netvane.conf").find("LimitNOFILE="),
        std::string::npos);
    EXPECT_NE(readAll(root + "/etc/sysctl.d/60-netvane-measure.conf").find("net.ipv4.tcp_wmem"),
              std::string::npos);
    // Installing again keeps the payload and the operator's labels.
    const auto made = fs::last_write_time(root + "/var/lib/netvane/www/payload.bin");
    std::ofstream(root + "/etc/nginx/netvane/operators.conf", std::ios::app) << "# edited\n";
    ASSERT_TRUE(sh(install + " --cert " + cert + " --key " + key + " --root " + root, out)) << out;
    EXPECT_EQ(fs::last_write_time(root + "/var/lib/netvane/www/payload.bin"), made);
    EXPECT_NE(readAll(root + "/etc/nginx/netvane/operators.conf").find("# edited"),
              std::string::npos);

    // The list, one line for the server, on a static web server.
    const std::string list = root + "/srv/settings/client/desktop/marlin";
    fs::create_directories(list);
    std::ofstream(list + "/speedtest_server_settings.php")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><servers>\n"
           "<server id=\"7001\" name=\"Stand-in host\" country=\"Test\" sponsor=\"Netvane "
           "Deploy\" host=\""
        << kHostAddress << ":80\"/>\n</servers></settings>\n";

    HostNamespace host;
    ASSERT_TRUE(host.ok()) << host.error();
    OwnNginx nginx(root, root + "/etc/nginx/nginx.conf", kHostAddress, 80, host.name());
    ASSERT_TRUE(nginx.running()) << nginx.errorLog();
    setenv("no_proxy", (kHostAddress + ",127.0.0.1").c_str(), 1);
    setenv("NO_PROXY", (kHostAddress + ",127.0.0.1").c_str(), 1);

    std::string output;
    EXPECT_EQ(runCheck({ kHostAddress + ":80" }, output), 0) << output;
    EXPECT_EQ(runCheck({ "--https", "--cacert", cert, kHostAddress + ":443" }, output), 0)
        << output;

    EngineProcess engine({ EngineProcess::env("SPEEDTEST_BIN"), "-f", "json", "--settings-url",
                           "http://" + kHostAddress + ":8080/client/", "--duration", "2",
                           "--report-dir", scratch + "/reports" });
    nlohmann::json result;
    std::string line;
    while (engine.readLine(line)) {
        const auto message = nlohmann::json::parse(line, nullptr, false);
        if (message.is_object() && message.value("type", "") == "result")
            result = message;
    }
    EXPECT_EQ(engine.finish(), 0);
    EXPECT_EQ(result["server"]["id"], "7001") << result.dump();
    EXPECT_GT(result["download"]["bandwidth"].get<double>(), 0.0);
    EXPECT_GT(result["upload"]["bandwidth"].get<double>(), 0.0);
}

} // namespace
