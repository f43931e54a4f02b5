#pragma once

#include "curleasy.h"
#include "server.h"

#include <optional>
#include <vector>

// Picks the server with the lowest idle latency: a few round trips to every
// listed server at once, bounded in time.
class ServerPicker
{
public:
    static Server pick(const std::vector<Server> &servers, const ConnectionSettings &settings);

    // Index of the server to use, given each server's median round trip in
    // milliseconds (none when it did not answer); none when no server
    // answered. Medians of three round trips differ by noise, so the first
    // server in list order whose median lies within the tie margin of the
    // lowest wins: the list's order is the operator's preference.
    static std::optional<size_t> choose(const std::vector<std::optional<double>> &medians);
};
