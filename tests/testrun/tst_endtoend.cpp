// The whole way: the window reads the back end's server list, a click runs
// the real engine against the real back end, the figures move, the result
// brings back the start page and lands in the day's file.
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "protocol/speedformat.h"
#include "widgets/combobox.h"
#include "widgets/speedwidget.h"
#include "widgets/wavebuttoninsidewidget.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos)
{
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// What the screen showed while the gauge page was up.
struct Seen
{
    QSet<QString> downloadTexts;
    QSet<QString> uploadTexts;
    double downloadNeedle = 0;
    double uploadNeedle = 0;
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void clickToFile();
};

void TestEndToEnd::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("The engine is started through a shell script that shortens its phases.");
#endif
    QVERIFY(!qEnvironmentVariableIsEmpty("NETVANE_SETTINGS_URL"));
}

void TestEndToEnd::cleanup()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
}

void TestEndToEnd::clickToFile()
{
    Netvane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combo = window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
    auto *gauge = window.findChild<SpeedWidget *>(QStringLiteral("widget_speed_board"));
    auto *button
        = window.findChild<WaveButtonInsideWidget *>(QStringLiteral("btnStartSpeedWidget"));
    QVERIFY(combo && pages && gauge && button);
    // The back end's servers are listed.
    QTRY_VERIFY_WITH_TIMEOUT(!combo->currentData(Qt::UserRole).toString().isEmpty(), 15000);

    // The embedded engine, run with one-second phases and its report kept
    // in the window's temporary folder.
    QVERIFY(useRealEngine(window, "1"));

    Seen seen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (pages->currentIndex() != 1)
            return;
        seen.downloadTexts << label(window, "label_download_speed")->text();
        seen.uploadTexts << label(window, "label_upload_speed")->text();
        double &needle = gauge->mode() == 1 ? seen.uploadNeedle : seen.downloadNeedle;
        needle = qMax(needle, gauge->value());
    });
    watch.start(10);

    const QPoint centre = button->rect().center();
    sendMouse(button, QEvent::MouseMove, centre);
    sendMouse(button, QEvent::MouseButtonPress, centre);
    sendMouse(button, QEvent::MouseButtonRelease, centre);
    QCOMPARE(pages->currentIndex(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 0, 90000);
    watch.stop();
    QVERIFY2(toastTexts(window).isEmpty(), qPrintable(toastTexts(window).join(", ")));

    // The figures moved during the run.
    seen.downloadTexts.remove(QStringLiteral("0.0"));
    seen.uploadTexts.remove(QStringLiteral("0.0"));
    QVERIFY(!seen.downloadTexts.isEmpty());
    QVERIFY(!seen.uploadTexts.isEmpty());
    QVERIFY(seen.downloadNeedle > 0);
    QVERIFY(seen.uploadNeedle > 0);

    // The last line the engine wrote is its result; the screen ends on it.
    const QString lastLine = NetvaneTestAccess::sendMsgs(window).last();
    const QJsonObject result = QJsonDocument::fromJson(lastLine.toUtf8()).object();
    QCOMPARE(result.value(QLatin1String("type")).toString(), QStringLiteral("result"));
    QCOMPARE(NetvaneTestAccess::recvMsgs(window).last(), lastLine);
    const QJsonObject download = result.value(QLatin1String("download")).toObject();
    const QJsonObject upload = result.value(QLatin1String("upload")).toObject();
    QCOMPARE(label(window, "label_download_speed")->text(),
             speedText(download.value(QLatin1String("bandwidth")).toDouble()));
    QCOMPARE(label(window, "label_upload_speed")->text(),
             speedText(upload.value(QLatin1String("bandwidth")).toDouble()));
    QVERIFY(download.value(QLatin1String("bandwidth")).toDouble() > 0);
    QCOMPARE(gauge->value(), 0.0);

    // "View Results" leads to the report the engine wrote.
    const QString url
        = result.value(QLatin1String("result")).toObject().value(QLatin1String("url")).toString();
    QCOMPARE(label(window, "label_result_url")->text(), resultLink(url));
    QVERIFY2(QFileInfo::exists(QUrl(url).toLocalFile()), qPrintable(url));

    // The day's file holds the engine's result.
    QFile file(todaysResultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), result);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
