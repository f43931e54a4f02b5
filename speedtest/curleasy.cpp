/*
 * Wraps one libcurl easy handle. Every setopt and getinfo passes through check, which turns any
 * code other than CURLE_OK into an Internal EngineError naming what was refused. The header and
 * resolve string lists are built here and kept in members, because libcurl reads them for as long
 * as the handle uses them. applyDefaults sets the connection behaviour from ConnectionSettings,
 * and the getters read the response code, timings and addresses after a transfer.
 */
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
    // A null string from libcurl, such as an address not yet known, becomes an empty string.
    return value ? std::string(value) : std::string();
}

long infoLong(CURL *handle, CURLINFO info, const char *what)
{
    long value = 0;
    check(curl_easy_getinfo(handle, info, &value), what);
    return value;
}

// A libcurl string list of the given lines; the caller frees it.
curl_slist *stringList(const std::vector<std::string> &lines, const char *what)
{
    // An empty vector yields a null list.
    curl_slist *list = nullptr;
    for (const std::string &line : lines) {
        curl_slist *grown = curl_slist_append(list, line.c_str());
        // curl_slist_append returns null without touching the list it was given, so the lines
        // appended so far are freed before throwing.
        if (!grown) {
            curl_slist_free_all(list);
            throw EngineError(EngineError::Kind::Internal,
                              std::string("out of memory for ") + what);
        }
        list = grown;
    }
    return list;
}

} // namespace

CurlEasy::CurlEasy()
    : m_handle(curl_easy_init())
{
    if (!m_handle)
        throw EngineError(EngineError::Kind::Internal, "libcurl could not create a transfer");
    // The buffer is a member array, so it lives exactly as long as the handle that writes into it.
    check(curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer), "an error buffer");
}

CurlEasy::~CurlEasy()
{
    // The handle is cleaned up before the lists it may still point to.
    curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_headers);
    curl_slist_free_all(m_resolve);
}

CURL *CurlEasy::handle() const
{
    return m_handle;
}

std::string CurlEasy::errorText(CURLcode code) const
{
    // Prefers libcurl's detailed text when the buffer holds any; otherwise it uses the generic
    // text for the code.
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
    // Size options take curl_off_t through varargs, and passing a long where curl_off_t is wider
    // would pass the wrong value, hence a separate setter.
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
    setList(CURLOPT_HTTPHEADER, headers, "request headers", m_headers);
}

void CurlEasy::setList(CURLoption option, const std::vector<std::string> &lines, const char *what,
                       curl_slist *&owned)
{
    curl_slist *list = stringList(lines, what);
    // When libcurl refuses the new list, it is freed and the old one stays in place; check then
    // throws with the bad-argument text.
    if (curl_easy_setopt(m_handle, option, list) != CURLE_OK) {
        curl_slist_free_all(list);
        check(CURLE_BAD_FUNCTION_ARGUMENT, what);
    }
    // libcurl reads the list while the handle lives: it is kept until
    // replaced.
    curl_slist_free_all(owned);
    // The old list is freed only after the new one is installed, so the handle never points at
    // freed memory.
    owned = list;
}

void CurlEasy::setSocketOptionFunction(curl_sockopt_callback callback, void *userdata)
{
    check(curl_easy_setopt(m_handle, CURLOPT_SOCKOPTFUNCTION, callback), "a socket function");
    check(curl_easy_setopt(m_handle, CURLOPT_SOCKOPTDATA, userdata), "socket data");
}

void CurlEasy::setRequestReadyFunction(curl_prereq_callback callback, void *userdata)
{
    check(curl_easy_setopt(m_handle, CURLOPT_PREREQFUNCTION, callback), "a request-ready function");
    check(curl_easy_setopt(m_handle, CURLOPT_PREREQDATA, userdata), "request-ready data");
}

// NOSIGNAL keeps libcurl from using signals for its timeouts, and FOLLOWLOCATION 0 returns a
// redirect answer as it is.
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
    if (settings.share)
        set(CURLOPT_SHARE, static_cast<void *>(settings.share));
    if (settings.proxy) {
        set(CURLOPT_PROXY, *settings.proxy);
        // The environment's exemptions were applied when the proxy was
        // chosen.
        set(CURLOPT_NOPROXY, std::string());
    }
    // An empty resolve list leaves the option as it was rather than setting a null list.
    if (!settings.resolve.empty()) {
        setList(CURLOPT_RESOLVE, settings.resolve, "host entries", m_resolve);
    }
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

// Example: a total of 12,500 µs with pretransfer at 2,500 µs gives 10,000 µs, or 10.0 ms.
double CurlEasy::exchangeMs() const
{
    return static_cast<double>(timeUs(CURLINFO_TOTAL_TIME_T) - timeUs(CURLINFO_PRETRANSFER_TIME_T))
        / 1000.0;
}

// Counts the connections newly opened for the last transfer; 0 means it reused one.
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
