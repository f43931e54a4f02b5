/*
 * These are helpers for driving a Netvane window in tests. NetvaneTestAccess forwards to the
 * window's non-public slots and members, so tests can feed answers, click start, end runs and read
 * process, message and output state. The free functions find widgets by object name and snapshot
 * the result screen into "name=text" lines. markScreen sets every watched label to "?" and the
 * page to 1, so a later screen() shows what an action rewrote. useRealEngine places a shell script
 * at engineCopyPath that execs a copy of the embedded engine, with report and history files kept
 * in the window's temp folder.
 */
#include "netvanetestaccess.h"

#include "app/netvane.h"
#include "widgets/combobox.h"
#include "widgets/speedwidget.h"
#include "widgets/toastwidget.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>

void NetvaneTestAccess::ignoreServerListAnswers(Netvane &window)
{
    // This breaks every connection from the window's http manager to the window. Later list
    // answers then no longer reach the selector.
    QObject::disconnect(&window.httpManager, nullptr, &window, nullptr);
}

void NetvaneTestAccess::addServer(Netvane &window, const QString &id)
{
    ServerInfo server;
    server.id = id;
    // The item text is built from the id: for example, id "7" gives "Sponsor 7".
    server.sponsor = QStringLiteral("Sponsor %1").arg(id);
    window.serverList.append(server);
    auto *combo = window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
    combo->addItem(server.sponsor, QVariant(id));
    // The list and the selector grow together, and the newest server becomes the current choice.
    combo->setCurrentIndex(combo->count() - 1);
}

void NetvaneTestAccess::click(Netvane &window)
{
    window.on_btnStartSpeed_clicked();
}

QString NetvaneTestAccess::extractEngine(Netvane &window)
{
    return window.extractEngine();
}

QString NetvaneTestAccess::tempPath(const Netvane &window)
{
    return window.tempDir.path();
}

QProcess &NetvaneTestAccess::process(Netvane &window)
{
    return window.process;
}

QStringList &NetvaneTestAccess::sendMsgs(Netvane &window)
{
    return window.sendMsgs;
}

QStringList &NetvaneTestAccess::recvMsgs(Netvane &window)
{
    return window.recvMsgs;
}

void NetvaneTestAccess::endOfRun(Netvane &window, int run)
{
    window.onRunEnded(run);
}

void NetvaneTestAccess::queueOutput(Netvane &window, const QByteArray &output)
{
    window.queueOutputLines(output);
}

int NetvaneTestAccess::currentRun(const Netvane &window)
{
    return window.m_run;
}

int NetvaneTestAccess::pendingOutputSize(const Netvane &window)
{
    return window.m_pendingOutput.size();
}

void NetvaneTestAccess::handleTestMsg(Netvane &window, const QString &msg)
{
    window.handleTestMsg(msg);
}

void NetvaneTestAccess::showTestInfo(Netvane &window, int kind, const QVariant &info)
{
    window.showTestInfo(kind, info);
}

namespace {

// These are the labels that screen() reports and markScreen() resets, in snapshot order.
const char *const kScreenLabels[]
    = { "label_ping",           "label_download_speed", "label_upload_speed",
        "label_local_net_info", "label_packet_loss",    "label_result_url" };

} // namespace

QLabel *label(Netvane &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name));
}

QStackedWidget *pages(Netvane &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
}

SpeedWidget *gauge(Netvane &window)
{
    return window.findChild<SpeedWidget *>(QStringLiteral("widget_speed_board"));
}

QStringList screen(Netvane &window)
{
    QStringList lines;
    for (const char *name : kScreenLabels)
        lines << QLatin1String(name) + QLatin1Char('=') + label(window, name)->text();
    // The last line is the index of the stacked page.
    lines << QStringLiteral("page=%1").arg(pages(window)->currentIndex());
    return lines;
}

void markScreen(Netvane &window)
{
    for (const char *name : kScreenLabels)
        label(window, name)->setText(QStringLiteral("?"));
    pages(window)->setCurrentIndex(1);
}

QStringList toastTexts(Netvane &window)
{
    QStringList texts;
    // This searches every level of the window, unlike the direct-child searches elsewhere. Toasts
    // without a label are skipped.
    const auto toasts = window.findChildren<ToastWidget *>();
    for (ToastWidget *toast : toasts) {
        if (const auto *label = toast->findChild<QLabel *>())
            texts << label->text();
    }
    return texts;
}

bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The body gets a sh shebang and a final newline. The result is false if the file cannot be
    // opened or its permissions cannot be set.
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // Only the owner may read, write and run the script.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                               | QFileDevice::ExeOwner);
}

QString engineCopyPath(const Netvane &window)
{
#ifdef Q_OS_WIN
    return NetvaneTestAccess::tempPath(window) + QStringLiteral("/speedtest.exe");
#else
    // On Windows the name ends in .exe, but writeScript still writes a sh script there.
    return NetvaneTestAccess::tempPath(window) + QStringLiteral("/speedtest");
#endif
}

bool copyEmbeddedEngine(const QString &path)
{
#ifdef Q_OS_WIN
    const QString resource = QStringLiteral(":/netvaneapp/speedtest/speedtest.exe");
#else
    const QString resource = QStringLiteral(":/netvaneapp/speedtest/speedtest");
#endif
    // QFile::copy does not overwrite an existing file. The copy is left readable and runnable by
    // the owner only.
    return QFile::copy(resource, path)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

bool useRealEngine(Netvane &window, const QByteArray &durationSeconds)
{
    // "$@" passes on the window's own arguments, followed by the fixed duration and the report and
    // history paths. Single quotes keep paths with spaces intact.
    const QString folder = NetvaneTestAccess::tempPath(window);
    const QString engine = folder + QStringLiteral("/engine");
    // The engine is copied once per temp folder and reused on later calls.
    if (!QFile::exists(engine) && !copyEmbeddedEngine(engine))
        return false;
    // exec: the window's process is the engine itself, so killing it kills
    // the engine.
    return writeScript(engineCopyPath(window),
                       "exec '" + engine.toUtf8() + "' \"$@\" --duration " + durationSeconds
                           + " --report-dir '" + folder.toUtf8() + "/reports' --history-file '"
                           + folder.toUtf8() + "/history.sqlite'");
}

QString resultFolder()
{
    // Results are kept in a folder beside the test executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result");
}

QString resultPath(const QDate &date)
{
    // The file name is the date as zero-padded yyyy-MM-dd followed by "_result.json".
    return resultFolder() + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral("_result.json");
}

QString todaysResultPath()
{
    // The local date at the moment of the call.
    return resultPath(QDate::currentDate());
}
