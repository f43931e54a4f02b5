/*
 * Turns the engine's parsed JSON messages into record structs, with one public reader per message
 * kind. Small helpers read each value only when it has the expected JSON type and otherwise return
 * a default, so one bad field never stops the rest of the record. groupOf hands nested objects to
 * readServer, readInterface and the transfer readers, which the public readers combine. A
 * bandwidth is read twice: once for its number and once for whether a number was there at all.
 */
#include "protocol/recordreader.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

QString textOf(const QJsonValue &value)
{
    // A number is not turned into text: a numeric id reads as empty.
    return value.isString() ? value.toString() : QString();
}

// JSON numbers are always doubles in QJsonValue; a string such as "12", a bool or null gives 0.0.
double numberOf(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Accepts only an integral number in int range, e.g. 8080 gives 8080 while 12.5, 3e10 or "80" give
// 0; the range check also keeps the cast below from being undefined.
int wholeOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

// A bandwidth is a measurement only when the engine wrote a number; absent
// or null, the phase was not measured (and its 0 is no figure to show).
bool measured(const QJsonValue &value)
{
    // For example "bandwidth": 0 is measured with a figure of 0, while null or a missing key is
    // not measured.
    return value.isDouble();
}

bool boolOf(const QJsonValue &value)
{
    // Only a JSON true counts; the string "true" or the number 1 read as false.
    return value.isBool() && value.toBool();
}

// A group is read only when its key holds an object.
bool groupOf(const QJsonObject &obj, const char *key, QJsonObject &group)
{
    // On false the out-parameter is left as it was, so readResult can reuse one group variable
    // across its lookups.
    const QJsonValue value = obj.value(QLatin1String(key));
    if (!value.isObject())
        return false;
    group = value.toObject();
    return true;
}

SpeedTestServerInfo readServer(const QJsonObject &obj)
{
    SpeedTestServerInfo server;
    QJsonObject group;
    if (!groupOf(obj, "server", group))
        return server;
    server.id = textOf(group.value(QLatin1String("id")));
    server.name = textOf(group.value(QLatin1String("name")));
    server.location = textOf(group.value(QLatin1String("location")));
    server.country = textOf(group.value(QLatin1String("country")));
    server.host = textOf(group.value(QLatin1String("host")));
    server.ip = textOf(group.value(QLatin1String("ip")));
    // A port sent as text, such as "8080", reads as 0.
    server.port = wholeOf(group.value(QLatin1String("port")));
    return server;
}

SpeedTestInterfaceInfo readInterface(const QJsonObject &obj)
{
    SpeedTestInterfaceInfo info;
    QJsonObject group;
    if (!groupOf(obj, "interface", group))
        return info;
    info.internalIp = textOf(group.value(QLatin1String("internalIp")));
    info.name = textOf(group.value(QLatin1String("name")));
    info.isVpn = boolOf(group.value(QLatin1String("isVpn")));
    info.externalIp = textOf(group.value(QLatin1String("externalIp")));
    info.macAddr = textOf(group.value(QLatin1String("macAddr")));
    return info;
}

// Info must have type, timestamp, bandwidth, bandwidthMeasured, bytes, progress and elapsed; type
// and timestamp come from the top level, the figures from the group under key.
template<typename Info>
Info readTransfer(const QJsonObject &obj, const char *key)
{
    Info info;
    info.type = textOf(obj.value(QLatin1String("type")));
    info.timestamp = textOf(obj.value(QLatin1String("timestamp")));
    QJsonObject group;
    if (groupOf(obj, key, group)) {
        const QJsonValue bandwidth = group.value(QLatin1String("bandwidth"));
        info.bandwidth = numberOf(bandwidth);
        info.bandwidthMeasured = measured(bandwidth);
        info.bytes = numberOf(group.value(QLatin1String("bytes")));
        info.progress = numberOf(group.value(QLatin1String("progress")));
        info.elapsed = wholeOf(group.value(QLatin1String("elapsed")));
    }
    return info;
}

// Like readTransfer, but for the result's sub-records, which carry no progress, type or timestamp.
SpeedTestResult::Transfer readResultTransfer(const QJsonObject &obj, const char *key)
{
    SpeedTestResult::Transfer transfer;
    QJsonObject group;
    if (groupOf(obj, key, group)) {
        const QJsonValue bandwidth = group.value(QLatin1String("bandwidth"));
        transfer.bandwidth = numberOf(bandwidth);
        transfer.bandwidthMeasured = measured(bandwidth);
        transfer.bytes = numberOf(group.value(QLatin1String("bytes")));
        transfer.elapsed = wholeOf(group.value(QLatin1String("elapsed")));
    }
    return transfer;
}

} // namespace

SpeedTestBaseInfo readTestStart(const QJsonObject &obj)
{
    SpeedTestBaseInfo info;
    info.type = textOf(obj.value(QLatin1String("type")));
    info.timestamp = textOf(obj.value(QLatin1String("timestamp")));
    info.isp = textOf(obj.value(QLatin1String("isp")));
    info.server = readServer(obj);
    info.interface = readInterface(obj);
    return info;
}

SpeedTestPingInfo readPing(const QJsonObject &obj)
{
    SpeedTestPingInfo info;
    info.type = textOf(obj.value(QLatin1String("type")));
    info.timestamp = textOf(obj.value(QLatin1String("timestamp")));
    QJsonObject group;
    if (groupOf(obj, "ping", group)) {
        info.jitter = numberOf(group.value(QLatin1String("jitter")));
        info.latency = numberOf(group.value(QLatin1String("latency")));
        info.progress = numberOf(group.value(QLatin1String("progress")));
    }
    return info;
}

SpeedTestDownloadInfo readDownload(const QJsonObject &obj)
{
    return readTransfer<SpeedTestDownloadInfo>(obj, "download");
}

SpeedTestUploadInfo readUpload(const QJsonObject &obj)
{
    return readTransfer<SpeedTestUploadInfo>(obj, "upload");
}

SpeedTestResult readResult(const QJsonObject &obj)
{
    SpeedTestResult result;
    result.type = textOf(obj.value(QLatin1String("type")));
    result.timestamp = textOf(obj.value(QLatin1String("timestamp")));
    // wholeOf maps a missing or fractional value to 0, so 2 becomes "2" and 1.5 becomes "0".
    result.packetLoss = QString::number(wholeOf(obj.value(QLatin1String("packetLoss"))));
    result.isp = textOf(obj.value(QLatin1String("isp")));
    QJsonObject group;
    if (groupOf(obj, "ping", group)) {
        result.ping.jitter = numberOf(group.value(QLatin1String("jitter")));
        result.ping.latency = numberOf(group.value(QLatin1String("latency")));
    }
    result.download = readResultTransfer(obj, "download");
    result.upload = readResultTransfer(obj, "upload");
    result.server = readServer(obj);
    result.interface = readInterface(obj);
    // group may still hold the ping object here, but it is read again only when the result key
    // holds an object.
    if (groupOf(obj, "result", group)) {
        result.resultId = textOf(group.value(QLatin1String("id")));
        result.url = textOf(group.value(QLatin1String("url")));
    }
    return result;
}
