// The window's own request for the server list, from construction to the
// filled selector or the toast. The expected zone comes from the test's
// environment, because the zone follows the system locale, which only the
// process environment sets.
#include "app/netvane.h"
#include "httptestserver.h"
#include "widgets/combobox.h"
#include "widgets/toastwidget.h"

#include <QLocale>
#include <QTest>

// Each test points the window at a local server through NETVANE_SETTINGS_URL. cleanup() removes
// the variable after every test.
class TstServerListWindow : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void requestCarriesLocaleZone();
    void answerEndsInSelectorOrToast_data();
    void answerEndsInSelectorOrToast();
};

namespace {

// The second server has a non-Latin sponsor and country. The expected item texts show that the
// answer is decoded as UTF-8.
const QByteArray kTwoServers = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings><servers>
  <server id="101" sponsor="Acme" country="Chile" host="127.0.0.1:1"/>
  <server id="102" sponsor="联通" country="中国" host="127.0.0.1:2"/>
</servers></settings>
)";

ComboBox *selector(Netvane &window)
{
    return window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
}

int toastCount(Netvane &window)
{
    // Only toasts placed directly on the central widget are counted.
    return window.centralWidget()
        ->findChildren<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly)
        .size();
}

} // namespace

void TstServerListWindow::cleanup()
{
    qunsetenv("NETVANE_SETTINGS_URL");
}

void TstServerListWindow::requestCarriesLocaleZone()
{
    const QString locale = qEnvironmentVariable("NETVANE_TEST_SYSTEM_LOCALE");
    const QByteArray zone = qgetenv("NETVANE_TEST_ZONE");
    if (locale.isEmpty() || zone.isEmpty())
        QSKIP("run by ctest with NETVANE_TEST_SYSTEM_LOCALE and NETVANE_TEST_ZONE set");
    QCOMPARE(QLocale::system().name(), locale); // the environment took effect

    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(HttpTestServer::response(200, kTwoServers));
    // The variable is set before the window is built, because the window sends its request during
    // construction.
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    Netvane window;
    QTRY_COMPARE(selector(window)->count(), 2);
    QCOMPARE(server.requests().size(), 1);
    const QByteArray head = server.requests().first();
    // Only the zone in the query depends on the environment. The path, v=1, lang=1 and the HTTP
    // version are fixed.
    QCOMPARE(HttpTestServer::requestLine(head),
             "GET /client/desktop/marlin/speedtest_server_settings.php?v=1&zone=" + zone
                 + "&lang=1 HTTP/1.1");
    QCOMPARE(HttpTestServer::header(head, "Content-Type"), QByteArray("application/xml"));
}

void TstServerListWindow::answerEndsInSelectorOrToast_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("items");
    const int answer = int(HttpTestServer::Mode::Answer);
    // This is the one item the selector holds before any list arrives. Every failure row expects
    // it to stay.
    const QStringList placeholder { "啊飒飒" };
    QTest::newRow("list") << HttpTestServer::response(200, kTwoServers) << answer
                          << QStringList { "Acme-(Chile)", "联通-(中国)" };
    QTest::newRow("null") << HttpTestServer::response(200, "null") << answer << placeholder;
    // A 404 fails even though the body is a valid list.
    QTest::newRow("404") << HttpTestServer::response(404, kTwoServers) << answer << placeholder;
    // In HangUp mode the server drops the connection, so the answer bytes are unused.
    QTest::newRow("hang-up") << QByteArray() << int(HttpTestServer::Mode::HangUp) << placeholder;
}

void TstServerListWindow::answerEndsInSelectorOrToast()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, mode);
    QFETCH(QStringList, items);
    HttpTestServer server;
    QVERIFY(server.start());
    server.setAnswer(answer);
    server.setMode(HttpTestServer::Mode(mode));
    qputenv("NETVANE_SETTINGS_URL", server.url().toUtf8());

    Netvane window;
    ComboBox *combo = selector(window);
    // Two items mean the list loaded. Every other row expects only the placeholder.
    const bool listed = items.size() == 2;
    // Wait for whichever outcome the answer leads to.
    QTRY_VERIFY(listed ? combo->count() == 2 : toastCount(window) == 1);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    QCOMPARE(texts, items);
    QCOMPARE(combo->currentIndex(), 0);
    // The placeholder carries no id, so its data reads as an empty string.
    QCOMPARE(combo->currentData(Qt::UserRole).toString(),
             listed ? QStringLiteral("101") : QString());
    // The short wait gives a late toast time to appear. This checks for exactly one toast on
    // failure and none on success.
    QTest::qWait(50);
    QCOMPARE(toastCount(window), listed ? 0 : 1);
}

QTEST_MAIN(TstServerListWindow)
#include "tst_serverlistwindow.moc"
