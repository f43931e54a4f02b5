// An https settings service must present a certificate the system trusts;
// anything else is a failed request.
#include "servers/qhttpmanager.h"
#include "tlstestserver.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The document the server sends back, which the trusted case expects to be passed on unchanged.
const QByteArray kList = "<settings><servers><server id=\"1\"/></servers></settings>";

} // namespace

class TstHttpManagerTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void untrustedCertificateFails();
    void trustedCertificateAnswers();

private:
    QString request(TlsTestServer &server);

    // Holds cert.pem and key.pem for the whole test case; QTemporaryDir removes them when it is
    // destroyed.
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    // Saved so cleanup can undo the process-wide change that trustedCertificateAnswers makes.
    QSslConfiguration m_systemDefault;
};

void TstHttpManagerTls::initTestCase()
{
    // Without TLS support or openssl, the whole test case is skipped rather than failed.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");
    QVERIFY(m_dir.isValid());
    m_systemDefault = QSslConfiguration::defaultConfiguration();
    QString error;
    if (!makeSelfSignedCertificate(m_dir.path(), m_certificate, m_key, error))
        QSKIP(qPrintable(error));
}

void TstHttpManagerTls::cleanup()
{
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
    qunsetenv("NETVANE_SETTINGS_URL");
}

QString TstHttpManagerTls::request(TlsTestServer &server)
{
    qputenv("NETVANE_SETTINGS_URL",
            "https://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/client/");
    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    manager.requestServerList(1);
    // spy.wait returns on the first emission or after 10 seconds. No emission, or more than one,
    // gives the placeholder text, which matches neither expected result.
    if (!spy.wait(10000) || spy.count() != 1)
        return QStringLiteral("<no single answer>");
    // The first argument of the one emission.
    return spy.first().first().toString();
}

void TstHttpManagerTls::untrustedCertificateFails()
{
    TlsTestServer server(m_certificate, m_key, kList);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QCOMPARE(request(server), QString());
    // The count only rises after a head arrives, and a head cannot arrive through a handshake the
    // client refused.
    QCOMPARE(server.requestCount(), 0); // refused before any request was sent
}

void TstHttpManagerTls::trustedCertificateAnswers()
{
    // The same server once the certificate is trusted like a system CA: the
    // failure above came from verification, not from the test server.
    QSslConfiguration trusting = m_systemDefault;
    // Works on a copy of the saved default and adds this certificate to its trusted CA list.
    // Setting that copy as the default affects every connection made later in this process until
    // cleanup restores the saved default.
    trusting.setCaCertificates(trusting.caCertificates() << m_certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    TlsTestServer server(m_certificate, m_key, kList);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QCOMPARE(request(server), QString::fromUtf8(kList));
    // Exactly one request reaches the server.
    QCOMPARE(server.requestCount(), 1);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstHttpManagerTls)
#include "tst_httpmanagertls.moc"
