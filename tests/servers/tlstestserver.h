#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

// A throwaway self-signed certificate for 127.0.0.1, made by openssl in
// folder. False, with what went wrong in error, when openssl could not make
// one.
bool makeSelfSignedCertificate(const QString &folder, QSslCertificate &certificate, QSslKey &key,
                               QString &error);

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
