#include "servers/settingsurl.h"

#include "netvaneconfig.h"

QString settingsBaseUrl()
{
    return QStringLiteral(NETVANE_DEFAULT_SETTINGS_URL);
}
