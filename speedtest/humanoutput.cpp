/*
 * Writes the console form of a test: the server table, the header at test start, live progress and
 * the final figures go to the output stream, while warnings and errors go to the error stream.
 * Progress passes through live, which rewrites one line in place with a carriage return and
 * remembers its width in m_liveWidth. endLive blanks that line and runs before result, warning and
 * error, so their text never mixes with a half-drawn progress line. Live lines are drawn only when
 * liveProgress was set.
 */
#include "humanoutput.h"

#include "engineerror.h"
#include "netvaneconfig.h"

#include <cstdio>

namespace {

std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string padLeft(const std::string &text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string bar(double fraction)
{
    constexpr int kWidth = 20;
    // Rounds to the nearest of 20 cells for a fraction between 0 and 1: 0.42 gives 8.4 + 0.5, so 8
    // cells are filled.
    const int filled = static_cast<int>(fraction * kWidth + 0.5);
    return "[" + std::string(filled, '=') + std::string(kWidth - filled, ' ') + "]";
}

} // namespace

HumanOutput::HumanOutput(std::ostream &out, std::ostream &err, const Unit &unit, bool liveProgress)
    : m_out(out)
    , m_err(err)
    , m_unit(unit)
    , m_live(liveProgress)
{ }

void HumanOutput::serverList(const std::vector<Server> &servers)
{
    m_out << padLeft("ID", 8) << "  "
          << "Host                    "
          << "Sponsor (location, country)\n";
    for (const Server &server : servers) {
        std::string host = server.host;
        // Pads the host to 24 columns so the sponsors line up; a longer host is kept whole and
        // pushes the rest of its line over.
        host.resize(std::max<size_t>(host.size(), 24), ' ');
        m_out << padLeft(server.id, 8) << "  " << host << server.sponsor << " (" << server.name
              << ", " << server.country << ")\n";
    }
    m_out.flush();
}

void HumanOutput::testStart(const TestStart &start)
{
    const Server &server = start.server;
    m_out << "\n   Netvane speedtest " << NETVANE_VERSION << "\n\n";
    m_out << "        Server: ";
    // Sponsor, name and country are printed only for a server from the list, which has an id;
    // otherwise only the address and port appear.
    if (!server.id.empty())
        m_out << server.sponsor << " - " << server.name << " (" << server.country << ", id "
              << server.id << ") ";
    m_out << start.serverIp << ":" << start.serverPort << "\n";
    if (!start.proxy.empty())
        m_out << "         Proxy: " << start.proxy << " (figures include the proxy's path)\n";
    if (start.hasWhoami)
        m_out << "       Network: " << start.isp << " (" << start.externalIp << ")\n";
    m_out << "     Interface: " << start.interface.internalIp;
    if (start.interface.found)
        m_out << " on " << start.interface.name << (start.interface.isVpn ? " (VPN)" : "");
    m_out << "\n";
    m_out.flush();
}

void HumanOutput::ping(const PingProgress &progress)
{
    live("  Idle latency: " + fixed(progress.stats.median, 2) + " ms " + bar(progress.progress));
}

void HumanOutput::phase(Direction direction, const PhaseProgress &progress)
{
    const std::string title
        = direction == Direction::Download ? "      Download: " : "        Upload: ";
    // A dash stands in until a bandwidth figure exists.
    live(title + (progress.hasBandwidth ? m_unit.format(progress.bandwidth) : std::string("-"))
         + " " + bar(progress.progress));
}

void HumanOutput::result(const RunResult &result)
{
    endLive();
    const LatencyStats &idle = result.ping.stats;
    m_out << "  Idle latency: " << padLeft(fixed(idle.median, 2), 10) << " ms   (jitter "
          << fixed(idle.jitter, 2) << " ms, low " << fixed(idle.low, 2) << ", high "
          << fixed(idle.high, 2) << ")\n";
    phaseLine("      Download: ", result.download);
    phaseLine("        Upload: ", result.upload);
    m_out << "   Packet loss: not available (TCP hides it)\n";
    if (!result.reportUrl.empty())
        m_out << "    Result URL: " << result.reportUrl << "\n";
    m_out.flush();
}

void HumanOutput::phaseLine(const char *title, const PhaseResult &phase)
{
    m_out << title;
    if (phase.hasBandwidth) {
        const std::string figure = m_unit.format(phase.bandwidth);
        // Splits at the first space so the number is right-aligned in 10 columns, with the space
        // and the unit after it.
        const size_t space = figure.find(' ');
        m_out << padLeft(figure.substr(0, space), 10) << figure.substr(space);
        // The engine's own speed capped this figure, so it is a lower bound.
        if (phase.engineLimited)
            m_out << " or more";
    } else {
        m_out << padLeft("-", 10);
    }
    m_out << "   (data used: " << fixed(static_cast<double>(phase.bytes) / 1e6, 1) << " MB, "
          << phase.connections << " connections)\n";
    const LatencyStats loaded = LatencyStats::of(phase.latency);
    if (loaded.count > 0) {
        m_out << "                " << padLeft(fixed(loaded.iqm, 2), 10)
              << " ms   latency under load (low " << fixed(loaded.low, 2) << ", high "
              << fixed(loaded.high, 2);
        // Jitter is printed only when there are at least two samples.
        if (loaded.count > 1)
            m_out << ", jitter " << fixed(loaded.jitter, 2);
        m_out << ")\n";
    }
}

void HumanOutput::warning(const std::string &message)
{
    endLive();
    m_err << "warning: " << message << "\n";
    m_err.flush();
}

void HumanOutput::error(const EngineError &error)
{
    endLive();
    m_err << "error: " << error.message() << "\n";
    m_err.flush();
}

void HumanOutput::live(const std::string &line)
{
    if (!m_live)
        return;
    // Pads with spaces to the previous line's width so a shorter update covers all of a longer
    // one: 30 characters followed by 25 adds 5 spaces.
    std::string padded = line;
    if (padded.size() < m_liveWidth)
        padded.append(m_liveWidth - padded.size(), ' ');
    // Stores the unpadded width, which is what the next update has to cover.
    m_liveWidth = line.size();
    m_out << '\r' << padded;
    m_out.flush();
}

void HumanOutput::endLive()
{
    if (m_live && m_liveWidth > 0) {
        // Blanks the progress line and returns to its start, so the next output begins at column
        // zero.
        m_out << '\r' << std::string(m_liveWidth, ' ') << '\r';
        m_out.flush();
    }
    // Reset even when progress is not live, so a second endLive writes nothing.
    m_liveWidth = 0;
}
