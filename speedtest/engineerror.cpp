/*
 * Keeps a kind next to the message. exitCode maps Usage to 2, ServerList to 3, Network to 4, and
 * Internal to 5. message trims trailing newlines, spaces and full stops and turns line breaks into
 * spaces, so "timed out.\n" becomes "timed out".
 */
#include "engineerror.h"

EngineError::EngineError(Kind kind, const std::string &message)
    : std::runtime_error(message)
    , m_kind(kind)
{ }

EngineError::Kind EngineError::kind() const
{
    return m_kind;
}

int EngineError::exitCode() const
{
    switch (m_kind) {
    case Kind::Usage:
        return 2;
    case Kind::ServerList:
        return 3;
    case Kind::Network:
        return 4;
    case Kind::Internal:
        break;
    }
    return 5;
}

std::string EngineError::message() const
{
    std::string text = what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}
