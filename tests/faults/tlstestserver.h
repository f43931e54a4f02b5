#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// An https settings service on loopback for the tests: it answers every
// request with one fixed document and counts the requests that got through
// the handshake.
class TlsTestServer : public QTcpServer
{
    Q_OBJECT
public:
    TlsTestServer(const QSslCertificate &certificate, const QSslKey &key,
                  const QByteArray &document, QObject *parent = nullptr);

    int requestCount() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_document;
    int m_requestCount = 0;
};
