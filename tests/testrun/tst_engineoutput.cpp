// From one engine message to the screen and the result file: the records,
// the dispatch by type, the display's texts and the day's file.
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "protocol/recordreader.h"
#include "protocol/speedformat.h"
#include "protocol/testinfokind.h"
#include "widgets/speedwidget.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

namespace {

QString num(double value)
{
    return QString::number(value, 'g', 10);
}

// Lists each server field with a "server." prefix, with the port formatted through num.
QStringList describe(const SpeedTestServerInfo &s)
{
    return {
        "server.id=" + s.id,           "server.name=" + s.name, "server.location=" + s.location,
        "server.country=" + s.country, "server.host=" + s.host, "server.ip=" + s.ip,
        "server.port=" + num(s.port)
    };
}

// isVpn is written as "true" or "false", so a row can name the default as well as a set value.
QStringList describe(const SpeedTestInterfaceInfo &i)
{
    return { "interface.internalIp=" + i.internalIp, "interface.name=" + i.name,
             "interface.macAddr=" + i.macAddr,
             QStringLiteral("interface.isVpn=") + (i.isVpn ? "true" : "false"),
             "interface.externalIp=" + i.externalIp };
}

// Download and upload records go through one template because the same six fields are read from
// both.
template<typename Transfer>
QStringList describeTransfer(const Transfer &r)
{
    return {
        "type=" + r.type,        "timestamp=" + r.timestamp,    "bandwidth=" + num(r.bandwidth),
        "bytes=" + num(r.bytes), "progress=" + num(r.progress), "elapsed=" + num(r.elapsed)
    };
}

// Every field of the record of the message's kind as "name=value".
QStringList describeRecord(int kind, const QJsonObject &obj)
{
    // Each kind is read with its own reader and all of its fields are listed, so a row only needs
    // to name the fields it checks. An unknown kind lists nothing, which makes any expected field
    // fail.
    switch (kind) {
    case TestInfoKind::TestStart: {
        const SpeedTestBaseInfo r = readTestStart(obj);
        // The start record adds the isp and the nested server and interface groups.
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
    // Nested groups are flattened with prefixes such as "ping." and "download.", and the result
    // group's id and url appear as resultId and url.
    case TestInfoKind::Result: {
        const SpeedTestResult r = readResult(obj);
        return QStringList { "type=" + r.type,
                             "timestamp=" + r.timestamp,
                             "packetLoss=" + r.packetLoss,
                             "isp=" + r.isp,
                             "ping.jitter=" + num(r.ping.jitter),
                             "ping.latency=" + num(r.ping.latency),
                             "download.bandwidth=" + num(r.download.bandwidth),
                             "download.bytes=" + num(r.download.bytes),
                             "download.elapsed=" + num(r.download.elapsed),
                             "upload.bandwidth=" + num(r.upload.bandwidth),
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

// Text that does not parse, or that parses to an array, gives an empty object here.
QJsonObject objectOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Finds a child label by its object name, which is how every test here reaches the window's
// widgets.
QLabel *label(Netvane &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name));
}

// In this stack, page 0 is the start page and page 1 is the gauge.
QStackedWidget *pages(Netvane &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
}

SpeedWidget *gauge(Netvane &window)
{
    return window.findChild<SpeedWidget *>(QStringLiteral("widget_speed_board"));
}

// What the window shows, as "name=value" lines.
QStringList screen(Netvane &window)
{
    // The six labels come in a fixed order, followed by the page line; QCOMPARE on two lists
    // compares them position by position, so both sides must be built by this function.
    QStringList lines;
    for (const char *name : { "label_ping", "label_download_speed", "label_upload_speed",
                              "label_local_net_info", "label_packet_loss", "label_result_url" })
        lines << QLatin1String(name) + QLatin1Char('=') + label(window, name)->text();
    lines << QStringLiteral("page=%1").arg(pages(window)->currentIndex());
    return lines;
}

// Puts every label on a marker and the gauge page up, so any change shows.
void markScreen(Netvane &window)
{
    // "?" is never a text the display writes, so even a write of a default such as "0" or "-"
    // shows as a change; putting page 1 up lets a result's return to page 0 show.
    for (const char *name : { "label_ping", "label_download_speed", "label_upload_speed",
                              "label_local_net_info", "label_packet_loss", "label_result_url" })
        label(window, name)->setText(QStringLiteral("?"));
    pages(window)->setCurrentIndex(1);
}

// Returns an empty string when the file cannot be opened, so a missing file compares equal to an
// empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Qt Test runs init before and cleanup after each test slot below, and each *_data slot feeds rows
// to the slot of the same name without the suffix.
class TestEngineOutput : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void records_data();
    void records();

    void dispatch_data();
    void dispatch();

    void speedTexts_data();
    void speedTexts();
    void units_data();
    void units();
    void latencyTexts_data();
    void latencyTexts();
    void resultLinks_data();
    void resultLinks();

    void gaugeNeedle_data();
    void gaugeNeedle();
    void recordOfAnotherKindShowsDefaults();

    void resultFile();
    void unwritableResultFolder();
};

// Removes both the result folder and a plain file of the same name, since removeRecursively leaves
// a file alone; either leftover would change whether the next test can write.
void TestEngineOutput::init()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"));
}

// Clears the same location after each test, so nothing is left beside the program.
void TestEngineOutput::cleanup()
{
    init();
}

// Each row gives a message kind, its JSON, and the fields that must read as listed.
void TestEngineOutput::records_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("json");
    // Fields that must read so; the others are not looked at.
    QTest::addColumn<QStringList>("fields");

    // The server and interface groups are shared by the start row and the full result row.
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
    // A numeric id is not taken as text and a text port is not taken as a number: the id reads
    // empty and the port reads 0.
    QTest::newRow("numeric id, string port")
        << TestInfoKind::TestStart << R"({"type":"testStart","server":{"id":1234,"port":"8080"}})"
        << QStringList { "server.id=", "server.port=0" };
    // 4294967296 is 2^32; the reader gives 0 rather than a wrapped or clipped port.
    QTest::newRow("port beyond 32 bits")
        << TestInfoKind::TestStart << R"({"type":"testStart","server":{"port":4294967296}})"
        << QStringList { "server.port=0" };
    // An interface of the wrong type gives a default interface, while the top-level isp and the
    // server group are still read.
    QTest::newRow("interface is a string")
        << TestInfoKind::TestStart
        << R"({"type":"testStart","isp":"Acme","interface":"eth0","server":{"id":"7"}})"
        << QStringList { "isp=Acme", "server.id=7", "interface.name=", "interface.isVpn=false",
                         "interface.internalIp=" };
    // Only a JSON boolean sets isVpn, so the number 1 gives false; the name beside it is still
    // read.
    QTest::newRow("isVpn not a boolean")
        << TestInfoKind::TestStart << R"({"interface":{"isVpn":1,"name":"tun0"}})"
        << QStringList { "interface.isVpn=false", "interface.name=tun0" };
    // With nothing present, every text reads empty, the port 0 and isVpn false.
    QTest::newRow("empty object") << TestInfoKind::TestStart << "{}"
                                  << QStringList { "type=", "isp=", "server.id=", "server.port=0",
                                                   "interface.isVpn=false" };

    // type and timestamp come from the top level, and the figures come from the nested ping group.
    QTest::newRow("ping")
        << TestInfoKind::Ping
        << R"({"type":"ping","timestamp":"t","ping":{"jitter":0.5,"latency":12.3,"progress":0.4}})"
        << QStringList { "type=ping", "timestamp=t", "jitter=0.5", "latency=12.3", "progress=0.4" };
    // A missing latency reads 0, while the jitter beside it is still read.
    QTest::newRow("ping without latency")
        << TestInfoKind::Ping << R"({"type":"ping","ping":{"jitter":2}})"
        << QStringList { "latency=0", "jitter=2" };

    // A progress of 1.0 prints as "1" through num.
    QTest::newRow("download")
        << TestInfoKind::Download
        << R"({"type":"download","download":{"bandwidth":12500000,"bytes":25000000,)"
           R"("progress":1.0,"elapsed":2000}})"
        << QStringList { "type=download", "bandwidth=12500000", "bytes=25000000", "progress=1",
                         "elapsed=2000" };
    // A number given as text is not converted, so "100" gives bandwidth 0; an elapsed value with a
    // fraction also gives 0, while bytes are still read.
    QTest::newRow("bandwidth as text, elapsed with a fraction")
        << TestInfoKind::Download
        << R"({"type":"download","download":{"bandwidth":"100","elapsed":2.5,"bytes":10}})"
        << QStringList { "bandwidth=0", "elapsed=0", "bytes=10" };
    // A group that is not an object leaves every figure at 0, but the top-level type is still
    // read.
    QTest::newRow("download group is a number")
        << TestInfoKind::Download << R"({"type":"download","download":5})"
        << QStringList { "type=download", "bandwidth=0", "progress=0", "elapsed=0" };
    // An array group is not searched for the object inside it.
    QTest::newRow("download group is an array")
        << TestInfoKind::Download << R"({"type":"download","download":[{"bandwidth":5}]})"
        << QStringList { "bandwidth=0" };
    // A negative elapsed value is kept as -40.
    QTest::newRow("upload")
        << TestInfoKind::Upload
        << R"({"type":"upload","upload":{"bandwidth":131072,"bytes":1,"progress":0.5,)"
           R"("elapsed":-40}})"
        << QStringList { "type=upload", "bandwidth=131072", "bytes=1", "progress=0.5",
                         "elapsed=-40" };

    // Every field of the result is checked, together with a sample of the shared server and
    // interface fields.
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
                                             "download.bytes=2000",
                                             "download.elapsed=3000",
                                             "upload.bandwidth=500",
                                             "upload.bytes=600",
                                             "upload.elapsed=700",
                                             "resultId=abc-123",
                                             "url=file:///r.html",
                                             "server.id=1234",
                                             "server.port=28081",
                                             "interface.isVpn=true",
                                             "interface.externalIp=5.6.7.8" };
    // A fractional packet loss reads as 0, neither 2 nor 3.
    QTest::newRow("packet loss with a fraction")
        << TestInfoKind::Result << R"({"type":"result","packetLoss":2.5})"
        << QStringList { "packetLoss=0" };
    // With no packetLoss and no result group, packet loss reads 0 and the id and url read empty.
    QTest::newRow("no packet loss, no result group")
        << TestInfoKind::Result << R"({"type":"result"})"
        << QStringList { "packetLoss=0", "resultId=", "url=" };
    // A result group given as text leaves the url empty, even though the text is an address.
    QTest::newRow("result group is text")
        << TestInfoKind::Result << R"({"type":"result","result":"file:///r.html"})"
        << QStringList { "resultId=", "url=" };
}

// Reads the row's JSON into the record for its kind and checks that each listed field appears
// among that record's fields.
void TestEngineOutput::records()
{
    QFETCH(int, kind);
    QFETCH(QString, json);
    QFETCH(QStringList, fields);

    const QJsonObject obj = objectOf(json);
    // Guards the row itself: JSON that fails to parse would give an empty object and pass as
    // defaults, so an empty object is allowed only for the literal "{}".
    QVERIFY(!obj.isEmpty() || json == QLatin1String("{}"));
    const QStringList all = describeRecord(kind, obj);
    // Fields the row does not list are not compared; on failure the message shows every field that
    // was read.
    for (const QString &field : fields)
        QVERIFY2(all.contains(field), qPrintable(field + " not in " + all.join(", ")));
}

// Each row gives a message and the "name=value" lines it changes in screen's list.
void TestEngineOutput::dispatch_data()
{
    QTest::addColumn<QString>("msg");
    // What changes on screen; everything else stays as it was.
    QTest::addColumn<QStringList>("changes");

    // A start message writes only the isp, into label_local_net_info.
    QTest::newRow("testStart") << R"({"type":"testStart","isp":"Acme"})"
                               << QStringList { "label_local_net_info=Acme" };
    // Type names match regardless of case: TESTSTART here, and PING and Upload below, are handled
    // like their lower-case forms.
    QTest::newRow("TESTSTART") << R"({"type":"TESTSTART","isp":"Acme"})"
                               << QStringList { "label_local_net_info=Acme" };
    // A latency of 12.3 shows as "12".
    QTest::newRow("ping") << R"({"type":"ping","ping":{"latency":12.3}})"
                          << QStringList { "label_ping=12" };
    // A ping message with no ping group still writes the default "0".
    QTest::newRow("PING without group") << R"({"type":"PING"})" << QStringList { "label_ping=0" };
    QTest::newRow("download") << R"({"type":"download","download":{"bandwidth":12500000}})"
                              << QStringList { "label_download_speed=100" };
    // A download group that is a number writes "0".
    QTest::newRow("download group is a number")
        << R"({"type":"download","download":5})" << QStringList { "label_download_speed=0" };
    // 131072 B/s is 1.048576 Mbps, which shows as "1.05".
    QTest::newRow("upload") << R"({"type":"Upload","upload":{"bandwidth":131072}})"
                            << QStringList { "label_upload_speed=1.05" };
    // A result writes the ping, both speeds, the packet loss and the link, and returns to page 0,
    // while label_local_net_info keeps its marker. 2.5e8 B/s is 2000 Mbps, and an upload of 0
    // shows as "0".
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

    // None of these rows change anything, because each lacks an object or a known type.
    QTest::newRow("empty object") << "{}" << QStringList();
    QTest::newRow("array") << R"([{"type":"ping"}])" << QStringList();
    QTest::newRow("unknown type") << R"({"type":"pong","ping":{"latency":5}})" << QStringList();
    QTest::newRow("numeric type") << R"({"type":1,"ping":{"latency":5}})" << QStringList();
    // Two objects back to back do not parse as one document, so neither of them is shown.
    QTest::newRow("two objects") << R"({"type":"ping"}{"type":"ping"})" << QStringList();
    QTest::newRow("broken") << R"({"type":"ping")" << QStringList();
    // A log message changes nothing on screen, and its text goes to the debug output instead.
    QTest::newRow("log line") << R"({"type":"log","level":"error","message":"no route"})"
                              << QStringList();
}

// Starts from the markers and builds the expected screen by applying the row's changes to it, so
// any other write fails the row.
void TestEngineOutput::dispatch()
{
    QFETCH(QString, msg);
    QFETCH(QStringList, changes);

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    QStringList expected = screen(window);
    // Each change replaces the line with the same name; the name is the text before the first "=",
    // so the link's own "=" signs do not split it wrongly.
    for (const QString &change : changes) {
        const QString name = change.section(QLatin1Char('='), 0, 0);
        for (QString &line : expected) {
            if (line.section(QLatin1Char('='), 0, 0) == name)
                line = change;
        }
    }

    // Qt Test fails the row unless a debug message matching "no route" is printed.
    if (msg.contains(QLatin1String("\"log\"")))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no route")));
    NetvaneTestAccess::handleTestMsg(window, msg);
    // The whole screen is compared, so a write to any label the row does not list makes it fail.
    QCOMPARE(screen(window), expected);
}

void TestEngineOutput::speedTexts_data()
{
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("gaugeValue");

    // 1 Mbps is 1,000,000 bit/s.
    QTest::newRow("100 Mbps") << 12500000.0 << "100" << 100.0;
    // 131072 × 8 = 1,048,576 bit/s: the text shows "1.05" and the gauge gets 1.048576.
    QTest::newRow("1 Mibit/s") << 131072.0 << "1.05" << 1.048576;
    QTest::newRow("zero") << 0.0 << "0" << 0.0;
    // 1234567 × 8 = 9,876,536 bit/s, so 9.876536 Mbps rounds to "9.88".
    QTest::newRow("two decimals") << 1234567.0 << "9.88" << 9.876536;
    QTest::newRow("just under 1000") << 124998750.0 << "999.99" << 999.99;
    // 124999900 × 8 = 999,999,200 bit/s; 999.9992 rounds at two decimals to 1000.00, which shows
    // as "1000".
    QTest::newRow("rounds to 1000") << 124999900.0 << "1000" << 999.9992;
    QTest::newRow("1 Gbps") << 125000000.0 << "1000" << 1000.0;
    // Beyond 999 nothing is capped and no decimals are shown.
    QTest::newRow("2 Gbps") << 2.5e8 << "2000" << 2000.0;
    // 312512345 × 8 = 2,500,098,760 bit/s: the text has no decimals and the gauge keeps
    // 2500.09876.
    QTest::newRow("2.5 Gbps with a fraction") << 312512345.0 << "2500" << 2500.09876;
    QTest::newRow("800 Gbps") << 1e11 << "800000" << 800000.0;
    QTest::newRow("negative") << -12500000.0 << "-100" << -100.0;
}

void TestEngineOutput::speedTexts()
{
    QFETCH(double, bytesPerSecond);
    QFETCH(QString, text);
    QFETCH(double, gaugeValue);

    QCOMPARE(speedText(bytesPerSecond), text);
    // Single precision: a relative error of a few parts in ten million.
    const double got = ::gaugeValue(bytesPerSecond);
    // The allowed error is the larger of 1e-6 and a millionth of the expected value, for example
    // 0.8 at 800000.
    QVERIFY2(qAbs(got - gaugeValue) <= qMax(1e-6, qAbs(gaugeValue) * 1e-6),
             qPrintable(QString::number(got, 'g', 12)));
}

void TestEngineOutput::units_data()
{
    QTest::addColumn<float>("bytesPerSecond");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("unit");
    QTest::addColumn<float>("expected");

    // Code 0 turns bytes into bits: 1000 × 8 = 8000.
    QTest::newRow("bit/s") << 1000.0f << 2 << 0 << 8000.0f;
    QTest::newRow("B/s") << 1000.0f << 2 << 1 << 1000.0f;
    QTest::newRow("kbit/s") << 1000.0f << 2 << 2 << 8.0f;
    // Code 3 divides by 1024: 0.9765625, rounded to 0.98.
    QTest::newRow("KiB/s") << 1000.0f << 2 << 3 << 0.98f;
    QTest::newRow("Mbit/s") << 12500000.0f << 2 << 4 << 100.0f;
    QTest::newRow("MiB/s") << 1048576.0f << 2 << 5 << 1.0f;
    QTest::newRow("Gbit/s") << 125000000.0f << 2 << 6 << 1.0f;
    QTest::newRow("GiB/s") << 1073741824.0f << 2 << 7 << 1.0f;
    // An unlisted code only rounds the bytes per second: 1234.5678 becomes 1234.57.
    QTest::newRow("unknown code") << 1234.5678f << 2 << 9 << 1234.57f;
    // Zero decimals round 1234.5678 to 1235.
    QTest::newRow("no decimals") << 1234.5678f << 0 << 1 << 1235.0f;
}

void TestEngineOutput::units()
{
    QFETCH(float, bytesPerSecond);
    QFETCH(int, decimals);
    QFETCH(int, unit);
    QFETCH(float, expected);
    QCOMPARE(convertSpeed(bytesPerSecond, decimals, unit), expected);
}

void TestEngineOutput::latencyTexts_data()
{
    QTest::addColumn<double>("latency");
    QTest::addColumn<QString>("text");

    // In these rows, values under 10 keep one decimal and larger ones none.
    QTest::newRow("12.345") << 12.345 << "12";
    QTest::newRow("5.67") << 5.67 << "5.7";
    QTest::newRow("0.8") << 0.8 << "0.8";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("99.4") << 99.4 << "99";
    // 99.6 rounds up into three digits and shows as "100".
    QTest::newRow("99.6") << 99.6 << "100";
    QTest::newRow("123.4") << 123.4 << "123";
    QTest::newRow("2345.6") << 2345.6 << "2346";
    QTest::newRow("a nanosecond") << 0.000001 << "0";
}

void TestEngineOutput::latencyTexts()
{
    QFETCH(double, latency);
    QFETCH(QString, text);
    QCOMPARE(latencyText(latency), text);
}

void TestEngineOutput::resultLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("href");

    QTest::newRow("file") << "file:///home/u/report.html"
                          << "file:///home/u/report.html";
    QTest::newRow("empty") << ""
                           << "";
    // Quotes, angle brackets and the ampersand become entities, so the address cannot leave the
    // single-quoted href.
    QTest::newRow("markup") << R"(x'><img src=y onerror="a&b">)"
                            << "x&#39;&gt;&lt;img src=y onerror=&quot;a&amp;b&quot;&gt;";
}

void TestEngineOutput::resultLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, href);
    // The escaped address goes into a single-quoted href around a fixed grey label; an empty
    // address gives an empty href.
    QCOMPARE(resultLink(url),
             "<a href='" + href + "'><span style='color:#9193A8;text-decoration:none;'>"
                 + QString::fromUtf8("测试结果") + "</span></a>");
}

void TestEngineOutput::gaugeNeedle_data()
{
    // mode 0 is download and 1 is upload; page 0 is the start page and 1 the gauge.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("record");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");

    SpeedTestDownloadInfo download;
    download.bandwidth = 12500000;
    download.progress = 0.999;
    // 100 Mbps at progress 0.999: the phase is running, so the needle shows 100.
    QTest::newRow("download under way")
        << TestInfoKind::Download << QVariant::fromValue(download) << 100.0 << 0 << 1;
    // The finished download returns the needle to 0 and keeps the gauge page up.
    download.progress = 1.0;
    QTest::newRow("download done")
        << TestInfoKind::Download << QVariant::fromValue(download) << 0.0 << 0 << 1;

    SpeedTestUploadInfo upload;
    upload.bandwidth = 2.5e8;
    upload.progress = 1.0;
    // A finished upload of 2000 Mbps keeps the needle at 2000, in mode 1.
    QTest::newRow("upload done") << TestInfoKind::Upload << QVariant::fromValue(upload) << 2000.0
                                 << 1 << 1;

    SpeedTestResult result;
    result.download.bandwidth = 12500000;
    // A result returns the needle to 0 in mode 0 and brings back the start page.
    QTest::newRow("result") << TestInfoKind::Result << QVariant::fromValue(result) << 0.0 << 0 << 0;
}

void TestEngineOutput::gaugeNeedle()
{
    QFETCH(int, kind);
    QFETCH(QVariant, record);
    QFETCH(double, value);
    QFETCH(int, mode);
    QFETCH(int, page);

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    // The gauge page and a needle at 55 in the other mode are set first, so every checked value
    // must come from showTestInfo.
    pages(window)->setCurrentIndex(1);
    // The needle starts somewhere else, in the other mode.
    gauge(window)->updateValue(55.0, 1 - mode);

    NetvaneTestAccess::showTestInfo(window, kind, record);
    QCOMPARE(gauge(window)->value(), value);
    QCOMPARE(gauge(window)->mode(), mode);
    QCOMPARE(pages(window)->currentIndex(), page);
}

// Hands showTestInfo a download record for other kinds; the window then uses a default record of
// the kind named.
void TestEngineOutput::recordOfAnotherKindShowsDefaults()
{
    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    SpeedTestDownloadInfo download;
    download.bandwidth = 12500000;

    NetvaneTestAccess::showTestInfo(window, TestInfoKind::Ping, QVariant::fromValue(download));
    // The default ping record has latency 0, shown as "0".
    QCOMPARE(label(window, "label_ping")->text(), QStringLiteral("0"));
    NetvaneTestAccess::showTestInfo(window, TestInfoKind::Upload, QVariant::fromValue(download));
    // The default upload record shows "0".
    QCOMPARE(label(window, "label_upload_speed")->text(), QStringLiteral("0"));
    // Codes 4 to 6 are not assigned.
    const QStringList before = screen(window);
    NetvaneTestAccess::showTestInfo(window, 4, QVariant::fromValue(download));
    // Code 4 leaves every label and the page unchanged.
    QCOMPARE(screen(window), before);
}

void TestEngineOutput::resultFile()
{
    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    const QString path = todaysResultPath();
    // init has removed the folder, so the window must create it.
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    // Keys the window never reads are kept; the file is compact with its
    // keys sorted, whatever order the engine wrote them in.
    NetvaneTestAccess::handleTestMsg(
        window,
        R"({"zeta":true,"type":"result","ping":{"low":1.5,"latency":2},)"
        R"("extra":{"b":[1,"two"],"a":null},"result":{"url":"file:///r.html","id":"x"}})");
    // Nested objects are sorted too, the null and the mixed array are kept, and no spaces are
    // added.
    QCOMPARE(readAll(path),
             QStringLiteral(R"({"extra":{"a":null,"b":[1,"two"]},"ping":{"latency":2,"low":1.5},)"
                            R"("result":{"id":"x","url":"file:///r.html"},"type":"result",)"
                            R"("zeta":true})"));

    // A later result of the day replaces the file as a whole.
    NetvaneTestAccess::handleTestMsg(window, R"({"type":"RESULT","isp":"B"})");
    // The type "RESULT" in capitals still counts as a result, and the file holds only the newer
    // message.
    QCOMPARE(readAll(path), QStringLiteral(R"({"isp":"B","type":"RESULT"})"));
    // Both results went to the same file name, so the folder holds exactly one file.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList { QFileInfo(path).fileName() });
}

void TestEngineOutput::unwritableResultFolder()
{
    // A plain file where the folder should be: nothing can be created in it,
    // whoever runs the test.
    const QString folder = QCoreApplication::applicationDirPath() + "/speed_test_result";
    QFile blocker(folder);
    // Opening for writing creates the empty file that blocks the folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    // Qt Test fails the test unless exactly this warning is printed.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    NetvaneTestAccess::handleTestMsg(
        window, R"({"type":"result","ping":{"latency":5.67},"download":{"bandwidth":12500000}})");

    // The result was shown before the save failed, and stays.
    QCOMPARE(label(window, "label_ping")->text(), QStringLiteral("5.7"));
    // 5.67 shows as "5.7" and 12,500,000 B/s as "100".
    QCOMPARE(label(window, "label_download_speed")->text(), QStringLiteral("100"));
    QCOMPARE(pages(window)->currentIndex(), 0);
    // The blocking file is left in place and is not replaced by a folder.
    QVERIFY(QFileInfo(folder).isFile());
}

// Creates the application object the window needs and runs the test slots in the order they are
// declared.
QTEST_MAIN(TestEngineOutput)
#include "tst_engineoutput.moc"
