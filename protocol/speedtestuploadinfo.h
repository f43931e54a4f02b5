#pragma once

#include <QMetaType>
#include <QString>

// An "upload" progress message; the same figures as a download message but
// a type of its own, so a variant cannot be mistaken for the other phase.
struct SpeedTestUploadInfo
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

Q_DECLARE_METATYPE(SpeedTestUploadInfo)
