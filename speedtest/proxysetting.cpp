/*
 * Decides the proxy for a scheme and host from environment variables, in libcurl's order, after
 * checking the host against no_proxy (lower-case name first, then upper-case). noProxyMatches
 * lowers both the list and the host, splits the list on commas and white space, and stops at the
 * first entry that matches. shown() strips the user name and password from the chosen URL so it
 * can be reported.
 */
#include "proxysetting.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

std::string environment(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool parseIpv4(const std::string &text, uint32_t &address)
{
    unsigned parts[4] = {};
    char tail = '\0';
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &tail)
        != 4) {
        return false;
    }
    address = 0;
    for (unsigned part : parts) {
        if (part > 255)
            return false;
        address = (address << 8) | part;
    }
    return true;
}

// The entry is taken by value because a leading dot and surrounding brackets are trimmed off it
// below.
bool entryMatches(std::string entry, const std::string &host)
{
    if (entry.empty())
        return false;
    if (entry == "*")
        return true;
    const size_t slash = entry.find('/');
    if (slash != std::string::npos) {
        uint32_t network = 0;
        uint32_t address = 0;
        const int bits = std::atoi(entry.c_str() + slash + 1);
        // A prefix length outside 0 to 32, or a network or host that is not a dotted IPv4 address,
        // makes the entry match nothing.
        if (bits < 0 || bits > 32 || !parseIpv4(entry.substr(0, slash), network)
            || !parseIpv4(host, address)) {
            return false;
        }
        // Shifting a 32-bit value by 32 is undefined, so /0 gets a zero mask that matches every
        // address; /24 gives 0xFFFFFF00.
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
        return (network & mask) == (address & mask);
    }
    // Dropping the dot lets ".example.com" and "example.com" both match the name itself and every
    // name under it.
    if (entry.front() == '.')
        entry.erase(0, 1);
    // Brackets are removed so "[::1]" compares equal to a bare IPv6 host.
    if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']')
        entry = entry.substr(1, entry.size() - 2);
    if (host == entry)
        return true;
    return host.size() > entry.size()
        && host.compare(host.size() - entry.size(), entry.size(), entry) == 0
        && host[host.size() - entry.size() - 1] == '.';
}

} // namespace

bool noProxyMatches(const std::string &list, const std::string &host)
{
    std::string entries = lower(list);
    // Commas become spaces so the stream's word split handles both separators, and runs of them
    // give no empty entries.
    std::replace(entries.begin(), entries.end(), ',', ' ');
    std::istringstream words(entries);
    std::string entry;
    const std::string name = lower(host);
    while (words >> entry) {
        if (entryMatches(entry, name))
            return true;
    }
    return false;
}

ProxySetting ProxySetting::fromEnvironment(const std::string &scheme, const std::string &host)
{
    std::string noProxy = environment("no_proxy");
    if (noProxy.empty())
        noProxy = environment("NO_PROXY");
    // An exempt host gets an empty URL, which means connecting directly.
    if (noProxyMatches(noProxy, host))
        return {};
    // Like libcurl: HTTP_PROXY in capitals is ignored, since CGI programs
    // get a request's "Proxy:" header under that name.
    const std::string own = lower(scheme) + "_proxy";
    std::string url = environment(own);
    if (url.empty() && scheme != "http")
        url = environment(upper(own));
    if (url.empty())
        url = environment("all_proxy");
    if (url.empty())
        url = environment("ALL_PROXY");
    return { url };
}

std::string ProxySetting::shown() const
{
    std::string text = url;
    const size_t scheme = text.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = text.find('@', start);
    const size_t slash = text.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash))
        text.erase(start, at + 1 - start);
    return text;
}
