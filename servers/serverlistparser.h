#pragma once

#include "servers/serverinfo.h"

#include <QList>
#include <QString>

// Reads the settings service's server-list document into `servers`, which is
// replaced only when the text is a well-formed document; otherwise it keeps
// its previous entries and false is returned. Entries are the element
// children of every "servers" element directly below the document element,
// in document order, with their attributes taken verbatim.
bool readServerList(const QString &xml, QList<ServerInfo> &servers);
