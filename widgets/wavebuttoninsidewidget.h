#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace Ui {
class WaveButtonInsideWidget;
}

// The round "GO" button of the start page: a thin gradient circle with its
// caption and a ring that keeps growing out of it and fading, with a short
// rest between two pulses. A release counts as a click when a press went
// down on the widget and the pointer was last seen over the button. The
// form's plain button of the same name lives inside, hidden.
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

private:
    friend class WaveButtonInsideWidgetTestAccess; // white-box access for the autotests

    void drawBackground(QPainter &painter);
    void drawHoverDisc(QPainter &painter) const;
    void drawButtonCircle(QPainter &painter) const;
    void drawCaption(QPainter &painter) const;
    void drawPulseRing(QPainter &painter) const;
    double baseRadius() const;
    void restartPulse();

    QTimer m_timer;
    double m_waveRadius = 0.0;
    double m_maxWaveRadius = 0.0;
    double m_innerRadius = 0.0;
    int m_alpha = 160;
    double m_radiusLimit = 60.0;
    bool m_hover = false;
    bool m_pressed = false;
    Ui::WaveButtonInsideWidget *ui = nullptr;
};
