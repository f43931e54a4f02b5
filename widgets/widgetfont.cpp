/*
 * Copies a font, setting the family and, from Qt 5.13, the family list too.
 */
#include "widgets/widgetfont.h"

#include <QStringList>
#include <QtGlobal>

QFont fontWithFamily(const QFont &font, const QString &family)
{
    QFont copy = font;
    copy.setFamily(family);
#if QT_VERSION >= QT_VERSION_CHECK(5, 13, 0)
    copy.setFamilies(QStringList { family });
#endif
    return copy;
}
