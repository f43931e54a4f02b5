#pragma once

#include "widgets/gaugegeometry.h"

#include <QColor>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

// The circular speed gauge shown while a test runs: a 270-degree track open
// at the bottom, a coloured arc for the value, eleven scale numbers, a
// tapered needle and the value with its unit. The top of the scale grows in
// steps of 100 so that the needle stays on the dial; switching the mode
// (0 download colours, 1 upload colours) starts it again at 100. The needle
// jumps to each new value; there is no animation of its own.
class SpeedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedWidget(QWidget *parent = nullptr);

    // Shows `value` in the colours of `mode`; any mode other than 1 draws
    // like 0.
    void updateValue(double value, int mode);

    double value() const;
    int mode() const;
    int maxValue() const;
    QString unit() const;
    // The value as the gauge writes it under the needle.
    QString valueText() const;

public slots:
    // Shows a random value from 0 to 999; handy for looking at the dial.
    // Only the idle timer is connected to it, and nothing starts that timer.
    void UpdateAngle();
    // The top of the scale that `v` would get, without changing anything.
    int getMaxValueRange(double v) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawArcs(QPainter &painter) const;
    void drawScale(QPainter &painter) const;
    void drawValueText(QPainter &painter) const;
    void drawUnitText(QPainter &painter) const;
    void drawNeedle(QPainter &painter) const;
    int sweep() const;

    QColor m_textColor = QColor(0xee, 0xee, 0xee);
    int m_maxValue = kGaugeInitialTop;
    int m_minValue = 0;
    int m_startAngle = 45;
    int m_endAngle = 45;
    int m_scaleMajor = 10;
    double m_value = 0.0;
    int m_precision = 2;
    QTimer *m_timer = nullptr;
    QString m_unit = QStringLiteral("Mbps");
    int m_mode = 0;
    QRandomGenerator m_random;
};
