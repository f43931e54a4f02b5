#pragma once

#include "curleasy.h"
#include "server.h"

#include <string>
#include <vector>

// The list of measuring servers from the settings service.
class ServerList
{
public:
    // Servers of every "servers" group under the document element, in
    // document order. Entries without a usable host are left out.
    static std::vector<Server> parse(const std::string &xml);
    // base must end in "/client/".
    static std::string settingsUrl(const std::string &base, int zone);
    // 0 for the zh_CN locale, 1 for every other one, as the app decides.
    static int localeZone();
    static std::vector<Server> fetch(const std::string &base, const ConnectionSettings &settings);
    // Throws EngineError (server list) when no entry has the id.
    static Server find(const std::vector<Server> &servers, const std::string &id);
    // "address:port" or "[v6address]:port"; throws EngineError (usage).
    static Server fromHost(const std::string &hostAndPort);
    static bool splitHost(const std::string &hostAndPort, std::string &address, int &port);
};
