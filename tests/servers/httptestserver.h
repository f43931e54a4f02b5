#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

// A one-shot HTTP listener on loopback for the tests: it records the head of
// every request it receives and then answers with the bytes it was given,
// hangs up, or stays silent.
class HttpTestServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode { Answer, HangUp, Silent };

    explicit HttpTestServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 on a free port.
    bool start();
    QString url(const QString &path = QStringLiteral("/client/")) const;

    void setMode(Mode mode) { m_mode = mode; }
    void setAnswer(const QByteArray &raw)
    {
        m_mode = Mode::Answer;
        m_answer = raw;
    }

    // Answers every request that is still waiting (the silent mode's), then
    // hangs up.
    void answerWaiting(const QByteArray &raw);

    // Request heads (request line and headers), in arrival order.
    QList<QByteArray> requests() const { return m_requests; }

    // A complete HTTP/1.1 answer that closes the connection.
    static QByteArray response(int status, const QByteArray &body,
                               const QByteArray &extraHeaders = QByteArray());
    // The value of one header of a recorded request head (name matched
    // without regard to case), or a null array.
    static QByteArray header(const QByteArray &head, const QByteArray &name);
    static QByteArray requestLine(const QByteArray &head);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    Mode m_mode = Mode::Silent;
    QByteArray m_answer;
    QList<QByteArray> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
