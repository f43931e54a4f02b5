/*
 * Guards a FIFO of strings and a stop flag with one mutex. put() wakes one waiter, stop() wakes
 * all, and take() and pause() wait on the same condition.
 */
#include "engine/msgblockingqueue.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

MsgBlockingQueue::~MsgBlockingQueue() = default;

void MsgBlockingQueue::put(const QString &chunk)
{
    {
        QMutexLocker locker(&m_mutex);
        m_queue.append(chunk);
    }
    // Signalled after the mutex is released, so the woken thread does not block on it at once.
    m_cond.wakeOne();
}

QString MsgBlockingQueue::take()
{
    QMutexLocker locker(&m_mutex);
    while (!m_stop && m_queue.isEmpty())
        m_cond.wait(&m_mutex);
    // Checked before the queue, which is why chunks still queued are never returned after a stop.
    if (m_stop)
        return QString();
    return m_queue.takeFirst();
}

bool MsgBlockingQueue::pause(int ms)
{
    // The condition is also signalled by put(); only a stop or the deadline
    // ends the pause.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QMutexLocker locker(&m_mutex);
    while (!m_stop && !deadline.hasExpired())
        m_cond.wait(&m_mutex, deadline);
    return !m_stop;
}

void MsgBlockingQueue::stop()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stop = true;
    }
    m_cond.wakeAll();
}
