#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Runs the engine (or any command) and reads its standard output line by
// line as it is written. Standard error goes to the test's own.
class EngineProcess
{
public:
    explicit EngineProcess(const std::vector<std::string> &command);
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    // False at the end of the output.
    bool readLine(std::string &line);
    // Waits for the process and returns its exit code (-1 if it did not exit).
    int finish();

    static std::string quote(const std::string &arg);
    // Runs a command to its end; returns its exit code.
    static int run(const std::vector<std::string> &command);
    static std::string env(const char *name);
    // On loopback the engine can be its own bottleneck, and a log line says
    // so; tests that want an otherwise clean run let that one through.
    static bool isEngineLimitNote(const std::string &logMessage);

private:
    FILE *m_pipe = nullptr;
};
