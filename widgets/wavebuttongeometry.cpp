#include "widgets/wavebuttongeometry.h"

#include "widgets/dialsquare.h"

#include <QtGlobal>

#include <cmath>

double waveBaseRadius(const QSize &widgetSize, double radiusLimit)
{
    return qMin(qMin(widgetSize.width(), widgetSize.height()) / 4, int(radiusLimit));
}

QRect waveHitSquare(const QSize &widgetSize, double innerRadius)
{
    const int r = int(innerRadius);
    const int cx = widgetSize.width() / 2;
    const int cy = widgetSize.height() / 2;
    return QRect(QPoint(cx - r, cy - r), QPoint(cx + r, cy + r));
}

QPointF waveCaptionBaseline(int textWidth)
{
    return QPointF(int(-textWidth * 0.5), int(textWidth * 0.25));
}

bool advanceWavePulse(double &waveRadius, int &alpha, double maxRadius, double baseRadius)
{
    waveRadius += kWaveRadiusStep;
    alpha -= kWaveAlphaStep;
    bool restarted = false;
    if (waveRadius >= maxRadius) {
        alpha = kWaveStartAlpha;
        waveRadius = baseRadius;
        restarted = true;
    }
    if (alpha < 0)
        alpha = 0;
    return restarted;
}

namespace {

// Units around a ring radius that its drawing may touch: the rectangle of
// a drawn circle is truncated to whole units, and its pen is 2 units wide.
const double kRingReachUnits = 2.0;
// Pixels for antialiasing and rounding on top of that.
const int kRingReachPixels = 2;
// Height of the strips the ring's band is made of.
const int kStripPixels = 8;

// Half the width of a circle of the given radius at a height y from its
// centre; 0 outside it.
double halfChord(double radius, double y)
{
    return std::abs(y) < radius ? std::sqrt(radius * radius - y * y) : 0.0;
}

} // namespace

QRegion wavePulseRegion(const QSize &widgetSize, double fromRadius, double toRadius)
{
    const double scale = dialScale(widgetSize);
    const QPoint centre = dialOrigin(widgetSize);
    const double outer = (qMax(fromRadius, toRadius) + kRingReachUnits) * scale + kRingReachPixels;
    const double inner
        = qMax(0.0, (qMin(fromRadius, toRadius) - kRingReachUnits) * scale - kRingReachPixels);
    const int top = int(std::ceil(outer));

    QRegion region;
    for (int y0 = -top; y0 < top; y0 += kStripPixels) {
        const int y1 = qMin(y0 + kStripPixels, top);
        // The outer circle is widest at the strip's row nearest the centre,
        // the inner one narrowest at the row farthest from it.
        const double nearest = (y0 <= 0 && y1 >= 0) ? 0.0 : qMin(std::abs(y0), std::abs(y1));
        const double farthest = qMax(std::abs(y0), std::abs(y1));
        const int xOuter = int(std::ceil(halfChord(outer, nearest)));
        const int xInner = int(std::floor(halfChord(inner, farthest)));
        if (xOuter <= 0)
            continue;
        const int y = centre.y() + y0;
        const int height = y1 - y0;
        if (xInner <= 0) {
            region += QRect(centre.x() - xOuter, y, 2 * xOuter + 1, height);
        } else {
            region += QRect(centre.x() - xOuter, y, xOuter - xInner + 1, height);
            region += QRect(centre.x() + xInner, y, xOuter - xInner + 1, height);
        }
    }
    return region & QRect(QPoint(0, 0), widgetSize);
}
