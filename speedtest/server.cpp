/*
 * Builds a server's base URL, bracketing an IPv6 address so the port stays separable.
 */
#include "server.h"

std::string Server::baseUrl() const
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port)
        + "/speedtest/";
}
