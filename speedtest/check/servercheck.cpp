/*
 * Runs the protocol rules against one server in a fixed order and reports each result as soon as
 * it is made. The first six rules share one CurlMulti, so a connection can carry over between
 * them, and some of them leave state for later rules. downloadRange stores its first-MiB sample
 * and Content-Encoding for downloadIncompressible and sets m_rangesWork for keepAlive. Successful
 * answers pass through noteCaching into per-endpoint tallies that noStore reads last. Moving a
 * rule earlier than the one that fills its state changes what it sees.
 */
#include "servercheck.h"

#include "checkexchange.h"
#include "curlmulti.h"
#include "statistics.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <regex>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// The engine asks for up to this much in one download request.
constexpr uint64_t kSmallestPayload = 128 * kMiB;
constexpr uint64_t kSampleBytes = kMiB;
// Five timed round trips; one more untimed request comes first.
constexpr int kLatencyRoundTrips = 5;
constexpr int kKeepAliveRequests = 100;
// The paced body: half of it, a pause, then the rest.
constexpr uint64_t kPacedBody = kMiB;
constexpr Millis kPause(1000.0);
// Random bytes do not shrink; a compressor gains a few percent at most on
// anything a server would fill its file with by mistake only if it is
// random too.
constexpr double kIncompressibleShare = 0.97;
const Seconds kShortLimit(10.0);
const Seconds kLongLimit(120.0);

std::string text(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // Output longer than 63 characters is cut off by snprintf.
    return buffer;
}

std::string ms(double value)
{
    // Precision follows the size: 0.42 prints "0.420 ms", 3.1 prints "3.10 ms", and 27.6 prints
    // "28 ms".
    return text(value < 1.0 ? "%.3f ms" : value < 10.0 ? "%.2f ms" : "%.0f ms", value);
}

std::string mib(uint64_t bytes)
{
    // Rounded to whole MiB, so 134217728 bytes print "128 MiB".
    return text("%.0f MiB", static_cast<double>(bytes) / kMiB);
}

std::string answerText(const CheckExchange &exchange)
{
    if (!exchange.answered())
        return "no answer (" + exchange.failure() + ")";
    return "HTTP " + std::to_string(exchange.status());
}

bool success(const CheckExchange &exchange)
{
    // An answer cut on purpose after enough body also counts, as long as it is 2xx.
    return exchange.answered() && exchange.status() >= 200 && exchange.status() <= 299;
}

bool isAddress(const std::string &value)
{
    // Sixteen bytes hold an IPv6 address. Only literal IPv4 or IPv6 addresses pass, never host
    // names.
    unsigned char buffer[16];
    return inet_pton(AF_INET, value.c_str(), buffer) == 1
        || inet_pton(AF_INET6, value.c_str(), buffer) == 1;
}

} // namespace

ServerCheck::ServerCheck(const std::string &baseUrl, const ConnectionSettings &settings,
                         const std::string &caFile)
    : m_base(baseUrl)
    , m_settings(settings)
    , m_caFile(caFile)
{ }

std::vector<RuleResult> ServerCheck::run(const std::function<void(const RuleResult &)> &report)
{
    std::vector<RuleResult> results;
    // Each result is reported before it is stored, so the caller prints it as soon as that rule
    // ends.
    auto add = [&](RuleResult result) {
        report(result);
        results.push_back(std::move(result));
    };
    {
        // Destroyed at the end of this block, before keepAlive builds a pool of its own.
        CurlMulti multi;
        add(latency(multi));
        add(downloadRange(multi));
        add(downloadIncompressible());
        add(uploadAfterBody(multi));
        add(uploadLargest(multi));
        add(whoami(multi));
    }
    add(keepAlive());
    // Runs last because it reads the tallies left by every earlier rule.
    add(noStore());
    return results;
}

void ServerCheck::noteCaching(const std::string &endpoint, const CheckExchange &exchange)
{
    if (!success(exchange))
        return;
    // Only successful answers are counted. Any Cache-Control value containing "no-store" anywhere
    // satisfies the rule; otherwise the status is recorded as a gap.
    ++m_answersSeen[endpoint];
    const std::string value = exchange.header("Cache-Control");
    if (value.find("no-store") == std::string::npos)
        m_missingNoStore[endpoint].push_back(std::to_string(exchange.status()));
}

RuleResult ServerCheck::latency(CurlMulti &multi)
{
    RuleResult result { "latency", false, {} };
    CheckExchange exchange(m_settings, m_caFile);
    std::vector<double> roundTrips;
    double connectMs = 0.0;
    // Runs kLatencyRoundTrips + 1 times; request 0 may pay for the connection and is not timed.
    for (int i = 0; i <= kLatencyRoundTrips; ++i) {
        exchange.get(m_base + "latency");
        exchange.run(multi, kShortLimit);
        noteCaching("latency", exchange);
        if (!success(exchange)) {
            result.detail = "answered " + answerText(exchange) + ", not an empty 2xx";
            return result;
        }
        if (exchange.bodyBytesReceived() > 0) {
            result.detail = "answered " + std::to_string(exchange.status()) + " with a body of "
                + std::to_string(exchange.bodyBytesReceived()) + " bytes, not an empty one";
            return result;
        }
        // If no request opened a connection, connectMs stays 0 and the allowance falls to 20 ms.
        if (exchange.newConnections() > 0)
            connectMs = std::max(connectMs, exchange.connectMs());
        // From the request to the status line; the first paid for the
        // connection.
        if (i > 0 && exchange.answerAt())
            roundTrips.push_back(Millis(*exchange.answerAt() - exchange.startedAt()).count());
    }
    // An answer at once takes about one network round trip, as a TCP
    // handshake does; the margin covers a busy server or client.
    const double median = stats::median(roundTrips);
    // A 5 ms connect allows a median of up to 40 ms.
    const double allowed = 4.0 * connectMs + 20.0;
    result.detail = "HTTP " + std::to_string(exchange.status()) + " with an empty body, median "
        + ms(median) + " (TCP connect " + ms(connectMs) + ")";
    if (median > allowed) {
        result.detail += ": slower than an answer at once (at most " + ms(allowed) + ")";
        return result;
    }
    result.pass = true;
    return result;
}

RuleResult ServerCheck::downloadRange(CurlMulti &multi)
{
    RuleResult result { "download-range", false, {} };
    CheckExchange exchange(m_settings, m_caFile);
    // If the server ignores Range and sends the whole file, the transfer is cut after 1 MiB and
    // the sample is still filled.
    exchange.keepAtMost(kSampleBytes);
    exchange.get(
        m_base + "download",
        { "Range: bytes=0-" + std::to_string(kSampleBytes - 1), "Cache-Control: no-cache" });
    exchange.run(multi, kLongLimit);
    noteCaching("download", exchange);
    // Stored before the status checks, so downloadIncompressible sees the sample and encoding even
    // when this rule fails.
    m_sample = exchange.body();
    m_sampleEncoding = exchange.header("Content-Encoding");
    if (!success(exchange)) {
        result.detail = "a request for bytes 0-" + std::to_string(kSampleBytes - 1) + " got "
            + answerText(exchange);
        return result;
    }
    if (exchange.status() != 206) {
        result.detail = "ignores Range: answered " + std::to_string(exchange.status())
            + " instead of 206 with the bytes asked for";
        return result;
    }
    static const std::regex contentRange(R"(bytes (\d+)-(\d+)/(\d+))");
    std::smatch match;
    const std::string range = exchange.header("Content-Range");
    if (!std::regex_match(range, match, contentRange) || match[1] != "0"
        || std::stoull(match[2]) != kSampleBytes - 1) {
        result.detail = "answered 206 with Content-Range '" + range + "', not bytes 0-"
            + std::to_string(kSampleBytes - 1) + "/...";
        return result;
    }
    if (m_sample.size() != kSampleBytes) {
        result.detail = "answered " + std::to_string(m_sample.size()) + " bytes for a range of "
            + std::to_string(kSampleBytes);
        return result;
    }
    const uint64_t total = std::stoull(match[3]);
    if (total < kSmallestPayload) {
        result.detail = "the file has " + mib(total) + "; it needs at least "
            + mib(kSmallestPayload) + " (the engine asks for up to that much)";
        return result;
    }
    // A range inside the file must be the same bytes again.
    const uint64_t from = kSampleBytes / 2;
    const uint64_t count = 4096;
    exchange.get(m_base + "download",
                 { "Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + count - 1),
                   "Cache-Control: no-cache" });
    exchange.run(multi, kShortLimit);
    noteCaching("download", exchange);
    if (exchange.status() != 206 || exchange.body() != m_sample.substr(from, count)) {
        result.detail = "a range inside the file (bytes " + std::to_string(from) + "-"
            + std::to_string(from + count - 1) + ") got " + answerText(exchange)
            + " with other bytes than the first request";
        return result;
    }
    // Set only when the whole rule passes; otherwise keepAlive sends only latency requests.
    m_rangesWork = true;
    result.pass = true;
    result.detail = "206 with the bytes asked for, from a file of " + mib(total);
    return result;
}

RuleResult ServerCheck::downloadIncompressible()
{
    RuleResult result { "download-incompressible", false, {} };
    // A Content-Encoding fails the rule even when no sample arrived.
    if (!m_sampleEncoding.empty()) {
        result.detail
            = "sent Content-Encoding: " + m_sampleEncoding + " though the request allowed none";
        return result;
    }
    // Fewer than 64 KiB is too little to judge compressibility.
    if (m_sample.size() < 64 * 1024) {
        result.detail = "no sample to test (the download rule failed)";
        return result;
    }
    // compressBound gives the worst-case output size, and compress2 then replaces packed with the
    // size it actually used.
    uLongf packed = compressBound(static_cast<uLong>(m_sample.size()));
    std::vector<Bytef> out(packed);
    if (compress2(out.data(), &packed, reinterpret_cast<const Bytef *>(m_sample.data()),
                  static_cast<uLong>(m_sample.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK) {
        result.detail = "zlib could not compress the sample";
        return result;
    }
    // A 1048576-byte sample packed to 1049000 bytes gives about 1.0004 and passes; one packed to
    // 30 % fails.
    const double share = static_cast<double>(packed) / static_cast<double>(m_sample.size());
    result.detail = "a " + mib(m_sample.size()) + " sample compresses to "
        + text("%.1f %%", share * 100.0) + " of its size";
    if (share < kIncompressibleShare) {
        result.detail += ": the file must be random bytes, or a compressing link inflates figures";
        return result;
    }
    result.pass = true;
    return result;
}

RuleResult ServerCheck::uploadAfterBody(CurlMulti &multi)
{
    RuleResult result { "upload-after-body", false, {} };
    CheckExchange exchange(m_settings, m_caFile);
    // Sends 1 MiB and stops after 512 KiB for 1000 ms before sending the rest.
    exchange.post(m_base + "upload", kPacedBody, kPacedBody / 2, kPause);
    // The pause is added to the limit so it does not use up the time the answer needs.
    exchange.run(multi, kShortLimit + Seconds(kPause));
    noteCaching("upload", exchange);
    const std::optional<TimePoint> answer = exchange.answerAt();
    const std::optional<TimePoint> sent = exchange.bodySentAt();
    // The engine counts an upload's bytes when the answer comes, so an
    // answer before the last byte credits bytes that never arrived.
    if (answer && (!sent || *answer < *sent)) {
        result.detail = "answered HTTP " + std::to_string(exchange.status()) + " "
            + ms(Millis(*answer - exchange.startedAt()).count())
            + " after the request began, while the body was still being sent"
            + (sent ? " (" + ms(Millis(*sent - *answer).count()) + " before its last byte)"
                    : std::string());
        return result;
    }
    if (!success(exchange)) {
        result.detail = "a " + mib(kPacedBody) + " body sent in two halves " + ms(kPause.count())
            + " apart got " + answerText(exchange);
        return result;
    }
    result.pass = true;
    // Reaching here with a 2xx answer means the check above found the last byte sent no later than
    // the answer.
    result.detail = "HTTP " + std::to_string(exchange.status()) + " "
        + ms(Millis(*answer - *sent).count()) + " after the last byte of a body paused "
        + ms(kPause.count()) + " half-way";
    return result;
}

RuleResult ServerCheck::uploadLargest(CurlMulti &multi)
{
    RuleResult result { "upload-largest", false, {} };
    CheckExchange exchange(m_settings, m_caFile);
    exchange.post(m_base + "upload", kLargestUpload);
    exchange.run(multi, kLongLimit);
    noteCaching("upload", exchange);
    if (!success(exchange)) {
        result.detail = "a " + mib(kLargestUpload) + " body (the largest the engine sends) got "
            + answerText(exchange);
        return result;
    }
    result.pass = true;
    result.detail = "HTTP " + std::to_string(exchange.status()) + " to a " + mib(kLargestUpload)
        + " body, the largest the engine sends";
    return result;
}

RuleResult ServerCheck::whoami(CurlMulti &multi)
{
    RuleResult result { "whoami", false, {} };
    CheckExchange exchange(m_settings, m_caFile);
    exchange.get(m_base + "whoami");
    exchange.run(multi, kShortLimit);
    noteCaching("whoami", exchange);
    // Unlike the other rules, only exactly 200 passes here.
    if (!exchange.answered() || exchange.status() != 200) {
        result.detail = "answered " + answerText(exchange) + " instead of 200";
        return result;
    }
    const std::string type = exchange.header("Content-Type");
    // A prefix test, so "application/json; charset=utf-8" passes.
    if (type.rfind("application/json", 0) != 0) {
        result.detail = "Content-Type is '" + type + "', not application/json";
        return result;
    }
    // With exceptions off, bad JSON parses to a discarded value, which is not an object and fails
    // the next check.
    const auto json = nlohmann::json::parse(exchange.body(), nullptr, false);
    if (!json.is_object()) {
        result.detail = "the answer is not a JSON object";
        return result;
    }
    for (const char *key : { "ip", "isp" }) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) {
            result.detail = std::string("the answer has no text field \"") + key + "\"";
            return result;
        }
    }
    const std::string ip = json["ip"].get<std::string>();
    if (!isAddress(ip)) {
        result.detail = "\"ip\" is '" + ip + "', not an address";
        return result;
    }
    result.pass = true;
    result.detail = "ip " + ip + ", isp '" + json["isp"].get<std::string>() + "'";
    return result;
}

RuleResult ServerCheck::keepAlive()
{
    RuleResult result { "keep-alive", false, {} };
    CurlMulti multi; // a pool of its own, so only this rule's connection is in it
    CheckExchange exchange(m_settings, m_caFile);
    for (int i = 0; i < kKeepAliveRequests; ++i) {
        // Short answers of the kinds the engine repeats on one connection
        // (small ranges only where ranges work: a whole file is no test).
        if (i % 2 == 0 || !m_rangesWork)
            exchange.get(m_base + "latency");
        else
            exchange.get(m_base + "download", { "Range: bytes=0-1023", "Cache-Control: no-cache" });
        exchange.run(multi, kShortLimit);
        if (!success(exchange)) {
            result.detail = "request " + std::to_string(i + 1) + " got " + answerText(exchange);
            return result;
        }
        // The first request may open the connection; any later new connection means the server
        // closed the previous one.
        if (i > 0 && exchange.newConnections() > 0) {
            result.detail = "the server closed the connection after " + std::to_string(i)
                + " requests; the engine sends hundreds on one";
            return result;
        }
    }
    result.pass = true;
    result.detail = std::to_string(kKeepAliveRequests) + " requests on one connection";
    return result;
}

RuleResult ServerCheck::noStore() const
{
    RuleResult result { "no-store", false, {} };
    std::string missing;
    std::string unseen;
    // Endpoints are checked in this fixed order, which is also the order they appear in the
    // message.
    for (const char *endpoint : { "latency", "download", "upload", "whoami" }) {
        const auto seen = m_answersSeen.find(endpoint);
        if (seen == m_answersSeen.end()) {
            unseen += std::string(unseen.empty() ? "" : ", ") + endpoint;
            continue;
        }
        const auto gaps = m_missingNoStore.find(endpoint);
        if (gaps != m_missingNoStore.end()) {
            // Each gap reads like "latency (6 of 6 answers)".
            missing += std::string(missing.empty() ? "" : ", ") + endpoint + " ("
                + std::to_string(gaps->second.size()) + " of " + std::to_string(seen->second)
                + " answers)";
        }
    }
    // A missing header is reported ahead of endpoints with no successful answer at all.
    if (!missing.empty()) {
        result.detail = "Cache-Control: no-store missing on " + missing;
        return result;
    }
    if (!unseen.empty()) {
        result.detail = "no successful answer to look at from " + unseen;
        return result;
    }
    result.pass = true;
    result.detail = "Cache-Control: no-store on every answer";
    return result;
}
