#include "widgets/wavebuttongeometry.h"

#include <QtGlobal>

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
