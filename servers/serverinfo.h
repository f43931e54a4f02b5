#pragma once

#include <QString>

// One test server as the settings service lists it; every field is the
// attribute text exactly as written in the document.
struct ServerInfo
{
    QString id;
    QString name;
    QString country;
    QString url;
    QString lat;
    QString lon;
    QString cc;
    QString sponsor;
    QString host;
};
