#include "engine/msgqueue.h"

#include "engine/chunkverdict.h"

namespace {

const int kMessagePauseMs = 100;
const int kTypeChangePauseMs = 2000;

// The window puts one line of engine output per chunk, so a chunk that
// starts with a line break can only be this marker.
const QLatin1String kEndOfRunPrefix("\nend-of-run ");

} // namespace

MsgQueue::MsgQueue(QObject *parent)
    : QThread(parent)
{ }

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

void MsgQueue::putEndOfRun(int run)
{
    m_msgs.put(kEndOfRunPrefix + QString::number(run));
}

void MsgQueue::run()
{
    if (!m_running)
        return;
    forever {
        const QString chunk = m_msgs.take();
        if (chunk.isEmpty())
            m_msgs.pause(kMessagePauseMs);
        else if (chunk.startsWith(kEndOfRunPrefix))
            emit runEnded(chunk.mid(kEndOfRunPrefix.size()).toInt());
        else
            passOn(chunk);
        if (!m_running)
            return;
    }
}

void MsgQueue::passOn(const QString &chunk)
{
    const ChunkVerdict verdict = judgeChunk(chunk);
    if (!verdict.passes)
        return;
    if (verdict.typed) {
        // Hold the last state of a phase on screen before the next one.
        if (verdict.type != m_lastType && !m_msgs.pause(kTypeChangePauseMs))
            return;
        m_lastType = verdict.type;
    }
    if (!m_msgs.pause(kMessagePauseMs))
        return;
    emit handleMsg(chunk);
}
