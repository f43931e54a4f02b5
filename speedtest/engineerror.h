#pragma once

#include <stdexcept>
#include <string>

// The one error type of the engine. Its kind decides the exit code, so a
// caller can tell a bad command line from a missing server list or a
// network that failed during the measurement.
class EngineError : public std::runtime_error
{
public:
    enum class Kind {
        Usage, // bad or missing argument
        ServerList, // settings service unreachable, list unreadable, unknown id
        Network, // connection failed or stalled while measuring
        Internal, // libcurl or the system refused something
    };

    EngineError(Kind kind, const std::string &message);

    Kind kind() const;
    int exitCode() const;
    // The text shown to the user: one line, no trailing full stop.
    std::string message() const;

private:
    Kind m_kind = Kind::Internal;
};
