// Engine output that no real engine writes: binary garbage, a line that
// never ends, a flood of lines. The window keeps at most one megabyte of an
// unfinished line, stays responsive while it reads, and the run still ends.
#include "testrun/netvanetestaccess.h"

#include "app/netvane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const int kMaxLineBytes = 1024 * 1024;
const QString kIncompleteToast = QString::fromUtf8("测试未完成，请重试！");
const QByteArray kResult
    = R"({"type":"result","ping":{"latency":9.5},"download":{"bandwidth":12500000},)"
      R"("upload":{"bandwidth":2500000}})";
const QByteArray kDropDebug = "^dropping an engine output line longer than 1048576 bytes";

// A shell line that writes the result on a line of its own.
QByteArray printResult()
{
    return "printf '\\n%s\\n' '" + kResult + "'\n";
}

std::unique_ptr<Netvane> makeWindow()
{
    auto window = std::make_unique<Netvane>();
    NetvaneTestAccess::ignoreServerListAnswers(*window);
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    return window;
}

// Watches the window while the engine writes: the largest pending line
// after each read, and the longest wait of a short timer on the GUI thread.
class Watch : public QObject
{
public:
    explicit Watch(Netvane &window)
        : m_window(window)
    {
        connect(
            &NetvaneTestAccess::process(window), &QProcess::readyReadStandardOutput, this, [this] {
                // Connected after the window's own slot, so this runs
                // once the read has been framed.
                m_maxPending = qMax(m_maxPending, NetvaneTestAccess::pendingOutputSize(m_window));
            });
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longestGapMs = qMax(m_longestGapMs, m_clock.restart()); });
        m_clock.start();
        m_timer.start(20);
    }

    int maxPending() const { return m_maxPending; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    Netvane &m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_maxPending = 0;
    qint64 m_longestGapMs = 0;
};

} // namespace

class TestEngineOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void lineCap_data();
    void lineCap();
    void badEngine_data();
    void badEngine();
};

void TestEngineOutput::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("The scripted engines are shell scripts.");
#endif
    // The window's own server-list request goes nowhere.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    qputenv("NETVANE_SETTINGS_URL",
            "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/client/");
}

void TestEngineOutput::cleanup()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
}

void TestEngineOutput::lineCap_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<int>("pending");
    // The debug line that tells of the drop, if any.
    QTest::addColumn<QString>("debug");

    // A JSON document of exactly the given number of bytes.
    auto document = [](int bytes) { return "[\"" + QByteArray(bytes - 4, 'a') + "\"]"; };
    const QByteArray full = document(kMaxLineBytes);
    const QByteArray over = document(kMaxLineBytes + 1);
    const QString droppedWhole = QStringLiteral("^dropped an engine output line of 1048577 bytes$");
    const QString droppedPart = QString::fromLatin1(kDropDebug);

    QTest::newRow("a line of the largest size, in two reads")
        << QList<QByteArray> { full.left(1000), full.mid(1000) + "\n" }
        << QStringList { QString::fromLatin1(full) } << 0 << QString();
    QTest::newRow("one byte more, complete in one read")
        << QList<QByteArray> { over + "\n{\"a\":1}\n" } << QStringList { "{\"a\":1}" } << 0
        << droppedWhole;
    QTest::newRow("one byte more, still unfinished")
        << QList<QByteArray> { over.left(kMaxLineBytes), over.mid(kMaxLineBytes) } << QStringList {}
        << 0 << droppedPart;
    QTest::newRow("reading goes on after the dropped line's end")
        << QList<QByteArray> { over, QByteArray(5000, 'x'), "xx\n{\"a\":1}\n{\"b\"", ":2}\n" }
        << QStringList { "{\"a\":1}", "{\"b\":2}" } << 0 << droppedPart;
    QTest::newRow("lines on both sides of a dropped one")
        << QList<QByteArray> { "{\"a\":1}\n" + over + "\n{\"b\"" } << QStringList { "{\"a\":1}" }
        << 4 << droppedWhole;
}

void TestEngineOutput::lineCap()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, chunks);
    QFETCH(int, pending);
    QFETCH(QString, debug);

    auto window = makeWindow();
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(debug));
    int maxPending = 0;
    for (const QByteArray &read : reads) {
        NetvaneTestAccess::queueOutput(*window, read);
        maxPending = qMax(maxPending, NetvaneTestAccess::pendingOutputSize(*window));
    }
    QCOMPARE(NetvaneTestAccess::sendMsgs(*window), chunks);
    QCOMPARE(NetvaneTestAccess::pendingOutputSize(*window), pending);
    QVERIFY(maxPending <= kMaxLineBytes);
}

void TestEngineOutput::badEngine_data()
{
    QTest::addColumn<QByteArray>("script");
    // Lines the window reads, -1 when the count is left to chance.
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("result");

    QTest::newRow("binary garbage, then a result")
        << "head -c 4194304 /dev/urandom\n" + printResult() << -1 << false << true;
    QTest::newRow("an endless line, then a result")
        << "head -c 33554432 /dev/zero | tr '\\000' x\n" + printResult() << 1 << true << true;
    QTest::newRow("an endless line up to the exit")
        << QByteArray("head -c 33554432 /dev/zero | tr '\\000' x\n") << 0 << true << false;
    // Half-written messages as fast as the pipe takes them, a whole one now
    // and then: every line is read, the broken ones are dropped without a
    // pause, the rest is shown at the usual pace.
    QTest::newRow("a flood of lines, then a result")
        << "awk 'BEGIN { for (i = 1; i <= 200000; i++) if (i % 20000 == 0) "
           "print \"{\\\"type\\\":\\\"download\\\",\\\"download\\\":{\\\"bandwidth\\\":\" i "
           "\"}}\"; else print \"{\\\"type\\\":\\\"download\\\",\\\"download\\\":{\\\"band\" }'\n"
            + printResult()
        << 200001 << false << true;
}

void TestEngineOutput::badEngine()
{
    QFETCH(QByteArray, script);
    QFETCH(int, lines);
    QFETCH(bool, dropped);
    QFETCH(bool, result);

    auto window = makeWindow();
    QVERIFY(writeScript(engineCopyPath(*window), script));
    if (dropped)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromLatin1(kDropDebug)));
    Watch watch(*window);

    NetvaneTestAccess::click(*window);
    QCOMPARE(pages(*window)->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(pages(*window)->currentIndex(), 0, 90000);
    QTRY_COMPARE_WITH_TIMEOUT(NetvaneTestAccess::process(*window).state(), QProcess::NotRunning,
                              10000);

    qDebug() << "longest pending line" << watch.maxPending() << "bytes, longest timer gap"
             << watch.longestGapMs() << "ms";
    QVERIFY2(watch.maxPending() <= kMaxLineBytes, qPrintable(QString::number(watch.maxPending())));
    // Twenty-millisecond ticks: a window that stalled for seconds over the
    // reading would show it here. The bound is loose for a busy machine.
    QVERIFY2(watch.longestGapMs() < 3000, qPrintable(QString::number(watch.longestGapMs())));
    if (lines >= 0)
        QCOMPARE(NetvaneTestAccess::sendMsgs(*window).size(), lines);
    if (result) {
        QCOMPARE(NetvaneTestAccess::sendMsgs(*window).last(), QString::fromLatin1(kResult));
        QCOMPARE(NetvaneTestAccess::recvMsgs(*window).last(), QString::fromLatin1(kResult));
        QCOMPARE(label(*window, "label_download_speed")->text(), QStringLiteral("100"));
        QTest::qWait(300);
        QVERIFY(toastTexts(*window).isEmpty());
    } else {
        QCOMPARE(toastTexts(*window), QStringList { kIncompleteToast });
    }
}

QTEST_MAIN(TestEngineOutput)
#include "tst_engineoutput.moc"
