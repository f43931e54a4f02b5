/*
 * Performs one GET to its end and keeps the whole body in memory. The constructor sets the URL,
 * the timeout and the write callback on the easy handle. run drives a private CurlMulti until
 * finished sets m_done. finished counts success only for CURLE_OK with status 200 and otherwise
 * stores a failure text.
 */
#include "httpfetch.h"

#include "curlmulti.h"

namespace {

// Answers we read whole are small; anything larger is not one of ours.
constexpr size_t kMaxBody = 4 * 1024 * 1024;

} // namespace

HttpFetch::HttpFetch(const std::string &url, const ConnectionSettings &settings, long timeoutMs)
    : m_url(url)
{
    easy().applyDefaults(settings);
    easy().set(CURLOPT_URL, url);
    easy().set(CURLOPT_TIMEOUT_MS, timeoutMs);
    easy().setWriteFunction(&HttpFetch::onData, this);
}

void HttpFetch::run()
{
    CurlMulti multi;
    multi.add(*this);
    // Performs, then waits up to 200 ms for activity while not done; the loop ends only when
    // finished sets m_done.
    while (!m_done) {
        multi.perform();
        if (!m_done)
            multi.poll(std::chrono::milliseconds(200));
    }
}

bool HttpFetch::succeeded() const
{
    return m_ok;
}

long HttpFetch::status() const
{
    return m_status;
}

const std::string &HttpFetch::body() const
{
    return m_body;
}

const std::string &HttpFetch::failure() const
{
    return m_failure;
}

const std::string &HttpFetch::url() const
{
    return m_url;
}

void HttpFetch::finished(CURLcode code)
{
    m_done = true;
    if (code != CURLE_OK) {
        m_failure = easy().errorText(code);
        return;
    }
    m_status = easy().responseCode();
    if (m_status != 200) {
        m_failure = "HTTP status " + std::to_string(m_status);
        return;
    }
    m_ok = true;
}

size_t HttpFetch::onData(char *data, size_t size, size_t count, void *self)
{
    auto *fetch = static_cast<HttpFetch *>(self);
    const size_t bytes = size * count;
    // Returning fewer bytes than offered makes libcurl abort with a write error, which reaches
    // finished as a failure.
    if (fetch->m_body.size() + bytes > kMaxBody)
        return 0; // aborts the transfer
    fetch->m_body.append(data, bytes);
    return bytes;
}
