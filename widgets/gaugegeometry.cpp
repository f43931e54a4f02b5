/*
 * Pure functions that turn the gauge's value, range and angles into what its painting needs: the
 * scale top, sweeps, arcs in sixteenths of a degree, the needle's turn and where scale texts go.
 * None keeps state; the widget passes its fields in on each call.
 */
#include "widgets/gaugegeometry.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that saturates. The value comes from the engine
// unchecked, and a negative bandwidth far below zero gives a sweep no int
// can hold; converting that would be undefined (found by fuzzing).
int truncToInt(double value)
{
    // NaN is handled before the clamp, since it compares false with both limits.
    if (std::isnan(value))
        return 0;
    return int(qBound(double(std::numeric_limits<int>::min()), value,
                      double(std::numeric_limits<int>::max())));
}

} // namespace

int gaugeScaleTop(int currentTop, double value)
{
    int top = currentTop;
    // With currentTop 100 and value 350, k = 3 gives 400; after that value > top fails and later k
    // change nothing. A value equal to a candidate, such as 300, goes on to 400, because the
    // candidate must be above it.
    for (int k = 0; k < 100; ++k) {
        if (value > top) {
            const int candidate = currentTop + 100 * k;
            if (candidate > value)
                top = candidate;
        }
    }
    return top;
}

int gaugeSweep(int startAngle, int endAngle)
{
    return 360 - startAngle - endAngle;
}

double gaugeValueSweep(double value, int minValue, int maxValue, double sweep)
{
    const double shown = qMin(double(maxValue), value);
    return (shown - minValue) / (maxValue - minValue) * sweep;
}

GaugeArc gaugeArcFromZero(int startAngle, double sweep)
{
    GaugeArc arc;
    // The arc is given from its counter-clockwise end: with startAngle 45 and sweep 135 it starts
    // at 90 degrees, straight up, and spans 135 back to the zero at 225.
    arc.start = truncToInt((270 - startAngle - sweep) * 16);
    arc.span = truncToInt(sweep * 16);
    return arc;
}

double gaugeNeedleRotation(double value, int minValue, int maxValue, double sweep)
{
    return sweep / (maxValue - minValue) * (qMin(double(maxValue), value) - minValue);
}

int gaugeScaleNumber(int index, int minValue, int maxValue, int scaleMajor)
{
    // With 0..400 and 10 marks the step is 40, so mark 3 reads 120.
    const int step = (maxValue - minValue) / scaleMajor;
    return step * index + minValue;
}

QString gaugeScaleText(int number)
{
    return QString::number(double(number), 'g', 6);
}

QPointF gaugeScaleTextBaseline(int index, int startAngle, int endAngle, int scaleMajor,
                               const QSize &textSize)
{
    // Mark 0 sits at 225 degrees and each mark steps clockwise by the sweep over scaleMajor, 27
    // degrees for a 270 sweep and 10 marks.
    const double startRad = (270 - startAngle) * kGaugeScaleDegToRad;
    const double stepRad = (360 - endAngle - startAngle) * kGaugeScaleDegToRad / scaleMajor;
    const double a = startRad - index * stepRad;
    const int x = int(std::cos(a) * kGaugeScaleRadius - textSize.width() * 0.5);
    // The sine is subtracted because the square's y runs down; a quarter of the text height lowers
    // the baseline so the text sits about the radius.
    const int y = int(textSize.height() * 0.25 - std::sin(a) * kGaugeScaleRadius);
    return QPointF(x, y);
}

QPointF gaugeCentredBaseline(int textWidth, double y)
{
    return QPointF(int(-textWidth * 0.5), y);
}
