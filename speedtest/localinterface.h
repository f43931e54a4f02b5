#pragma once

#include "measurement.h"

#include <string>

// The system's network interface that carries a local address: its name,
// hardware address and whether it is a tunnel (a VPN).
class LocalInterface
{
public:
    static InterfaceInfo find(const std::string &localIp);
    // Tunnel interfaces by name, for systems that mark them no other way.
    static bool tunnelName(const std::string &name);
};
