// Where the settings service is: the built-in base URL and its run-time
// override.
#include "netvaneconfig.h"
#include "servers/settingsurl.h"

#include <QRegularExpression>
#include <QTest>

class TstSettingsUrl : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void builtInValueIsUsable();
    void environmentOverride_data();
    void environmentOverride();
};

void TstSettingsUrl::cleanup()
{
    qunsetenv("NETVANE_SETTINGS_URL");
}

void TstSettingsUrl::builtInValueIsUsable()
{
    qunsetenv("NETVANE_SETTINGS_URL");
    // With the variable unset, the built-in value is used. It must also pass the same check that
    // overrides go through.
    QCOMPARE(settingsBaseUrl(), QStringLiteral(NETVANE_DEFAULT_SETTINGS_URL));
    QVERIFY(isValidSettingsBaseUrl(settingsBaseUrl()));
}

void TstSettingsUrl::environmentOverride_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("accepted");
    // The rows define the accepted form. It needs an http or https scheme, a host, a path ending
    // in "/client/" and no query.
    QTest::newRow("http") << QByteArray("http://10.1.2.3:8080/client/") << true;
    QTest::newRow("https with a deeper path")
        << QByteArray("https://settings.example.net/api/client/") << true;
    // An empty value counts as unset. It gives the default and no warning.
    QTest::newRow("empty means unset") << QByteArray() << false;
    QTest::newRow("no trailing slash") << QByteArray("http://10.1.2.3/client") << false;
    QTest::newRow("other last segment") << QByteArray("http://10.1.2.3/clients/") << false;
    QTest::newRow("ftp") << QByteArray("ftp://10.1.2.3/client/") << false;
    QTest::newRow("no host") << QByteArray("http:///client/") << false;
    QTest::newRow("relative") << QByteArray("/client/") << false;
    // "/client/" inside a query does not count as the path.
    QTest::newRow("query") << QByteArray("http://10.1.2.3/?x=/client/") << false;
}

void TstSettingsUrl::environmentOverride()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, accepted);
    qputenv("NETVANE_SETTINGS_URL", value);
    // A rejected non-empty value logs a warning that starts with the variable name and an equals
    // sign and mentions "client/" further on.
    if (!accepted && !value.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^NETVANE_SETTINGS_URL=.*client/")));
    }
    // An accepted value comes back unchanged. A rejected one falls back to the built-in URL.
    QCOMPARE(settingsBaseUrl(),
             accepted ? QString::fromUtf8(value) : QStringLiteral(NETVANE_DEFAULT_SETTINGS_URL));
}

QTEST_GUILESS_MAIN(TstSettingsUrl)
#include "tst_settingsurl.moc"
