// An https settings service must present a certificate the system trusts;
// anything else is a failed request.
#include "servers/qhttpmanager.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kList = "<settings><servers><server id=\"1\"/></servers></settings>";

// Serves one fixed answer over TLS on loopback.
class TlsTestServer : public QTcpServer
{
public:
    TlsTestServer(const QSslCertificate &certificate, const QSslKey &key)
        : m_certificate(certificate)
        , m_key(key)
    { }

    int requestCount() const { return m_requestCount; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            m_buffer += socket->readAll();
            if (!m_buffer.contains("\r\n\r\n"))
                return;
            m_buffer.clear();
            ++m_requestCount;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
                          + QByteArray::number(kList.size()) + "\r\nConnection: close\r\n\r\n"
                          + kList);
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_buffer;
    int m_requestCount = 0;
};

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

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslConfiguration m_systemDefault;
};

void TstHttpManagerTls::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");
    QVERIFY(m_dir.isValid());
    m_systemDefault = QSslConfiguration::defaultConfiguration();
    // A throwaway self-signed certificate for 127.0.0.1.
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(QStringLiteral("openssl"),
                  { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        QSKIP("openssl could not make a test certificate");
    QFile certFile(m_dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(m_dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    m_certificate = QSslCertificate(&certFile, QSsl::Pem);
    m_key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    QVERIFY(!m_certificate.isNull() && !m_key.isNull());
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
    if (!spy.wait(10000) || spy.count() != 1)
        return QStringLiteral("<no single answer>");
    return spy.first().first().toString();
}

void TstHttpManagerTls::untrustedCertificateFails()
{
    TlsTestServer server(m_certificate, m_key);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QCOMPARE(request(server), QString());
    QCOMPARE(server.requestCount(), 0); // refused before any request was sent
}

void TstHttpManagerTls::trustedCertificateAnswers()
{
    // The same server once the certificate is trusted like a system CA: the
    // failure above came from verification, not from the test server.
    QSslConfiguration trusting = m_systemDefault;
    trusting.setCaCertificates(trusting.caCertificates() << m_certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    TlsTestServer server(m_certificate, m_key);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QCOMPARE(request(server), QString::fromUtf8(kList));
    QCOMPARE(server.requestCount(), 1);
}

QTEST_GUILESS_MAIN(TstHttpManagerTls)
#include "tst_httpmanagertls.moc"
