/*
 * Declares the Output that prints a readable summary, holding a main stream and a separate error
 * stream by reference, so both must outlive it. The Unit is copied; main passes liveProgress true
 * only when progress is wanted and standard output is a terminal.
 */
#pragma once

#include "output.h"
#include "unit.h"

#include <ostream>

// A readable summary; with progress on a terminal, a line that updates in
// place while measuring.
class HumanOutput : public Output
{
public:
    HumanOutput(std::ostream &out, std::ostream &err, const Unit &unit, bool liveProgress);

    void serverList(const std::vector<Server> &servers) override;
    void testStart(const TestStart &start) override;
    void ping(const PingProgress &progress) override;
    void phase(Direction direction, const PhaseProgress &progress) override;
    void result(const RunResult &result) override;
    void warning(const std::string &message) override;
    void error(const EngineError &error) override;

private:
    void live(const std::string &line);
    void endLive();
    void phaseLine(const char *title, const PhaseResult &phase);

    std::ostream &m_out;
    std::ostream &m_err;
    Unit m_unit;
    bool m_live = false;
    size_t m_liveWidth = 0;
};
