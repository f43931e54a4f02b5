#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

class QWidget;

// Shared helpers of the widget tests.

// Registers the two application fonts from the resources, as start-up does.
void registerTestFonts();

// The widget painted on a transparent image of its own size.
QImage renderWidget(QWidget *widget);

// The pixel under a point of the 200 x 200 dial square (origin at the
// centre, y down) of a widget of the image's size.
QColor dialPixel(const QImage &image, const QPointF &dialPoint);

// True when every channel (alpha included) differs by at most `tolerance`.
bool sameColour(const QColor &actual, const QColor &expected, int tolerance);
