#include "widgets/wavebuttoninsidewidget.h"

#include "ui_wavebuttoninsidewidget.h"
#include "widgets/dialsquare.h"
#include "widgets/wavebuttongeometry.h"
#include "widgets/widgetaccessibility.h"
#include "widgets/widgetfont.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

WaveButtonInsideWidget::WaveButtonInsideWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::WaveButtonInsideWidget)
{
    installWidgetAccessibility();

    ui->setupUi(this);

    connect(&m_timer, &QTimer::timeout, this, &WaveButtonInsideWidget::onUpdateCirclePos);
    m_timer.setInterval(kWaveStepMs);
    // The pulse starts when the widget is shown.
    m_pause.setSingleShot(true);
    m_pause.setInterval(kWavePauseMs);
    connect(&m_pause, &QTimer::timeout, &m_timer, qOverload<>(&QTimer::start));

    // The inner button is only the form's; what the user sees is painted.
    connect(ui->btnStartSpeed, &QPushButton::clicked, this,
            &WaveButtonInsideWidget::startBtnClicked);
    ui->btnStartSpeed->hide();

    setMouseTracking(true); // hover needs moves without a pressed button
    // Each step repaints the ring's band; the widgets below need not paint
    // their backgrounds there first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

WaveButtonInsideWidget::~WaveButtonInsideWidget()
{
    delete ui;
}

QString WaveButtonInsideWidget::caption()
{
    return QCoreApplication::translate("QObject", "开始");
}

void WaveButtonInsideWidget::onUpdateCirclePos()
{
    const double previousRadius = m_waveRadius;
    if (advanceWavePulse(m_waveRadius, m_alpha, m_maxWaveRadius, baseRadius())) {
        // Rest for a moment on the button circle before the next pulse.
        m_timer.stop();
        m_timer.setInterval(kWaveStepMs);
        m_pause.start();
    }
    const bool ringWasVisible = m_lastAlpha > 0;
    m_lastAlpha = m_alpha;
    if (m_hover != m_paintedHover) {
        // The hover look changes the caption and the whole disc.
        m_paintedHover = m_hover;
        update();
    } else if (m_hover || ringWasVisible || m_alpha > 0) {
        // Only the ring's band changes: the caption inside it is not painted
        // again at every step. A ring that has faded out and stays so
        // changes nothing at all.
        // Painted at once rather than on a later pass of the event loop:
        // one wake-up per step instead of two.
        repaint(wavePulseRegion(size(), previousRadius, m_waveRadius));
    }
}

void WaveButtonInsideWidget::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_pressed = true;
}

void WaveButtonInsideWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    // Where the pointer was last seen decides, not where the press was.
    if (m_hover && m_pressed)
        emit startBtnClicked();
    m_pressed = false;
}

void WaveButtonInsideWidget::mouseMoveEvent(QMouseEvent *event)
{
    // No repaint here: the next animation step shows the hover look.
    if (waveHitSquare(size(), m_innerRadius).contains(event->pos())) {
        m_hover = true;
        qDebug() << "mouse enter";
    } else {
        m_hover = false;
    }
}

void WaveButtonInsideWidget::paintEvent(QPaintEvent *event)
{
    // An animation step repaints only the ring's band; what lies outside
    // the region stays on screen as it was and is not drawn again.
    const QRegion &region = event->region();
    QPainter painter(this);
    drawBackground(painter, region);
    QWidget::paintEvent(event);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(dialOrigin(size()));
    const double scale = dialScale(size());
    painter.scale(scale, scale);

    drawHoverDisc(painter);
    if (region.intersects(wavePulseRegion(size(), m_innerRadius, m_innerRadius)))
        drawButtonCircle(painter);
    drawCaption(painter, region);
    drawPulseRing(painter);
}

void WaveButtonInsideWidget::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    const double base = baseRadius();
    m_innerRadius = base;
    m_waveRadius = base;
    m_alpha = kWaveStartAlpha;
    m_lastAlpha = m_alpha;
    m_maxWaveRadius = base + kWavePulseReach;
    if (m_shown)
        restartPulse();
}

void WaveButtonInsideWidget::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    // Also the spontaneous show of a window coming back from minimised: a
    // fresh pulse from the button circle.
    const double base = baseRadius();
    m_maxWaveRadius = base + kWavePulseReach;
    m_waveRadius = base;
    m_innerRadius = base;
    m_alpha = kWaveStartAlpha;
    m_lastAlpha = m_alpha;
    m_shown = true;
    restartPulse();
}

void WaveButtonInsideWidget::hideEvent(QHideEvent *event)
{
    Q_UNUSED(event)
    // Hidden, on a page not shown, or in a minimised window: nobody sees
    // the pulse, so it stops.
    m_shown = false;
    m_timer.stop();
    m_pause.stop();
}

void WaveButtonInsideWidget::drawBackground(QPainter &painter, const QRegion &region) const
{
    // The widget paints every pixel it is asked for (the window below it
    // paints nothing there): the palette's window colour, which the style
    // sheet's background-color sets.
    for (const QRect &rect : region)
        painter.fillRect(rect, palette().window());
}

void WaveButtonInsideWidget::drawHoverDisc(QPainter &painter) const
{
    // Without the pointer the disc is transparent: nothing to draw.
    if (!m_hover)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x15, 0x1e, 0x2f));
    painter.drawEllipse(dialCircleRect(m_waveRadius));
    painter.restore();
}

void WaveButtonInsideWidget::drawButtonCircle(QPainter &painter) const
{
    painter.save();
    QConicalGradient gradient(0, 0, 90);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    gradient.setColorAt(0.0, QColor(0x6a, 0xff, 0xf3));
    gradient.setColorAt(0.5, QColor(0x1c, 0xbf, 0xff));
    gradient.setColorAt(1.0, QColor(0x6a, 0xff, 0xf3));
    painter.setPen(QPen(QBrush(gradient), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dialCircleRect(m_innerRadius));
    painter.restore();
}

void WaveButtonInsideWidget::drawCaption(QPainter &painter, const QRegion &region)
{
    painter.save();
    QFont captionFont = fontWithFamily(font(), QStringLiteral("Helvetica"));
    captionFont.setPixelSize(28);
    painter.setFont(captionFont);
    const QString text = caption();
    // Measuring the text lays it out; the animation steps reuse the figures.
    if (text != m_captionText || captionFont != m_captionFont) {
        m_captionText = text;
        m_captionFont = captionFont;
        const QFontMetrics metrics = painter.fontMetrics();
        const int width = metrics.size(Qt::TextSingleLine, text).width();
        m_captionBaseline = waveCaptionBaseline(width);
        m_captionBox = QRectF(m_captionBaseline.x(), m_captionBaseline.y() - metrics.ascent(),
                              width, metrics.height());
    }
    // The box with a pixel to spare for antialiasing.
    const QRect pixels = painter.transform().mapRect(m_captionBox).toAlignedRect();
    if (region.intersects(pixels.adjusted(-1, -1, 1, 1))) {
        painter.setPen(m_hover ? QColor(0xff, 0xff, 0xff) : QColor(0x1c, 0xbf, 0xff));
        painter.drawText(m_captionBaseline, text);
    }
    painter.restore();
}

void WaveButtonInsideWidget::drawPulseRing(QPainter &painter) const
{
    if (m_alpha <= 0)
        return; // faded out
    painter.save();
    const QBrush ring(QColor(28, 191, 255, m_alpha));
    painter.setPen(QPen(ring, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dialCircleRect(m_waveRadius));
    painter.restore();
}

double WaveButtonInsideWidget::baseRadius() const
{
    return waveBaseRadius(size(), m_radiusLimit);
}

void WaveButtonInsideWidget::restartPulse()
{
    m_pause.stop();
    m_timer.stop();
    m_timer.setInterval(kWaveStepMs);
    m_timer.start();
}
