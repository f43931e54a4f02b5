#include "tcpsocket.h"

#ifdef _WIN32
// winsock2.h comes before the headers that build on it.
#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

std::optional<uint64_t> acknowledgedBytes(curl_socket_t socket)
{
    if (socket == CURL_SOCKET_BAD)
        return std::nullopt;
#if defined(_WIN32) && defined(SIO_TCP_INFO)
    // Windows 10 1703 and later: everything sent, less what is still in
    // flight and what had to be sent again.
    DWORD version = 0;
    TCP_INFO_v0 info {};
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof(version), &info, sizeof(info), &returned,
                 nullptr, nullptr)
            != 0
        || returned < sizeof(info)) {
        return std::nullopt;
    }
    const uint64_t unacked = static_cast<uint64_t>(info.BytesInFlight) + info.BytesRetrans;
    return info.BytesOut > unacked ? info.BytesOut - unacked : 0;
#elif defined(_WIN32)
    return std::nullopt;
#else
    tcp_info info {};
    socklen_t length = sizeof(info);
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    // Kernels before 4.1 fill a shorter structure without the counter.
    const auto needed = offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked);
    if (length < needed)
        return std::nullopt;
    // Segments the server acknowledged selectively have arrived too; they
    // wait only for a lost one before them to be sent again. Counting them
    // now keeps a loss from holding bytes back and releasing them in one
    // burst a round trip or more later. (In bulk they are full segments.)
    return info.tcpi_bytes_acked
        + static_cast<uint64_t>(info.tcpi_sacked) * static_cast<uint64_t>(info.tcpi_snd_mss);
#endif
}

int localPort(curl_socket_t socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (socket == CURL_SOCKET_BAD
        || getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

void resetOnClose(curl_socket_t socket)
{
    if (socket == CURL_SOCKET_BAD)
        return;
    linger option {};
    option.l_onoff = 1;
    option.l_linger = 0;
    // A failure leaves the ordinary close, which only sends more.
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&option),
               sizeof(option));
}
