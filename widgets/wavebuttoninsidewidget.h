#pragma once

#include "widgets/wavepulseframes.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QPainter;

namespace Ui {
class WaveButtonInsideWidget;
}

// The round "GO" button of the start page: a thin gradient circle with its
// caption and a ring that keeps growing out of it and fading, with a short
// rest between two pulses. A release counts as a click when a press went
// down on the widget and the pointer was last seen over the button. The
// form's plain button of the same name lives inside, hidden. The pulse runs
// only while the widget is shown: hidden, on a page not shown or in a
// minimised window it costs nothing. Its steps are drawn once and copied
// from then on.
class WaveButtonInsideWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WaveButtonInsideWidget(QWidget *parent = nullptr);
    ~WaveButtonInsideWidget() override;

    // The painted caption in the current language.
    static QString caption();

signals:
    void startBtnClicked();

private slots:
    void onUpdateCirclePos();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class WaveButtonInsideWidgetTestAccess; // white-box access for the autotests

    void drawButton(QPainter &painter, const QRegion &region, int alpha);
    void setUpDial(QPainter &painter) const;
    bool paintKeptFrame(QPainter &painter, const QRegion &region);
    void drawBackground(QPainter &painter, const QRegion &region) const;
    void drawHoverDisc(QPainter &painter) const;
    void drawButtonCircle(QPainter &painter) const;
    void drawCaption(QPainter &painter, const QRegion &region);
    void drawPulseRing(QPainter &painter, int alpha) const;
    const QRegion &stepRegion(double fromRadius, double toRadius);
    double baseRadius() const;
    void restartPulse();

    QTimer m_timer;
    // The rest between two pulses; a hide cancels it.
    QTimer m_pause;
    double m_waveRadius = 0.0;
    double m_maxWaveRadius = 0.0;
    double m_innerRadius = 0.0;
    int m_alpha = 160;
    // The ring's alpha as last painted: a ring faded out before and after a
    // step needs no repaint.
    int m_lastAlpha = 160;
    double m_radiusLimit = 60.0;
    bool m_hover = false;
    bool m_pressed = false;
    // Shown, and not in a minimised window.
    bool m_shown = false;
    // The hover look of the last full repaint; a change repaints the caption.
    bool m_paintedHover = false;
    // Where the caption is drawn, measured once per text and font: its box
    // in drawing units and the start of its baseline.
    QString m_captionText;
    QFont m_captionFont;
    QPointF m_captionBaseline;
    QRectF m_captionBox;
    // The pulse's frames as pixels, and whether the paint under way is an
    // animation step's (which may copy them).
    WavePulseFrames m_frames;
    bool m_stepPaint = false;
    // The region each step repaints, worked out once per size: the steps
    // of every pulse are the same.
    struct StepRegion
    {
        double from = -1;
        double to = -1;
        QRegion region;
    };
    std::vector<StepRegion> m_stepRegions;
    Ui::WaveButtonInsideWidget *ui = nullptr;
};
