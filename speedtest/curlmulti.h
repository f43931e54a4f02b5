#pragma once

#include <curl/curl.h>

#include <chrono>
#include <vector>

class Request;

// Owns a libcurl multi handle and drives its requests the way libcurl's
// multi examples do: perform, then drain the DONE messages, then poll.
// Everything runs on the calling thread.
class CurlMulti
{
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti &) = delete;
    CurlMulti &operator=(const CurlMulti &) = delete;

    void add(Request &request);
    void remove(Request &request);
    // For destructors: removes without throwing.
    void removeQuietly(Request &request) noexcept;

    // Lets libcurl move data, then hands every finished transfer to its
    // request. Returns the number of transfers still running.
    int perform();
    // Waits for activity on any transfer, at most the given time.
    void poll(std::chrono::milliseconds timeout);
    int running() const;

private:
    void drainMessages();
    void forget(Request &request) noexcept;

    CURLM *m_multi = nullptr;
    int m_running = 0;
    // Requests currently added, detached again if the multi goes first.
    std::vector<Request *> m_requests;
};
