#pragma once

#include "protocol/speedtestinterfaceinfo.h"
#include "protocol/speedtestserverinfo.h"

#include <QMetaType>
#include <QString>

// The "result" message that ends a run.
struct SpeedTestResult
{
    struct Ping
    {
        double jitter = 0.0;
        double latency = 0.0;
    };
    struct Transfer
    {
        double bandwidth = 0.0;
        bool bandwidthMeasured = false; // false: the phase was not measured
        double bytes = 0.0;
        int elapsed = 0;
    };

    QString type;
    QString timestamp;
    QString packetLoss; // decimal text of a whole number; "0" when absent
    QString isp;
    Ping ping;
    Transfer download;
    Transfer upload;
    SpeedTestInterfaceInfo interface;
    SpeedTestServerInfo server;
    QString resultId;
    QString url;
};

Q_DECLARE_METATYPE(SpeedTestResult)
