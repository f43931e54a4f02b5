#include "transfer.h"

#include "ackcounter.h"
#include "curlmulti.h"
#include "httprefusal.h"
#include "tcpsocket.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
// Upload bodies repeat this block of random bytes: incompressible, and the
// memory used does not grow with the amount sent.
constexpr size_t kUploadBlock = 4 * kMiB;
// A download asks for the whole payload file and is cut off when the phase
// ends, so a connection never idles for a round trip between requests.
constexpr uint64_t kDownloadRange = 128 * kMiB;
// With a live count an upload is one long POST per connection (a fast
// line sends several); the server keeps a body this size in memory.
constexpr uint64_t kLiveUploadBody = 16 * kMiB;

const std::vector<unsigned char> &uploadBlock()
{
    static const std::vector<unsigned char> block = [] {
        std::vector<unsigned char> bytes(kUploadBlock);
        std::mt19937_64 random(std::random_device {}());
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const uint64_t value = random();
            std::memcpy(&bytes[i], &value, 8);
        }
        return bytes;
    }();
    return block;
}

bool fatalCode(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
        || code == CURLE_COULDNT_RESOLVE_PROXY;
}

std::string hostOf(const std::string &url)
{
    const size_t begin = url.find("://");
    if (begin == std::string::npos)
        return {};
    const size_t end = url.find('/', begin + 3);
    return url.substr(begin + 3, end == std::string::npos ? std::string::npos : end - begin - 3);
}

// What libcurl sends ahead of an upload's body: acknowledged bytes count as
// payload only past it.
uint64_t uploadHeaderBytes(const std::string &host, uint64_t bodyBytes)
{
    const std::string head = "POST /speedtest/upload HTTP/1.1\r\nHost: " + host
        + "\r\nUser-Agent: netvane-speedtest\r\nAccept: */*\r\n"
          "Content-Type: application/octet-stream\r\nContent-Length: "
        + std::to_string(bodyBytes) + "\r\n\r\n";
    return head.size();
}

} // namespace

Transfer::Observer::~Observer() = default;

Transfer::Transfer(CurlMulti &multi, Direction direction, const std::string &baseUrl,
                   const ConnectionSettings &settings, Observer &observer, AckCounter *acks)
    : m_multi(multi)
    , m_direction(direction)
    , m_observer(observer)
    , m_acks(direction == Direction::Upload ? acks : nullptr)
    // Without a live count an upload's bytes show only when its answer
    // comes, so those requests are short: about four answers a second.
    , m_sizer(64 * kKiB, 64 * kKiB, 16 * kMiB, 0.25)
    , m_host(hostOf(baseUrl))
{
    uploadBlock();
    easy().applyDefaults(settings);
    easy().set(CURLOPT_BUFFERSIZE, static_cast<long>(512 * kKiB));
    if (direction == Direction::Download) {
        easy().set(CURLOPT_URL, baseUrl + "download");
        easy().setWriteFunction(&Transfer::onDownload, this);
        easy().setHeaders({ "Cache-Control: no-cache" });
    } else {
        easy().set(CURLOPT_URL, baseUrl + "upload");
        easy().set(CURLOPT_POST, 1L);
        easy().set(CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(2 * kMiB));
        easy().setReadFunction(&Transfer::onUpload, this);
        easy().setWriteFunction(
            [](char *, size_t size, size_t count, void *) { return size * count; }, nullptr);
        // No "Expect: 100-continue" round trip before each body.
        easy().setHeaders({ "Content-Type: application/octet-stream", "Expect:" });
        if (m_acks) {
            easy().setSocketOptionFunction(&AckCounter::onSocket, m_acks);
            easy().setRequestReadyFunction(&Transfer::onRequestReady, this);
        } else {
            m_live = Live::No;
        }
    }
}

void Transfer::begin()
{
    if (m_stopping || active())
        return;
    m_waitingToRetry = false;
    prepare();
    m_started = Clock::now();
    m_multi.add(*this);
}

void Transfer::stop()
{
    m_stopping = true;
}

TimePoint Transfer::retryAt() const
{
    return m_retryAt;
}

bool Transfer::waitingToRetry() const
{
    return m_waitingToRetry;
}

TimePoint Transfer::requestStarted() const
{
    return m_started;
}

bool Transfer::countsLive() const
{
    return m_direction == Direction::Download || m_live != Live::No;
}

void Transfer::prepare()
{
    m_offset = 0;
    m_acked = 0;
    m_socket = CURL_SOCKET_BAD;
    m_credited = 0;
    m_ackSampledAt.reset();
    if (m_direction == Direction::Download) {
        m_requestBytes = kDownloadRange;
        easy().set(CURLOPT_RANGE, "0-" + std::to_string(m_requestBytes - 1));
        return;
    }
    // A connection opened once the phase's counts are known to work sends a
    // long body at once: a short first one would end with the server's
    // receive buffer drained, and the next body's refill of it would be
    // counted at once, as if the line had carried it then.
    if (m_live == Live::Unknown && m_acks && m_acks->counts())
        m_live = Live::Yes;
    m_requestBytes = m_live == Live::Yes ? kLiveUploadBody : m_sizer.next();
    m_headerBytes = uploadHeaderBytes(m_host, m_requestBytes);
    easy().setSize(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_requestBytes));
}

void Transfer::sampleAcknowledged(TimePoint now)
{
    if (!m_acks || m_live == Live::No || !active() || m_socket == CURL_SOCKET_BAD)
        return; // still connecting
    const std::optional<uint64_t> delta = m_acks->advance(m_socket);
    if (!delta) {
        m_live = Live::No;
        return;
    }
    m_live = Live::Yes;
    m_acked += *delta;
    // Acknowledgements come in all through the time since the last reading:
    // booked at its end alone, a window whose edge falls between readings
    // would gain or lose up to a reading's worth.
    const TimePoint from = m_ackSampledAt.value_or(now);
    m_ackSampledAt = now;
    credit(std::min(m_acked > m_headerBytes ? m_acked - m_headerBytes : 0, m_requestBytes), from,
           now);
}

void Transfer::cutOff()
{
    if (active())
        resetOnClose(m_socket);
}

void Transfer::credit(uint64_t payloadBytes, TimePoint from, TimePoint now)
{
    if (payloadBytes <= m_credited)
        return;
    if (from < now)
        m_observer.confirmed(from, now, payloadBytes - m_credited);
    else
        m_observer.received(now, payloadBytes - m_credited);
    m_observer.moved(now);
    m_credited = payloadBytes;
}

void Transfer::flushAcknowledged()
{
    // The answer's own segment acknowledges the rest of the body; reading
    // the count now keeps it from being credited to the next request on
    // this connection.
    if (m_acks && m_socket != CURL_SOCKET_BAD)
        m_acks->advance(m_socket);
    m_socket = CURL_SOCKET_BAD;
}

void Transfer::finished(CURLcode code)
{
    const TimePoint now = Clock::now();
    if (code != CURLE_OK) {
        flushAcknowledged();
        m_observer.failedRequest(easy().errorText(code), fatalCode(code));
        m_waitingToRetry = true;
        m_retryAt = now + std::chrono::milliseconds(250);
        return;
    }
    const long status = easy().responseCode();
    const bool expected = m_direction == Direction::Download ? (status == 200 || status == 206)
                                                             : (status >= 200 && status <= 299);
    if (!expected) {
        flushAcknowledged();
        m_observer.failedRequest(
            HttpRefusal::message(status,
                                 m_direction == Direction::Download ? "download" : "upload"),
            true);
        m_waitingToRetry = true;
        m_retryAt = now + std::chrono::milliseconds(250);
        return;
    }
    if (m_direction == Direction::Upload) {
        flushAcknowledged();
        if (m_live == Live::Yes) {
            // The answer says the whole body arrived.
            credit(m_requestBytes, m_ackSampledAt.value_or(now), now);
        } else {
            const curl_off_t readyUs = easy().timeUs(CURLINFO_PRETRANSFER_TIME_T);
            const curl_off_t totalUs = easy().timeUs(CURLINFO_TOTAL_TIME_T);
            const TimePoint from = m_started + std::chrono::microseconds(readyUs);
            m_observer.confirmed(std::min(from, now), now, m_requestBytes);
            m_observer.moved(now);
            m_sizer.finished(m_requestBytes, static_cast<double>(totalUs - readyUs) / 1e6);
        }
    }
    if (!m_stopping)
        begin();
}

size_t Transfer::onDownload(char *, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    const TimePoint now = Clock::now();
    transfer->m_observer.received(now, bytes);
    transfer->m_observer.moved(now);
    return bytes;
}

int Transfer::onRequestReady(void *self, char *, char *, int, int localPort)
{
    // The connection is open (new or reused) and the request about to go:
    // from here on its acknowledged bytes are this request's.
    auto *transfer = static_cast<Transfer *>(self);
    transfer->m_socket = transfer->m_acks->socketWithLocalPort(localPort);
    return CURL_PREREQFUNC_OK;
}

size_t Transfer::onUpload(char *buffer, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const std::vector<unsigned char> &block = uploadBlock();
    const uint64_t left = transfer->m_requestBytes - transfer->m_offset;
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, size * count));
    size_t written = 0;
    while (written < wanted) {
        const size_t at = static_cast<size_t>((transfer->m_offset + written) % block.size());
        const size_t chunk = std::min(wanted - written, block.size() - at);
        std::memcpy(buffer + written, block.data() + at, chunk);
        written += chunk;
    }
    transfer->m_offset += written;
    // Without a count of acknowledged bytes, handing data over is the only
    // sign of life between answers.
    if (written > 0 && transfer->m_live != Live::Yes)
        transfer->m_observer.moved(Clock::now());
    return written;
}
