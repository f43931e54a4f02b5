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
#include <QPainter>
#include <QPen>
#include <QStyleOption>

WaveButtonInsideWidget::WaveButtonInsideWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::WaveButtonInsideWidget)
{
    installWidgetAccessibility();

    ui->setupUi(this);

    connect(&m_timer, &QTimer::timeout, this, &WaveButtonInsideWidget::onUpdateCirclePos);
    m_timer.setInterval(kWaveStepMs);
    m_timer.start();

    // The inner button is only the form's; what the user sees is painted.
    connect(ui->btnStartSpeed, &QPushButton::clicked, this,
            &WaveButtonInsideWidget::startBtnClicked);
    ui->btnStartSpeed->hide();

    setMouseTracking(true); // hover needs moves without a pressed button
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
    if (advanceWavePulse(m_waveRadius, m_alpha, m_maxWaveRadius, baseRadius())) {
        // Rest for a moment on the button circle before the next pulse.
        m_timer.stop();
        m_timer.setInterval(kWaveStepMs);
        QTimer::singleShot(kWavePauseMs, &m_timer, qOverload<>(&QTimer::start));
    }
    update();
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
    QPainter painter(this);
    drawBackground(painter);
    QWidget::paintEvent(event);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(dialOrigin(size()));
    const double scale = dialScale(size());
    painter.scale(scale, scale);

    drawHoverDisc(painter);
    drawButtonCircle(painter);
    drawCaption(painter);
    drawPulseRing(painter);
}

void WaveButtonInsideWidget::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    const double base = baseRadius();
    m_innerRadius = base;
    m_waveRadius = base;
    m_alpha = kWaveStartAlpha;
    m_maxWaveRadius = base + kWavePulseReach;
    restartPulse();
}

void WaveButtonInsideWidget::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    const double base = baseRadius();
    m_maxWaveRadius = base + kWavePulseReach;
    m_waveRadius = base;
    m_innerRadius = base;
}

void WaveButtonInsideWidget::drawBackground(QPainter &painter)
{
    // A plain QWidget subclass gets no style sheet background by itself.
    painter.save();
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect();
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.restore();
}

void WaveButtonInsideWidget::drawHoverDisc(QPainter &painter) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hover ? QColor(0x15, 0x1e, 0x2f) : QColor(Qt::transparent));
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

void WaveButtonInsideWidget::drawCaption(QPainter &painter) const
{
    painter.save();
    QFont captionFont = fontWithFamily(font(), QStringLiteral("Helvetica"));
    captionFont.setPixelSize(28);
    painter.setFont(captionFont);
    painter.setPen(m_hover ? QColor(0xff, 0xff, 0xff) : QColor(0x1c, 0xbf, 0xff));
    const QString text = caption();
    const int width = painter.fontMetrics().size(Qt::TextSingleLine, text).width();
    painter.drawText(waveCaptionBaseline(width), text);
    painter.restore();
}

void WaveButtonInsideWidget::drawPulseRing(QPainter &painter) const
{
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
    m_timer.stop();
    m_timer.setInterval(kWaveStepMs);
    m_timer.start();
}
