#pragma once

#include "engine/msgblockingqueue.h"

#include <QAtomicInteger>
#include <QThread>

// The message thread: takes engine output from the queue, keeps only JSON
// documents and paces them so each phase stays readable on screen.
class MsgQueue : public QThread
{
    Q_OBJECT
public:
    explicit MsgQueue(QObject *parent = nullptr);
    ~MsgQueue() override;

    MsgBlockingQueue m_msgs;
    void setLastType(const QString &type);
    // Queues the end of the given run behind the chunks already queued, so
    // runEnded(run) follows their handleMsg() signals.
    void putEndOfRun(int run);

signals:
    void handleMsg(const QString &msg);
    void runEnded(int run);

protected:
    void run() override;

private:
    void passOn(const QString &chunk);

    QAtomicInteger<bool> m_running { true };
    QString m_lastType;
};
