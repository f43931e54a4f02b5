// A test run: starting the engine and reading what it writes.
#include "app/netvane.h"

#include "servers/settingsurl.h"
#include "ui_netvane.h"

#include <QDebug>
#include <QFile>

namespace {

const int kStartTimeoutMs = 30000;
// The longest engine output line that is kept; the longest real message is a
// few kilobytes.
const int kMaxLineBytes = 1024 * 1024;

#ifdef Q_OS_WIN
const char kEngineSuffix[] = ".exe";
#else
const char kEngineSuffix[] = "";
#endif

} // namespace

void Netvane::on_btnStartSpeed_clicked()
{
    if (serverList.isEmpty()) {
        showToast(QT_TRANSLATE_NOOP("QObject", "测试线路初始化失败，请重启程序后再试！"));
        return;
    }

    recvMsgs.clear();
    sendMsgs.clear();
    m_pendingOutput.clear();
    m_droppingLine = false;
    m_resultHandled = false;
    ++m_run;

    ui->stackedWidget_2->setCurrentIndex(1);
    ui->label_download_speed->setText(QStringLiteral("0.0"));
    ui->label_upload_speed->setText(QStringLiteral("0.0"));
    ui->label_ping->setText(QStringLiteral("0"));

    const QString serverId = ui->comboBox_test_servers->currentData(Qt::UserRole).toString();

    const QString engine = extractEngine();
    if (engine.isEmpty()) {
        showToast(QT_TRANSLATE_NOOP("QObject", "测试关键文件丢失，请重启程序后再试！"));
        return;
    }

    QStringList arguments { QStringLiteral("-u"),   QStringLiteral("bps"), QStringLiteral("-f"),
                            QStringLiteral("json"), QStringLiteral("-p"),  QStringLiteral("yes") };
    if (!serverId.isEmpty())
        arguments << QStringLiteral("-s") << serverId;
    // The engine must ask the same settings service as the window, or the
    // id above could name another server or none.
    arguments << QStringLiteral("--settings-url") << settingsBaseUrl();

    process.start(engine, arguments, QIODevice::ReadWrite);
    process.waitForStarted(kStartTimeoutMs);
}

void Netvane::onReadyReadOutput()
{
    queueOutputLines(process.readAllStandardOutput());
}

void Netvane::queueOutputLines(const QByteArray &output)
{
    // The engine writes one JSON object per line, but a read may hold
    // several lines or part of one: each complete line is one chunk. Only
    // the new bytes are searched for line ends, so a long line is not
    // scanned again with every read.
    int start = 0;
    if (m_droppingLine) {
        start = output.indexOf('\n') + 1;
        if (start == 0)
            return;
        m_droppingLine = false;
    }
    for (int end = output.indexOf('\n', start); end >= 0; end = output.indexOf('\n', start)) {
        if (m_pendingOutput.size() + (end - start) > kMaxLineBytes) {
            qDebug() << "dropped an engine output line of" << m_pendingOutput.size() + (end - start)
                     << "bytes";
        } else {
            m_pendingOutput.append(output.constData() + start, end - start);
            queueLine(QString::fromUtf8(m_pendingOutput).trimmed());
        }
        m_pendingOutput.clear();
        start = end + 1;
    }
    // No engine message is anywhere near this long: a line that grows past
    // it is garbage, and keeping it would let one endless line take all
    // memory.
    if (m_pendingOutput.size() + (output.size() - start) > kMaxLineBytes) {
        qDebug() << "dropping an engine output line longer than" << kMaxLineBytes
                 << "bytes up to its line end";
        m_pendingOutput.clear();
        m_droppingLine = true;
        return;
    }
    m_pendingOutput.append(output.constData() + start, output.size() - start);
}

void Netvane::queueLine(const QString &line)
{
    if (line.isEmpty())
        return;
    sendMsgs.append(line);
    msgQueue.m_msgs.put(line);
}

void Netvane::onReadyReadError()
{
    const QByteArray text = process.readAllStandardError().trimmed();
    if (!text.isEmpty())
        qDebug().noquote() << "engine:" << QString::fromUtf8(text);
}

void Netvane::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::CrashExit || exitCode != 0)
        qDebug() << "engine ended with exit code" << exitCode
                 << (exitStatus == QProcess::CrashExit ? "(crashed)" : "");
    endRun();
}

void Netvane::onProcessError(QProcess::ProcessError error)
{
    qDebug() << "engine process error" << error << process.errorString();
    // A crash is followed by finished(); a start that failed has no end of
    // its own.
    if (error == QProcess::FailedToStart)
        endRun();
}

void Netvane::endRun()
{
    // Whatever the engine wrote last is still to be shown, a last line
    // without its line break included.
    onReadyReadError();
    queueOutputLines(process.readAllStandardOutput());
    if (!m_pendingOutput.isEmpty())
        queueOutputLines(QByteArrayLiteral("\n"));
    m_droppingLine = false;
    msgQueue.putEndOfRun(m_run);
}

void Netvane::onRunEnded(int run)
{
    if (run != m_run || m_resultHandled)
        return;
    showToast(QT_TRANSLATE_NOOP("QObject", "测试未完成，请重试！"));
    ui->stackedWidget_2->setCurrentIndex(0);
    ui->widget_speed_board->updateValue(0.0, 0);
}

QString Netvane::extractEngine()
{
    const QString fileName
        = QStringLiteral("%1%2").arg(QStringLiteral("speedtest"), QLatin1String(kEngineSuffix));
    const QString resource = QStringLiteral(":/netvaneapp/speedtest/%1").arg(fileName);
    if (!tempDir.isValid())
        return QString();

    const QString destination = tempDir.path() + QLatin1Char('/') + fileName;
    if (!QFile::exists(destination)) {
        if (!QFile::copy(resource, destination))
            return QString();
#ifdef Q_OS_WIN
        // A copy out of the resources is read-only, which would keep the
        // temporary folder from being deleted when the window closes.
        if (!QFile::setPermissions(destination,
                                   QFile::permissions(destination) | QFileDevice::WriteOwner))
            return QString();
#else
        // A copy out of the resources is read-only and not executable.
        if (!QFile::setPermissions(destination,
                                   QFile::permissions(destination) | QFileDevice::ReadOwner
                                       | QFileDevice::ExeOwner))
            return QString();
#endif
    }
    return destination;
}
