// speedtest-check: tests a measuring server against speedtest/PROTOCOL.md
// and prints one line per rule. Exit code 0 only when every rule passes.

#include "curlglobal.h"
#include "engineerror.h"
#include "server.h"
#include "servercheck.h"
#include "serverlist.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

// Returned when the check ran but some rule failed; 0 means every rule passed, and other codes
// come from EngineError.
constexpr int kSomeRuleFailed = 1;

} // namespace

int main(int argc, char **argv)
{
    std::string host;
    std::string caFile;
    bool https = false;
    bool ipv4 = false;
    bool ipv6 = false;
    CLI::App app("Tests a Netvane measuring server against the protocol, one line per rule.\n"
                 "Exit code 0 when every rule passes, 1 when one fails, 2 for a bad command "
                 "line.",
                 "speedtest-check");
    app.add_option("server", host, "The server's ADDRESS:PORT (IPv6 as [ADDRESS]:PORT)")
        ->required();
    app.add_flag("--https", https, "Speak https (the engine speaks http; check both)");
    app.add_option("--cacert", caFile,
                   "Trust the certificates in this file instead of the system's")
        ->check(CLI::ExistingFile);
    app.add_flag("-4", ipv4, "Connect over IPv4 only");
    // Giving both -4 and -6 becomes a parse error through excludes.
    app.add_flag("-6", ipv6, "Connect over IPv6 only")->excludes("-4");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // CLI11 prints the help or the error and picks the exit code.
        return app.exit(error);
    }

    try {
        // Kept alive for the whole block, so libcurl stays initialised while every rule runs.
        CurlGlobal curl;
        const Server server = ServerList::fromHost(host);
        // The base ends in "/speedtest/", so each rule appends only an endpoint name such as
        // "latency".
        const std::string base = (https ? "https://" : "http://") + server.host + "/speedtest/";
        ConnectionSettings settings;
        if (ipv4)
            settings.ipResolve = CURL_IPRESOLVE_V4;
        if (ipv6)
            settings.ipResolve = CURL_IPRESOLVE_V6;
        // Flushed so the line shows before the slow rules start.
        std::cout << "Checking " << base << "\n" << std::flush;
        ServerCheck check(base, settings, caFile);
        // Each result is printed as it arrives, and endl flushes it, so progress shows during long
        // transfers.
        const std::vector<RuleResult> results = check.run([](const RuleResult &result) {
            std::cout << (result.pass ? "PASS " : "FAIL ") << result.rule << ": " << result.detail
                      << std::endl;
        });
        std::string failed;
        // Joins the names of the failed rules with ", " for the summary line.
        for (const RuleResult &result : results) {
            if (!result.pass)
                failed += (failed.empty() ? "" : ", ") + result.rule;
        }
        if (failed.empty()) {
            std::cout << "All " << results.size() << " rules pass" << std::endl;
            return 0;
        }
        std::cout << "Failed: " << failed << std::endl;
        return kSomeRuleFailed;
    } catch (const EngineError &failure) {
        std::cerr << "speedtest-check: " << failure.message() << "\n";
        return failure.exitCode();
    } catch (const std::exception &failure) {
        std::cerr << "speedtest-check: " << failure.what() << "\n";
        // Any other exception exits with the code of an internal engine error.
        return EngineError(EngineError::Kind::Internal, "").exitCode();
    }
}
