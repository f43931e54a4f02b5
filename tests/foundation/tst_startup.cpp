// Start-up as the system locale drives it: which translation the window
// shows, and the font registration lines. ctest runs this once per locale
// (LC_ALL/LANG set) with the language it should produce.
#include "app/netvane.h"
#include "app/startup.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QTest>
#include <QTranslator>

namespace {

// Only messages that begin with "font-family:" are collected, in the order they are logged.
QStringList g_fontLines;
QtMessageHandler g_previousHandler = nullptr;

// Every message still goes on to the handler that was installed before, so the log output itself
// is unchanged.
void recordFontLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("font-family:")))
        g_fontLines << message;
    g_previousHandler(type, context, message);
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void fontsRegisterGaugeFirst();
    void localeChoosesLanguage();
};

void TstStartup::fontsRegisterGaugeFirst()
{
    // The recording handler is installed only around registerApplicationFonts and restored right
    // after.
    g_previousHandler = qInstallMessageHandler(recordFontLines);
    registerApplicationFonts();
    qInstallMessageHandler(g_previousHandler);
    // The order is part of the check: the gauge font's line must come before Helvetica's.
    QCOMPARE(g_fontLines,
             QStringList({ QStringLiteral("font-family: (\"Gauge Mono Regular\")"),
                           QStringLiteral("font-family: (\"Helvetica\")") }));
}

void TstStartup::localeChoosesLanguage()
{
    const QByteArray expected = qgetenv("NETVANE_EXPECT_LANGUAGE");
    QVERIFY2(!expected.isEmpty(), "run through ctest, which sets the expected language");
    qputenv("NETVANE_SETTINGS_URL", "http://127.0.0.1:9/client/");

    QTranslator *translator = installLocaleTranslator();
    QVERIFY(translator);
    Netvane w;
    auto *combo = w.findChild<QComboBox *>(QStringLiteral("comboBox_test_servers"));
    // The placeholder item reads the same under both languages.
    QCOMPARE(combo->itemText(0), QStringLiteral("啊飒飒"));
    if (expected == "zh") {
        // For the zh locale, the installed translator holds no translations at all.
        QVERIFY(translator->isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("带宽测试"));
        // QObject::tr uses the context "QObject". A match here shows whether that context is
        // translated too.
        QCOMPARE(QObject::tr("开始"), QStringLiteral("开始"));
    } else {
        QCOMPARE(w.windowTitle(), QStringLiteral("Bandwidth test"));
        QCOMPARE(QObject::tr("开始"), QStringLiteral("GO"));
    }
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
