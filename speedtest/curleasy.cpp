#include "curleasy.h"

#include "engineerror.h"

namespace {

void check(CURLcode code, const char *what)
{
    if (code != CURLE_OK) {
        throw EngineError(EngineError::Kind::Internal,
                          std::string("libcurl refused ") + what + ": " + curl_easy_strerror(code));
    }
}

std::string infoString(CURL *handle, CURLINFO info, const char *what)
{
    char *value = nullptr;
    check(curl_easy_getinfo(handle, info, &value), what);
    return value ? std::string(value) : std::string();
}

long infoLong(CURL *handle, CURLINFO info, const char *what)
{
    long value = 0;
    check(curl_easy_getinfo(handle, info, &value), what);
    return value;
}

} // namespace

CurlEasy::CurlEasy()
    : m_handle(curl_easy_init())
{
    if (!m_handle)
        throw EngineError(EngineError::Kind::Internal, "libcurl could not create a transfer");
    check(curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer), "an error buffer");
}

CurlEasy::~CurlEasy()
{
    curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_headers);
}

CURL *CurlEasy::handle() const
{
    return m_handle;
}

std::string CurlEasy::errorText(CURLcode code) const
{
    if (m_errorBuffer[0] != '\0')
        return m_errorBuffer;
    return curl_easy_strerror(code);
}

void CurlEasy::set(CURLoption option, long value)
{
    check(curl_easy_setopt(m_handle, option, value), "a number option");
}

void CurlEasy::setSize(CURLoption option, curl_off_t value)
{
    check(curl_easy_setopt(m_handle, option, value), "a size option");
}

void CurlEasy::set(CURLoption option, const std::string &value)
{
    // libcurl copies string options, so the argument may go away.
    check(curl_easy_setopt(m_handle, option, value.c_str()), "a text option");
}

void CurlEasy::set(CURLoption option, void *value)
{
    check(curl_easy_setopt(m_handle, option, value), "a pointer option");
}

void CurlEasy::setWriteFunction(curl_write_callback callback, void *userdata)
{
    check(curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, callback), "a write function");
    check(curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, userdata), "write data");
}

void CurlEasy::setReadFunction(curl_read_callback callback, void *userdata)
{
    check(curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, callback), "a read function");
    check(curl_easy_setopt(m_handle, CURLOPT_READDATA, userdata), "read data");
}

void CurlEasy::setHeaders(const std::vector<std::string> &headers)
{
    curl_slist *list = nullptr;
    for (const std::string &header : headers) {
        curl_slist *grown = curl_slist_append(list, header.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw EngineError(EngineError::Kind::Internal, "out of memory for request headers");
        }
        list = grown;
    }
    check(curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, list), "request headers");
    curl_slist_free_all(m_headers);
    m_headers = list;
}

void CurlEasy::applyDefaults(const ConnectionSettings &settings)
{
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_IPRESOLVE, settings.ipResolve);
    set(CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TCP_NODELAY, 1L);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_USERAGENT, std::string("netvane-speedtest"));
    // No Accept-Encoding header: payloads must cross the line as they are.
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
}

long CurlEasy::responseCode() const
{
    return infoLong(m_handle, CURLINFO_RESPONSE_CODE, "the response code");
}

curl_off_t CurlEasy::timeUs(CURLINFO info) const
{
    curl_off_t value = 0;
    check(curl_easy_getinfo(m_handle, info, &value), "a timing");
    return value;
}

long CurlEasy::connectsMade() const
{
    return infoLong(m_handle, CURLINFO_NUM_CONNECTS, "the connection count");
}

std::string CurlEasy::primaryIp() const
{
    return infoString(m_handle, CURLINFO_PRIMARY_IP, "the server address");
}

long CurlEasy::primaryPort() const
{
    return infoLong(m_handle, CURLINFO_PRIMARY_PORT, "the server port");
}

std::string CurlEasy::localIp() const
{
    return infoString(m_handle, CURLINFO_LOCAL_IP, "the local address");
}
