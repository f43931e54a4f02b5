#pragma once

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>

// Geometry and pulse of the animated start button. Radii are in units of
// the 200 x 200 dial square, although they are derived from pixel sizes.

constexpr int kWaveStartAlpha = 160; // alpha of a fresh pulse ring
constexpr int kWaveAlphaStep = 5; // alpha lost per animation step
constexpr double kWaveRadiusStep = 1.0; // units the ring grows per step
constexpr double kWavePulseReach = 40.0; // how far beyond the button a pulse runs
constexpr int kWaveStepMs = 70; // animation step
constexpr int kWavePauseMs = 1000; // rest between two pulses

// Radius of the button circle: a quarter of the smaller side, at most the
// limit (both in whole pixels).
double waveBaseRadius(const QSize &widgetSize, double radiusLimit);

// The square in widget pixels where the pointer counts as over the button,
// edges included.
QRect waveHitSquare(const QSize &widgetSize, double innerRadius);

// Baseline start of the caption of the given width. The caption is lifted
// by a quarter of its width, which centres the short caption well enough.
QPointF waveCaptionBaseline(int textWidth);

// One animation step of the pulse ring: it grows and fades; once it reaches
// maxRadius it starts again on the button circle at full alpha. Returns true
// when it started again (the caller then pauses the animation).
bool advanceWavePulse(double &waveRadius, int &alpha, double maxRadius, double baseRadius);

// The widget pixels that one animation step can change while the ring moves
// from one radius to another (either way): the ring's band between the two,
// widened by its pen and a pixel of antialiasing, in horizontal strips. The
// caption inside the button is not part of it.
QRegion wavePulseRegion(const QSize &widgetSize, double fromRadius, double toRadius);
