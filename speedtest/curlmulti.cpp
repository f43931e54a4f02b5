/*
 * Drives Requests through one multi handle on the calling thread. add stores each request as the
 * handle's CURLOPT_PRIVATE, so drainMessages can map a finished easy handle back to its Request. A
 * finished request is detached before its finished call runs. m_requests mirrors the attached set,
 * so the destructor can detach any leftovers before cleaning up the multi.
 */
#include "curlmulti.h"

#include "engineerror.h"
#include "request.h"

#include <algorithm>

namespace {

void check(CURLMcode code, const char *what)
{
    if (code != CURLM_OK) {
        throw EngineError(EngineError::Kind::Internal,
                          std::string("libcurl multi ") + what
                              + " failed: " + curl_multi_strerror(code));
    }
}

} // namespace

CurlMulti::CurlMulti()
    : m_multi(curl_multi_init())
{
    if (!m_multi)
        throw EngineError(EngineError::Kind::Internal, "libcurl could not create a multi handle");
}

CurlMulti::~CurlMulti()
{
    while (!m_requests.empty())
        removeQuietly(*m_requests.back());
    curl_multi_cleanup(m_multi);
}

void CurlMulti::add(Request &request)
{
    // A request already attached, to this multi or another, is left as it is.
    if (request.m_multi)
        return;
    request.easy().set(CURLOPT_PRIVATE, static_cast<void *>(&request));
    check(curl_multi_add_handle(m_multi, request.easy().handle()), "add");
    request.m_multi = this;
    m_requests.push_back(&request);
}

void CurlMulti::remove(Request &request)
{
    // Removing a request not attached to this multi does nothing.
    if (request.m_multi != this)
        return;
    // forget runs before libcurl's remove, so the request no longer counts as attached even if
    // check throws.
    forget(request);
    check(curl_multi_remove_handle(m_multi, request.easy().handle()), "remove");
}

void CurlMulti::removeQuietly(Request &request) noexcept
{
    if (request.m_multi != this)
        return;
    forget(request);
    curl_multi_remove_handle(m_multi, request.easy().handle());
}

int CurlMulti::perform()
{
    check(curl_multi_perform(m_multi, &m_running), "perform");
    drainMessages();
    return m_running;
}

void CurlMulti::poll(std::chrono::milliseconds timeout)
{
    // Negative waits become 0, and the cap of 60000 ms keeps the int cast in range; a 90 s timeout
    // waits at most 60 s.
    const long ms = std::max<long>(0, static_cast<long>(timeout.count()));
    check(
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::min<long>(ms, 60000)), nullptr),
        "poll");
}

void CurlMulti::forget(Request &request) noexcept
{
    request.m_multi = nullptr;
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), &request), m_requests.end());
}

int CurlMulti::running() const
{
    return m_running;
}

void CurlMulti::drainMessages()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message is gone once its handle leaves the multi: copy first.
        CURL *handle = message->easy_handle;
        const CURLcode result = message->data.result;
        void *priv = nullptr;
        // A finished handle with no Request behind it is removed all the same.
        if (curl_easy_getinfo(handle, CURLINFO_PRIVATE, &priv) != CURLE_OK || !priv) {
            check(curl_multi_remove_handle(m_multi, handle), "remove");
            continue;
        }
        Request &request = *static_cast<Request *>(priv);
        // Detaching first means the request is no longer in the multi when finished sees the
        // result.
        remove(request);
        request.finished(result);
    }
}
