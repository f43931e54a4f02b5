#pragma once

#include <QMetaType>
#include <QString>

// A "download" progress message; bandwidth in bytes per second, elapsed in
// milliseconds, progress 0..1.
struct SpeedTestDownloadInfo
{
    QString type;
    QString timestamp;
    double bandwidth = 0.0;
    // False when the message carries no bandwidth: the engine leaves it out
    // when the phase moved too little data to measure.
    bool bandwidthMeasured = false;
    double bytes = 0.0;
    double progress = 0.0;
    int elapsed = 0;
};

Q_DECLARE_METATYPE(SpeedTestDownloadInfo)
