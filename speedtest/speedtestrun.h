#pragma once

#include "connectionshare.h"
#include "curleasy.h"
#include "measurement.h"
#include "options.h"

class Output;

// One run of the engine: choose the server, then idle latency, download,
// upload, the result page and the result message.
class SpeedTestRun
{
public:
    SpeedTestRun(const Options &options, Output &output);

    void listServers();
    void measure();

private:
    Server chooseServer();
    TestStart meetServer(const Server &server);
    std::string writeReport(RunResult &result);

    const Options &m_options;
    Output &m_output;
    ConnectionSettings m_settings;
    // whoami's connection, kept warm for the idle round trips.
    ConnectionShare m_warm;
    // The round trip of the server's whoami answer, in ms (negative when
    // it gave none): an idle sample like the pings that follow it.
    double m_whoamiMs = -1.0;
};
