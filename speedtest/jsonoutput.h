#pragma once

#include "clock.h"
#include "output.h"

#include <nlohmann/json.hpp>

#include <ostream>

// One JSON object per line, flushed as written. Lines are at least a
// quarter of a second apart, so a reader that takes whatever is available
// at once still gets one message per read.
class JsonOutput : public Output
{
public:
    JsonOutput(std::ostream &out, bool progress);

    void serverList(const std::vector<Server> &servers) override;
    void testStart(const TestStart &start) override;
    void ping(const PingProgress &progress) override;
    void phase(Direction direction, const PhaseProgress &progress) override;
    void result(const RunResult &result) override;
    void warning(const std::string &message) override;
    void error(const EngineError &error) override;

    static nlohmann::ordered_json serverJson(const TestStart &start);
    static nlohmann::ordered_json interfaceJson(const TestStart &start);
    static nlohmann::ordered_json phaseJson(const PhaseResult &phase);

private:
    // Starts a message of the given type, after the pause between lines.
    nlohmann::ordered_json begin(const char *type);
    void write(const nlohmann::ordered_json &message);

    std::ostream &m_out;
    bool m_progress = true;
    bool m_wroteLine = false;
    TimePoint m_lastLine;
};
