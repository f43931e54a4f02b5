#pragma once

#include "curleasy.h"
#include "server.h"

#include <vector>

// Picks the server with the lowest idle latency: a few round trips to every
// listed server at once, bounded in time.
class ServerPicker
{
public:
    static Server pick(const std::vector<Server> &servers, const ConnectionSettings &settings);
};
