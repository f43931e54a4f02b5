/*
 * Converts between the 200-unit dial square and widget pixels.
 */
#include "widgets/dialsquare.h"

#include <QtGlobal>

QPoint dialOrigin(const QSize &widgetSize)
{
    return QPoint(widgetSize.width() / 2, widgetSize.height() / 2);
}

double dialScale(const QSize &widgetSize)
{
    // A 300 x 150 widget gives 150 / 200 = 0.75 pixels per unit.
    return qMin(widgetSize.width(), widgetSize.height()) / 200.0;
}

QRect dialCircleRect(double radius)
{
    return QRect(int(-radius), int(-radius), int(2 * radius), int(2 * radius));
}
