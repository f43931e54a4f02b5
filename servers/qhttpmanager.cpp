#include "servers/qhttpmanager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

QHttpManager::QHttpManager(QObject *parent)
    : QObject(parent)
{
}

QHttpManager::~QHttpManager() = default;

void QHttpManager::requestServerList(int zone)
{
    Q_UNUSED(zone)
}

void QHttpManager::onRecvServerList(QNetworkReply *reply)
{
    Q_UNUSED(reply)
}
