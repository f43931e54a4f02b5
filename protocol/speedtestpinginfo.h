#pragma once

#include <QMetaType>
#include <QString>

// A "ping" progress message; times in milliseconds, progress 0..1.
struct SpeedTestPingInfo
{
    QString type;
    QString timestamp;
    double jitter = 0.0;
    double latency = 0.0;
    double progress = 0.0;
};

Q_DECLARE_METATYPE(SpeedTestPingInfo)
