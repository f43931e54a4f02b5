/*
 * Matches the system locale name against zh_cn, ignoring letter case.
 */
#include "app/chinalocale.h"

#include <QLocale>

bool isChinaLocale()
{
    return QLocale::system().name().toLower() == QLatin1String("zh_cn");
}
