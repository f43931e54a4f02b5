/*
 * Test TLS support in two parts. makeSelfSignedCertificate runs the openssl tool in a folder to
 * write key.pem and cert.pem, then reads them back into Qt objects, and reports through error when
 * any step fails. TlsTestServer takes over each accepted descriptor as a QSslSocket that holds
 * that certificate and key, and starts the server handshake. After a complete request head
 * arrives, it writes the fixed document and closes. A request is counted only once its head has
 * been read, which cannot happen before the handshake succeeds.
 */
#include "tlstestserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>

bool makeSelfSignedCertificate(const QString &folder, QSslCertificate &certificate, QSslKey &key,
                               QString &error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // Makes a P-256 key with no passphrase (-nodes), so QSslKey can read it without one. The
    // subjectAltName IP matches the address the clients connect to, and the certificate is valid
    // for two days.
    openssl.start(QStringLiteral("openssl"),
                  { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" });
    // A missing openssl binary also lands here, with errorString() saying why the start failed.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl: %1%2")
                    .arg(openssl.errorString(),
                         QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    const QDir dir(folder);
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("openssl wrote no certificate and key");
        return false;
    }
    certificate = QSslCertificate(&certFile, QSsl::Pem);
    // Read as an EC key, to match the curve asked for above.
    key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        error = QStringLiteral("openssl's certificate or key does not read");
        return false;
    }
    return true;
}

TlsTestServer::TlsTestServer(const QSslCertificate &certificate, const QSslKey &key,
                             const QByteArray &document, QObject *parent)
    : QTcpServer(parent)
    , m_certificate(certificate)
    , m_key(key)
    , m_document(document)
{ }

int TlsTestServer::requestCount() const
{
    return m_requestCount;
}

void TlsTestServer::incomingConnection(qintptr descriptor)
{
    // Parented to the server, so any socket still open goes away with the server.
    auto *socket = new QSslSocket(this);
    // If the descriptor cannot be taken over, the socket is dropped and the connection is never
    // served.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    // The per-connection buffer lives on the heap because the lambda below shares it. It is freed
    // when the socket is destroyed.
    auto *buffer = new QByteArray;
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // Only a complete head matters; a request body is never read.
        if (!buffer->contains("\r\n\r\n"))
            return;
        buffer->clear();
        // Counted only here, after decrypted data has arrived, so a failed handshake leaves the
        // count at zero.
        ++m_requestCount;
        // Content-Length comes from m_document's size, and the connection is closed after the
        // answer.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
                      + QByteArray::number(m_document.size()) + "\r\nConnection: close\r\n\r\n"
                      + m_document);
        socket->disconnectFromHost();
    });
    // Deleting the socket after disconnect sets off the destroyed handler below, which frees the
    // buffer.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    // The handshake starts only after both signals are connected, so no early data is missed.
    socket->startServerEncryption();
}
