/*
 * Serves one fixed document over TLS: each accepted connection becomes a server-side QSslSocket
 * that gathers decrypted bytes until a blank line ends the request headers, then counts the
 * request, answers with the document and a matching Content-Length, and closes. A connection that
 * fails the handshake never reaches readyRead, so it is not counted.
 */
#include "tlstestserver.h"

#include <QSslSocket>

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
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    // Held on the heap so the read lambda keeps it across reads; freed when the socket is
    // destroyed.
    auto *buffer = new QByteArray;
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n"))
            return;
        // Any request body is ignored; only the end of the headers triggers the answer.
        buffer->clear();
        ++m_requestCount;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
                      + QByteArray::number(m_document.size()) + "\r\nConnection: close\r\n\r\n"
                      + m_document);
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    socket->startServerEncryption();
}
