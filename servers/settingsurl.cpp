/*
 * Picks the settings service's base URL: the NETVANE_SETTINGS_URL environment value when it passes
 * isValidSettingsBaseUrl, otherwise the compiled-in default. Each refused value is logged with
 * qWarning.
 */
#include "servers/settingsurl.h"

#include "netvaneconfig.h"

#include <QUrl>
#include <QtGlobal>

namespace {

const char kEnvironmentName[] = "NETVANE_SETTINGS_URL";

} // namespace

bool isValidSettingsBaseUrl(const QString &text)
{
    if (!text.endsWith(QLatin1String("/client/")))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString settingsBaseUrl()
{
    const QString compiled = QStringLiteral(NETVANE_DEFAULT_SETTINGS_URL);
    const QString configured = qEnvironmentVariable(kEnvironmentName);
    // An empty or unset variable counts as not configured and gives no warning.
    if (!configured.isEmpty()) {
        if (isValidSettingsBaseUrl(configured))
            return configured;
        qWarning("%s=\"%s\" is not an http(s) URL ending in \"/client/\"; using \"%s\"",
                 kEnvironmentName, qUtf8Printable(configured), qUtf8Printable(compiled));
    }
    if (!isValidSettingsBaseUrl(compiled)) {
        // CMake refuses such a value, so this only guards hand-edited builds.
        // An empty base makes the request fail like an unreachable service.
        qWarning("The built-in settings URL \"%s\" is not an http(s) URL ending in \"/client/\"",
                 qUtf8Printable(compiled));
        // If the compiled default fails too, an empty string is returned rather than an invalid
        // URL.
        return QString();
    }
    return compiled;
}
