/*
 * Helpers the widget tests share: loading the fonts the painted widgets ask for, painting a widget
 * off screen, reading a pixel by dial coordinates and comparing colours within a tolerance.
 */
#include "widgettestsupport.h"

#include "widgets/dialsquare.h"

#include <QFontDatabase>
#include <QWidget>
#include <QtGlobal>

#include <cstdlib>

void registerTestFonts()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/Netvane/images/gauge-mono-regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/Netvane/images/Helvetica.ttf"));
}

QImage renderWidget(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

QColor dialPixel(const QImage &image, const QPointF &dialPoint)
{
    // The same origin and scale as the widgets' painting; a 200 x 100 image has origin (100, 50)
    // and scale 0.5, so dial point (68.9, 57.9) lands at (134.45, 78.95) and pixel (134, 78) is
    // read.
    const QPointF pixel = QPointF(dialOrigin(image.size())) + dialPoint * dialScale(image.size());
    return QColor::fromRgba(image.pixel(int(pixel.x()), int(pixel.y())));
}

bool sameColour(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}
