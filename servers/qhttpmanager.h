#pragma once

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QRequestTimer;

// Fetches the server list from the settings service. Every failure reaches
// the listener as an empty string.
class QHttpManager : public QObject
{
    Q_OBJECT
public:
    explicit QHttpManager(QObject *parent = nullptr);
    ~QHttpManager() override;

    void requestServerList(int zone);

signals:
    void responseServerList(QString);

private slots:
    void onRecvServerList(QNetworkReply *reply);

private:
    friend class QHttpManagerTestAccess; // white-box access for the autotests

    QNetworkAccessManager *m_networkManager = nullptr;
    QRequestTimer *m_requestTimer = nullptr;
};
