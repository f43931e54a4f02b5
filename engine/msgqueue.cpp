#include "engine/msgqueue.h"

MsgQueue::MsgQueue(QObject *parent)
    : QThread(parent)
{
}

MsgQueue::~MsgQueue()
{
    m_running = false;
    m_msgs.stop();
    quit();
    wait();
}

void MsgQueue::setLastType(const QString &type)
{
    m_lastType = type;
}

void MsgQueue::run() { }
