/*
 * Owns a libcurl share handle that shares connections only, so every request naming it draws from
 * one pool; failure to set it up throws an Internal error.
 */
#include "connectionshare.h"

#include "engineerror.h"

ConnectionShare::ConnectionShare()
    : m_share(curl_share_init())
{
    if (!m_share
        || curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
        curl_share_cleanup(m_share);
        throw EngineError(EngineError::Kind::Internal, "libcurl could not keep a connection pool");
    }
}

ConnectionShare::~ConnectionShare()
{
    curl_share_cleanup(m_share);
}

CURLSH *ConnectionShare::handle() const
{
    return m_share;
}
