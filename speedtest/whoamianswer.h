#pragma once

#include <string>

// How a measuring server sees this client: its answer to /speedtest/whoami.
struct WhoamiAnswer
{
    std::string ip; // the client's address as the server sees it
    std::string isp; // empty when the server does not know it

    // False when the body is not a JSON object with a string "ip"; any
    // bytes may arrive here, so nothing in them may throw or crash.
    static bool parse(const std::string &body, WhoamiAnswer &answer);
};
