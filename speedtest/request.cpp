/*
 * Holds a request's libcurl easy handle and its link to the CurlMulti driving it; m_multi is set
 * only by the friend CurlMulti, so active() reflects that link.
 */
#include "request.h"

#include "curlmulti.h"

Request::Request() = default;

Request::~Request()
{
    // A request destroyed while still added is taken out of its multi first.
    if (m_multi)
        m_multi->removeQuietly(*this);
}

CurlEasy &Request::easy()
{
    return m_easy;
}

const CurlEasy &Request::easy() const
{
    return m_easy;
}

bool Request::active() const
{
    return m_multi != nullptr;
}
