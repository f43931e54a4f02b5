// Engine output as the window meets it: the message thread's filter, then
// the window's parse and dispatch onto a real (offscreen) window. Any text
// in; the window shows it or ignores it, and the thread and the window
// agree on which chunks are messages.
//
// Built twice: fuzz_messages shows the window and paints what the messages
// set off, at screen pace; fuzz_dispatch (NETVANE_FUZZ_PAINT=0) keeps the
// window hidden, so nothing is painted and the filter, parse and dispatch
// run many times faster.
#include "app/netvane.h"
#include "engine/chunkverdict.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStackedWidget>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class NetvaneTestAccess
{
public:
    static bool parseJsonObject(Netvane &window, const QString &msg, QJsonObject &obj)
    {
        return window.parseJsonObject(msg, obj);
    }

    static QStackedWidget *pages(Netvane &window)
    {
        return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
    }

    static void receive(Netvane &window, const QString &msg)
    {
        window.onHandleMsg(msg);
        // One fuzz input is one run's worth of output, not the next one's.
        window.recvMsgs.clear();
    }
};

#ifndef NETVANE_FUZZ_PAINT
#define NETVANE_FUZZ_PAINT 1
#endif

namespace {

const bool kPaint = NETVANE_FUZZ_PAINT;
const int kEventIntervalMs = 15;

Netvane *g_window = nullptr;

// Every message the window logs would flood the fuzzer's output.
void discardMessage(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        std::abort();
}

// True when the chunk went on to the window as a result.
bool pass(const QString &chunk)
{
    const ChunkVerdict verdict = judgeChunk(chunk);
    QJsonObject obj;
    if (NetvaneTestAccess::parseJsonObject(*g_window, chunk, obj) != verdict.passes)
        std::abort(); // the thread passes what the window cannot read, or drops what it could
    if (verdict.typed && obj.value(QLatin1String("type")).toString().toLower() != verdict.type)
        std::abort();
    if (verdict.passes)
        NetvaneTestAccess::receive(*g_window, chunk);
    return verdict.passes && verdict.type == QLatin1String("result");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A closed port: no server list arrives to change the window between inputs.
    qputenv("NETVANE_SETTINGS_URL", "http://127.0.0.1:9/client/");
    qInstallMessageHandler(discardMessage);
    // libFuzzer's own options are no business of Qt's.
    static int argc = 1;
    static char name[] = "fuzz_messages";
    static char *argv[] = { name, nullptr };
    // Never destroyed: the window's thread runs until the process ends.
    new QApplication(argc, argv);
    g_window = new Netvane;
    if (kPaint)
        g_window->show();
    QApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Where a click leaves the window: the gauge page, as a run begins.
    QStackedWidget *pages = NetvaneTestAccess::pages(*g_window);
    pages->setCurrentIndex(1);
    bool result = false;
    // The window reads the engine's output a line at a time and hands each
    // non-empty line, trimmed, to the thread as one chunk.
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const QByteArray &line : bytes.split('\n')) {
        const QString chunk = QString::fromUtf8(line).trimmed();
        if (!chunk.isEmpty())
            result = pass(chunk) || result;
    }
    // Whatever else it holds, a result ends the run on the start page.
    if (result && pages->currentIndex() != 0)
        std::abort();
    // Painting (when shown) and everything else the messages set off, as
    // the event loop would: at most every few milliseconds, as a screen
    // refreshes, and always for the first input, so a finding replays
    // alone. Outside exec() deleteLater() is left to us (the main window's
    // layout drops a finished geometry animation at each relayout).
    static QElapsedTimer sinceEvents;
    if (!sinceEvents.isValid() || sinceEvents.elapsed() >= kEventIntervalMs) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sinceEvents.start();
    }
    return 0;
}
