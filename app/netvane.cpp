#include "app/netvane.h"

#include "ui_netvane.h"
#include "widgets/toastwidget.h"

#include "app/chinalocale.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

Netvane::Netvane(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::NetvaneClass)
{
    // The form ends by connecting on_btnStartSpeed_clicked() to the plain
    // button's clicked() by name, which is the wiring that button needs.
    ui->setupUi(this);
    showServerPlaceholder();
    ui->widget_loss->hide();

    connect(&process, &QProcess::readyReadStandardOutput, this, &Netvane::onReadyReadOutput);
    connect(&httpManager, &QHttpManager::responseServerList, this, &Netvane::onResponseServerList);
    connect(ui->btnStartSpeedWidget, &WaveButtonInsideWidget::startBtnClicked, this,
            &Netvane::on_btnStartSpeed_clicked);
    connect(&msgQueue, &MsgQueue::handleMsg, this, &Netvane::onHandleMsg);
    // A run that ends without a result must not leave the gauge on screen.
    connect(&process, &QProcess::readyReadStandardError, this, &Netvane::onReadyReadError);
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Netvane::onProcessFinished);
    connect(&process, &QProcess::errorOccurred, this, &Netvane::onProcessError);
    connect(&msgQueue, &MsgQueue::runEnded, this, &Netvane::onRunEnded);

    ui->btnStartSpeed->hide();

    httpManager.requestServerList(isChinaLocale() ? 0 : 1);

    ui->stackedWidget_2->setCurrentIndex(0);
    msgQueue.setLastType(QString());
    msgQueue.start(QThread::InheritPriority);
    tempDir.setAutoRemove(true);
}

Netvane::~Netvane()
{
    // Ending the engine emits the process's signals; no slot may run on a
    // window that is being taken apart. Ending it here, before the
    // temporary directory goes, also lets that directory be removed where a
    // running program's file cannot be deleted.
    process.disconnect(this);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
    delete ui;
}

void Netvane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void Netvane::retranslate()
{
    ui->retranslateUi(this);
    // The selector's placeholder stands only until the server list is
    // shown (every server item carries its id); a list, even an empty one,
    // is never touched.
    const ComboBox *combo = ui->comboBox_test_servers;
    if (combo->count() == 1 && !combo->itemData(0).isValid())
        showServerPlaceholder();
}

void Netvane::showServerPlaceholder()
{
    ComboBox *combo = ui->comboBox_test_servers;
    combo->clear();
    combo->insertItem(0, QCoreApplication::translate("NetvaneClass", "啊飒飒"));
}

void Netvane::onHandleMsg(const QString &msg)
{
    recvMsgs.append(msg);
    handleTestMsg(msg);
    if (sendMsgs.size() == recvMsgs.size())
        qDebug() << "recv msg == send msg";
}

void Netvane::showToast(const char *sourceText)
{
    // The toast deletes itself once it has faded out.
    new ToastWidget(ui->centralWidget, QObject::tr(sourceText), QColor(QStringLiteral("#e25c59")),
                    5000);
}
