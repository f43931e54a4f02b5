// The server-list request: what goes on the wire, and what the listener gets
// back for each kind of answer.
#include "httptestserver.h"
#include "servers/qhttpmanager.h"
#include "servers/qrequesttimer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// Reaches the manager's reply so a test can shorten its countdown instead of
// waiting a minute.
class QHttpManagerTestAccess
{
public:
    // Takes the first QNetworkReply child of the manager's network manager, which is where Qt
    // parents the replies it creates. It gives false when no request is in flight, so it must be
    // called after requestServerList.
    static bool restartTimer(QHttpManager &manager, int timeoutMs)
    {
        QNetworkReply *reply = manager.m_networkManager->findChild<QNetworkReply *>();
        if (!reply)
            return false;
        manager.m_requestTimer->startRequestTimer(reply, timeoutMs);
        return true;
    }
};

class TstHttpManager : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void answerReachesListener_data();
    void answerReachesListener();
    void redirectIsNotFollowed();
    void refusedConnectionGivesEmptyString();
    void silentServerIsCancelledOnce();
    void answerInTimeIsLeftAlone();
};

namespace {

// The strings emitted for one request, once it has answered.
QList<QString> emittedTexts(const QSignalSpy &spy)
{
    // The first argument of each emission, in order. Comparing the whole list also catches a
    // second emission.
    QList<QString> texts;
    for (const QList<QVariant> &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

} // namespace

void TstHttpManager::cleanup()
{
    // Runs after every test, so no manager built later picks up the URL of a server that has
    // already closed.
    qunsetenv("NETVANE_SETTINGS_URL");
}

void TstHttpManager::requestOnTheWire_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QByteArray>("expectedTarget");
    // The target is the base path plus a fixed script path, with zone taken from the argument; v
    // and lang stay at 1.
    QTest::newRow("zone 0") << "/client/" << 0
                            << QByteArray("/client/desktop/marlin/speedtest_server_settings.php"
                                          "?v=1&zone=0&lang=1");
    QTest::newRow("zone 1") << "/client/" << 1
                            << QByteArray("/client/desktop/marlin/speedtest_server_settings.php"
                                          "?v=1&zone=1&lang=1");
    QTest::newRow("deeper base path")
        << "/api/v2/client/" << 1
        << QByteArray("/api/v2/client/desktop/marlin/speedtest_server_settings.php"
                      "?v=1&zone=1&lang=1");
}

void TstHttpManager::requestOnTheWire()
{
    QFETCH(QString, basePath);
    QFETCH(int, zone);
    QFETCH(QByteArray, expectedTarget);
    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(HttpTestServer::response(200, "<settings/>"));
    // Set before requestServerList, so the request goes to this test's server.
    qputenv("NETVANE_SETTINGS_URL", server.url(basePath).toUtf8());

    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(zone);
    // QTRY_COMPARE keeps processing events until the check holds or its default timeout of five
    // seconds ends.
    QTRY_COMPARE(spy.count(), 1);

    QCOMPARE(server.requests().size(), 1);
    const QByteArray head = server.requests().first();
    QCOMPARE(HttpTestServer::requestLine(head), "GET " + expectedTarget + " HTTP/1.1");
    // Expects a Content-Type header even though the request is a GET with no body.
    QCOMPARE(HttpTestServer::header(head, "Content-Type"), QByteArray("application/xml"));
    // The Host header must carry the port, not just the address.
    QCOMPARE(HttpTestServer::header(head, "Host"),
             "127.0.0.1:" + QByteArray::number(server.serverPort()));
}

void TstHttpManager::answerReachesListener_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    // The mode column is stored as an int and cast back to Mode in the test.
    const int answer = int(HttpTestServer::Mode::Answer);
    const QByteArray xml = "<settings><servers><server id=\"1\"/></servers></settings>";

    QTest::newRow("document") << HttpTestServer::response(200, xml) << answer
                              << QString::fromUtf8(xml);
    // A body of exactly "null" gives an empty string. The next two rows show that "null\n" and
    // "NULL" are passed on unchanged.
    QTest::newRow("null") << HttpTestServer::response(200, "null") << answer << QString();
    QTest::newRow("null and a line break")
        << HttpTestServer::response(200, "null\n") << answer << QStringLiteral("null\n");
    QTest::newRow("NULL in capitals")
        << HttpTestServer::response(200, "NULL") << answer << QStringLiteral("NULL");
    QTest::newRow("empty body") << HttpTestServer::response(200, "") << answer << QString();
    // Any status other than 200 gives an empty string, even when a body comes with it.
    QTest::newRow("404") << HttpTestServer::response(404, xml) << answer << QString();
    QTest::newRow("500") << HttpTestServer::response(500, xml) << answer << QString();
    QTest::newRow("UTF-8 text") << HttpTestServer::response(200, "<s sponsor=\"北京\"/>") << answer
                                << QStringLiteral("<s sponsor=\"北京\"/>");
    // The 9-byte body "<a/>\0<b/>" comes out as "<a/>", so text after a zero byte is lost.
    QTest::newRow("zero byte ends the text")
        << HttpTestServer::response(200, QByteArray("<a/>\0<b/>", 9)) << answer
        << QStringLiteral("<a/>");
    QTest::newRow("hang-up without an answer")
        << QByteArray() << int(HttpTestServer::Mode::HangUp) << QString();
}

void TstHttpManager::answerReachesListener()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(answer);
    server.setMode(HttpTestServer::Mode(mode));
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(1);
    QTRY_COMPARE(spy.count(), 1);
    // Exactly one emission, with the expected text.
    QCOMPARE(emittedTexts(spy), QList<QString>() << expected);
}

void TstHttpManager::redirectIsNotFollowed()
{
    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(HttpTestServer::response(
        302, "moved", "Location: " + server.url(QStringLiteral("/elsewhere/")).toUtf8() + "\r\n"));
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(emittedTexts(spy), QList<QString>() << QStringLiteral("moved"));
    // Leaves time for a redirected request to arrive before counting.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 1);
}

void TstHttpManager::refusedConnectionGivesEmptyString()
{
    quint16 port = 0;
    {
        // The probe stops listening at the end of this scope, so the connection below is expected
        // to be refused.
        HttpTestServer probe; // a port that was free a moment ago
        QVERIFY(probe.start());
        port = probe.serverPort();
    }
    qputenv("NETVANE_SETTINGS_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/client/");
    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(emittedTexts(spy), QList<QString>() << QString());
}

void TstHttpManager::silentServerIsCancelledOnce()
{
    HttpTestServer server;
    QVERIFY(server.start());
    server.setMode(HttpTestServer::Mode::Silent);
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(1);
    // The head must have been read before the timer is shortened, so the reply exists and the
    // cancel is what ends the request.
    QTRY_COMPARE(server.requests().size(), 1); // accepted and read, never answered
    // Cuts the countdown to 150 ms.
    QVERIFY(QHttpManagerTestAccess::restartTimer(manager, 150));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(emittedTexts(spy), QList<QString>() << QString());
    // An answer that comes after the cancel is not passed on.
    server.answerWaiting(HttpTestServer::response(200, "<settings/>"));
    // Leaves time for any late answer to be emitted.
    QTest::qWait(300);
    QCOMPARE(spy.count(), 1);
}

void TstHttpManager::answerInTimeIsLeftAlone()
{
    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(HttpTestServer::response(200, "<settings/>"));
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(1);
    // The countdown is restarted at 300 ms just after the request; the server answers before it
    // runs out.
    QVERIFY(QHttpManagerTestAccess::restartTimer(manager, 300));
    QTRY_COMPARE(spy.count(), 1);
    // A second emission when the countdown runs out would show up in the list compared below.
    QTest::qWait(500); // past the countdown
    QCOMPARE(emittedTexts(spy), QList<QString>() << QStringLiteral("<settings/>"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstHttpManager)
#include "tst_httpmanager.moc"
