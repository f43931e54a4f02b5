// The animated start button: its radii, the square that counts as "over
// the button", the click rule, the pulse and what it paints.
#include "widgets/wavebuttongeometry.h"
#include "widgets/wavebuttoninsidewidget.h"
#include "widgettestsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

class WaveButtonInsideWidgetTestAccess
{
public:
    explicit WaveButtonInsideWidgetTestAccess(WaveButtonInsideWidget &w)
        : m_w(w)
    { }
    double waveRadius() const { return m_w.m_waveRadius; }
    double maxWaveRadius() const { return m_w.m_maxWaveRadius; }
    double innerRadius() const { return m_w.m_innerRadius; }
    int alpha() const { return m_w.m_alpha; }
    bool hover() const { return m_w.m_hover; }
    bool pulsing() const { return m_w.m_timer.isActive(); }
    bool pausing() const { return m_w.m_pause.isActive(); }
    int interval() const { return m_w.m_timer.interval(); }
    bool framesKept() const { return m_w.m_frames.hasBackdrop(); }
    void step() { QMetaObject::invokeMethod(&m_w, "onUpdateCirclePos"); }
    // Only the test steps the pulse from here on.
    void stopClock()
    {
        m_w.m_timer.stop();
        m_w.m_pause.stop();
    }

private:
    WaveButtonInsideWidget &m_w;
};

using Access = WaveButtonInsideWidgetTestAccess;

namespace {

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// What the screen shows of a widget: its part of the window's backing store,
// which the partial repaints of the animation have built up.
QImage onScreen(QWidget *w)
{
    QWidget *window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The widget painted afresh, all of it.
QImage fullPaint(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int area(const QRegion &region)
{
    int pixels = 0;
    for (const QRect &rect : region)
        pixels += rect.width() * rect.height();
    return pixels;
}

// Collects the regions of the paint events a widget receives.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
    QRegion painted;
    int paints = 0;
};

} // namespace

class TstWaveButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void form();
    void radii_data();
    void radii();
    void hitSquare_data();
    void hitSquare();
    void clicks_data();
    void clicks();

    void onePulse();
    void pauseBetweenPulses();
    void resizeRestartsPulse();
    void pulseOnlyWhileShown_data();
    void pulseOnlyWhileShown();
    void stepsRepaintTheRingOnly_data();
    void stepsRepaintTheRingOnly();

    void painting_data();
    void painting();
};

void TstWaveButton::initTestCase()
{
    registerTestFonts();
}

void TstWaveButton::form()
{
    WaveButtonInsideWidget w;
    QCOMPARE(w.objectName(), QStringLiteral("WaveButtonInsideWidget"));
    QCOMPARE(w.size(), QSize(299, 297));
    QCOMPARE(w.windowTitle(), QStringLiteral("WaveButtonInsideWidget"));
    QVERIFY(w.hasMouseTracking());
    auto *inner = w.findChild<QPushButton *>(QStringLiteral("btnStartSpeed"));
    QVERIFY(inner);
    QVERIFY(inner->isHidden());
    QCOMPARE(inner->minimumSize(), QSize(180, 180));
    QCOMPARE(inner->maximumSize(), QSize(180, 180));
    QCOMPARE(inner->text(), QStringLiteral("开始"));
    QVERIFY(w.styleSheet().contains(QLatin1String("border:2px solid #1CBFFF")));

    // The user cannot reach the hidden inner button, but its clicks would
    // still start a test.
    QSignalSpy spy(&w, &WaveButtonInsideWidget::startBtnClicked);
    inner->click();
    QCOMPARE(spy.count(), 1);

    // Nobody sees a widget that was never shown: no pulse yet.
    Access access(w);
    QVERIFY(!access.pulsing());
    QCOMPARE(access.interval(), 70);
    QCOMPARE(access.innerRadius(), 0.0);
    QCOMPARE(access.alpha(), 160);
}

void TstWaveButton::radii_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("base");
    QTest::newRow("240 x 240") << QSize(240, 240) << 60.0;
    QTest::newRow("160 x 300") << QSize(160, 300) << 40.0;
    QTest::newRow("quarter truncates") << QSize(163, 300) << 40.0;
    QTest::newRow("limited to 60") << QSize(1000, 800) << 60.0;
    QTest::newRow("flat") << QSize(300, 50) << 12.0;
}

void TstWaveButton::radii()
{
    QFETCH(QSize, size);
    QFETCH(double, base);
    QCOMPARE(waveBaseRadius(size, 60.0), base);

    WaveButtonInsideWidget w;
    w.resize(size);
    w.show();
    Access access(w);
    QCOMPARE(access.innerRadius(), base);
    QCOMPARE(access.waveRadius(), base);
    QCOMPARE(access.maxWaveRadius(), base + 40);
}

void TstWaveButton::hitSquare_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("over");
    QTest::newRow("240: centre") << QSize(240, 240) << QPoint(120, 120) << true;
    QTest::newRow("240: top-left edge") << QSize(240, 240) << QPoint(60, 60) << true;
    QTest::newRow("240: bottom-right edge") << QSize(240, 240) << QPoint(180, 180) << true;
    QTest::newRow("240: left of it") << QSize(240, 240) << QPoint(59, 120) << false;
    QTest::newRow("240: below it") << QSize(240, 240) << QPoint(120, 181) << false;
    QTest::newRow("240: corner of the square") << QSize(240, 240) << QPoint(178, 62) << true;
    QTest::newRow("160x300: top-left") << QSize(160, 300) << QPoint(40, 110) << true;
    QTest::newRow("160x300: bottom-right") << QSize(160, 300) << QPoint(120, 190) << true;
    QTest::newRow("160x300: above") << QSize(160, 300) << QPoint(80, 109) << false;
    QTest::newRow("160x300: right") << QSize(160, 300) << QPoint(121, 150) << false;
    // Pixels, not drawing units: at 400 x 400 the circle is drawn with
    // radius 120 pixels but only 60 pixels around the centre count.
    QTest::newRow("400: inside the drawn circle") << QSize(400, 400) << QPoint(200, 290) << false;
    QTest::newRow("400: edge") << QSize(400, 400) << QPoint(260, 260) << true;
}

void TstWaveButton::hitSquare()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, pos);
    QFETCH(bool, over);
    WaveButtonInsideWidget w;
    w.resize(size);
    w.show();
    Access access(w);
    QCOMPARE(waveHitSquare(size, access.innerRadius()).contains(pos), over);

    if (over)
        QTest::ignoreMessage(QtDebugMsg, "mouse enter");
    sendMouse(&w, QEvent::MouseMove, pos);
    QCOMPARE(access.hover(), over);
    // Leaving clears it again.
    sendMouse(&w, QEvent::MouseMove, QPoint(0, 0));
    QVERIFY(!access.hover());
}

void TstWaveButton::clicks_data()
{
    // p = press, m = move, r = release; I = over the button, O = outside.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press outside, move in, release") << "pO mI rI" << 1;
    QTest::newRow("release position does not matter") << "pO mI rO" << 1;
    QTest::newRow("press and release without a move") << "pI rI" << 0;
    QTest::newRow("ordinary click") << "mI pI rI" << 1;
    QTest::newRow("moved out before release") << "mI pI mO rI" << 0;
    QTest::newRow("release without press") << "mI rI" << 0;
    QTest::newRow("a release ends the press") << "mI pI rI rI" << 1;
    QTest::newRow("two clicks") << "mI pI rI pI rI" << 2;
}

void TstWaveButton::clicks()
{
    QFETCH(QString, events);
    QFETCH(int, clicks);
    WaveButtonInsideWidget w;
    w.resize(240, 240);
    w.show();
    QSignalSpy spy(&w, &WaveButtonInsideWidget::startBtnClicked);
    const QPoint in(120, 120);
    const QPoint out(10, 230);
    for (const QString &e : events.split(QLatin1Char(' '))) {
        const QPoint pos = e.at(1) == QLatin1Char('I') ? in : out;
        const QChar kind = e.at(0);
        if (kind == QLatin1Char('p'))
            sendMouse(&w, QEvent::MouseButtonPress, pos);
        else if (kind == QLatin1Char('m'))
            sendMouse(&w, QEvent::MouseMove, pos);
        else
            sendMouse(&w, QEvent::MouseButtonRelease, pos);
    }
    QCOMPARE(spy.count(), clicks);
}

void TstWaveButton::onePulse()
{
    double radius = 60;
    int alpha = kWaveStartAlpha;
    for (int step = 1; step < 40; ++step) {
        QVERIFY(!advanceWavePulse(radius, alpha, 100, 60));
        QCOMPARE(radius, 60.0 + step);
        QCOMPARE(alpha, qMax(0, 160 - 5 * step));
        if (step == 31)
            QCOMPARE(alpha, 5);
        if (step == 32)
            QCOMPARE(alpha, 0);
    }
    QVERIFY(advanceWavePulse(radius, alpha, 100, 60));
    QCOMPARE(radius, 60.0);
    QCOMPARE(alpha, 160);
}

void TstWaveButton::pauseBetweenPulses()
{
    WaveButtonInsideWidget w;
    w.resize(240, 240);
    w.show();
    Access access(w);
    for (int step = 1; step < 40; ++step)
        access.step();
    QCOMPARE(access.waveRadius(), 99.0);
    QCOMPARE(access.alpha(), 0);
    QVERIFY(access.pulsing());

    access.step();
    QElapsedTimer pause;
    pause.start();
    QCOMPARE(access.waveRadius(), 60.0);
    QCOMPARE(access.alpha(), 160);
    QVERIFY(!access.pulsing());
    QCOMPARE(access.interval(), 70);

    QTRY_VERIFY_WITH_TIMEOUT(access.pulsing(), 3000);
    QVERIFY2(pause.elapsed() >= 900, qPrintable(QString::number(pause.elapsed())));
    // The next pulse grows again.
    QTRY_VERIFY(access.waveRadius() > 60.0);
}

void TstWaveButton::resizeRestartsPulse()
{
    WaveButtonInsideWidget w;
    w.resize(240, 240);
    w.show();
    Access access(w);

    for (int step = 0; step < 10; ++step)
        access.step();
    QCOMPARE(access.alpha(), 110);
    w.resize(160, 300);
    QCOMPARE(access.waveRadius(), 40.0);
    QCOMPARE(access.innerRadius(), 40.0);
    QCOMPARE(access.maxWaveRadius(), 80.0);
    QCOMPARE(access.alpha(), 160);
    QVERIFY(access.pulsing());

    // During the pause too: the pulse goes on at once.
    for (int step = 0; step < 40; ++step)
        access.step();
    QVERIFY(!access.pulsing());
    w.resize(240, 240);
    QVERIFY(access.pulsing());
    QCOMPARE(access.waveRadius(), 60.0);
    QCOMPARE(access.maxWaveRadius(), 100.0);
}

void TstWaveButton::pulseOnlyWhileShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("hidden") << "hide";
    QTest::newRow("its page not shown") << "page";
    QTest::newRow("window minimised") << "minimise";
}

void TstWaveButton::pulseOnlyWhileShown()
{
    QFETCH(QString, how);
    QWidget window;
    auto *pages = new QStackedWidget(&window);
    auto *w = new WaveButtonInsideWidget;
    pages->addWidget(w);
    pages->addWidget(new QWidget);
    pages->setGeometry(0, 0, 240, 240);
    window.resize(240, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Access access(*w);
    QVERIFY(access.pulsing());

    auto conceal = [&](bool concealed) {
        if (how == QLatin1String("hide"))
            w->setVisible(!concealed);
        else if (how == QLatin1String("page"))
            pages->setCurrentIndex(concealed ? 1 : 0);
        else
            window.setWindowState(concealed ? Qt::WindowMinimized : Qt::WindowNoState);
    };

    // Concealed in the middle of a pulse: it stops.
    for (int step = 0; step < 10; ++step)
        access.step();
    conceal(true);
    QVERIFY(!access.pulsing());
    // A resize does not start it again either.
    w->resize(200, 200);
    QVERIFY(!access.pulsing());
    w->resize(240, 240);

    // Shown again: a fresh pulse from the button circle.
    conceal(false);
    QVERIFY(w->isVisible());
    QVERIFY(access.pulsing());
    QCOMPARE(access.waveRadius(), 60.0);
    QCOMPARE(access.alpha(), 160);

    // Concealed during the rest between two pulses: the rest does not
    // start the pulse behind the user's back.
    for (int step = 0; step < 40; ++step)
        access.step();
    QVERIFY(access.pausing());
    conceal(true);
    QVERIFY(!access.pausing());
    QTest::qWait(1300);
    QVERIFY(!access.pulsing());
    conceal(false);
    QVERIFY(access.pulsing());
}

void TstWaveButton::stepsRepaintTheRingOnly_data()
{
    // What happens after the first pulse: "leave" moves the pointer off
    // the button, "background" changes the window's style sheet, "resize"
    // resizes the button.
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("change");
    QTest::newRow("pointer away") << false << QSize(300, 260) << QString();
    QTest::newRow("pointer over the button") << true << QSize(300, 260) << QString();
    QTest::newRow("pointer leaves") << true << QSize(300, 260) << "leave";
    QTest::newRow("one pixel per unit") << false << QSize(200, 200) << QString();
    QTest::newRow("narrow") << false << QSize(163, 301) << QString();
    QTest::newRow("background changes") << false << QSize(300, 260) << "background";
    QTest::newRow("resized") << false << QSize(300, 260) << "resize";
}

void TstWaveButton::stepsRepaintTheRingOnly()
{
    QFETCH(bool, hover);
    QFETCH(QSize, size);
    QFETCH(QString, change);
    // As in the window: the sheet's background under a button whose
    // smaller side is not 200 pixels, so units and pixels differ.
    QWidget window;
    window.setStyleSheet(QStringLiteral("* { background-color: #141526; }"));
    auto *w = new WaveButtonInsideWidget(&window);
    w->setGeometry(QRect(QPoint(10, 20), size));
    window.resize(size + QSize(20, 40));
    window.show();
    Access access(*w);
    access.stopClock();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents(); // the first paint of the window
    if (hover) {
        QTest::ignoreMessage(QtDebugMsg, "mouse enter");
        sendMouse(w, QEvent::MouseMove, w->rect().center());
    }

    // Two whole pulses, step by step: after each step the screen shows
    // exactly what a full repaint would, although only the ring's band
    // was painted, and without the pointer over the button from frames
    // kept from the first pulse.
    int bandSteps = 0;
    int quietSteps = 0;
    bool lookChanged = hover;
    for (int step = 1; step <= 82; ++step) {
        if (step == 42) {
            if (change == QLatin1String("leave")) {
                sendMouse(w, QEvent::MouseMove, QPoint(0, 0));
                lookChanged = true;
                hover = false;
            } else if (change == QLatin1String("background")) {
                window.setStyleSheet(QStringLiteral("* { background-color: #2a1e3f; }"));
            } else if (change == QLatin1String("resize")) {
                w->resize(280, 250);
                access.stopClock();
            }
            QCoreApplication::processEvents();
        }
        const QPoint centre = w->rect().center();
        const int alphaBefore = access.alpha();
        const double radiusBefore = access.waveRadius();
        PaintRecorder recorder(w);
        access.stopClock();
        // A repaint pending elsewhere joins a step's own: the step's frame
        // covers it too.
        if (step == 50)
            w->update(QRect(0, 0, 12, 12));
        access.step();
        QCoreApplication::processEvents(); // a full update, when one is due
        w->removeEventFilter(&recorder);
        const QString where = QStringLiteral("step %1").arg(step);
        QVERIFY2(onScreen(w) == fullPaint(w), qPrintable(where));

        if (lookChanged) {
            // The hover look shows (or goes) with the next step, on the
            // caption too.
            QVERIFY2(recorder.painted.contains(centre), qPrintable(where));
            lookChanged = false;
        } else if (!hover && alphaBefore == 0 && access.alpha() == 0) {
            // A ring that stays faded out changes nothing.
            QCOMPARE(recorder.paints, 0);
            ++quietSteps;
        } else {
            // The band: a small part of the widget, never the caption. When
            // the pulse starts again, the band reaches from the button
            // circle to where the ring was.
            QCOMPARE(recorder.paints, 1);
            QVERIFY2(!recorder.painted.contains(centre), qPrintable(where));
            const double share = access.waveRadius() < radiusBefore ? 0.6 : 0.2;
            QVERIFY2(area(recorder.painted) < share * w->width() * w->height(),
                     qPrintable(where + QStringLiteral(": %1").arg(area(recorder.painted))));
            ++bandSteps;
        }
    }
    QVERIFY(bandSteps > 60);
    QCOMPARE(quietSteps, hover ? 0 : change == QLatin1String("leave") ? 7 : 14);
    QCOMPARE(access.framesKept(), !hover);
}

void TstWaveButton::painting_data()
{
    const QColor background("#141526");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QColor>("disc");
    QTest::addColumn<QColor>("caption");
    QTest::newRow("idle") << false << background << QColor("#1CBFFF");
    QTest::newRow("pointer over it") << true << QColor("#151E2F") << QColor("#FFFFFF");
}

void TstWaveButton::painting()
{
    QFETCH(bool, hover);
    QFETCH(QColor, disc);
    QFETCH(QColor, caption);
    // The window's style sheet gives every widget a background; the button
    // paints it before anything else.
    QWidget window;
    window.setStyleSheet(QStringLiteral("* { background-color: #141526; }"));
    auto *w = new WaveButtonInsideWidget(&window);
    w->setGeometry(0, 0, 200, 200); // scale 1, button radius 50
    window.resize(200, 200);
    window.show();
    Access access(*w);
    QCOMPARE(access.innerRadius(), 50.0);
    for (int step = 0; step < 10; ++step) // ring at 60, alpha 110
        access.step();
    if (hover)
        QTest::ignoreMessage(QtDebugMsg, "mouse enter");
    sendMouse(w, QEvent::MouseMove, hover ? QPoint(100, 100) : QPoint(5, 5));
    const QImage image = renderWidget(w);

    QCOMPARE(dialPixel(image, QPointF(-98, -98)), QColor("#141526"));
    // The gradient circle: its first stop at the top, the middle one at
    // the bottom.
    const QColor top = dialPixel(image, QPointF(0, -50));
    const QColor bottom = dialPixel(image, QPointF(0, 49));
    QVERIFY2(sameColour(top, QColor("#6afff3"), 12), qPrintable(top.name(QColor::HexArgb)));
    QVERIFY2(sameColour(bottom, QColor("#1cbfff"), 12), qPrintable(bottom.name(QColor::HexArgb)));
    // The pulse ring, fading, over the disc or the background.
    const QColor ring = dialPixel(image, QPointF(-60, 0));
    const QColor expectedRing
        = QColor::fromRgbF(disc.redF() + (28 / 255.0 - disc.redF()) * 110 / 255,
                           disc.greenF() + (191 / 255.0 - disc.greenF()) * 110 / 255,
                           disc.blueF() + (255 / 255.0 - disc.blueF()) * 110 / 255);
    QVERIFY2(sameColour(ring, expectedRing, 3), qPrintable(ring.name(QColor::HexArgb)));
    // The disc grows with the ring: inside the circle and between the two.
    QCOMPARE(dialPixel(image, QPointF(-25, 30)), disc);
    QCOMPARE(dialPixel(image, QPointF(0, 55)), disc);
    QCOMPARE(dialPixel(image, QPointF(0, 65)), QColor("#141526"));

    // The caption around the centre in its colour.
    int captionPixels = 0;
    for (int y = 80; y < 120; ++y) {
        for (int x = 60; x < 140; ++x) {
            if (QColor::fromRgba(image.pixel(x, y)) == caption)
                ++captionPixels;
        }
    }
    QVERIFY2(captionPixels > 30, qPrintable(QString::number(captionPixels)));
}

QTEST_MAIN(TstWaveButton)
#include "tst_wavebutton.moc"
