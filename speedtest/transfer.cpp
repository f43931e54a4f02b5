#include "transfer.h"

#include "curlmulti.h"
#include "httprefusal.h"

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

RequestSizer sizerFor(Direction direction)
{
    // Downloads are counted as they arrive, so requests may be long; they
    // are kept near half a second so a phase's end waits little for them.
    // An upload counts only when its answer comes, so uploads are short
    // (about four answers a second) and capped at what the server keeps
    // in memory.
    if (direction == Direction::Download)
        return RequestSizer(256 * kKiB, 64 * kKiB, 128 * kMiB, 0.5);
    return RequestSizer(64 * kKiB, 64 * kKiB, 16 * kMiB, 0.25);
}

bool fatalCode(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
        || code == CURLE_COULDNT_RESOLVE_PROXY;
}

} // namespace

Transfer::Observer::~Observer() = default;

Transfer::Transfer(CurlMulti &multi, Direction direction, const std::string &baseUrl,
                   const ConnectionSettings &settings, Observer &observer)
    : m_multi(multi)
    , m_direction(direction)
    , m_observer(observer)
    , m_sizer(sizerFor(direction))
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

bool Transfer::stopping() const
{
    return m_stopping;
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

void Transfer::prepare()
{
    m_requestBytes = m_sizer.next();
    m_offset = 0;
    if (m_direction == Direction::Download) {
        easy().set(CURLOPT_RANGE, "0-" + std::to_string(m_requestBytes - 1));
    } else {
        easy().setSize(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_requestBytes));
    }
}

void Transfer::finished(CURLcode code)
{
    const TimePoint now = Clock::now();
    if (code != CURLE_OK) {
        m_observer.failedRequest(easy().errorText(code), fatalCode(code));
        m_waitingToRetry = true;
        m_retryAt = now + std::chrono::milliseconds(250);
        return;
    }
    const long status = easy().responseCode();
    const bool expected = m_direction == Direction::Download ? (status == 200 || status == 206)
                                                             : (status >= 200 && status <= 299);
    if (!expected) {
        m_observer.failedRequest(
            HttpRefusal::message(status,
                                 m_direction == Direction::Download ? "download" : "upload"),
            true);
        m_waitingToRetry = true;
        m_retryAt = now + std::chrono::milliseconds(250);
        return;
    }
    const curl_off_t readyUs = easy().timeUs(CURLINFO_PRETRANSFER_TIME_T);
    const curl_off_t totalUs = easy().timeUs(CURLINFO_TOTAL_TIME_T);
    const double seconds = static_cast<double>(totalUs - readyUs) / 1e6;
    if (m_direction == Direction::Upload) {
        const TimePoint from = m_started + std::chrono::microseconds(readyUs);
        m_observer.confirmed(std::min(from, now), now, m_requestBytes);
        m_observer.moved(now);
        m_sizer.finished(m_requestBytes, seconds);
    } else {
        curl_off_t received = 0;
        if (curl_easy_getinfo(easy().handle(), CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK)
            m_sizer.finished(static_cast<uint64_t>(received), seconds);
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
    if (written > 0)
        transfer->m_observer.moved(Clock::now());
    return written;
}
