/*
 * Checks how the proxy for a request is chosen. noProxyMatches decides whether a host is exempt
 * under a comma-separated no-proxy list. ProxySetting::fromEnvironment picks a proxy URL for a
 * scheme and host from environment variables and returns an empty URL when no proxy applies.
 */
#include "proxysetting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(NoProxy, ListsExemptHostsLikeLibcurl)
{
    struct Case
    {
        const char *list, *host;
        bool exempt;
    };
    for (const Case &c : {
             Case { "", "example.net", false },
             Case { "*", "example.net", true },
             Case { "example.net", "example.net", true },
             Case { "example.net", "speed.example.net", true },
             Case { ".example.net", "speed.example.net", true },
             Case { "example.net", "badexample.net", false },
             Case { "a.org, EXAMPLE.net", "Example.Net", true },
             Case { "127.0.0.1,localhost", "127.0.0.1", true },
             Case { "10.0.0.0/8", "10.213.0.1", true },
             Case { "10.0.0.0/8", "11.0.0.1", false },
             Case { "192.168.1.0/24", "192.168.2.1", false },
             Case { "[::1]", "::1", true },
         }) {
        // The list and the host are streamed so a failure names its case.
        EXPECT_EQ(noProxyMatches(c.list, c.host), c.exempt) << c.list << " / " << c.host;
    }
}

TEST(NoProxy, EnvironmentPicksTheSchemesProxyThenAllProxy)
{
    // Every variable is cleared first so the runner's own environment cannot decide the results.
    // Each later setenv adds a source of higher precedence than the one before.
    for (const char *name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY", "HTTP_PROXY" }) {
        unsetenv(name);
    }
    EXPECT_TRUE(ProxySetting::fromEnvironment("http", "example.net").url.empty());
    setenv("HTTP_PROXY", "http://ignored:1", 1);
    EXPECT_TRUE(ProxySetting::fromEnvironment("http", "example.net").url.empty())
        << "capital HTTP_PROXY is a request header under CGI, never a proxy";
    setenv("ALL_PROXY", "http://all:3128", 1);
    // ALL_PROXY applies when no variable for the scheme is set.
    EXPECT_EQ(ProxySetting::fromEnvironment("http", "example.net").url, "http://all:3128");
    setenv("http_proxy", "http://user:pw@proxy:8080", 1);
    const ProxySetting chosen = ProxySetting::fromEnvironment("http", "example.net");
    EXPECT_EQ(chosen.url, "http://user:pw@proxy:8080");
    // shown() drops the user:pw@ credentials.
    EXPECT_EQ(chosen.shown(), "http://proxy:8080");
    setenv("NO_PROXY", "example.net", 1);
    // A matching NO_PROXY wins over the http_proxy set above.
    EXPECT_TRUE(ProxySetting::fromEnvironment("http", "example.net").url.empty());
    // Cleared so later tests in the same process start without them.
    for (const char *name : { "http_proxy", "ALL_PROXY", "NO_PROXY", "HTTP_PROXY" })
        unsetenv(name);
}

} // namespace
