#pragma once

#include "engine/msgqueue.h"
#include "servers/qhttpmanager.h"
#include "servers/serverinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace Ui {
class NetvaneClass;
}

// The main window and the controller that ties the server list, the engine
// process, the message thread and the display together.
class Netvane : public QMainWindow
{
    Q_OBJECT
public:
    explicit Netvane(QWidget *parent = nullptr);
    ~Netvane() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onReadyReadOutput();
    void on_btnStartSpeed_clicked();
    void onResponseServerList(const QString &xml);
    void onHandleMsg(const QString &msg);
    void onReadyReadError();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);
    void onRunEnded(int run);

private:
    friend class NetvaneTestAccess; // white-box access for the autotests

    void showToast(const char *sourceText);
    // The form's texts in the current language.
    void retranslate();
    void showServerPlaceholder();

    // test run
    QString extractEngine();
    void queueOutputLines(const QByteArray &output);
    void queueLine(const QString &line);
    void endRun();

    // server list
    bool parseServerList(const QString &xml);
    void fillServerComboBox();

    // engine messages
    void handleTestMsg(const QString &msg);
    bool parseJsonObject(const QString &msg, QJsonObject &obj);
    void handleTestStart(const QJsonObject &obj);
    void handlePing(const QJsonObject &obj);
    void handleDownload(const QJsonObject &obj);
    void handleUpload(const QJsonObject &obj);
    void handleResult(const QJsonObject &obj);
    void showTestInfo(int kind, const QVariant &info);
    void saveTestResult(const QJsonObject &result);

    Ui::NetvaneClass *ui = nullptr;
    QProcess process;
    QStringList sendMsgs;
    QStringList recvMsgs;
    QHttpManager httpManager;
    QList<ServerInfo> serverList;
    MsgQueue msgQueue;
    QTemporaryDir tempDir;

    // Engine output after its last line break, until the line is complete.
    QByteArray m_pendingOutput;
    // The pending line grew too long and was dropped; the rest of it, up to
    // its line break, is skipped too.
    bool m_droppingLine = false;
    // Numbers the runs so the end of an earlier run is never taken for the
    // end of the current one.
    int m_run = 0;
    bool m_resultHandled = false;
};
