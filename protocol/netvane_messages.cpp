// Parsing the engine's messages and dispatching them by type.
#include "app/netvane.h"

#include "protocol/recordreader.h"
#include "protocol/testinfokind.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

void Netvane::handleTestMsg(const QString &msg)
{
    QJsonObject obj;
    if (!parseJsonObject(msg, obj))
        return;
    if (!obj.contains(QLatin1String("type")))
        return;

    const QString type = obj.value(QLatin1String("type")).toString().toLower();
    if (type == QLatin1String("teststart"))
        handleTestStart(obj);
    else if (type == QLatin1String("ping"))
        handlePing(obj);
    else if (type == QLatin1String("download"))
        handleDownload(obj);
    else if (type == QLatin1String("upload"))
        handleUpload(obj);
    else if (type == QLatin1String("result"))
        handleResult(obj);
    else if (type == QLatin1String("log"))
        // The engine explains a failed run in a log line; the user sees the
        // toast when the run ends, the details go to the debug log.
        qDebug().noquote() << "engine" << obj.value(QLatin1String("level")).toString()
                           << obj.value(QLatin1String("message")).toString();
}

bool Netvane::parseJsonObject(const QString &msg, QJsonObject &obj)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8(), &error);
    if (doc.isNull() || doc.isEmpty() || error.error != QJsonParseError::NoError)
        return false;
    if (doc.isObject())
        obj = doc.object();
    return true;
}

void Netvane::handleTestStart(const QJsonObject &obj)
{
    showTestInfo(TestInfoKind::TestStart, QVariant::fromValue(readTestStart(obj)));
}

void Netvane::handlePing(const QJsonObject &obj)
{
    showTestInfo(TestInfoKind::Ping, QVariant::fromValue(readPing(obj)));
}

void Netvane::handleDownload(const QJsonObject &obj)
{
    showTestInfo(TestInfoKind::Download, QVariant::fromValue(readDownload(obj)));
}

void Netvane::handleUpload(const QJsonObject &obj)
{
    showTestInfo(TestInfoKind::Upload, QVariant::fromValue(readUpload(obj)));
}

void Netvane::handleResult(const QJsonObject &obj)
{
    showTestInfo(TestInfoKind::Result, QVariant::fromValue(readResult(obj)));
    // The run has its result: its end is no longer a failure.
    m_resultHandled = true;
    saveTestResult(obj);
}
