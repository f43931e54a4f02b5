#include "engine/msgblockingqueue.h"

MsgBlockingQueue::~MsgBlockingQueue() = default;

void MsgBlockingQueue::put(const QString &chunk)
{
    Q_UNUSED(chunk)
}

QString MsgBlockingQueue::take()
{
    return QString();
}

void MsgBlockingQueue::stop() { }
