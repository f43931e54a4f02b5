#pragma once

#include <string>

// A measuring server: the attributes of a server-list entry, and where it
// is reached.
struct Server
{
    std::string id;
    std::string name;
    std::string country;
    std::string sponsor;
    std::string cc;
    std::string host; // "address:port" as listed or given with --host
    std::string address; // host part, without brackets
    int port = 0;

    // http://host/speedtest/
    std::string baseUrl() const;
};
