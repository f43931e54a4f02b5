// From one engine message to a record and to the screen: lenient reading
// of every field, and the dispatch by type.
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "protocol/recordreader.h"
#include "protocol/speedformat.h"
#include "protocol/testinfokind.h"

#include <QDir>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Prints with up to ten significant digits, so whole values lose their fraction and match the
// expected text: 1.0 prints "1", 12500000 prints "12500000", and 12.3 stays "12.3".
QString num(double value)
{
    return QString::number(value, 'g', 10);
}

// Each line carries a "server." prefix so these lines can sit beside other groups in one list; the
// port goes through num, so 28081 prints without a fraction.
QStringList describe(const SpeedTestServerInfo &s)
{
    return {
        "server.id=" + s.id,           "server.name=" + s.name, "server.location=" + s.location,
        "server.country=" + s.country, "server.host=" + s.host, "server.ip=" + s.ip,
        "server.port=" + num(s.port)
    };
}

// The flag is written as the words true or false, so a row can expect "interface.isVpn=false"
// whether the field was missing, of another type or false.
QStringList describe(const SpeedTestInterfaceInfo &i)
{
    return { "interface.internalIp=" + i.internalIp, "interface.name=" + i.name,
             "interface.macAddr=" + i.macAddr,
             QStringLiteral("interface.isVpn=") + (i.isVpn ? "true" : "false"),
             "interface.externalIp=" + i.externalIp };
}

// Shared by the download and upload records, which both offer these seven fields. The names carry
// no group prefix here, unlike the download and upload lines inside a result.
template<typename Transfer>
QStringList describeTransfer(const Transfer &r)
{
    return { "type=" + r.type,
             "timestamp=" + r.timestamp,
             "bandwidth=" + num(r.bandwidth),
             QStringLiteral("measured=") + (r.bandwidthMeasured ? "true" : "false"),
             "bytes=" + num(r.bytes),
             "progress=" + num(r.progress),
             "elapsed=" + num(r.elapsed) };
}

// Every field of the record of the message's kind as "name=value".
QStringList describeRecord(int kind, const QJsonObject &obj)
{
    // A kind with no case gets an empty list, so every expected field in its row fails the
    // contains check in records().
    switch (kind) {
    case TestInfoKind::TestStart: {
        const SpeedTestBaseInfo r = readTestStart(obj);
        // A test start lists its three top-level fields first, then the server and interface
        // groups as describe prints them.
        return QStringList { "type=" + r.type, "timestamp=" + r.timestamp, "isp=" + r.isp }
        + describe(r.server) + describe(r.interface);
    }
    case TestInfoKind::Ping: {
        const SpeedTestPingInfo r = readPing(obj);
        return { "type=" + r.type, "timestamp=" + r.timestamp, "jitter=" + num(r.jitter),
                 "latency=" + num(r.latency), "progress=" + num(r.progress) };
    }
    case TestInfoKind::Download:
        return describeTransfer(readDownload(obj));
    case TestInfoKind::Upload:
        return describeTransfer(readUpload(obj));
    case TestInfoKind::Result: {
        const SpeedTestResult r = readResult(obj);
        // The ping, download and upload groups are prefixed by their group name, because their
        // field names repeat within one result.
        return QStringList { "type=" + r.type,
                             "timestamp=" + r.timestamp,
                             "packetLoss=" + r.packetLoss,
                             "isp=" + r.isp,
                             "ping.jitter=" + num(r.ping.jitter),
                             "ping.latency=" + num(r.ping.latency),
                             "download.bandwidth=" + num(r.download.bandwidth),
                             QStringLiteral("download.measured=")
                                 + (r.download.bandwidthMeasured ? "true" : "false"),
                             "download.bytes=" + num(r.download.bytes),
                             "download.elapsed=" + num(r.download.elapsed),
                             "upload.bandwidth=" + num(r.upload.bandwidth),
                             QStringLiteral("upload.measured=")
                                 + (r.upload.bandwidthMeasured ? "true" : "false"),
                             "upload.bytes=" + num(r.upload.bytes),
                             "upload.elapsed=" + num(r.upload.elapsed),
                             "resultId=" + r.resultId,
                             "url=" + r.url }
        + describe(r.server) + describe(r.interface);
    }
    default:
        return {};
    }
}

// A parse error gives a null document and a top-level array gives no object; in both cases
// object() yields an empty object instead of failing.
QJsonObject objectOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

// records() reads one message into a record and checks chosen fields. dispatch() hands one message
// to the window and compares every screen line.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void records_data();
    void records();
    void dispatch_data();
    void dispatch();
};

// The result path is removed both as a directory and as a plain file, so each row starts without
// it, whatever form an earlier row left behind.
void TestRecords::init()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"));
}

// Repeats init so nothing is left behind after the last row either.
void TestRecords::cleanup()
{
    init();
}

void TestRecords::records_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("json");
    // Fields that must read so; the others are not looked at.
    QTest::addColumn<QStringList>("fields");

    // Written without outer braces so it can be spliced with "," into both the test-start and the
    // result objects.
    const QString server = R"("server":{"id":"1234","name":"Loopback","location":"Here",)"
                           R"("country":"XX","host":"127.0.0.1:28081","ip":"127.0.0.1",)"
                           R"("port":28081})";
    const QString iface = R"("interface":{"internalIp":"10.0.0.2","name":"eth0",)"
                          R"("macAddr":"02:00:00:00:00:01","isVpn":true,"externalIp":"5.6.7.8"})";
    QTest::newRow("test start")
        << TestInfoKind::TestStart
        << R"({"type":"testStart","timestamp":"2024-05-01T10:00:00Z","isp":"Acme",)" + server + ","
            + iface + "}"
        << QStringList { "type=testStart",
                         "timestamp=2024-05-01T10:00:00Z",
                         "isp=Acme",
                         "server.id=1234",
                         "server.name=Loopback",
                         "server.location=Here",
                         "server.country=XX",
                         "server.host=127.0.0.1:28081",
                         "server.ip=127.0.0.1",
                         "server.port=28081",
                         "interface.internalIp=10.0.0.2",
                         "interface.name=eth0",
                         "interface.macAddr=02:00:00:00:00:01",
                         "interface.isVpn=true",
                         "interface.externalIp=5.6.7.8" };
    // A field of the wrong type reads as empty or zero rather than being converted: the numeric id
    // gives an empty text and the text port gives 0.
    QTest::newRow("numeric id, string port")
        << TestInfoKind::TestStart << R"({"type":"testStart","server":{"id":1234,"port":"8080"}})"
        << QStringList { "server.id=", "server.port=0" };
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value, so it does not fit and the
    // port reads 0.
    QTest::newRow("port beyond 32 bits")
        << TestInfoKind::TestStart << R"({"type":"testStart","server":{"port":4294967296}})"
        << QStringList { "server.port=0" };
    // An interface that is not an object leaves every interface field at its default, while the
    // other fields of the same message still read normally.
    QTest::newRow("interface is a string")
        << TestInfoKind::TestStart
        << R"({"type":"testStart","isp":"Acme","interface":"eth0","server":{"id":"7"}})"
        << QStringList { "isp=Acme", "server.id=7", "interface.name=", "interface.isVpn=false",
                         "interface.internalIp=" };
    QTest::newRow("isVpn not a boolean")
        << TestInfoKind::TestStart << R"({"interface":{"isVpn":1,"name":"tun0"}})"
        << QStringList { "interface.isVpn=false", "interface.name=tun0" };
    // Every field of a record has a default: empty text, 0, or false.
    QTest::newRow("empty object") << TestInfoKind::TestStart << "{}"
                                  << QStringList { "type=", "isp=", "server.id=", "server.port=0",
                                                   "interface.isVpn=false" };

    QTest::newRow("ping")
        << TestInfoKind::Ping
        << R"({"type":"ping","timestamp":"t","ping":{"jitter":0.5,"latency":12.3,"progress":0.4}})"
        << QStringList { "type=ping", "timestamp=t", "jitter=0.5", "latency=12.3", "progress=0.4" };
    // A missing number reads 0, while its neighbours in the same group still read.
    QTest::newRow("ping without latency")
        << TestInfoKind::Ping << R"({"type":"ping","ping":{"jitter":2}})"
        << QStringList { "latency=0", "jitter=2" };

    // A progress of 1.0 shows as "progress=1" because num drops the fraction.
    QTest::newRow("download")
        << TestInfoKind::Download
        << R"({"type":"download","download":{"bandwidth":12500000,"bytes":25000000,)"
           R"("progress":1.0,"elapsed":2000}})"
        << QStringList { "type=download",  "bandwidth=12500000", "measured=true",
                         "bytes=25000000", "progress=1",         "elapsed=2000" };
    // These three rows together show that measured follows whether bandwidth is present as a
    // number, not its value: missing or null gives false, while 0 gives true.
    QTest::newRow("no bandwidth") << TestInfoKind::Download
                                  << R"({"type":"download","download":{"bytes":10}})"
                                  << QStringList { "bandwidth=0", "measured=false", "bytes=10" };
    QTest::newRow("bandwidth null")
        << TestInfoKind::Upload << R"({"type":"upload","upload":{"bandwidth":null}})"
        << QStringList { "bandwidth=0", "measured=false" };
    QTest::newRow("bandwidth zero")
        << TestInfoKind::Upload << R"({"type":"upload","upload":{"bandwidth":0}})"
        << QStringList { "bandwidth=0", "measured=true" };
    // Text is not taken as a number, and a fractional elapsed reads 0, so elapsed only accepts
    // whole numbers; bytes in the same group still reads 10.
    QTest::newRow("bandwidth as text, elapsed with a fraction")
        << TestInfoKind::Download
        << R"({"type":"download","download":{"bandwidth":"100","elapsed":2.5,"bytes":10}})"
        << QStringList { "bandwidth=0", "measured=false", "elapsed=0", "bytes=10" };
    // A group that is not an object yields a record with all defaults, with only the top-level
    // type kept.
    QTest::newRow("download group is a number")
        << TestInfoKind::Download << R"({"type":"download","download":5})"
        << QStringList { "type=download", "bandwidth=0", "measured=false", "progress=0",
                         "elapsed=0" };
    QTest::newRow("download group is an array")
        << TestInfoKind::Download << R"({"type":"download","download":[{"bandwidth":5}]})"
        << QStringList { "bandwidth=0" };
    // A negative elapsed passes through unchanged.
    QTest::newRow("upload")
        << TestInfoKind::Upload
        << R"({"type":"upload","upload":{"bandwidth":131072,"bytes":1,"progress":0.5,)"
           R"("elapsed":-40}})"
        << QStringList { "type=upload", "bandwidth=131072", "bytes=1", "progress=0.5",
                         "elapsed=-40" };

    QTest::newRow("result") << TestInfoKind::Result
                            << R"({"type":"result","timestamp":"t","isp":"Acme","packetLoss":3,)"
                               R"("ping":{"jitter":1.5,"latency":9.25},)"
                               R"("download":{"bandwidth":1000,"bytes":2000,"elapsed":3000},)"
                               R"("upload":{"bandwidth":500,"bytes":600,"elapsed":700},)"
                               R"("result":{"id":"abc-123","url":"file:///r.html"},)"
            + server + "," + iface + "}"
                            << QStringList { "type=result",
                                             "timestamp=t",
                                             "isp=Acme",
                                             "packetLoss=3",
                                             "ping.jitter=1.5",
                                             "ping.latency=9.25",
                                             "download.bandwidth=1000",
                                             "download.measured=true",
                                             "download.bytes=2000",
                                             "download.elapsed=3000",
                                             "upload.bandwidth=500",
                                             "upload.measured=true",
                                             "upload.bytes=600",
                                             "upload.elapsed=700",
                                             "resultId=abc-123",
                                             "url=file:///r.html",
                                             "server.id=1234",
                                             "server.port=28081",
                                             "interface.isVpn=true",
                                             "interface.externalIp=5.6.7.8" };
    // Like elapsed, a fractional packet loss reads 0 instead of being rounded.
    QTest::newRow("packet loss with a fraction")
        << TestInfoKind::Result << R"({"type":"result","packetLoss":2.5})"
        << QStringList { "packetLoss=0" };
    // With no phase groups at all, both measured flags read false.
    QTest::newRow("no packet loss, no result group, no phases")
        << TestInfoKind::Result << R"({"type":"result"})"
        << QStringList { "packetLoss=0", "resultId=", "url=", "download.measured=false",
                         "upload.measured=false" };
    QTest::newRow("upload without bandwidth")
        << TestInfoKind::Result
        << R"({"type":"result","download":{"bandwidth":null},"upload":{"bytes":4}})"
        << QStringList { "download.measured=false", "upload.measured=false", "upload.bytes=4" };
    // A result group that is text leaves both the id and the url empty.
    QTest::newRow("result group is text")
        << TestInfoKind::Result << R"({"type":"result","result":"file:///r.html"})"
        << QStringList { "resultId=", "url=" };
}

void TestRecords::records()
{
    QFETCH(int, kind);
    QFETCH(QString, json);
    QFETCH(QStringList, fields);

    const QJsonObject obj = objectOf(json);
    // Only the literal "{}" may give an empty object. Any other row whose JSON failed to parse
    // stops here, instead of passing on default values.
    QVERIFY(!obj.isEmpty() || json == QLatin1String("{}"));
    const QStringList all = describeRecord(kind, obj);
    // Rows list a subset of fields, so each one only has to appear somewhere in the full list. On
    // failure the message shows every field that was read.
    for (const QString &field : fields)
        QVERIFY2(all.contains(field), qPrintable(field + " not in " + all.join(", ")));
}

void TestRecords::dispatch_data()
{
    // Each change is "label=value" and replaces the screen line with the same name.
    QTest::addColumn<QString>("msg");
    // What changes on screen; everything else stays as it was.
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("testStart") << R"({"type":"testStart","isp":"Acme"})"
                               << QStringList { "label_local_net_info=Acme" };
    // The type is matched without regard to letter case.
    QTest::newRow("TESTSTART") << R"({"type":"TESTSTART","isp":"Acme"})"
                               << QStringList { "label_local_net_info=Acme" };
    // The latency 12.3 shows as 12, so the screen drops the fraction.
    QTest::newRow("ping") << R"({"type":"ping","ping":{"latency":12.3}})"
                          << QStringList { "label_ping=12" };
    QTest::newRow("PING without group") << R"({"type":"PING"})" << QStringList { "label_ping=0" };
    // The speeds shown match bandwidth × 8 ÷ 1,000,000. For example, 12500000 gives 100, 131072
    // gives 1.048576 and is shown as 1.05, and 2.5e8 gives 2000.
    QTest::newRow("download") << R"({"type":"download","download":{"bandwidth":12500000}})"
                              << QStringList { "label_download_speed=100" };
    // A group that is not an object shows "-" rather than a speed of 0.
    QTest::newRow("download group is a number")
        << R"({"type":"download","download":5})" << QStringList { "label_download_speed=-" };
    QTest::newRow("upload") << R"({"type":"Upload","upload":{"bandwidth":131072}})"
                            << QStringList { "label_upload_speed=1.05" };
    // A result updates all its labels at once and also sets the page to 0. The URL label must hold
    // exactly what resultLink makes of the URL.
    QTest::newRow("result") << R"({"type":"result","packetLoss":3,"ping":{"latency":123.4},)"
                               R"("download":{"bandwidth":2.5e8},"upload":{"bandwidth":0},)"
                               R"("result":{"url":"file:///tmp/r.html"}})"
                            << QStringList { "label_ping=123",
                                             "label_download_speed=2000",
                                             "label_upload_speed=0",
                                             "label_packet_loss=3",
                                             "label_result_url="
                                                 + resultLink(QStringLiteral("file:///tmp/r.html")),
                                             "page=0" };

    // Each row below reaches no screen change: not one JSON object, a type that is not a known
    // text, or a log message.
    QTest::newRow("empty object") << "{}" << QStringList();
    QTest::newRow("array") << R"([{"type":"ping"}])" << QStringList();
    QTest::newRow("unknown type") << R"({"type":"pong","ping":{"latency":5}})" << QStringList();
    QTest::newRow("numeric type") << R"({"type":1,"ping":{"latency":5}})" << QStringList();
    QTest::newRow("two objects") << R"({"type":"ping"}{"type":"ping"})" << QStringList();
    QTest::newRow("broken") << R"({"type":"ping")" << QStringList();
    QTest::newRow("log line") << R"({"type":"log","level":"error","message":"no route"})"
                              << QStringList();
}

void TestRecords::dispatch()
{
    QFETCH(QString, msg);
    QFETCH(QStringList, changes);

    // The expected screen starts from a snapshot taken before the message arrives, so every line
    // outside the listed changes must stay as it was.
    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    QStringList expected = screen(window);
    for (const QString &change : changes) {
        // Only the part before the first "=" names the line, because a value such as the result
        // link may itself contain "=".
        const QString name = change.section(QLatin1Char('='), 0, 0);
        for (QString &line : expected) {
            if (line.section(QLatin1Char('='), 0, 0) == name)
                line = change;
        }
    }

    // The log row must emit a debug message matching "no route". Declaring it ignored keeps it out
    // of the output, and QtTest fails the row if the message never comes.
    if (msg.contains(QLatin1String("\"log\"")))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no route")));
    NetvaneTestAccess::handleTestMsg(window, msg);
    // The whole screen is compared, so a change to any label not listed in the row fails as well.
    QCOMPARE(screen(window), expected);
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
