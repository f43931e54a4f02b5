#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// The hand-off between the GUI thread, which puts engine output, and the
// message thread, which takes it.
class MsgBlockingQueue
{
public:
    MsgBlockingQueue() = default;
    virtual ~MsgBlockingQueue();

    void put(const QString &chunk);
    // Blocks until a chunk is there or the queue is stopped; an empty
    // string once stopped, even when chunks are still queued.
    QString take();
    // Sleeps for up to ms milliseconds but wakes as soon as the queue is
    // stopped. Returns false when it was stopped.
    bool pause(int ms);
    void stop();

private:
    QList<QString> m_queue;
    QMutex m_mutex;
    QWaitCondition m_cond;
    bool m_stop = false;
};
