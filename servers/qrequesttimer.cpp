#include "servers/qrequesttimer.h"

#include <QNetworkReply>
#include <QTimer>

QRequestTimer::QRequestTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QRequestTimer::onRequestTimeout);
}

QRequestTimer::~QRequestTimer()
{
    delete m_timer;
}

void QRequestTimer::startRequestTimer(QNetworkReply *reply, int timeoutMs)
{
    // A reply that has already finished needs no watching; keep whatever
    // countdown is under way.
    if (!reply || !reply->isRunning())
        return;
    m_reply = reply;
    m_timer->stop();
    m_timer->setInterval(timeoutMs);
    m_timer->start();
}

void QRequestTimer::onRequestTimeout()
{
    // A reply that finished in time is left alone.
    if (m_reply && m_reply->isRunning())
        m_reply->close();
}
