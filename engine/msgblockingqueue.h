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
    QString take();
    void stop();

private:
    QList<QString> m_queue;
    QMutex m_mutex;
    QWaitCondition m_cond;
    bool m_stop = false;
};
