#pragma once

#include <QString>

// The "server" group of the engine's test-start and result messages.
struct SpeedTestServerInfo
{
    QString id;
    QString name;
    QString location;
    QString country;
    QString host;
    QString ip;
    int port = 0;
};
