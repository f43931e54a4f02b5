#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

class Netvane;
class QDate;
class QLabel;
class QStackedWidget;
class SpeedWidget;

// Reaches the window's private state for the test-run tests.
class NetvaneTestAccess
{
public:
    // The window's own server-list answer no longer reaches it, so the
    // servers a test adds stay as they are.
    static void ignoreServerListAnswers(Netvane &window);
    // A server in the list and an item with its id in the selector.
    static void addServer(Netvane &window, const QString &id);

    static void click(Netvane &window);
    static QString extractEngine(Netvane &window);
    static QString tempPath(const Netvane &window);
    static QProcess &process(Netvane &window);
    static QStringList &sendMsgs(Netvane &window);
    static QStringList &recvMsgs(Netvane &window);
    static void endOfRun(Netvane &window, int run);
    static void queueOutput(Netvane &window, const QByteArray &output);
    static int currentRun(const Netvane &window);
    // Bytes of engine output held back waiting for their line end.
    static int pendingOutputSize(const Netvane &window);

    static void handleTestMsg(Netvane &window, const QString &msg);
    static void showTestInfo(Netvane &window, int kind, const QVariant &info);
};

// The window's widgets by object name.
QLabel *label(Netvane &window, const char *name);
QStackedWidget *pages(Netvane &window);
SpeedWidget *gauge(Netvane &window);

// What the window shows, as "name=value" lines: the six labels the display
// writes and the page of the start/gauge stack.
QStringList screen(Netvane &window);
// Puts every one of those labels on a marker and the gauge page up, so any
// change shows.
void markScreen(Netvane &window);

// Texts of the toasts currently shown over the window.
QStringList toastTexts(Netvane &window);

// Writes an executable shell script with the given body.
bool writeScript(const QString &path, const QByteArray &body);

// The engine's file name in the window's temporary directory.
QString engineCopyPath(const Netvane &window);

// The engine the program carries, copied to path and made runnable.
bool copyEmbeddedEngine(const QString &path);

// Puts a wrapper at the window's engine copy that runs the embedded engine
// with the given longest phase and keeps its result pages in the window's
// temporary folder. The window then starts it like its own copy.
bool useRealEngine(Netvane &window, const QByteArray &durationSeconds);

// The folder beside the program that the window keeps its results in, the
// result file of a given day there, and today's.
QString resultFolder();
QString resultPath(const QDate &date);
QString todaysResultPath();
