#pragma once

#include "curleasy.h"
#include "request.h"

#include <string>

class CurlMulti;

// A small GET whose whole answer is kept (the server list, whoami).
class HttpFetch : public Request
{
public:
    HttpFetch(const std::string &url, const ConnectionSettings &settings, long timeoutMs);

    // Runs the request to its end on its own multi handle.
    void run();

    bool succeeded() const;
    long status() const;
    const std::string &body() const;
    // Why the request failed, for messages.
    const std::string &failure() const;
    const std::string &url() const;

    void finished(CURLcode code) override;

private:
    static size_t onData(char *data, size_t size, size_t count, void *self);

    std::string m_url;
    std::string m_body;
    std::string m_failure;
    long m_status = 0;
    bool m_done = false;
    bool m_ok = false;
};
