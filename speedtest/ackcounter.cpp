/*
 * Keeps, per socket, the highest acknowledged-byte count read so far, so each advance returns only
 * what is new. onSocket, installed as libcurl's socket-option callback, resets a socket to zero as
 * it opens.
 */
#include "ackcounter.h"

#include "tcpsocket.h"

#include <algorithm>

void AckCounter::opened(curl_socket_t socket)
{
    m_seen[socket] = 0;
}

std::optional<uint64_t> AckCounter::advance(curl_socket_t socket)
{
    const std::optional<uint64_t> acked = acknowledgedBytes(socket);
    if (!acked)
        return std::nullopt;
    m_counts = true;
    uint64_t &seen = m_seen[socket];
    // The delta saturates at zero. With seen 1000 and acked 1500 it returns 500; a later reading
    // of 1200 returns 0 and leaves seen at 1500.
    const uint64_t delta = *acked > seen ? *acked - seen : 0;
    seen = std::max(seen, *acked);
    return delta;
}

curl_socket_t AckCounter::socketWithLocalPort(int port) const
{
    for (const auto &entry : m_seen) {
        if (localPort(entry.first) == port)
            return entry.first;
    }
    return CURL_SOCKET_BAD;
}

bool AckCounter::counts() const
{
    return m_counts;
}

int AckCounter::onSocket(void *counter, curl_socket_t socket, curlsocktype purpose)
{
    // Only connection sockets are registered, and the callback always lets libcurl go on.
    if (counter && purpose == CURLSOCKTYPE_IPCXN)
        static_cast<AckCounter *>(counter)->opened(socket);
    return CURL_SOCKOPT_OK;
}
