#pragma once

#include "curleasy.h"

class CurlMulti;

// One HTTP exchange driven by a CurlMulti. The multi finds the request again
// through CURLOPT_PRIVATE and calls finished() once libcurl reports it done;
// a request may then change its options and be added again (keeping the
// connection alive in the multi's pool).
class Request
{
public:
    Request();
    virtual ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    CurlEasy &easy();
    const CurlEasy &easy() const;
    bool active() const;

    // Called by CurlMulti with the transfer's result, after the handle has
    // left the multi.
    virtual void finished(CURLcode code) = 0;

private:
    friend class CurlMulti;
    CurlEasy m_easy;
    CurlMulti *m_multi = nullptr;
};
