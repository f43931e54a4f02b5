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

signals:
    void handleMsg(const QString &msg);

protected:
    void run() override;

private:
    QAtomicInteger<bool> m_running { true };
    QString m_lastType;
};
