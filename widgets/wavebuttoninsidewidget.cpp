#include "widgets/wavebuttoninsidewidget.h"

#include "ui_wavebuttoninsidewidget.h"
#include "widgets/dialsquare.h"
#include "widgets/wavebuttongeometry.h"
#include "widgets/widgetaccessibility.h"
#include "widgets/widgetfont.h"

#include <QBackingStore>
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
        m_stepPaint = true;
        repaint(stepRegion(previousRadius, m_waveRadius));
        m_stepPaint = false;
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
    if (m_stepPaint && paintKeptFrame(painter, region))
        return;
    drawBackground(painter, region);
    QWidget::paintEvent(event);
    drawButton(painter, region, m_alpha);
}

// Everything but the background, with the ring at the given alpha.
void WaveButtonInsideWidget::drawButton(QPainter &painter, const QRegion &region, int alpha)
{
    setUpDial(painter);
    drawHoverDisc(painter);
    if (region.intersects(wavePulseRegion(size(), m_innerRadius, m_innerRadius)))
        drawButtonCircle(painter);
    drawCaption(painter, region);
    drawPulseRing(painter, alpha);
}

void WaveButtonInsideWidget::setUpDial(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(dialOrigin(size()));
    const double scale = dialScale(size());
    painter.scale(scale, scale);
}

// A step's frame from the kept pixels, drawn first if need be: the same
// drawing as a full paint, once per step and look instead of once per
// step of every pulse. Returns false where the frames do not apply.
bool WaveButtonInsideWidget::paintKeptFrame(QPainter &painter, const QRegion &region)
{
    // With the pointer over the button the disc under the ring grows with
    // it, so no two pulses need be alike; a kept pixel is a screen pixel
    // only at one pixel per pixel; and a background that lets through what
    // the screen held before cannot be kept.
    if (m_hover || devicePixelRatioF() != 1.0 || !palette().window().isOpaque())
        return false;
    const int step = qRound(m_waveRadius - m_innerRadius);
    if (step < 0 || step > int(kWavePulseReach))
        return false;

    WavePulseFrames::Look look;
    look.size = size();
    // The screen's own format, so that the frames are drawn as a paint on
    // the screen would draw them.
    look.format = QImage::Format_RGB32;
    if (QBackingStore *store = backingStore()) {
        const QPaintDevice *device = store->paintDevice();
        if (device && device->devType() == QInternal::Image)
            look.format = static_cast<const QImage *>(device)->format();
    }
    look.background = palette().window();
    look.font = font();
    m_frames.setLook(look);

    if (!m_frames.hasBackdrop()) {
        QImage backdrop(size(), look.format);
        QPainter backdropPainter(&backdrop);
        const QRegion whole(rect());
        drawBackground(backdropPainter, whole);
        drawButton(backdropPainter, whole, 0);
        backdropPainter.end();
        m_frames.setBackdrop(backdrop);
    }
    if (!m_frames.hasStep(step, m_alpha, region)) {
        // The ring is drawn last, over what the backdrop holds.
        QImage frame = m_frames.backdrop().copy();
        QPainter framePainter(&frame);
        setUpDial(framePainter);
        drawPulseRing(framePainter, m_alpha);
        framePainter.end();
        if (!m_frames.keepStep(step, m_alpha, frame, region))
            return false;
    }
    m_frames.paint(painter, step);
    return true;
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
    m_stepRegions.clear();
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

void WaveButtonInsideWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
        // The caption in the new language.
        update();
        m_frames.clear();
        break;
    case QEvent::StyleChange:
        // A font or background change is caught by the frames' look.
        m_frames.clear();
        break;
    default:
        break;
    }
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

void WaveButtonInsideWidget::drawPulseRing(QPainter &painter, int alpha) const
{
    if (alpha <= 0)
        return; // faded out
    painter.save();
    const QBrush ring(QColor(28, 191, 255, alpha));
    painter.setPen(QPen(ring, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dialCircleRect(m_waveRadius));
    painter.restore();
}

const QRegion &WaveButtonInsideWidget::stepRegion(double fromRadius, double toRadius)
{
    const int step = qBound(0, qRound(toRadius - m_innerRadius), int(kWavePulseReach));
    if (m_stepRegions.size() <= size_t(step))
        m_stepRegions.resize(size_t(step) + 1);
    StepRegion &kept = m_stepRegions[size_t(step)];
    if (kept.from != fromRadius || kept.to != toRadius) {
        kept.from = fromRadius;
        kept.to = toRadius;
        kept.region = wavePulseRegion(size(), fromRadius, toRadius);
    }
    return kept.region;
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
