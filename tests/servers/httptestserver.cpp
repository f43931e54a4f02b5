/*
 * A loopback HTTP server for the tests, driven by Qt signals. onNewConnection wires each accepted
 * socket's readyRead and disconnected signals. onReadyRead gathers the socket's bytes in m_buffers
 * until a blank line ends the head, records that head in m_requests, then answers, aborts or does
 * nothing, depending on m_mode. A socket stays in m_buffers from its first read until it
 * disconnects, which is how answerWaiting later reaches the connections that silent mode left
 * open.
 */
#include "httptestserver.h"

#include <QHostAddress>
#include <QTcpSocket>

HttpTestServer::HttpTestServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

bool HttpTestServer::start()
{
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    return listen(QHostAddress::LocalHost, 0);
}

QString HttpTestServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QByteArray HttpTestServer::response(int status, const QByteArray &body,
                                    const QByteArray &extraHeaders)
{
    // Content-Length is taken from the body's size. extraHeaders goes in as it is, just before
    // Connection, so each extra header must end in "\r\n", as the redirect test's Location does.
    return "HTTP/1.1 " + QByteArray::number(status) + " Test\r\n"
        + "Content-Type: text/plain; charset=utf-8\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders
        + "Connection: close\r\n\r\n" + body;
}

QByteArray HttpTestServer::header(const QByteArray &head, const QByteArray &name)
{
    // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes. colon > 0
    // skips the request line and any line without a name, and the first match wins.
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray HttpTestServer::requestLine(const QByteArray &head)
{
    return head.left(head.indexOf("\r\n"));
}

void HttpTestServer::answerWaiting(const QByteArray &raw)
{
    // The keys are copied first because the disconnected handler removes entries from m_buffers.
    // Every open connection gets raw, including one whose head is not yet complete.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets) {
        socket->write(raw);
        socket->disconnectFromHost();
    }
}

void HttpTestServer::onNewConnection()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is deleted later, not at once, because this runs inside that socket's own
        // signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket *socket)
{
    // operator[] creates the entry on the first read, so a connection that never sent anything is
    // not in m_buffers.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A head split over several reads waits here until the blank line arrives.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    m_requests.append(buffer.left(end));
    // Clearing also throws away any body bytes that came with the head; only the head is recorded.
    buffer.clear();
    switch (m_mode) {
    case Mode::Answer:
        socket->write(m_answer);
        socket->disconnectFromHost();
        break;
    case Mode::HangUp:
        // Closes at once with no answer, so the client sees a dropped connection.
        socket->abort();
        break;
    // The socket stays open and in m_buffers for answerWaiting.
    case Mode::Silent:
        break;
    }
}
