#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

// Options every connection of a run shares.
struct ConnectionSettings
{
    long ipResolve = CURL_IPRESOLVE_WHATEVER;
    long connectTimeoutMs = 5000;
    // "host:port:address" entries: every connection of a run goes to the
    // address resolved once at its start.
    std::vector<std::string> resolve;
    // Once the measuring server is known: the proxy every connection to it
    // uses ("" for none). Unset: libcurl reads the environment itself.
    std::optional<std::string> proxy;
    // A pool the connection comes from and goes back to instead of the
    // multi's (it must outlive the request), or none.
    CURLSH *share = nullptr;
};

// Owns one libcurl easy handle and its header list. Every option and
// information call is checked; a refusal throws EngineError.
class CurlEasy
{
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *handle() const;
    // Error detail libcurl left for the last transfer, or the code's text.
    std::string errorText(CURLcode code) const;

    void set(CURLoption option, long value);
    void setSize(CURLoption option, curl_off_t value);
    void set(CURLoption option, const std::string &value);
    void set(CURLoption option, void *value);
    void setWriteFunction(curl_write_callback callback, void *userdata);
    void setReadFunction(curl_read_callback callback, void *userdata);
    void setHeaders(const std::vector<std::string> &headers);
    void setSocketOptionFunction(curl_sockopt_callback callback, void *userdata);
    void setRequestReadyFunction(curl_prereq_callback callback, void *userdata);

    // HTTP/1.1, keep-alive, no compression, bounded connect time, proxies
    // from the environment as libcurl reads them by default.
    void applyDefaults(const ConnectionSettings &settings);

    long responseCode() const;
    // Microseconds of libcurl's timing information (CURLINFO_*_TIME_T).
    curl_off_t timeUs(CURLINFO info) const;
    // Milliseconds from the moment the request could be sent to the end of
    // the answer: a round trip with no handshake in it.
    double exchangeMs() const;
    long connectsMade() const;
    std::string primaryIp() const;
    long primaryPort() const;
    std::string localIp() const;

private:
    void setList(CURLoption option, const std::vector<std::string> &lines, const char *what,
                 curl_slist *&owned);

    CURL *m_handle = nullptr;
    curl_slist *m_headers = nullptr;
    curl_slist *m_resolve = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};
