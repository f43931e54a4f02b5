#pragma once

#include <string>

// Turns an HTTP error status from a measuring server into the line the
// user reads. Servers refuse clients for their limits (too many
// connections from one address, a body larger than they accept, a request
// that arrived too slowly); saying which limit lets the user or the
// operator act on it.
class HttpRefusal
{
public:
    // request names what was asked ("download", "upload").
    static std::string message(long status, const std::string &request);
};
