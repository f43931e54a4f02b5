#pragma once

#include <string>

// The proxy a run goes through, decided once from the environment the way
// libcurl reads it (<scheme>_proxy, all_proxy, no_proxy), and then set on
// every connection, so what the result reports is what was used.
struct ProxySetting
{
    std::string url; // empty: connect directly

    static ProxySetting fromEnvironment(const std::string &scheme, const std::string &host);
    // The proxy's address without user name or password, for the result.
    std::string shown() const;
};

// True when a no_proxy list exempts `host`: "*", a name or any name under
// it, an address, or an IPv4 network written address/bits.
bool noProxyMatches(const std::string &list, const std::string &host);
