/*
 * A painted speed gauge: updateValue stores the value, mode and scale top and schedules a repaint,
 * and paintEvent draws the dial in the 200-unit square through the gaugegeometry helpers, one
 * layer per method from back to front. Each draw method saves and restores the painter, so every
 * layer starts from the same centred, scaled transform. After each change that is seen,
 * notifyGaugeChanged is called with whether the mode changed.
 */
#include "widgets/speedwidget.h"

#include "ui_speedwidget.h"
#include "widgets/dialsquare.h"
#include "widgets/widgetaccessibility.h"
#include "widgets/widgetfont.h"

#include <QAccessible>
#include <QConicalGradient>
#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTimer>

namespace {

// With the 15-unit pen the stroke runs from radius 82.5 to 97.5, inside the square's half-width of
// 100.
const QRectF kArcRect(-90, -90, 180, 180); // radius 90
constexpr double kArcWidth = 15.0;

} // namespace

SpeedWidget::SpeedWidget(QWidget *parent)
    : QWidget(parent)
{
    installWidgetAccessibility();

    // The form is a local: setupUi builds its widgets as children of this, so they outlive it.
    Ui::SpeedWidget form;
    form.setupUi(this);

    // Parented to the widget, so it is deleted with it.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SpeedWidget::UpdateAngle);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // Seeded with the current second, so the random values differ between runs.
    m_random.seed(quint32(QDateTime::currentDateTimeUtc().toSecsSinceEpoch()));
}

void SpeedWidget::updateValue(double value, int mode)
{
    const double oldValue = m_value;
    const int oldTop = m_maxValue;
    const int oldMode = m_mode;

    // A new mode drops the top back to 100 before the value is fitted, so a download top of 900
    // does not carry into the upload phase.
    if (mode != m_mode)
        m_maxValue = kGaugeInitialTop;
    m_value = value;
    // getMaxValueRange reads m_maxValue, which the line above may just have reset.
    m_maxValue = getMaxValueRange(value);
    m_mode = mode;
    qDebug().nospace() << "updateValue " << value;

    // The same value, top and mode as before means no repaint and no notification.
    if (m_value == oldValue && m_maxValue == oldTop && m_mode == oldMode)
        return;
    update();
    notifyGaugeChanged(this, m_mode != oldMode);
}

double SpeedWidget::value() const
{
    return m_value;
}

int SpeedWidget::mode() const
{
    return m_mode;
}

int SpeedWidget::maxValue() const
{
    return m_maxValue;
}

QString SpeedWidget::unit() const
{
    return m_unit;
}

QString SpeedWidget::valueText() const
{
    // Fixed decimals at m_precision, 2: 57.3 reads "57.30".
    return QString::number(m_value, 'f', m_precision);
}

void SpeedWidget::UpdateAngle()
{
    // The remainder gives 0 to 999, always in download colours since the mode is 0.
    updateValue(m_random.generate() % 1000, 0);
}

int SpeedWidget::getMaxValueRange(double v) const
{
    return gaugeScaleTop(m_maxValue, v);
}

void SpeedWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the widget's centre and the scale follows the smaller side, so all
    // drawing below is in dial units.
    painter.translate(dialOrigin(size()));
    const double scale = dialScale(size());
    painter.scale(scale, scale);

    drawArcs(painter);
    drawScale(painter);
    drawValueText(painter);
    drawUnitText(painter);
    drawNeedle(painter);
}

void SpeedWidget::drawArcs(QPainter &painter) const
{
    painter.save();
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    pen.setWidthF(kArcWidth);
    pen.setColor(QColor(0x23, 0x2f, 0x4e));
    painter.setPen(pen);
    const GaugeArc track = gaugeArcFromZero(m_startAngle, sweep());
    painter.drawArc(kArcRect, track.start, track.span);

    // Stretched to the widget in the painter's coordinates, the gradient
    // turns around the dial's centre starting straight down, in the gap: the
    // arc leaves the zero in the end colour and turns to the start colour
    // towards the top of the scale.
    const bool upload = m_mode == 1;
    QConicalGradient gradient(0, 0, 270);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    gradient.setColorAt(0.0, upload ? QColor(0xc6, 0x71, 0xff) : QColor(0x6a, 0xff, 0xf3));
    gradient.setColorAt(1.0, upload ? QColor(0xff, 0x71, 0xd6) : QColor(0x1c, 0xbf, 0xff));
    pen.setBrush(gradient);
    painter.setPen(pen);
    // With top 100 and value 57.3 the value arc covers 57.3% of 270, about 154.7 degrees.
    const double valueSweep = gaugeValueSweep(m_value, m_minValue, m_maxValue, sweep());
    const GaugeArc valueArc = gaugeArcFromZero(m_startAngle, valueSweep);
    painter.drawArc(kArcRect, valueArc.start, valueArc.span);
    painter.restore();
}

void SpeedWidget::drawScale(QPainter &painter) const
{
    painter.save();
    painter.setPen(QColor(0xee, 0xee, 0xee));
    QFont scaleFont = fontWithFamily(font(), QStringLiteral("Helvetica"));
    scaleFont.setPixelSize(10);
    scaleFont.setWeight(QFont::Bold);
    painter.setFont(scaleFont);
    const QFontMetrics metrics = painter.fontMetrics();
    // m_scaleMajor + 1 numbers, from the zero to the top; 0 to 100 in steps of 10 at first.
    for (int i = 0; i <= m_scaleMajor; ++i) {
        const QString text
            = gaugeScaleText(gaugeScaleNumber(i, m_minValue, m_maxValue, m_scaleMajor));
        const QSize textSize = metrics.size(Qt::TextSingleLine, text);
        painter.drawText(
            gaugeScaleTextBaseline(i, m_startAngle, m_endAngle, m_scaleMajor, textSize), text);
    }
    painter.restore();
}

void SpeedWidget::drawValueText(QPainter &painter) const
{
    painter.save();
    QFont valueFont = fontWithFamily(font(), QStringLiteral("Gauge Mono Regular"));
    valueFont.setPixelSize(30);
    painter.setFont(valueFont);
    painter.setPen(m_textColor);
    const QString text = valueText();
    const int width = painter.fontMetrics().size(Qt::TextSingleLine, text).width();
    // Baseline 80 units below the centre, in the open bottom of the dial; the unit goes 15 lower
    // at 95.
    painter.drawText(gaugeCentredBaseline(width, 80), text);
    painter.restore();
}

void SpeedWidget::drawUnitText(QPainter &painter) const
{
    painter.save();
    QFont unitFont = fontWithFamily(font(), QStringLiteral("Helvetica"));
    unitFont.setPixelSize(9);
    painter.setFont(unitFont);
    painter.setPen(QColor(0x91, 0x93, 0xa8));
    const int width = painter.fontMetrics().size(Qt::TextSingleLine, m_unit).width();
    painter.drawText(gaugeCentredBaseline(width, 95), m_unit);
    painter.restore();
}

void SpeedWidget::drawNeedle(QPainter &painter) const
{
    painter.save();
    // 16 wide at the hub, 10 at the tip, 60 long, pointing straight down.
    QPolygon needle;
    needle << QPoint(-8, 0) << QPoint(8, 0) << QPoint(5, 60) << QPoint(-5, 60);

    // Positive turns are clockwise in these y-down coordinates, so 45 turns the downward needle to
    // the lower-left zero.
    painter.rotate(m_startAngle); // now pointing at the scale's zero
    // For 57.3 on a top of 100 the further turn is about 154.7 degrees, matching the value arc.
    const double degRotate = gaugeNeedleRotation(m_value, m_minValue, m_maxValue, sweep());
    qDebug().nospace() << "degRotate " << degRotate << " value " << m_value;
    painter.rotate(degRotate);

    // Runs along the needle: dim and half transparent at the hub, bright at the tip.
    QLinearGradient gradient(0, 0, 0, 60);
    gradient.setColorAt(0.0, QColor(20, 21, 38, 128));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 200));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawConvexPolygon(needle);
    painter.restore();
}

int SpeedWidget::sweep() const
{
    // 270 degrees with both angles at 45.
    return gaugeSweep(m_startAngle, m_endAngle);
}
