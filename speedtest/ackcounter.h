#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <optional>

// Per connection of a phase, how many of its sent bytes the server's stack
// has acknowledged so far. Uploads count their progress from it, so a POST
// shows what reached the server long before its answer comes.
class AckCounter
{
public:
    // A new connection: its count starts from zero (descriptors are reused).
    void opened(curl_socket_t socket);
    // Bytes acknowledged on `socket` since the last call for it; empty when
    // the system keeps no such count.
    std::optional<uint64_t> advance(curl_socket_t socket);

    // The connection's socket, found by the local port libcurl reports for
    // a request; CURL_SOCKET_BAD when it is not one of this phase's.
    curl_socket_t socketWithLocalPort(int port) const;
    // Whether the system has given a count for any connection so far.
    bool counts() const;

    // For CURLOPT_SOCKOPTFUNCTION with this counter as its data.
    static int onSocket(void *counter, curl_socket_t socket, curlsocktype purpose);

private:
    std::map<curl_socket_t, uint64_t> m_seen;
    bool m_counts = false;
};
