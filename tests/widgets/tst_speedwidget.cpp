// The speed gauge: how the top of its scale follows the values, where the
// scale numbers and the needle go, and what it paints.
#include "widgets/gaugegeometry.h"
#include "widgets/speedwidget.h"
#include "widgettestsupport.h"

#include <QAccessible>
#include <QTest>
#include <QtMath>

#include <cmath>
#include <limits>

// Declares QList<double> to the meta-type system, so it can serve as the type of a test data
// column.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// The colour of the unfilled track. Exact pixel comparisons with it show where the value arc is
// absent.
const QColor kTrack(0x23, 0x2f, 0x4e);

// A point `distance` units from the dial centre along the needle when it
// has turned `degrees` clockwise from pointing straight down.
QPointF alongNeedle(double degrees, double distance)
{
    const double rad = qDegreesToRadians(degrees);
    // Widget y grows downwards, so 0 degrees points to +y. Turning clockwise by 90 degrees gives
    // (-distance, 0), pointing left.
    return QPointF(-distance * std::sin(rad), distance * std::cos(rad));
}

// A point on the arc's radius at an arc angle (counter-clockwise from three
// o'clock).
QPointF onArc(double degrees)
{
    const double rad = qDegreesToRadians(degrees);
    // The arc has a radius of 90 units. y is negated because screen y grows downwards, so 90
    // degrees gives (0, -90), the top.
    return QPointF(90 * std::cos(rad), -90 * std::sin(rad));
}

} // namespace

// The geometry helpers are tested with plain numbers. A SpeedWidget rendered to an image is
// checked for pixels, fonts and accessibility.
class TstSpeedWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void scaleTop_data();
    void scaleTop();
    void topFollowsValuesAndMode_data();
    void topFollowsValuesAndMode();
    void scaleNumbers_data();
    void scaleNumbers();
    void scaleNumberPositions_data();
    void scaleNumberPositions();
    void arcsAndNeedle_data();
    void arcsAndNeedle();
    void debugLines();

    void paintsInsideTheDial_data();
    void paintsInsideTheDial();
    void valueArcColours_data();
    void valueArcColours();
    void needleDirection_data();
    void needleDirection();

    void valueTextFontUnderStyleSheet();
    void accessibleValue();
};

void TstSpeedWidget::initTestCase()
{
    registerTestFonts();
}

void TstSpeedWidget::scaleTop_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("57.3 fits") << 100 << 57.3 << 100;
    QTest::newRow("exactly the top fits") << 100 << 100.0 << 100;
    // The top grows in steps of 100 to the first step strictly above the value: 100.5 needs 200,
    // and 200 needs 300.
    QTest::newRow("just above") << 100 << 100.5 << 200;
    QTest::newRow("new top is strictly above") << 100 << 200.0 << 300;
    QTest::newRow("950") << 100 << 950.0 << 1000;
    QTest::newRow("grows from the current top") << 1000 << 1050.0 << 1100;
    QTest::newRow("last step") << 100 << 9999.5 << 10000;
    // A value at or beyond top + 9900 leaves the top unchanged. From 100, 9999.5 still reaches
    // 10000, but 10000 does not move the top.
    QTest::newRow("top + 9900 is out of reach") << 100 << 10000.0 << 100;
    QTest::newRow("far beyond") << 1000 << 1e9 << 1000;
    // The top only ever grows: smaller or negative values keep it as it is.
    QTest::newRow("never shrinks") << 1000 << 10.0 << 1000;
    QTest::newRow("negative") << 100 << -5.0 << 100;
}

void TstSpeedWidget::scaleTop()
{
    QFETCH(int, top);
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(gaugeScaleTop(top, value), expected);
}

void TstSpeedWidget::topFollowsValuesAndMode_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QList<int>>("tops");
    QTest::newRow("grows, then keeps within a mode")
        << QList<double> { 950, 10, 1050 } << QList<int> { 0, 0, 0 }
        << QList<int> { 1000, 1000, 1100 };
    // A change of mode resets the top to 100, and it grows again from there.
    QTest::newRow("a new mode starts at 100")
        << QList<double> { 950, 10 } << QList<int> { 0, 1 } << QList<int> { 1000, 100 };
    // Going back to mode 0 with a value of 0 also resets the top to 100.
    QTest::newRow("upload then parking")
        << QList<double> { 350, 620, 0 } << QList<int> { 0, 1, 0 } << QList<int> { 400, 700, 100 };
    QTest::newRow("any other mode is a mode too")
        << QList<double> { 450, 5 } << QList<int> { 1, 2 } << QList<int> { 500, 100 };
    // 950 in the new mode grows from the reset 100 back to 1000, which shows the reset happens
    // before the value is applied.
    QTest::newRow("the reset comes before the value")
        << QList<double> { 950, 950 } << QList<int> { 0, 1 } << QList<int> { 1000, 1000 };
}

void TstSpeedWidget::topFollowsValuesAndMode()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, modes);
    QFETCH(QList<int>, tops);
    SpeedWidget gauge;
    // A new gauge starts with a top of 100.
    QCOMPARE(gauge.maxValue(), 100);
    for (int i = 0; i < values.size(); ++i) {
        gauge.updateValue(values.at(i), modes.at(i));
        QCOMPARE(gauge.value(), values.at(i));
        QCOMPARE(gauge.mode(), modes.at(i));
        QCOMPARE(gauge.maxValue(), tops.at(i));
        QCOMPARE(gauge.getMaxValueRange(values.at(i)), tops.at(i)); // asking changes nothing
    }
}

void TstSpeedWidget::scaleNumbers_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("100") << 100 << QStringList { "0",  "10", "20", "30", "40", "50",
                                                 "60", "70", "80", "90", "100" };
    QTest::newRow("1000") << 1000 << QStringList { "0",   "100", "200", "300", "400", "500",
                                                   "600", "700", "800", "900", "1000" };
    // Eleven labels at tenths of the top: 1100 / 10 = 110.
    QTest::newRow("1100 steps by 110")
        << 1100 << QStringList { "0",   "110", "220", "330", "440", "550",
                                 "660", "770", "880", "990", "1100" };
    // Values from a million up print in %g style with six significant digits, so 1000000 becomes
    // "1e+06".
    QTest::newRow("general format for large numbers")
        << 2000000 << QStringList { "0",       "200000",  "400000",  "600000",  "800000", "1e+06",
                                    "1.2e+06", "1.4e+06", "1.6e+06", "1.8e+06", "2e+06" };
}

void TstSpeedWidget::scaleNumbers()
{
    QFETCH(int, top);
    QFETCH(QStringList, texts);
    QStringList actual;
    // gaugeScaleNumber(i, 0, top, 10) gives the value at the i-th of ten equal steps from 0 to
    // top.
    for (int i = 0; i <= 10; ++i)
        actual << gaugeScaleText(gaugeScaleNumber(i, 0, top, 10));
    QCOMPARE(actual, texts);
}

void TstSpeedWidget::scaleNumberPositions_data()
{
    // The angles use 3.14 for pi: rows "first" and "middle" land one unit
    // away from where exact angles would put them.
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("textSize");
    QTest::addColumn<QPointF>("baseline");
    QTest::newRow("first, lower left") << 0 << QSize(6, 12) << QPointF(-54, 53);
    // A text 14 px wider moves the baseline 7 px left, keeping the text centred on its point: -54
    // - 7 = -61.
    QTest::newRow("first, wider text") << 0 << QSize(20, 12) << QPointF(-61, 53);
    QTest::newRow("third") << 3 << QSize(12, 12) << QPointF(-64, -39);
    QTest::newRow("middle, at the top") << 5 << QSize(12, 12) << QPointF(-5, -68);
    QTest::newRow("seventh") << 7 << QSize(24, 12) << QPointF(46, -39);
    QTest::newRow("last, lower right") << 10 << QSize(18, 12) << QPointF(41, 53);
}

void TstSpeedWidget::scaleNumberPositions()
{
    QFETCH(int, index);
    QFETCH(QSize, textSize);
    QFETCH(QPointF, baseline);
    // The same 45, 45 pair gives the 270-degree sweep checked in arcsAndNeedle, with ten intervals
    // between scale numbers.
    QCOMPARE(gaugeScaleTextBaseline(index, 45, 45, 10, textSize), baseline);
}

void TstSpeedWidget::arcsAndNeedle_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("arcStart");
    QTest::addColumn<int>("arcSpan");
    QTest::addColumn<double>("needle");
    // Arc values are in sixteenths of a degree, as QPainter::drawArc takes them. A zero value
    // starts at 3600, which is 225 degrees at the lower left, and spans nothing.
    QTest::newRow("zero") << 0.0 << 100 << 3600 << 0 << 0.0;
    // 57.3 out of 100 is 0.573 × 270 = 154.71 degrees of needle, and 154.71 × 16 rounds to an arc
    // span of 2475.
    QTest::newRow("57.3") << 57.3 << 100 << 1124 << 2475 << 154.71;
    QTest::newRow("half") << 500.0 << 1000 << 1440 << 2160 << 135.0;
    // The full track starts at -720 (-45 degrees) and spans 4320 (270 degrees). Values past the
    // top are clamped to that span.
    QTest::newRow("full") << 100.0 << 100 << -720 << 4320 << 270.0;
    QTest::newRow("beyond stops at the end") << 20000.0 << 100 << -720 << 4320 << 270.0;
    // Nonsense from the engine (found by fuzzing): the arc saturates instead
    // of an undefined conversion.
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    QTest::newRow("far below zero") << -1e30 << 100 << most << least << -2.7e30;
    QTest::newRow("minus infinity") << -qInf() << 100 << most << least << -qInf();
}

void TstSpeedWidget::arcsAndNeedle()
{
    QFETCH(double, value);
    QFETCH(int, top);
    QFETCH(int, arcStart);
    QFETCH(int, arcSpan);
    QFETCH(double, needle);

    // The two 45-degree gaps leave a 270-degree sweep.
    const int sweep = gaugeSweep(45, 45);
    QCOMPARE(sweep, 270);
    const GaugeArc track = gaugeArcFromZero(45, sweep);
    QCOMPARE(track.start, -720);
    QCOMPARE(track.span, 4320);

    const GaugeArc arc = gaugeArcFromZero(45, gaugeValueSweep(value, 0, top, sweep));
    QCOMPARE(arc.start, arcStart);
    QCOMPARE(arc.span, arcSpan);
    QCOMPARE(gaugeNeedleRotation(value, 0, top, sweep), needle);
}

void TstSpeedWidget::debugLines()
{
    // updateValue and painting each print a debug line. ignoreMessage makes the test fail if
    // either line is missing.
    SpeedWidget gauge;
    gauge.resize(200, 200);
    QTest::ignoreMessage(QtDebugMsg, "updateValue 57.3");
    gauge.updateValue(57.3, 0);
    QTest::ignoreMessage(QtDebugMsg, "degRotate 154.71 value 57.3");
    renderWidget(&gauge);
}

void TstSpeedWidget::paintsInsideTheDial_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("dial");
    // The dial is the largest centred square. At 400 × 300 that is a 300 px square starting 50 px
    // in from the left.
    QTest::newRow("200 x 200, scale 1") << QSize(200, 200) << QRect(0, 0, 200, 200);
    QTest::newRow("400 x 300, scale 1.5") << QSize(400, 300) << QRect(50, 0, 300, 300);
    QTest::newRow("tall 150 x 400") << QSize(150, 400) << QRect(0, 125, 150, 150);
}

void TstSpeedWidget::paintsInsideTheDial()
{
    QFETCH(QSize, size);
    QFETCH(QRect, dial);
    SpeedWidget gauge;
    gauge.resize(size);
    gauge.updateValue(20, 0); // the value arc reaches 171 degrees
    const QImage image = renderWidget(&gauge);

    // The track: over the top and at both sides, but not across the gap.
    QCOMPARE(dialPixel(image, QPointF(0, -90)), kTrack);
    QCOMPARE(dialPixel(image, QPointF(90, 0)), kTrack);
    QCOMPARE(dialPixel(image, onArc(-40)), kTrack);
    // Arc angles 250 and 290 lie in the gap at the bottom, between the zero at 225 and the end at
    // -45.
    QCOMPARE(dialPixel(image, onArc(250)).alpha(), 0);
    QCOMPARE(dialPixel(image, onArc(290)).alpha(), 0);
    // The value arc covers the track from the zero on.
    QVERIFY(dialPixel(image, onArc(180)) != kTrack);
    QVERIFY(dialPixel(image, onArc(180)).alpha() == 255);

    // Every pixel outside the dial square must be fully transparent.
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!dial.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                ++outside;
        }
    }
    QCOMPARE(outside, 0);
}

void TstSpeedWidget::valueArcColours_data()
{
    // The conical gradient is stretched to the widget in the painter's
    // coordinates, so it turns around the dial's centre from straight down:
    // the arc leaves the zero in (nearly) the end colour and reaches the
    // start colour towards the top of the scale.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("startColour");
    QTest::addColumn<QColor>("endColour");
    QTest::newRow("download") << 0 << QColor("#6afff3") << QColor("#1cbfff");
    QTest::newRow("upload") << 1 << QColor("#C671FF") << QColor("#FF71D6");
    // Every mode other than 1 uses the download colours.
    QTest::newRow("other modes draw like download") << 5 << QColor("#6afff3") << QColor("#1cbfff");
}

void TstSpeedWidget::valueArcColours()
{
    QFETCH(int, mode);
    QFETCH(QColor, startColour);
    QFETCH(QColor, endColour);
    SpeedWidget gauge;
    gauge.resize(200, 200);
    gauge.updateValue(100, mode);
    QImage image = renderWidget(&gauge);

    // 215 degrees lies just past the zero at 225, and -35 just before the end of the scale at -45.
    const QColor nearZero = dialPixel(image, onArc(215));
    const QColor nearTop = dialPixel(image, onArc(-35));
    QVERIFY2(sameColour(nearZero, endColour, 20), qPrintable(nearZero.name()));
    QVERIFY2(sameColour(nearTop, startColour, 20), qPrintable(nearTop.name()));

    // At zero only the track shows.
    gauge.updateValue(0, mode);
    image = renderWidget(&gauge);
    QCOMPARE(dialPixel(image, onArc(215)), kTrack);
}

void TstSpeedWidget::needleDirection_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("turn"); // clockwise from pointing straight down
    // The 270-degree sweep runs from 45 degrees at zero to 45 + 270 = 315 degrees at the top.
    QTest::newRow("zero points at the lower left") << 0.0 << 45.0;
    QTest::newRow("a quarter") << 25.0 << 112.5;
    QTest::newRow("half points up") << 50.0 << 180.0;
    // 45 + 154.71 = 199.71, which matches the rotation checked in arcsAndNeedle.
    QTest::newRow("57.3") << 57.3 << 199.71;
    QTest::newRow("the top points at the lower right") << 100.0 << 315.0;
    QTest::newRow("beyond the scale stops at its end") << 20000.0 << 315.0;
}

void TstSpeedWidget::needleDirection()
{
    QFETCH(double, value);
    QFETCH(double, turn);
    SpeedWidget gauge;
    gauge.resize(200, 200);
    gauge.updateValue(value, 0);
    const QImage image = renderWidget(&gauge);

    // Two thirds along the needle its gradient is a translucent light grey.
    const QColor needle = dialPixel(image, alongNeedle(turn, 40));
    QVERIFY2(needle.alpha() > 140 && needle.alpha() < 210,
             qPrintable(needle.name(QColor::HexArgb)));
    QVERIFY2(needle.blue() - needle.red() < 20 && needle.red() > 120,
             qPrintable(needle.name(QColor::HexArgb)));
    // The point diametrically opposite must be empty, so the needle reaches out from the centre on
    // one side only.
    const QColor opposite = dialPixel(image, alongNeedle(turn + 180, 40));
    QCOMPARE(opposite.alpha(), 0);
}

void TstSpeedWidget::valueTextFontUnderStyleSheet()
{
    // The window's sheet sets "Helvetica" on every widget; the value must
    // still come out in the gauge's monospaced font.
    QWidget window;
    window.setStyleSheet(QStringLiteral("* { font-family: \"Helvetica\"; font-size: 12px; }"));
    auto *gauge = new SpeedWidget(&window);
    gauge->setGeometry(0, 0, 200, 200);
    window.resize(200, 200);
    window.show();
    const QString text = QStringLiteral("1111.11");
    gauge->updateValue(1111.11, 0);
    const QImage image = renderWidget(gauge);

    // Horizontal extent of the value's pixels (baseline 80 units below the
    // centre), between the scale numbers and the unit.
    int left = image.width();
    int right = -1;
    // Rows 158 to 180 form the band of the value text in a 200 px widget. Bright pixels with high
    // red and blue count as value text.
    for (int y = 158; y < 181; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 128 && c.red() > 200 && c.blue() > 200) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    const int drawn = right - left + 1;
    QFont mono(QStringLiteral("Gauge Mono Regular"));
    mono.setPixelSize(30);
    QFont helvetica(QStringLiteral("Helvetica"));
    helvetica.setPixelSize(30);
    const int monoWidth = QFontMetrics(mono).boundingRect(text).width();
    const int helveticaWidth = QFontMetrics(helvetica).boundingRect(text).width();
    // The two fonts must differ in width enough for the drawn width to tell them apart.
    QVERIFY(std::abs(monoWidth - helveticaWidth) > 10);
    QVERIFY2(std::abs(drawn - monoWidth) <= 3,
             qPrintable(QStringLiteral("drawn %1, monospaced %2, Helvetica %3")
                            .arg(drawn)
                            .arg(monoWidth)
                            .arg(helveticaWidth)));
}

void TstSpeedWidget::accessibleValue()
{
    SpeedWidget gauge;
    gauge.updateValue(57.3, 0);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(iface);
    // The value is given with two decimals and its unit.
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("57.30 Mbps"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("下载"));
    QAccessibleValueInterface *value = iface->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toDouble(), 57.3);
    QCOMPARE(value->maximumValue().toInt(), 100);

    gauge.updateValue(1234.5, 1);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("1234.50 Mbps"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("上传"));
    // Mode 1 resets the top to 100, and 1234.5 then raises it to 1300, the first step strictly
    // above the value.
    QCOMPARE(value->maximumValue().toInt(), 1300);
}

QTEST_MAIN(TstSpeedWidget)
#include "tst_speedwidget.moc"
