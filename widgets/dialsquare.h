#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The painted widgets draw in a logical square of 200 x 200 units, origin at
// the centre, y down, fitted into the widget by its smaller side.

// Where the square's origin lies in widget pixels (integer halves).
QPoint dialOrigin(const QSize &widgetSize);

// Pixels per unit: the smaller side over 200.
double dialScale(const QSize &widgetSize);

// The integer square (-r, -r, 2r, 2r), each value truncated toward zero.
QRect dialCircleRect(double radius);
