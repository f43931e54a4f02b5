// Parsing the engine's messages and dispatching them by type.
#include "app/netvane.h"

void Netvane::handleTestMsg(const QString &msg)
{
    Q_UNUSED(msg)
}

bool Netvane::parseJsonObject(const QString &msg, QJsonObject &obj)
{
    Q_UNUSED(msg)
    Q_UNUSED(obj)
    return false;
}

void Netvane::handleTestStart(const QJsonObject &obj) { Q_UNUSED(obj) }
void Netvane::handlePing(const QJsonObject &obj) { Q_UNUSED(obj) }
void Netvane::handleDownload(const QJsonObject &obj) { Q_UNUSED(obj) }
void Netvane::handleUpload(const QJsonObject &obj) { Q_UNUSED(obj) }
void Netvane::handleResult(const QJsonObject &obj) { Q_UNUSED(obj) }
