#pragma once

#include <curl/curl.h>

// A pool of connections of its own for the requests that name it (through
// ConnectionSettings::share or CURLOPT_SHARE), apart from any multi's pool.
// It outlives every request that uses it and closes its connections when
// it goes.
class ConnectionShare
{
public:
    ConnectionShare();
    ~ConnectionShare();
    ConnectionShare(const ConnectionShare &) = delete;
    ConnectionShare &operator=(const ConnectionShare &) = delete;

    CURLSH *handle() const;

private:
    CURLSH *m_share = nullptr;
};
