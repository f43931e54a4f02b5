/*
 * Pairs curl_global_init with curl_global_cleanup over the object's life; if init fails, the
 * constructor throws, so the destructor and its cleanup never run.
 */
#include "curlglobal.h"

#include "engineerror.h"

#include <curl/curl.h>

CurlGlobal::CurlGlobal()
{
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        throw EngineError(EngineError::Kind::Internal,
                          std::string("libcurl did not start: ") + curl_easy_strerror(code));
    }
}

CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}
