// A test run from the click: the checks before the start, the engine copy,
// its arguments, the reading of its output and the end of a run.
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "servers/settingsurl.h"
#include "widgets/speedwidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Toast for a click that finds no server to test against; the tests compare it verbatim with the
// window's toast text, and no translator is installed while they run.
const QString kNoServersToast = QString::fromUtf8("测试线路初始化失败，请重启程序后再试！");
// Toast for an engine that cannot be copied out of the resources, as in copyFailureShowsToast.
const QString kNoEngineToast = QString::fromUtf8("测试关键文件丢失，请重启程序后再试！");
// Toast for a run that ends without a result; incompleteRunToastIsTranslated checks that its
// English catalogue entry reads "The test did not complete, please try again!".
const QString kIncompleteToast = QString::fromUtf8("测试未完成，请重试！");

// The three figures in the order download, upload, ping. Tests compare the whole list, so a change
// in any one figure makes the comparison fail.
QStringList figures(Netvane &window)
{
    return { label(window, "label_download_speed")->text(),
             label(window, "label_upload_speed")->text(), label(window, "label_ping")->text() };
}

// Gives an empty array when the file cannot be opened, so a missing engine copy compares unequal
// to the embedded bytes instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a program prints to its standard output; empty unless it ends well.
QByteArray programOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most ten seconds. A timeout, a crash or a nonzero exit code all give an empty
    // result, which the caller's isEmpty check catches.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// A window whose server list is in the test's hands.
std::unique_ptr<Netvane> makeWindow()
{
    auto window = std::make_unique<Netvane>();
    // From here on, the server list holds only what addServer puts in.
    // emptyServerListShowsToastOnly relies on the list staying empty.
    NetvaneTestAccess::ignoreServerListAnswers(*window);
    return window;
}

} // namespace

// Each test builds its own window with makeWindow and often puts a shell script at the engine copy
// path. It then clicks and checks the toasts, the page index, the figures and the sent and
// received message lists.
class TestTestRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void emptyServerListShowsToastOnly();
    void engineArguments_data();
    void engineArguments();
    void engineCopiedOnceAndAgainAfterRemoval();
    void copyFailureShowsToast();
    void framing_data();
    void framing();
    void linesOfARealEngine();
    void runEnds_data();
    void runEnds();
    void endOfAnEarlierRunIsIgnored();
    void closingMidRunIsPrompt();
    void incompleteRunToastIsTranslated();
};

// Runs once before all tests. On Windows the whole case is skipped, because the scripted engines
// need a POSIX shell.
void TestTestRun::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("The scripted engines are shell scripts.");
#endif
    // A settings service on a loopback port nobody listens on: the window's
    // own list request fails, and the embedded engine ends at once without
    // a result.
    QTcpServer probe;
    // listen with no port picks a free loopback port. Closing the server right away leaves that
    // port refusing connections.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/client/").arg(probe.serverPort());
    probe.close();
    qputenv("NETVANE_SETTINGS_URL", url.toUtf8());
    // Confirms that the window code reads the variable back unchanged, so every window built later
    // talks to the dead port.
    QCOMPARE(settingsBaseUrl(), url);
}

// Runs after every test. Removing the result folder next to the test binary keeps a result saved
// by one test from carrying into the next.
void TestTestRun::cleanup()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
}

void TestTestRun::emptyServerListShowsToastOnly()
{
    auto window = makeWindow();
    // Values that differ from the defaults are planted first, so any reset of the figures or
    // message lists would show up.
    label(*window, "label_ping")->setText(QStringLiteral("42"));
    NetvaneTestAccess::sendMsgs(*window) << QStringLiteral("earlier");
    NetvaneTestAccess::recvMsgs(*window) << QStringLiteral("earlier");
    const QStringList before = figures(*window);

    // With no server, the click shows only the toast. The page, the figures and the earlier
    // messages stay as they were, no engine copy is made and no process starts.
    NetvaneTestAccess::click(*window);
    QCOMPARE(toastTexts(*window), QStringList { kNoServersToast });
    QCOMPARE(pages(*window)->currentIndex(), 0);
    QCOMPARE(figures(*window), before);
    QCOMPARE(NetvaneTestAccess::sendMsgs(*window), QStringList { "earlier" });
    QCOMPARE(NetvaneTestAccess::recvMsgs(*window), QStringList { "earlier" });
    QVERIFY(!QFileInfo::exists(engineCopyPath(*window)));
    QCOMPARE(NetvaneTestAccess::process(*window).state(), QProcess::NotRunning);
}

// Each row gives the id of the single server added and the exact arguments the engine must
// receive, one per line.
void TestTestRun::engineArguments_data()
{
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<QStringList>("arguments");

    // These fixed arguments open every run. An empty id leaves out the -s pair entirely, and
    // --settings-url always comes last, carrying the URL set in initTestCase.
    const QStringList contract { "-u", "bps", "-f", "json", "-p", "yes" };
    const QStringList settings { "--settings-url", qEnvironmentVariable("NETVANE_SETTINGS_URL") };
    QTest::newRow("server selected")
        << "1234" << contract + QStringList { "-s", "1234" } + settings;
    QTest::newRow("empty id") << "" << contract + settings;
}

void TestTestRun::engineArguments()
{
    QFETCH(QString, serverId);
    QFETCH(QStringList, arguments);

    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, serverId);
    NetvaneTestAccess::sendMsgs(*window) << QStringLiteral("earlier");
    const QString argsFile = NetvaneTestAccess::tempPath(*window) + QStringLiteral("/args");
    // The script writes its arguments to args.part and then renames it, so the test never reads a
    // half-written file. It then sleeps, so the run is still in progress while the test checks it.
    QVERIFY(writeScript(engineCopyPath(*window),
                        "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
                        "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args\"\n"
                        "exec sleep 30"));

    NetvaneTestAccess::click(*window);
    QCOMPARE(pages(*window)->currentIndex(), 1);
    // Before any engine output arrives, the click has already switched to page 1, reset the
    // figures to their zero texts and cleared the sent messages.
    QCOMPARE(figures(*window), (QStringList { "0.0", "0.0", "0" }));
    QVERIFY(NetvaneTestAccess::sendMsgs(*window).isEmpty());
    QTRY_VERIFY(QFileInfo::exists(argsFile));
    // SkipEmptyParts drops the empty piece after the final newline. A lone -s left over from an
    // empty id would still fail this comparison.
    QCOMPARE(QString::fromUtf8(readAll(argsFile)).split('\n', Qt::SkipEmptyParts), arguments);
    QVERIFY(toastTexts(*window).isEmpty());
}

void TestTestRun::engineCopiedOnceAndAgainAfterRemoval()
{
    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    const QString copy = engineCopyPath(*window);
#ifdef Q_OS_WIN
    // The engine is embedded as a Qt resource. Its bytes are the reference every fresh copy is
    // compared with.
    QFile resource(QStringLiteral(":/netvaneapp/speedtest/speedtest.exe"));
#else
    QFile resource(QStringLiteral(":/netvaneapp/speedtest/speedtest"));
#endif
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray embedded = resource.readAll();
    QVERIFY(!embedded.isEmpty());
    // First run: copied out of the resources, runnable. The settings
    // service is unreachable, so the engine ends without a result.
    NetvaneTestAccess::click(*window);
    // The copy is checked right after click returns, with no waiting, so it must already be
    // complete by then.
    QCOMPARE(readAll(copy), embedded);
    // Only owner read and execute are required; other permission bits are not checked.
    const QFile::Permissions needed = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QCOMPARE(QFile::permissions(copy) & needed, needed);
#ifdef NETVANE_TEST_ENGINE_FILE
    // The copy runs, and it is the engine this build made.
    const QByteArray version = programOutput(copy, { "--version" });
    QVERIFY(!version.isEmpty());
    QCOMPARE(version, programOutput(QStringLiteral(NETVANE_TEST_ENGINE_FILE), { "--version" }));
#endif
    // The engine cannot reach the dead settings port and ends without a result. The 20-second
    // limit leaves room for its own waiting before the incomplete-run toast appears.
    QTRY_COMPARE_WITH_TIMEOUT(toastTexts(*window), QStringList { kIncompleteToast }, 20000);

    // Second run: the file that is there is used as it is.
    const QByteArray script = "touch \"$(dirname \"$0\")/ran\"";
    // A script that leaves a marker file stands in for the copy. This shows the window runs
    // whatever file is at the copy path instead of writing a new copy over it.
    QVERIFY(QFile::remove(copy));
    QVERIFY(writeScript(copy, script));
    const QByteArray scriptFile = readAll(copy);
    NetvaneTestAccess::click(*window);
    QTRY_VERIFY(QFileInfo::exists(NetvaneTestAccess::tempPath(*window) + QStringLiteral("/ran")));
    // Unchanged bytes after the run prove no fresh copy was written over the script.
    QCOMPARE(readAll(copy), scriptFile);
    // The script prints nothing and exits, so the run ends and the window returns to page 0.
    QTRY_COMPARE(pages(*window)->currentIndex(), 0);

    // Removed by hand: the next run copies it anew.
    QVERIFY(QFile::remove(copy));
    NetvaneTestAccess::click(*window);
    QCOMPARE(readAll(copy), embedded);
    QTRY_COMPARE_WITH_TIMEOUT(pages(*window)->currentIndex(), 0, 20000);
}

void TestTestRun::copyFailureShowsToast()
{
    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    // A file in place of the temporary folder: nothing can be copied into it.
    const QString folder = NetvaneTestAccess::tempPath(*window);
    // rmdir succeeds only on an empty directory, so the window's temporary folder must be empty at
    // this point.
    QVERIFY(QDir().rmdir(folder));
    QFile blocker(folder);
    // A plain file with the folder's name makes any copy into that folder fail.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    NetvaneTestAccess::click(*window);
    // The failure toast is already there when click returns. By then the page has moved to 1 and
    // the figures are reset, but no program was ever set on the process.
    QCOMPARE(toastTexts(*window), QStringList { kNoEngineToast });
    QCOMPARE(pages(*window)->currentIndex(), 1);
    QCOMPARE(figures(*window), (QStringList { "0.0", "0.0", "0" }));
    QCOMPARE(NetvaneTestAccess::process(*window).state(), QProcess::NotRunning);
    QVERIFY(NetvaneTestAccess::process(*window).program().isEmpty());

    // Restores the folder for later tests. This step is skipped if a check above fails, because a
    // failing QCOMPARE returns from the test function.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkdir(folder));
}

void TestTestRun::framing_data()
{
    // Each row gives the pieces of engine output in arrival order and the lines the window must
    // record in sendMsgs.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("chunks");

    QTest::newRow("two lines in one read") << QList<QByteArray> { "{\"a\":1}\n{\"b\":2}\n" }
                                           << QStringList { "{\"a\":1}", "{\"b\":2}" };
    QTest::newRow("a line over three reads")
        << QList<QByteArray> { "{\"ty", "pe\":\"pi", "ng\"}\n" }
        << QStringList { "{\"type\":\"ping\"}" };
    QTest::newRow("garbage between good lines")
        << QList<QByteArray> { "{\"a\":1}\nnot json\n{\"b\":2}\n" }
        << QStringList { "{\"a\":1}", "not json", "{\"b\":2}" };
    // CR LF endings lose their CR, and blank lines produce no entry.
    QTest::newRow("line ends and blank lines")
        << QList<QByteArray> { "{\"a\":1}\r\n\r\n\n", "{\"b\":2}\n" }
        << QStringList { "{\"a\":1}", "{\"b\":2}" };
    // The UTF-8 bytes of one multi-byte character are split across two reads. The line must still
    // decode to that one character.
    const QByteArray chinese = QString::fromUtf8("测").toUtf8();
    QTest::newRow("a character split over reads")
        << QList<QByteArray> { "{\"isp\":\"" + chinese.left(1), chinese.mid(1) + "\"}\n" }
        << QStringList { QString::fromUtf8("{\"isp\":\"测\"}") };
    // Bytes after the last newline stay buffered and add nothing yet.
    QTest::newRow("an unfinished line waits")
        << QList<QByteArray> { "{\"a\":1}\n{\"b\"" } << QStringList { "{\"a\":1}" };
}

// The reads go straight into the window's output handling with no engine running. Lines that are
// not JSON are still recorded in sendMsgs.
void TestTestRun::framing()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, chunks);

    auto window = makeWindow();
    for (const QByteArray &read : reads)
        NetvaneTestAccess::queueOutput(*window, read);
    QCOMPARE(NetvaneTestAccess::sendMsgs(*window), chunks);
}

void TestTestRun::linesOfARealEngine()
{
    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    // The expected lines in order. The script below writes lines[2] in two pieces with a pause
    // between them, and lines[3] is not JSON.
    const QStringList lines {
        R"({"type":"ping","ping":{"latency":5}})", R"({"type":"ping","ping":{"latency":7}})",
        R"({"type":"ping","ping":{"latency":9}})", "garbage",
        R"({"type":"result","ping":{"latency":9.5},"download":{"bandwidth":12500000}})"
    };
    // Two lines in one write, a line in two writes with a pause between,
    // garbage, then the result.
    QVERIFY(writeScript(engineCopyPath(*window),
                        "printf '%s\\n%s\\n' '" + lines[0].toUtf8() + "' '" + lines[1].toUtf8()
                            + "'\nsleep 0.3\nprintf '%s' '{\"type\":\"ping\",\"ping\":{\"lat'\n"
                              "sleep 0.3\nprintf '%s\\n' 'ency\":9}}'\nprintf 'garbage\\n'\n"
                              "printf '%s\\n' '"
                            + lines[4].toUtf8() + "'"));

    NetvaneTestAccess::click(*window);
    QTRY_COMPARE_WITH_TIMEOUT(pages(*window)->currentIndex(), 0, 15000);
    // sendMsgs holds every complete line, including the one that is not JSON.
    QCOMPARE(NetvaneTestAccess::sendMsgs(*window), lines);
    // recvMsgs holds only the lines that parsed, so "garbage" is missing from it.
    QCOMPARE(NetvaneTestAccess::recvMsgs(*window),
             (QStringList { lines[0], lines[1], lines[2], lines[4] }));
    // The result carries no upload: that phase shows as not measured.
    QCOMPARE(figures(*window), (QStringList { "100", "-", "9.5" }));
    // Waits 0.3 seconds, so a toast that came late would have appeared before the check.
    QTest::qWait(300);
    QVERIFY(toastTexts(*window).isEmpty());
}

void TestTestRun::runEnds_data()
{
    // Each row gives the engine script, whether it may be executed, the debug message expected
    // from an error line, the final download figure and whether the incomplete toast must appear.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("runnable");
    QTest::addColumn<QString>("errorLog");
    // The download figure when the run is over; a toast follows only a run
    // without a result, and only after the lines before it were shown.
    QTest::addColumn<QString>("download");
    QTest::addColumn<bool>("toast");

    // A progress line worth 100 on the download figure. Every row that prints it ends with 100 on
    // screen, even when a toast follows.
    const QByteArray download
        = "printf '%s\\n' '{\"type\":\"download\",\"download\":{\"bandwidth\":12500000,"
          "\"progress\":0.5}}'\n";
    QTest::newRow("exits without a result") << download + "exit 0" << true << ""
                                            << "100" << true;
    // The script exits with code 3 after a log line of level error, and that line's message is
    // expected as a debug message.
    QTest::newRow("exits with an error line") << download
            + "printf '%s\\n' '{\"type\":\"log\",\"level\":\"error\",\"message\":\"no server "
              "7\"}'\n"
              "exit 3" << true << "no server 7"
                                              << "100" << true;
    // The shell sends itself SIGSEGV, so the process ends in a crash rather than a normal exit.
    QTest::newRow("crashes") << download + "kill -SEGV $$" << true << ""
                             << "100" << true;
    // An empty script that is made non-executable below. The start fails, no figure arrives and
    // the download figure stays at its reset 0.0.
    QTest::newRow("fails to start") << QByteArray() << false << ""
                                    << "0.0" << true;
    // 2.5e8 × 8 / 1e6 = 2000. The result has no final newline, yet it still counts as a result
    // when the engine ends, so no toast appears.
    QTest::newRow("result without a final line break")
        << download + "printf '%s' '{\"type\":\"result\",\"download\":{\"bandwidth\":2.5e8}}'"
        << true << ""
        << "2000" << false;
}

void TestTestRun::runEnds()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, runnable);
    QFETCH(QString, errorLog);
    QFETCH(QString, download);
    QFETCH(bool, toast);

    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    const QString copy = engineCopyPath(*window);
    QVERIFY(writeScript(copy, script));
    // Removing the execute bit makes the start fail.
    if (!runnable)
        QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!errorLog.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(errorLog)));
    // A nonzero value in mode 1 goes in first, so the final checks prove that the end of the run
    // parks the gauge at 0 in mode 0.
    gauge(*window)->updateValue(55.0, 1);

    NetvaneTestAccess::click(*window);
    if (toast) {
        // The toast appearing is the sign that the run has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!toastTexts(*window).isEmpty(), 15000);
        // Not before the last figures were on screen.
        QCOMPARE(label(*window, "label_download_speed")->text(), download);
        QCOMPARE(toastTexts(*window), QStringList { kIncompleteToast });
        QCOMPARE(pages(*window)->currentIndex(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(pages(*window)->currentIndex(), 0, 15000);
        QCOMPARE(label(*window, "label_download_speed")->text(), download);
        QTest::qWait(300);
        QVERIFY(toastTexts(*window).isEmpty());
    }
    QCOMPARE(gauge(*window)->value(), 0.0);
    QCOMPARE(gauge(*window)->mode(), 0);
}

void TestTestRun::endOfAnEarlierRunIsIgnored()
{
    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    QVERIFY(writeScript(engineCopyPath(*window), "exec sleep 30"));
    NetvaneTestAccess::click(*window);
    // The run number after the click. An end carrying any other number belongs to an earlier run.
    const int run = NetvaneTestAccess::currentRun(*window);

    // An end stamped with the previous run's number changes nothing: no toast appears and the page
    // stays at 1.
    NetvaneTestAccess::endOfRun(*window, run - 1);
    QVERIFY(toastTexts(*window).isEmpty());
    QCOMPARE(pages(*window)->currentIndex(), 1);

    // With the current number, the run ends as one without a result.
    NetvaneTestAccess::endOfRun(*window, run);
    QCOMPARE(toastTexts(*window), QStringList { kIncompleteToast });
    QCOMPARE(pages(*window)->currentIndex(), 0);
}

void TestTestRun::closingMidRunIsPrompt()
{
    auto window = makeWindow();
    NetvaneTestAccess::addServer(*window, QStringLiteral("1"));
    // The script prints a ping line and a result line, then sleeps for 30 seconds, so the engine
    // is still running when the window is destroyed.
    QVERIFY(writeScript(engineCopyPath(*window),
                        "printf '%s\\n' '{\"type\":\"ping\"}' '{\"type\":\"result\"}'\n"
                        "exec sleep 30"));
    NetvaneTestAccess::click(*window);
    // Both lines are read and queued; the thread sits in its first pause.
    QTRY_COMPARE(NetvaneTestAccess::sendMsgs(*window).size(), 2);
    const qint64 pid = NetvaneTestAccess::process(*window).processId();
    QVERIFY(pid > 0);

    QElapsedTimer clock;
    clock.start();
    // Destroying the window must stop the engine within 1.5 seconds, far short of the script's
    // 30-second sleep.
    window.reset();
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // The engine is gone and nothing of the run was saved.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    // A result line was read, but the run never finished, so no result file may exist.
    QVERIFY(!QFileInfo::exists(todaysResultPath()));
}

void TestTestRun::incompleteRunToastIsTranslated()
{
    QTranslator translator;
    // The English catalogue is a Qt resource under :/Netvane.
    QVERIFY(translator.load(QStringLiteral("netvane_en.qm"), QStringLiteral(":/Netvane")));
    // The source text is looked up in the QObject context, so the window's toast must be
    // translated in that same context.
    QCOMPARE(translator.translate("QObject", kIncompleteToast.toUtf8().constData()),
             QStringLiteral("The test did not complete, please try again!"));
}

QTEST_MAIN(TestTestRun)
#include "tst_testrun.moc"
