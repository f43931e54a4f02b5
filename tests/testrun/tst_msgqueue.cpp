// The message thread: which chunks pass, how they are paced, and how fast
// it stops.
#include "engine/msgqueue.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

namespace {

// One thing the thread handed back, with the time since it was started.
struct Event
{
    QString text;
    qint64 atMs = 0;
};

// Records the thread's signals as they are emitted, on the thread itself,
// so the times are not blurred by the receiving event loop.
class Recorder
{
public:
    explicit Recorder(MsgQueue &queue)
    {
        QObject::connect(
            &queue, &MsgQueue::handleMsg, &queue,
            [this](const QString &msg) { add(QStringLiteral("msg:") + msg); },
            Qt::DirectConnection);
        QObject::connect(
            &queue, &MsgQueue::runEnded, &queue,
            [this](int run) { add(QStringLiteral("end:%1").arg(run)); }, Qt::DirectConnection);
    }

    void start() { m_clock.start(); }

    QList<Event> events() const
    {
        QMutexLocker locker(&m_mutex);
        return m_events;
    }

private:
    void add(const QString &text)
    {
        QMutexLocker locker(&m_mutex);
        m_events.append({ text, m_clock.elapsed() });
    }

    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    QList<Event> m_events;
};

// "<end N>" in the test data stands for the end of run N.
void putAll(MsgQueue &queue, const QStringList &chunks)
{
    const QRegularExpression end(QStringLiteral("^<end (\\d+)>$"));
    for (const QString &chunk : chunks) {
        const QRegularExpressionMatch match = end.match(chunk);
        if (match.hasMatch())
            queue.putEndOfRun(match.captured(1).toInt());
        else
            queue.m_msgs.put(chunk);
    }
}

} // namespace

class TestMsgQueue : public QObject
{
    Q_OBJECT
private slots:
    void pacingAndFilter_data();
    void pacingAndFilter();
    void shutdownWhileWaiting();
    void shutdownWhilePausing();
};

void TestMsgQueue::pacingAndFilter_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("expected");
    // Seconds each event waits after the one before it.
    QTest::addColumn<QList<double>>("gaps");

    const QString testStart = QStringLiteral(R"({"type":"testStart"})");
    const QString ping = QStringLiteral(R"({"type":"ping","ping":{"latency":1}})");
    const QString download = QStringLiteral(R"({"type":"download"})");
    QTest::newRow("phases") << QStringList { testStart, ping, ping, download }
                            << QStringList { "msg:" + testStart, "msg:" + ping, "msg:" + ping,
                                             "msg:" + download }
                            << QList<double> { 2.1, 2.1, 0.1, 2.1 };

    const QString upper = QStringLiteral(R"({"type":"PING"})");
    const QString mixed = QStringLiteral(R"({"type":"Ping"})");
    QTest::newRow("letter case") << QStringList { upper, ping, mixed }
                                 << QStringList { "msg:" + upper, "msg:" + ping, "msg:" + mixed }
                                 << QList<double> { 2.1, 0.1, 0.1 };

    // A numeric type reads as empty: a change from "ping", none after it.
    const QString numeric = QStringLiteral(R"({"type":7})");
    QTest::newRow("numeric type") << QStringList { ping, numeric, numeric }
                                  << QStringList { "msg:" + ping, "msg:" + numeric,
                                                   "msg:" + numeric }
                                  << QList<double> { 2.1, 2.1, 0.1 };

    // Only whole JSON documents pass, each exactly as it was put; documents
    // without a type take no long pause.
    const QString withBreak = ping + QStringLiteral("\n");
    QTest::newRow("filter") << QStringList { QStringLiteral("{}"),
                                             QStringLiteral("[]"),
                                             QStringLiteral("not json"),
                                             ping + ping,
                                             QStringLiteral(R"({"type":"pi)"),
                                             QString(),
                                             withBreak }
                            << QStringList { "msg:{}", "msg:[]", "msg:" + withBreak }
                            << QList<double> { 0.1, 0.1, 2.2 };

    // The end of a run comes after its messages have been handed back.
    QTest::newRow("end of run") << QStringList { ping, QStringLiteral("<end 3>") }
                                << QStringList { "msg:" + ping, QStringLiteral("end:3") }
                                << QList<double> { 2.1, 0.0 };
}

void TestMsgQueue::pacingAndFilter()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, expected);
    QFETCH(QList<double>, gaps);

    MsgQueue queue;
    Recorder recorder(queue);
    putAll(queue, chunks);
    recorder.start();
    queue.start();

    double total = 0;
    for (double gap : gaps)
        total += gap;
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events().size(), expected.size(), int(total * 1000) + 3000);
    // Nothing more comes: the dropped chunks stay dropped.
    QTest::qWait(300);
    const QList<Event> events = recorder.events();

    QStringList texts;
    for (const Event &event : events)
        texts << event.text;
    QCOMPARE(texts, expected);

    // Loose bounds: never early, and a short wait is told apart from a
    // pause at a change of type.
    qint64 previous = 0;
    for (int i = 0; i < events.size(); ++i) {
        const double gap = (events[i].atMs - previous) / 1000.0;
        previous = events[i].atMs;
        QVERIFY2(gap >= gaps[i] - 0.05 && gap < gaps[i] + 0.6,
                 qPrintable(QStringLiteral("event %1 came after %2 s, expected %3 s")
                                .arg(i)
                                .arg(gap)
                                .arg(gaps[i])));
    }
}

void TestMsgQueue::shutdownWhileWaiting()
{
    auto queue = std::make_unique<MsgQueue>();
    queue->start();
    QTest::qWait(200);
    QVERIFY(queue->isRunning());

    QElapsedTimer clock;
    clock.start();
    queue.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestMsgQueue::shutdownWhilePausing()
{
    auto queue = std::make_unique<MsgQueue>();
    Recorder recorder(*queue);
    // The first chunk starts a two-second pause; the others wait behind it.
    putAll(*queue,
           { QStringLiteral(R"({"type":"ping"})"), QStringLiteral(R"({"type":"ping"})"),
             QStringLiteral("<end 1>") });
    recorder.start();
    queue->start();
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    queue.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // Nothing queued at shutdown is handed back.
    QVERIFY(recorder.events().isEmpty());
}

QTEST_GUILESS_MAIN(TestMsgQueue)
#include "tst_msgqueue.moc"
