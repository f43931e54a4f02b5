#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>

// Bytes sent on a TCP connection that its peer has acknowledged, in order
// or selectively: what the server's network stack has received, read from
// the kernel's counters while the connection is busy. Empty where the
// system does not say.
std::optional<uint64_t> acknowledgedBytes(curl_socket_t socket);

// The local port the socket is bound to, or -1.
int localPort(curl_socket_t socket);

// Makes closing the socket reset the connection at once: the send buffer's
// bytes are dropped instead of trickling to the server after a phase ended.
void resetOnClose(curl_socket_t socket);
