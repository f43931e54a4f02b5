#pragma once

#include <QString>

// The "interface" group: the local network interface the engine measured
// through.
struct SpeedTestInterfaceInfo
{
    QString internalIp;
    QString name;
    QString macAddr;
    bool isVpn = false;
    QString externalIp;
};
