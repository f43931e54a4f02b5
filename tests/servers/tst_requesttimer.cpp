// The request timer on its own: which reply it watches and what it cancels.
#include "httptestserver.h"
#include "servers/qrequesttimer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// Each test gets a fresh server and network manager from init() and loses them in cleanup(). So a
// reply, the server state or a timer never carries over from one test to the next.
class TstRequestTimer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cancelsRunningReplyOnce();
    void newStartReplacesWatchedReply();
    void finishedOrNullReplyKeepsCountdown();

private:
    QNetworkReply *get();

    HttpTestServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

void TstRequestTimer::init()
{
    m_server = new HttpTestServer;
    QVERIFY(m_server->start());
    // In Silent mode the server takes the request and sends nothing back. A reply therefore stays
    // running until the timer aborts it.
    m_server->setMode(HttpTestServer::Mode::Silent);
    m_network = new QNetworkAccessManager;
}

void TstRequestTimer::cleanup()
{
    delete m_network;
    delete m_server;
}

QNetworkReply *TstRequestTimer::get()
{
    return m_network->get(QNetworkRequest(QUrl(m_server->url())));
}

void TstRequestTimer::cancelsRunningReplyOnce()
{
    QNetworkReply *reply = get();
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QRequestTimer timer;
    timer.startRequestTimer(reply, 100);
    // The server must see the request first. This shows the reply was really in flight when the
    // countdown cancelled it.
    QTRY_COMPARE(m_server->requests().size(), 1);
    QTRY_COMPARE(finished.count(), 1);
    // The abort after 100 ms is reported as OperationCanceledError, not as a network failure.
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // Waiting three times the timeout shows the countdown fires only once: finished is not emitted
    // a second time.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
}

void TstRequestTimer::newStartReplacesWatchedReply()
{
    QNetworkReply *first = get();
    QNetworkReply *second = get();
    QSignalSpy firstFinished(first, &QNetworkReply::finished);
    QSignalSpy secondFinished(second, &QNetworkReply::finished);
    QRequestTimer timer;
    timer.startRequestTimer(first, 100);
    // The second start drops the first reply from the watch. Only the second reply is cancelled,
    // after its own 200 ms.
    timer.startRequestTimer(second, 200);
    QTRY_COMPARE(secondFinished.count(), 1);
    QCOMPARE(second->error(), QNetworkReply::OperationCanceledError);
    // By now it is well past the first reply's 100 ms. The first reply is still running, so its
    // countdown was dropped and not kept alongside the new one.
    QTest::qWait(200);
    QCOMPARE(firstFinished.count(), 0);
    QVERIFY(first->isRunning());
}

void TstRequestTimer::finishedOrNullReplyKeepsCountdown()
{
    // This reply gets a real answer and finishes before the timer ever sees it. The server then
    // goes silent again, so the next request hangs.
    m_server->setAnswer(HttpTestServer::response(200, "done"));
    QNetworkReply *answered = get();
    QTRY_VERIFY(answered->isFinished());
    m_server->setMode(HttpTestServer::Mode::Silent);

    QNetworkReply *silent = get();
    QSignalSpy silentFinished(silent, &QNetworkReply::finished);
    QRequestTimer timer;
    timer.startRequestTimer(silent, 150);
    // Neither may take over the watch or restart the countdown.
    timer.startRequestTimer(answered, 10000);
    timer.startRequestTimer(nullptr, 10000);
    // The silent reply is cancelled at about 150 ms, not after 10 s. So neither later call
    // restarted the countdown.
    QTRY_COMPARE(silentFinished.count(), 1);
    QCOMPARE(silent->error(), QNetworkReply::OperationCanceledError);
    // The already finished reply is not turned into a cancelled one either.
    QCOMPARE(answered->error(), QNetworkReply::NoError);
}

QTEST_GUILESS_MAIN(TstRequestTimer)
#include "tst_requesttimer.moc"
