#pragma once

#include "protocol/speedtestbaseinfo.h"
#include "protocol/speedtestdownloadinfo.h"
#include "protocol/speedtestpinginfo.h"
#include "protocol/speedtestresult.h"
#include "protocol/speedtestuploadinfo.h"

#include <QJsonObject>

// Fill one record from an engine message. Reading is lenient: a missing key,
// a value of the wrong JSON type or a group that is not an object leaves the
// field at its default, and the rest of the record is still filled. A
// bandwidth that is not a number also marks its phase as not measured.
SpeedTestBaseInfo readTestStart(const QJsonObject &obj);
SpeedTestPingInfo readPing(const QJsonObject &obj);
SpeedTestDownloadInfo readDownload(const QJsonObject &obj);
SpeedTestUploadInfo readUpload(const QJsonObject &obj);
SpeedTestResult readResult(const QJsonObject &obj);
