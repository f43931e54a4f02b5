#pragma once

#include <QObject>
#include <QPointer>

class QNetworkReply;
class QTimer;

// Cancels a network reply that is still running when its time is up. One
// reply is watched at a time; starting again replaces it and restarts the
// countdown.
class QRequestTimer : public QObject
{
    Q_OBJECT
public:
    explicit QRequestTimer(QObject *parent = nullptr);
    ~QRequestTimer() override;

    void startRequestTimer(QNetworkReply *reply, int timeoutMs);

private slots:
    void onRequestTimeout();

private:
    // Not owned; the guard only keeps a reply deleted by its owner from
    // being touched when the countdown expires.
    QPointer<QNetworkReply> m_reply;
    QTimer *m_timer = nullptr;
};
