#pragma once

#include "measurement.h"
#include "server.h"
#include "transfer.h"

#include <string>
#include <vector>

class EngineError;

// Where a run's messages go: JSON lines for programs, or a summary for a
// person.
class Output
{
public:
    virtual ~Output();

    virtual void serverList(const std::vector<Server> &servers) = 0;
    virtual void testStart(const TestStart &start) = 0;
    virtual void ping(const PingProgress &progress) = 0;
    virtual void phase(Direction direction, const PhaseProgress &progress) = 0;
    virtual void result(const RunResult &result) = 0;
    virtual void warning(const std::string &message) = 0;
    virtual void error(const EngineError &error) = 0;
};
