/*
 * Holds a test-start message as one record; the metatype declaration lets it travel inside a
 * QVariant to the display.
 */
#pragma once

#include "protocol/speedtestinterfaceinfo.h"
#include "protocol/speedtestserverinfo.h"

#include <QMetaType>
#include <QString>

// A "testStart" message.
struct SpeedTestBaseInfo
{
    QString type;
    QString timestamp;
    QString isp;
    SpeedTestServerInfo server;
    SpeedTestInterfaceInfo interface;
};

Q_DECLARE_METATYPE(SpeedTestBaseInfo)
