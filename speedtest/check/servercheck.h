#pragma once

#include "curleasy.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CheckExchange;
class CurlMulti;

// The outcome of one rule of the protocol.
struct RuleResult
{
    std::string rule;
    bool pass = false;
    std::string detail; // what was seen, or why the rule failed
};

// Tests a measuring server against the rules of speedtest/PROTOCOL.md, one
// rule at a time, each with requests of its own.
class ServerCheck
{
public:
    // baseUrl ends in "/speedtest/". caFile: certificates to trust for
    // https instead of the system's.
    ServerCheck(const std::string &baseUrl, const ConnectionSettings &settings,
                const std::string &caFile);

    // Runs every rule in order and hands each result over as it is known.
    std::vector<RuleResult> run(const std::function<void(const RuleResult &)> &report);

    // The largest upload body the engine sends: the server must accept it.
    static constexpr uint64_t kLargestUpload = 16 * 1024 * 1024;

private:
    RuleResult latency(CurlMulti &multi);
    RuleResult downloadRange(CurlMulti &multi);
    RuleResult downloadIncompressible();
    RuleResult uploadAfterBody(CurlMulti &multi);
    RuleResult uploadLargest(CurlMulti &multi);
    RuleResult whoami(CurlMulti &multi);
    RuleResult keepAlive();
    RuleResult noStore() const;

    // Remembers whether an endpoint's successful answer carried no-store.
    void noteCaching(const std::string &endpoint, const CheckExchange &exchange);

    std::string m_base;
    ConnectionSettings m_settings;
    std::string m_caFile;
    std::string m_sample; // the start of the download, for the compression test
    std::string m_sampleEncoding;
    bool m_rangesWork = false;
    std::map<std::string, std::vector<std::string>> m_missingNoStore; // endpoint -> statuses
    std::map<std::string, int> m_answersSeen;
};
