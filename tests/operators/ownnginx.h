#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// An nginx of one test's own, in the foreground as the test's child: it
// stops when the object goes, and with the test process if that is killed.
class OwnNginx
{
public:
    // Runs nginx with the given prefix folder and configuration and waits
    // until it accepts connections on waitAddress:waitPort. netns names a
    // network namespace to run it in.
    OwnNginx(const std::string &prefix, const std::string &config, const std::string &waitAddress,
             int waitPort, const std::string &netns = std::string());
    ~OwnNginx();
    OwnNginx(const OwnNginx &) = delete;
    OwnNginx &operator=(const OwnNginx &) = delete;

    bool running() const;
    // The end of nginx's error log, for failure messages.
    std::string errorLog() const;

    // Copies a template, replacing every @NAME@ by its value.
    static void fill(const std::string &from, const std::string &to,
                     const std::map<std::string, std::string> &values);
    // "user root root;" when running as root (workers must read the
    // test's files), else nothing.
    static std::string userLine();
    static bool portAnswers(const std::string &address, int port);

private:
    pid_t m_pid = -1;
    std::string m_prefix;
    bool m_running = false;
};
