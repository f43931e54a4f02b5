/*
 * Drives one reusable HTTP exchange on a single easy handle, reached through easy(). get and post
 * reset every per-request field before setting the URL, method and headers; run then adds the
 * handle to the multi and pumps it until finished() sets m_done. The header, write and read
 * callbacks record when the status line came, store lower-cased headers, keep a capped prefix of
 * the body, and feed a POST body from one shared random block, pausing mid-body when asked.
 * finished gathers connection count and connect time and decides whether the exchange counts as
 * answered.
 */
#include "checkexchange.h"

#include "curlmulti.h"
#include "engineerror.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

namespace {

// Upload bodies repeat this block of random bytes.
const std::vector<unsigned char> &bodyBlock()
{
    // Built once on first use and shared by every exchange; the 256 KiB body repeats it.
    static const std::vector<unsigned char> block = [] {
        std::vector<unsigned char> bytes(256 * 1024);
        std::mt19937 random(std::random_device {}());
        for (unsigned char &byte : bytes)
            byte = static_cast<unsigned char>(random());
        return bytes;
    }();
    return block;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    // Text that is all whitespace trims to empty; "  a b \r\n" becomes "a b".
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void check(CURLcode code, const char *what)
{
    if (code != CURLE_OK) {
        // A refused option is a programming error here, so it throws rather than reporting a
        // failed exchange.
        throw EngineError(EngineError::Kind::Internal,
                          std::string("libcurl refused ") + what + ": " + curl_easy_strerror(code));
    }
}

} // namespace

CheckExchange::CheckExchange(const ConnectionSettings &settings, const std::string &caFile)
{
    easy().applyDefaults(settings);
    if (!caFile.empty())
        easy().set(CURLOPT_CAINFO, caFile);
    CURL *handle = easy().handle();
    check(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CheckExchange::onHeader),
          "a header function");
    // The callbacks receive this pointer, so the object must outlive every transfer it runs.
    check(curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void *>(this)), "header data");
    easy().setWriteFunction(&CheckExchange::onData, this);
    easy().setReadFunction(&CheckExchange::onRead, this);
}

// m_keep is not reset, so a keepAtMost limit holds for every later request on this object;
// m_started is set by run.
void CheckExchange::reset()
{
    m_done = false;
    m_answered = false;
    m_cutOnPurpose = false;
    m_failure.clear();
    m_status = 0;
    m_headers.clear();
    m_body.clear();
    m_received = 0;
    m_answerAt.reset();
    m_bodySentAt.reset();
    m_bodyBytes = 0;
    m_sent = 0;
    m_pauseAt = 0;
    m_pause = Millis(0);
    m_pausedAt.reset();
    m_pauseDone = false;
    m_connectMs = 0.0;
    m_connections = 0;
}

void CheckExchange::get(const std::string &url, const std::vector<std::string> &headers)
{
    reset();
    easy().set(CURLOPT_URL, url);
    easy().set(CURLOPT_HTTPGET, 1L);
    easy().setHeaders(headers);
}

void CheckExchange::post(const std::string &url, uint64_t bodyBytes, uint64_t pauseAt, Millis pause)
{
    reset();
    m_bodyBytes = bodyBytes;
    m_pauseAt = pauseAt;
    m_pause = pause;
    easy().set(CURLOPT_URL, url);
    easy().set(CURLOPT_POST, 1L);
    // Declaring the length up front means the body size is known before onRead feeds any of it.
    easy().setSize(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyBytes));
    // No "Expect: 100-continue": the body follows the headers at once, as
    // the engine sends it.
    easy().setHeaders({ "Content-Type: application/octet-stream", "Expect:" });
}

void CheckExchange::keepAtMost(size_t bytes)
{
    m_keep = bytes;
}

void CheckExchange::run(CurlMulti &multi, Seconds limit)
{
    // Seconds become milliseconds, so 10.0 gives 10000 ms, and this covers the whole transfer
    // including any pause.
    easy().set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count() * 1000.0));
    m_started = Clock::now();
    multi.add(*this);
    while (!m_done) {
        multi.perform();
        if (m_done)
            break;
        // The pause is timed from the first paused read, not from the call to post.
        if (m_pausedAt && !m_pauseDone && Clock::now() >= *m_pausedAt + m_pause) {
            m_pauseDone = true;
            check(curl_easy_pause(easy().handle(), CURLPAUSE_CONT), "to resume a body");
            // After resuming, perform runs again at once instead of waiting in poll.
            continue;
        }
        // The 10 ms bound rechecks the pause deadline even while no socket is active.
        multi.poll(std::chrono::milliseconds(10));
    }
}

void CheckExchange::finished(CURLcode code)
{
    m_done = true;
    m_connections = easy().connectsMade();
    // A reused connection reports zero connects, so m_connectMs stays 0.
    if (m_connections > 0) {
        // Connect time minus name lookup, in microseconds, becomes milliseconds: a lookup of 2000
        // and a connect of 14000 give 12.0 ms.
        m_connectMs = static_cast<double>(easy().timeUs(CURLINFO_CONNECT_TIME_T)
                                          - easy().timeUs(CURLINFO_NAMELOOKUP_TIME_T))
            / 1000.0;
    }
    m_status = easy().responseCode();
    // onData returning 0 makes libcurl end with a write error; when that cut was deliberate, the
    // answer still counts.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && m_cutOnPurpose)) {
        m_answered = true;
        return;
    }
    m_failure = easy().errorText(code);
}

bool CheckExchange::answered() const
{
    return m_answered;
}

const std::string &CheckExchange::failure() const
{
    return m_failure;
}

long CheckExchange::status() const
{
    return m_status;
}

std::string CheckExchange::header(const std::string &name) const
{
    // Names are lower-cased both when stored and when looked up, so any case matches. A repeated
    // header keeps its last value.
    const auto found = m_headers.find(lower(name));
    return found == m_headers.end() ? std::string() : found->second;
}

bool CheckExchange::hasHeader(const std::string &name) const
{
    return m_headers.count(lower(name)) > 0;
}

const std::string &CheckExchange::body() const
{
    return m_body;
}

uint64_t CheckExchange::bodyBytesReceived() const
{
    return m_received;
}

double CheckExchange::connectMs() const
{
    return m_connectMs;
}

long CheckExchange::newConnections() const
{
    return m_connections;
}

TimePoint CheckExchange::startedAt() const
{
    return m_started;
}

std::optional<TimePoint> CheckExchange::answerAt() const
{
    return m_answerAt;
}

std::optional<TimePoint> CheckExchange::bodySentAt() const
{
    return m_bodySentAt;
}

size_t CheckExchange::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<CheckExchange *>(self);
    const size_t bytes = size * count;
    const std::string line(data, bytes);
    // Only the first status line sets m_answerAt; a later one after an interim answer only clears
    // the headers.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after an interim answer) starts over.
        if (!exchange->m_answerAt)
            exchange->m_answerAt = Clock::now();
        exchange->m_headers.clear();
        return bytes;
    }
    const size_t colon = line.find(':');
    // Lines without a colon, such as the blank line ending the headers, are ignored.
    if (colon != std::string::npos)
        exchange->m_headers[lower(trimmed(line.substr(0, colon)))]
            = trimmed(line.substr(colon + 1));
    return bytes;
}

size_t CheckExchange::onData(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<CheckExchange *>(self);
    const size_t bytes = size * count;
    exchange->m_received += bytes;
    // The room left never goes negative. With m_keep 1048576 and 1048476 already kept, a
    // 16384-byte chunk adds 100 bytes and stops the transfer; a chunk that fits exactly is kept
    // and the transfer goes on.
    const size_t room = exchange->m_keep - std::min(exchange->m_keep, exchange->m_body.size());
    exchange->m_body.append(data, std::min(room, bytes));
    if (bytes > room) {
        exchange->m_cutOnPurpose = true;
        return 0; // stops the transfer
    }
    return bytes;
}

size_t CheckExchange::onRead(char *buffer, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<CheckExchange *>(self);
    uint64_t until = exchange->m_bodyBytes;
    // Until the pause has been served, reads stop at m_pauseAt. A read at that point returns PAUSE
    // and stamps m_pausedAt once; after run resumes, reads go on to m_bodyBytes.
    if (exchange->m_pauseAt > 0 && !exchange->m_pauseDone) {
        if (exchange->m_sent >= exchange->m_pauseAt) {
            if (!exchange->m_pausedAt)
                exchange->m_pausedAt = Clock::now();
            return CURL_READFUNC_PAUSE;
        }
        until = exchange->m_pauseAt;
    }
    const std::vector<unsigned char> &block = bodyBlock();
    const size_t wanted
        = static_cast<size_t>(std::min<uint64_t>(until - exchange->m_sent, size * count));
    size_t written = 0;
    while (written < wanted) {
        // The offset wraps through the block. With m_sent at 262000 and 16384 wanted, 144 bytes
        // come from the block's end and the rest from its start.
        const size_t at = static_cast<size_t>((exchange->m_sent + written) % block.size());
        const size_t chunk = std::min(wanted - written, block.size() - at);
        std::memcpy(buffer + written, block.data() + at, chunk);
        written += chunk;
    }
    exchange->m_sent += written;
    // Set only by the read that hands over the final byte; a zero-byte read at the end does not
    // move the time.
    if (exchange->m_sent == exchange->m_bodyBytes && written > 0)
        exchange->m_bodySentAt = Clock::now();
    return written;
}
