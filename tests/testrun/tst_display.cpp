// The live display and the result file: speed and latency texts, the
// result link, the gauge, and the day's file.
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "protocol/speedformat.h"
#include "protocol/speedtestdownloadinfo.h"
#include "protocol/speedtestresult.h"
#include "protocol/speedtestuploadinfo.h"
#include "protocol/testinfokind.h"
#include "widgets/speedwidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Returns the file's bytes decoded as UTF-8, or an empty string when the file cannot be opened, so
// a missing result file compares equal to an empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Qt Test runs init before and cleanup after each test slot below, and each *_data slot supplies
// the rows for the slot of the same name without the suffix.
class TestDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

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
    void unmeasuredPhases_data();
    void unmeasuredPhases();

    void resultFile();
    void unwritableResultFolder();
};

// Removes both forms the result location can take: the folder a saved result creates, and the
// plain file that unwritableResultFolder puts in its place. removeRecursively leaves a plain file
// alone, hence the second call; without both, one test's leftover would decide whether the next
// test can write.
void TestDisplay::init()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"));
}

// Clears the same location after each test, so nothing is left beside the program for the next
// test or the next run.
void TestDisplay::cleanup()
{
    init();
}

void TestDisplay::speedTexts_data()
{
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("gaugeValue");

    // 1 Mbps is 1,000,000 bit/s.
    QTest::newRow("100 Mbps") << 12500000.0 << "100" << 100.0;
    // 131072 B/s is 1,048,576 bit/s, that is 1.048576 Mbps; the text keeps two decimals, "1.05",
    // while the gauge gets the full value.
    QTest::newRow("1 Mibit/s") << 131072.0 << "1.05" << 1.048576;
    QTest::newRow("zero") << 0.0 << "0" << 0.0;
    // 1234567 × 8 = 9,876,536 bit/s, so 9.876536 Mbps rounds to "9.88".
    QTest::newRow("two decimals") << 1234567.0 << "9.88" << 9.876536;
    // 124998750 × 8 = 999,990,000 bit/s, exactly 999.99 Mbps.
    QTest::newRow("just under 1000") << 124998750.0 << "999.99" << 999.99;
    // 999.9992 Mbps rounds at two decimals to 1000.00, which shows as "1000" without trailing
    // zeros, while the gauge keeps 999.9992.
    QTest::newRow("rounds to 1000") << 124999900.0 << "1000" << 999.9992;
    QTest::newRow("1 Gbps") << 125000000.0 << "1000" << 1000.0;
    // Beyond 999 nothing is capped and no decimals are shown.
    QTest::newRow("2 Gbps") << 2.5e8 << "2000" << 2000.0;
    // 312512345 × 8 = 2,500,098,760 bit/s: the text drops the fraction and the gauge keeps
    // 2500.09876.
    QTest::newRow("2.5 Gbps with a fraction") << 312512345.0 << "2500" << 2500.09876;
    // 1e11 × 8 = 8e11 bit/s, which is 800,000 Mbps, shown in full.
    QTest::newRow("800 Gbps") << 1e11 << "800000" << 800000.0;
    QTest::newRow("negative") << -12500000.0 << "-100" << -100.0;
}

void TestDisplay::speedTexts()
{
    QFETCH(double, bytesPerSecond);
    QFETCH(QString, text);
    QFETCH(double, gaugeValue);

    QCOMPARE(speedText(bytesPerSecond), text);
    // Single precision: a relative error of a few parts in ten million.
    const double got = ::gaugeValue(bytesPerSecond);
    // The allowed error is the larger of 1e-6 and a millionth of the expected value, so 800000 may
    // be off by 0.8 and zero by 1e-6; on failure the value got is printed with twelve digits.
    QVERIFY2(qAbs(got - gaugeValue) <= qMax(1e-6, qAbs(gaugeValue) * 1e-6),
             qPrintable(QString::number(got, 'g', 12)));
}

void TestDisplay::units_data()
{
    QTest::addColumn<float>("bytesPerSecond");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("unit");
    QTest::addColumn<float>("expected");

    // Unit code 0 turns bytes into bits: 1000 × 8 = 8000.
    QTest::newRow("bit/s") << 1000.0f << 2 << 0 << 8000.0f;
    QTest::newRow("B/s") << 1000.0f << 2 << 1 << 1000.0f;
    QTest::newRow("kbit/s") << 1000.0f << 2 << 2 << 8.0f;
    // Code 3 divides by 1024: 1000 / 1024 = 0.9765625, which rounds at two decimals to 0.98.
    QTest::newRow("KiB/s") << 1000.0f << 2 << 3 << 0.98f;
    // Code 4 gives megabits: 12,500,000 × 8 / 1,000,000 = 100.
    QTest::newRow("Mbit/s") << 12500000.0f << 2 << 4 << 100.0f;
    QTest::newRow("MiB/s") << 1048576.0f << 2 << 5 << 1.0f;
    QTest::newRow("Gbit/s") << 125000000.0f << 2 << 6 << 1.0f;
    QTest::newRow("GiB/s") << 1073741824.0f << 2 << 7 << 1.0f;
    // A code outside 0 to 7 leaves the bytes per second as they are and only rounds them:
    // 1234.5678 becomes 1234.57.
    QTest::newRow("unknown code") << 1234.5678f << 2 << 9 << 1234.57f;
    // Zero decimals round to a whole number: 1234.5678 B/s gives 1235.
    QTest::newRow("no decimals") << 1234.5678f << 0 << 1 << 1235.0f;
}

void TestDisplay::units()
{
    QFETCH(float, bytesPerSecond);
    QFETCH(int, decimals);
    QFETCH(int, unit);
    QFETCH(float, expected);
    QCOMPARE(convertSpeed(bytesPerSecond, decimals, unit), expected);
}

void TestDisplay::latencyTexts_data()
{
    QTest::addColumn<double>("latency");
    QTest::addColumn<QString>("text");

    // In these rows, values under 10 keep one decimal and larger ones none: 12.345 gives "12",
    // while 5.67 gives "5.7".
    QTest::newRow("12.345") << 12.345 << "12";
    QTest::newRow("5.67") << 5.67 << "5.7";
    QTest::newRow("0.8") << 0.8 << "0.8";
    // Zero shows as "0", not "0.0", and a millionth of a millisecond rounds to the same text.
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("99.4") << 99.4 << "99";
    // 99.6 rounds up into three digits and shows as "100".
    QTest::newRow("99.6") << 99.6 << "100";
    QTest::newRow("123.4") << 123.4 << "123";
    QTest::newRow("2345.6") << 2345.6 << "2346";
    QTest::newRow("a nanosecond") << 0.000001 << "0";
}

void TestDisplay::latencyTexts()
{
    QFETCH(double, latency);
    QFETCH(QString, text);
    QCOMPARE(latencyText(latency), text);
}

void TestDisplay::resultLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("href");

    QTest::newRow("file") << "file:///home/u/report.html"
                          << "file:///home/u/report.html";
    QTest::newRow("empty") << ""
                           << "";
    // Quotes, angle brackets and the ampersand in the address become entities, so the address can
    // neither close the single-quoted href nor add markup of its own.
    QTest::newRow("markup") << R"(x'><img src=y onerror="a&b">)"
                            << "x&#39;&gt;&lt;img src=y onerror=&quot;a&amp;b&quot;&gt;";
}

void TestDisplay::resultLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, href);
    // The expected link is the escaped address in a single-quoted href around a fixed grey label;
    // an empty address still gives a whole link, with an empty href.
    QCOMPARE(resultLink(url),
             "<a href='" + href + "'><span style='color:#9193A8;text-decoration:none;'>"
                 + QString::fromUtf8("测试结果") + "</span></a>");
}

void TestDisplay::gaugeNeedle_data()
{
    // mode is the gauge's colouring, 0 for download and 1 for upload; page is the index in the
    // start/gauge stack, where 0 is the start page and 1 the gauge.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("record");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");

    // 12,500,000 B/s is 100 Mbps; at progress 0.999 the phase is still running, so the needle
    // stands at 100.
    SpeedTestDownloadInfo download;
    download.bandwidth = 12500000;
    download.bandwidthMeasured = true;
    download.progress = 0.999;
    QTest::newRow("download under way")
        << TestInfoKind::Download << QVariant::fromValue(download) << 100.0 << 0 << 1;
    // At progress 1.0 the same download brings the needle back to 0 and leaves the gauge page up.
    download.progress = 1.0;
    QTest::newRow("download done")
        << TestInfoKind::Download << QVariant::fromValue(download) << 0.0 << 0 << 1;

    // A finished upload of 2.5e8 B/s leaves the needle at 2000, in mode 1.
    SpeedTestUploadInfo upload;
    upload.bandwidth = 2.5e8;
    upload.bandwidthMeasured = true;
    upload.progress = 1.0;
    QTest::newRow("upload done") << TestInfoKind::Upload << QVariant::fromValue(upload) << 2000.0
                                 << 1 << 1;

    // A result returns the needle to 0 in download mode and brings back the start page, whatever
    // bandwidth the result carries.
    SpeedTestResult result;
    result.download.bandwidth = 12500000;
    result.download.bandwidthMeasured = true;
    QTest::newRow("result") << TestInfoKind::Result << QVariant::fromValue(result) << 0.0 << 0 << 0;
}

void TestDisplay::gaugeNeedle()
{
    QFETCH(int, kind);
    QFETCH(QVariant, record);
    QFETCH(double, value);
    QFETCH(int, mode);
    QFETCH(int, page);

    Netvane window;
    // Keeps the server-list answer from changing the window while the test runs.
    NetvaneTestAccess::ignoreServerListAnswers(window);
    // The gauge page and a needle at 55 in the other mode are set first, so each checked value
    // must come from showTestInfo and not from how the window starts.
    pages(window)->setCurrentIndex(1);
    // The needle starts somewhere else, in the other mode.
    gauge(window)->updateValue(55.0, 1 - mode);

    NetvaneTestAccess::showTestInfo(window, kind, record);
    QCOMPARE(gauge(window)->value(), value);
    QCOMPARE(gauge(window)->mode(), mode);
    QCOMPARE(pages(window)->currentIndex(), page);
}

// showTestInfo is handed a record whose type does not match the kind; the window then works from a
// default record of that kind.
void TestDisplay::recordOfAnotherKindShowsDefaults()
{
    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    SpeedTestDownloadInfo download;
    download.bandwidth = 12500000;

    NetvaneTestAccess::showTestInfo(window, TestInfoKind::Ping, QVariant::fromValue(download));
    // The default ping record has latency 0, which shows as "0".
    QCOMPARE(label(window, "label_ping")->text(), QStringLiteral("0"));
    NetvaneTestAccess::showTestInfo(window, TestInfoKind::Upload, QVariant::fromValue(download));
    // A default record holds no measurement.
    QCOMPARE(label(window, "label_upload_speed")->text(), QStringLiteral("-"));
    // Codes 4 to 6 are not assigned.
    const QStringList before = screen(window);
    // Code 4 leaves every label and the page exactly as they were before the call.
    NetvaneTestAccess::showTestInfo(window, 4, QVariant::fromValue(download));
    QCOMPARE(screen(window), before);
}

// Builds the rows for both phases from two message templates, so the download and upload cases
// cannot drift apart.
void TestDisplay::unmeasuredPhases_data()
{
    // Each message is written compact with its keys sorted, as the result
    // file keeps it: the file must hold exactly what the engine wrote.
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("needle");
    QTest::addColumn<int>("mode");

    // Each phase gets four progress rows and three result rows; mode is 1 for upload and 0 for
    // download.
    for (const char *phase : { "download", "upload" }) {
        const QString p = QString::fromLatin1(phase);
        const QString labelName = QStringLiteral("label_%1_speed").arg(p);
        const int mode = p == QLatin1String("upload") ? 1 : 0;
        // %1 is the phase and %2 an optional bandwidth member with its comma; for download with
        // the member present this gives
        // {"download":{"bandwidth":12500000,"bytes":900,"progress":0.5},"type":"download"}.
        const QString progress = QStringLiteral(R"({"%1":{%2"bytes":900,"progress":0.5},)"
                                                R"("type":"%1"})");
        QTest::newRow(qPrintable(p + ": present"))
            << progress.arg(p, QStringLiteral(R"("bandwidth":12500000,)")) << labelName << "100"
            << 100.0 << mode;
        // A bandwidth of 0 is a measurement and shows as "0"; an absent or null bandwidth shows
        // "-".
        QTest::newRow(qPrintable(p + ": measured zero"))
            << progress.arg(p, QStringLiteral(R"("bandwidth":0,)")) << labelName << "0" << 0.0
            << mode;
        QTest::newRow(qPrintable(p + ": absent"))
            << progress.arg(p, QString()) << labelName << "-" << 0.0 << mode;
        QTest::newRow(qPrintable(p + ": null"))
            << progress.arg(p, QStringLiteral(R"("bandwidth":null,)")) << labelName << "-" << 0.0
            << mode;

        // The result: the other phase was measured.
        const QString other = mode ? QStringLiteral("download") : QStringLiteral("upload");
        // Two templates keep the keys sorted whichever phase is under test: "download" sorts
        // before "type" and "upload" after it. The other phase always carries 2,500,000 B/s, which
        // is 20 Mbps.
        const QString result = mode
            ? QStringLiteral(R"({"%2":{"bandwidth":2500000},"type":"result",)"
                             R"("%1":{%3"bytes":900}})")
            : QStringLiteral(R"({"%1":{%3"bytes":900},"type":"result",)"
                             R"("%2":{"bandwidth":2500000}})");
        // After a result the needle stands at 0 in mode 0, for either phase.
        QTest::newRow(qPrintable("result, " + p + ": present"))
            << result.arg(p, other, QStringLiteral(R"("bandwidth":12500000,)")) << labelName
            << "100" << 0.0 << 0;
        QTest::newRow(qPrintable("result, " + p + ": absent"))
            << result.arg(p, other, QString()) << labelName << "-" << 0.0 << 0;
        QTest::newRow(qPrintable("result, " + p + ": null"))
            << result.arg(p, other, QStringLiteral(R"("bandwidth":null,)")) << labelName << "-"
            << 0.0 << 0;
    }
}

// Starts from marked labels and a needle at 55 in the other mode, so every checked value was
// written by handleTestMsg.
void TestDisplay::unmeasuredPhases()
{
    QFETCH(QString, msg);
    QFETCH(QString, labelName);
    QFETCH(QString, text);
    QFETCH(double, needle);
    QFETCH(int, mode);

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    // The needle stands somewhere else, in the other phase's colours.
    gauge(window)->updateValue(55.0, 1 - mode);

    NetvaneTestAccess::handleTestMsg(window, msg);
    // label takes a char pointer, so the name from the row is converted to Latin-1 first.
    QCOMPARE(label(window, labelName.toLatin1().constData())->text(), text);
    QCOMPARE(gauge(window)->value(), needle);
    QCOMPARE(gauge(window)->mode(), mode);
    // Only the result rows contain the word "result", so only they check the other phase's label
    // and the day's file.
    if (msg.contains(QLatin1String("result"))) {
        // The measured phase shows its figure beside the other one's "-".
        const char *other = labelName.contains(QLatin1String("download")) ? "label_upload_speed"
                                                                          : "label_download_speed";
        QCOMPARE(label(window, other)->text(), QStringLiteral("20"));
        // No figure is made up in the day's file either.
        QCOMPARE(readAll(todaysResultPath()), msg);
    }
}

// init has removed the folder, so the window must create it when the first result arrives.
void TestDisplay::resultFile()
{
    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    const QString path = todaysResultPath();
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    // Keys the window never reads are kept; the file is compact with its
    // keys sorted, whatever order the engine wrote them in.
    NetvaneTestAccess::handleTestMsg(
        window,
        R"({"zeta":true,"type":"result","ping":{"low":1.5,"latency":2},)"
        R"("extra":{"b":[1,"two"],"a":null},"result":{"url":"file:///r.html","id":"x"}})");
    // Nested objects are sorted too, the null and the mixed array are kept as written, and no
    // spaces are added.
    QCOMPARE(readAll(path),
             QStringLiteral(R"({"extra":{"a":null,"b":[1,"two"]},"ping":{"latency":2,"low":1.5},)"
                            R"("result":{"id":"x","url":"file:///r.html"},"type":"result",)"
                            R"("zeta":true})"));

    // A later result of the day replaces the file as a whole.
    NetvaneTestAccess::handleTestMsg(window, R"({"type":"RESULT","isp":"B"})");
    // The type "RESULT" in capitals is still taken as a result, and the file now holds the new
    // message alone.
    QCOMPARE(readAll(path), QStringLiteral(R"({"isp":"B","type":"RESULT"})"));
    // Both results of the day went to the same name, so the folder holds exactly one file.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList { QFileInfo(path).fileName() });
}

void TestDisplay::unwritableResultFolder()
{
    // A plain file where the folder should be: nothing can be created in it,
    // whoever runs the test.
    const QString folder = QCoreApplication::applicationDirPath() + "/speed_test_result";
    QFile blocker(folder);
    // Opening for writing creates an empty file; closing it at once leaves just that file in the
    // way.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    markScreen(window);
    // Qt Test fails the test if this warning is not printed, so the failed save must be reported
    // in exactly these words.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    NetvaneTestAccess::handleTestMsg(
        window, R"({"type":"result","ping":{"latency":5.67},"download":{"bandwidth":12500000}})");

    // The result was shown before the save failed, and stays.
    QCOMPARE(label(window, "label_ping")->text(), QStringLiteral("5.7"));
    QCOMPARE(label(window, "label_download_speed")->text(), QStringLiteral("100"));
    QCOMPARE(pages(window)->currentIndex(), 0);
    // The window leaves the blocking file in place and does not replace it with a folder.
    QVERIFY(QFileInfo(folder).isFile());
}

// Creates the application object the window needs and runs the test slots in the order they are
// declared.
QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
