// The settings service failing the window at start-up: one that takes the
// connection and never answers, and an https one whose certificate nobody
// vouches for. Either way the window shows the list's parse-failure toast,
// once, and offers no server.
#include "testrun/netvanetestaccess.h"
#include "tlstestserver.h"

#include "app/netvane.h"
#include "app/startup.h"
#include "httptestserver.h"
#include "widgets/combobox.h"
#include "widgets/toastwidget.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kListToast
    = QStringLiteral("Failed to parse the line list, please restart the program and try again");
const int kRequestTimeoutMs = 60000;
const QByteArray kList = R"(<?xml version="1.0" encoding="UTF-8"?><settings><servers>)"
                         R"(<server id="7" name="Here" country="Local" sponsor="Netvane Lab" )"
                         R"(host="127.0.0.1:1"/></servers></settings>)";

// Counts every toast the window puts up, also those that have faded since.
class ToastCounter : public QObject
{
public:
    explicit ToastCounter(Netvane &window) { window.centralWidget()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A toast shows itself, and so is polished, as it is made.
        if (event->type() == QEvent::ChildPolished
            && qobject_cast<ToastWidget *>(static_cast<QChildEvent *>(event)->child()))
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

ComboBox *servers(Netvane &window)
{
    return window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
}

} // namespace

class TestSettingsService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void silentServiceTimesOut();
    void selfSignedCertificate_data();
    void selfSignedCertificate();

private:
    QSslConfiguration m_systemDefault;
};

void TestSettingsService::initTestCase()
{
    installLocaleTranslator();
    m_systemDefault = QSslConfiguration::defaultConfiguration();
}

void TestSettingsService::cleanup()
{
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
    qunsetenv("NETVANE_SETTINGS_URL");
}

void TestSettingsService::silentServiceTimesOut()
{
    HttpTestServer service;
    service.setMode(HttpTestServer::Mode::Silent);
    QVERIFY(service.start());
    qputenv("NETVANE_SETTINGS_URL", service.url().toUtf8());

    QElapsedTimer clock;
    clock.start();
    Netvane window;
    window.show();
    ToastCounter toasts(window);
    QTRY_COMPARE_WITH_TIMEOUT(service.requests().size(), 1, 10000);

    QTRY_COMPARE_WITH_TIMEOUT(toasts.count(), 1, kRequestTimeoutMs + 60000);
    const qint64 waited = clock.elapsed();
    qDebug() << "the toast came after" << waited << "ms";
    // Not before the request's time is up; a coarse timer may be a few
    // percent early.
    QVERIFY2(waited > kRequestTimeoutMs * 95 / 100, qPrintable(QString::number(waited)));
    QCOMPARE(toastTexts(window), QStringList { kListToast });
    QVERIFY(servers(window)->currentData().toString().isEmpty());

    // The cancelled request is not answered a second time, nor asked again.
    QTest::qWait(3000);
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(service.requests().size(), 1);
}

void TestSettingsService::selfSignedCertificate_data()
{
    QTest::addColumn<bool>("trusted");

    QTest::newRow("self-signed") << false;
    // The same service once its certificate is trusted like a system
    // authority: the failure above comes from the certificate alone.
    QTest::newRow("trusted") << true;
}

void TestSettingsService::selfSignedCertificate()
{
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSslCertificate certificate;
    QSslKey key;
    QString error;
    QVERIFY2(makeSelfSignedCertificate(dir.path(), certificate, key, error), qPrintable(error));

    if (trusted) {
        QSslConfiguration trusting = m_systemDefault;
        trusting.setCaCertificates(trusting.caCertificates() << certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    TlsTestServer service(certificate, key, kList);
    QVERIFY(service.listen(QHostAddress::LocalHost));
    qputenv("NETVANE_SETTINGS_URL",
            "https://127.0.0.1:" + QByteArray::number(service.serverPort()) + "/client/");

    Netvane window;
    window.show();
    ToastCounter toasts(window);
    if (trusted) {
        QTRY_COMPARE_WITH_TIMEOUT(servers(window)->currentData().toString(), QStringLiteral("7"),
                                  20000);
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(toasts.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(toasts.count(), 1, 20000);
        QCOMPARE(toastTexts(window), QStringList { kListToast });
        QVERIFY(servers(window)->currentData().toString().isEmpty());
        // Refused in the handshake: the request itself was never sent.
        QCOMPARE(service.requestCount(), 0);
    }
}

QTEST_MAIN(TestSettingsService)
#include "tst_settingsservice.moc"
