// Faults in the middle of a real run: the real engine against a back end of
// the test's own, started from the window. Killing the engine or stopping
// the back end must end the run with the "did not complete" toast, the
// start page and the gauge parked.
#include "testbackend.h"
#include "testrun/netvanetestaccess.h"

#include "app/netvane.h"
#include "app/startup.h"
#include "widgets/combobox.h"
#include "widgets/speedwidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kIncompleteToast = QStringLiteral("The test did not complete, please try again!");
// The engine's own bound: a phase in which no data moves for 5 s ends the
// run, and a refused connection ends it at once.
const int kEngineExitMs = 6000;
const int kEngineNetworkError = 4;

QJsonObject lastLine(Netvane &window, const QString &type)
{
    const QStringList &lines = NetvaneTestAccess::sendMsgs(window);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QJsonObject object = QJsonDocument::fromJson(it->toUtf8()).object();
        if (object.value(QLatin1String("type")).toString() == type)
            return object;
    }
    return QJsonObject();
}

} // namespace

class TestRunFaults : public QObject
{
    Q_OBJECT
public:
    enum class Fault { KillEngine, StopBackend };
    Q_ENUM(Fault)

private slots:
    void initTestCase();
    void midRunFault_data();
    void midRunFault();
};

void TestRunFaults::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("The engine is started through a shell script that shortens its phases.");
#endif
    // The window speaks the system's language; the build runs this test in
    // English.
    installLocaleTranslator();
}

void TestRunFaults::midRunFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("phase");

    QTest::newRow("engine killed in the download") << Fault::KillEngine << "download";
    QTest::newRow("back end stopped in the download") << Fault::StopBackend << "download";
    QTest::newRow("back end stopped in the upload") << Fault::StopBackend << "upload";
}

void TestRunFaults::midRunFault()
{
    QFETCH(Fault, fault);
    QFETCH(QString, phase);

    TestBackend backend(TestBackend::portFromEnvironment(28500));
    QVERIFY2(backend.start(), qPrintable(backend.errorText()));
    qputenv("NETVANE_SETTINGS_URL", backend.settingsUrl().toUtf8());

    Netvane window;
    window.show();
    auto *combo = window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
    QTRY_VERIFY_WITH_TIMEOUT(!combo->currentData().toString().isEmpty(), 30000);
    // Phases long enough that the fault surely falls inside the one named.
    QVERIFY(useRealEngine(window, "3"));
    QProcess &engine = NetvaneTestAccess::process(window);

    NetvaneTestAccess::click(window);
    QCOMPARE(pages(window)->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!lastLine(window, phase).isEmpty(), 60000);
    QCOMPARE(engine.state(), QProcess::Running);

    if (fault == Fault::KillEngine) {
        QVERIFY(::kill(pid_t(engine.processId()), SIGKILL) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(engine.state(), QProcess::NotRunning, 10000);
        QCOMPARE(engine.exitStatus(), QProcess::CrashExit);
    } else {
        // Counted from the stop command on: nginx closes the connections
        // while the command waits for it to be gone.
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(backend.stop(), qPrintable(backend.errorText()));
        QTRY_COMPARE_WITH_TIMEOUT(engine.state(), QProcess::NotRunning, 30000);
        const qint64 waited = clock.elapsed();
        qDebug() << "the engine ended" << waited << "ms after the back end was told to stop";
        QVERIFY2(waited < kEngineExitMs, qPrintable(QString::number(waited)));
        QCOMPARE(engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.exitCode(), kEngineNetworkError);
        // Its last line says why, and that the fault fell in the phase.
        const QJsonObject last
            = QJsonDocument::fromJson(NetvaneTestAccess::sendMsgs(window).last().toUtf8()).object();
        QCOMPARE(last.value(QLatin1String("type")).toString(), QStringLiteral("log"));
        QCOMPARE(last.value(QLatin1String("level")).toString(), QStringLiteral("error"));
        const QString message = last.value(QLatin1String("message")).toString();
        QVERIFY2(message.contains(phase), qPrintable(message));
    }
    QVERIFY(lastLine(window, QStringLiteral("result")).isEmpty());

    // The lines read before the fault are shown first, then the run ends.
    QTRY_VERIFY_WITH_TIMEOUT(!toastTexts(window).isEmpty(), 30000);
    QCOMPARE(toastTexts(window), QStringList { kIncompleteToast });
    QCOMPARE(pages(window)->currentIndex(), 0);
    QCOMPARE(gauge(window)->value(), 0.0);
    QCOMPARE(gauge(window)->mode(), 0);
    QVERIFY(!QFileInfo::exists(todaysResultPath()));
}

QTEST_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
