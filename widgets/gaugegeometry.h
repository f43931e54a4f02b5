#pragma once

#include <QPointF>
#include <QSize>
#include <QString>

// Geometry of the speed gauge, in the units of the 200 x 200 dial square.
// Angles of arcs count counter-clockwise from three o'clock; the scale's
// zero sits at the lower left and it runs clockwise over the top.

// Top of the scale before the first value and after a change of mode.
constexpr int kGaugeInitialTop = 100;

// Radius on which the scale numbers are centred.
constexpr double kGaugeScaleRadius = 72.0;

// Degrees to radians for the scale numbers. It uses 3.14 for pi, so the
// numbers sit a hair off the exact angles; that is how the dial looks.
constexpr double kGaugeScaleDegToRad = 0.017444444444444446;

// An arc as the painter takes it: start and span in 1/16 degree.
struct GaugeArc
{
    int start = 0;
    int span = 0;
};

// The top of the scale for `value`: unchanged while the value fits,
// otherwise the smallest currentTop + 100 * k (k = 1..99) above the value;
// unchanged again when even currentTop + 9900 is not above it.
int gaugeScaleTop(int currentTop, double value);

// Degrees of the scale's full sweep (the dial is open at the bottom).
int gaugeSweep(int startAngle, int endAngle);

// Degrees of the value arc: the value clamped to the top, as a share of
// the sweep.
double gaugeValueSweep(double value, int minValue, int maxValue, double sweep);

// The arc that ends at the scale's zero and reaches `sweep` degrees
// clockwise from it.
GaugeArc gaugeArcFromZero(int startAngle, double sweep);

// Clockwise degrees the needle turns from the scale's zero for `value`
// (clamped to the top).
double gaugeNeedleRotation(double value, int minValue, int maxValue, double sweep);

// The number written at scale mark `index` (0 .. scaleMajor) and its text.
int gaugeScaleNumber(int index, int minValue, int maxValue, int scaleMajor);
QString gaugeScaleText(int number);

// Baseline start of the text of scale mark `index`, given the text's
// single-line size in its font, so that the text sits centred on the
// scale radius.
QPointF gaugeScaleTextBaseline(int index, int startAngle, int endAngle, int scaleMajor,
                               const QSize &textSize);

// Baseline start of a text of the given width centred on x = 0.
QPointF gaugeCentredBaseline(int textWidth, double y);
