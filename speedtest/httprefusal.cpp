/*
 * Maps an HTTP status from a measuring server to a sentence for the user. It names the limit
 * behind 408, 413, 429 and 503, and a missing endpoint for 404, each ending with the code in
 * parentheses.
 */
#include "httprefusal.h"

std::string HttpRefusal::message(long status, const std::string &request)
{
    const std::string code = " (HTTP " + std::to_string(status) + ")";
    switch (status) {
    case 408:
        return "the server cut the " + request + " off: it arrived too slowly" + code;
    case 413:
        return "the server refused the " + request + ": the body is larger than it accepts" + code;
    case 429:
        return "the server refused the " + request + ": too many connections from this address"
            + code;
    case 503:
        return "the server refused the " + request + ": it is busy or limits this address" + code;
    case 404:
        return "the server does not offer the " + request + " endpoint" + code;
    default:
        // Any other status names the code inline: 500 for "upload" gives "the server answered HTTP
        // 500 to upload".
        return "the server answered HTTP " + std::to_string(status) + " to " + request;
    }
}
