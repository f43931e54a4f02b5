#include "servers/qhttpmanager.h"

#include "servers/qrequesttimer.h"
#include "servers/settingsurl.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#endif

namespace {

const int kRequestTimeoutMs = 60000;

} // namespace

QHttpManager::QHttpManager(QObject *parent)
    : QObject(parent)
    , m_networkManager(new QNetworkAccessManager)
    , m_requestTimer(new QRequestTimer)
{
    connect(m_networkManager, &QNetworkAccessManager::finished, this,
            &QHttpManager::onRecvServerList);
}

QHttpManager::~QHttpManager()
{
    delete m_requestTimer;
    delete m_networkManager;
}

void QHttpManager::requestServerList(int zone)
{
    // All markers in one pass, so a '%' in the configured base URL is never
    // taken for a marker.
    const QString text = QStringLiteral("%1%2speedtest_server_settings.php?v=%3&zone=%4&lang=%5")
                             .arg(settingsBaseUrl(), QStringLiteral("desktop/marlin/"),
                                  QStringLiteral("1"), QString::number(zone), QString::number(1));
    QNetworkRequest request(QUrl(text, QUrl::TolerantMode));
#ifndef QT_NO_SSL
    // An https service must prove who it is: the default configuration keeps
    // peer verification against the system's certificate authorities.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml"));
    // A redirect is the final answer; say so rather than rely on the
    // toolkit's default policy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_networkManager->get(request);
    m_requestTimer->startRequestTimer(reply, kRequestTimeoutMs);
}

void QHttpManager::onRecvServerList(QNetworkReply *reply)
{
    // The reply stays a child of the network manager and goes with it.
    if (reply->error() != QNetworkReply::NoError) {
        emit responseServerList(QString());
        return;
    }
    // The QByteArray overload stops at the first zero byte.
    const QString text = QString::fromUtf8(reply->readAll());
    if (text.isEmpty() || text == QLatin1String("null")) {
        emit responseServerList(QString());
        return;
    }
    emit responseServerList(text);
}
