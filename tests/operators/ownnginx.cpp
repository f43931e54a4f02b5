/*
 * Runs nginx as a forked child in the foreground, optionally inside a network namespace through ip
 * netns exec, and the constructor waits for its port to accept a TCP connection before reporting
 * it running. The destructor stops the child with SIGTERM, then SIGKILL if it lingers. The static
 * helpers fill configuration templates and probe ports.
 */
#include "ownnginx.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

OwnNginx::OwnNginx(const std::string &prefix, const std::string &config,
                   const std::string &waitAddress, int waitPort, const std::string &netns)
    : m_prefix(prefix)
{
    std::vector<std::string> args;
    if (!netns.empty())
        args = { "/usr/sbin/ip", "netns", "exec", netns };
    for (const char *arg : { "/usr/sbin/nginx", "-q", "-p" })
        args.emplace_back(arg);
    args.push_back(prefix + "/");
    args.emplace_back("-c");
    args.push_back(config);
    args.emplace_back("-e");
    args.push_back(prefix + "/error.log");
    args.emplace_back("-g");
    // Without daemon off, nginx would fork away and m_pid would not be the master that the
    // destructor signals and reaps.
    args.emplace_back("daemon off; master_process on;");
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Goes when the test goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child exits instead of running orphaned.
        if (getppid() != parent)
            _exit(127);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (m_pid < 0)
        return;
    // Up to 100 polls of 100 ms, about ten seconds; on timeout m_running stays false but m_pid is
    // kept, so the destructor still stops nginx.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        // An early exit, such as a bad configuration, is reaped here; m_pid becomes -1 so the
        // destructor does nothing.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        if (portAnswers(waitAddress, waitPort)) {
            m_running = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

OwnNginx::~OwnNginx()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // About five seconds of 50 ms polls before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

bool OwnNginx::running() const
{
    return m_running;
}

std::string OwnNginx::errorLog() const
{
    std::ifstream in(m_prefix + "/error.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Keeps only the last 2000 bytes, where the latest errors are.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

void OwnNginx::fill(const std::string &from, const std::string &to,
                    const std::map<std::string, std::string> &values)
{
    std::ifstream in(from);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    for (const auto &[name, value] : values) {
        const std::string key = "@" + name + "@";
        // The next search starts after the inserted value, so a value containing its own key is
        // not replaced again.
        for (size_t at = content.find(key); at != std::string::npos;
             at = content.find(key, at + value.size()))
            content.replace(at, key.size(), value);
    }
    std::ofstream(to) << content;
}

std::string OwnNginx::userLine()
{
    return geteuid() == 0 ? "user root root;" : "";
}

bool OwnNginx::portAnswers(const std::string &address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    close(fd);
    return ok;
}
