// The gauge and the start button inside the real window: under its style
// sheet, in English, and as assistive technology finds them.
#include "app/netvane.h"
#include "widgets/speedwidget.h"
#include "widgets/wavebuttoninsidewidget.h"
#include "widgettestsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

namespace {

void collectButtons(QAccessibleInterface *iface, const QString &name,
                    QList<QAccessibleInterface *> &found)
{
    if (!iface)
        return;
    if (iface->role() == QAccessible::Button && iface->text(QAccessible::Name) == name
        && !iface->state().invisible)
        found << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        collectButtons(iface->child(i), name, found);
}

int countPixels(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (QColor::fromRgba(image.pixel(x, y)) == colour)
                ++n;
        }
    }
    return n;
}

} // namespace

class TstWidgetsInWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startButtonOnStartPage();
    void startButtonIsAnAccessiblePushButton();
    void gaugeOnItsPage();

private:
    QTranslator m_translator;
    Netvane *m_window = nullptr;
    WaveButtonInsideWidget *m_button = nullptr;
    SpeedWidget *m_gauge = nullptr;
};

void TstWidgetsInWindow::initTestCase()
{
    // Nothing listens here: the server-list request fails fast and harmlessly.
    qputenv("NETVANE_SETTINGS_URL", "http://127.0.0.1:9/client/");
    registerTestFonts();
    QVERIFY(m_translator.load(QStringLiteral("netvane_en.qm"), QStringLiteral(":/Netvane")));
    QApplication::installTranslator(&m_translator);
}

void TstWidgetsInWindow::init()
{
    m_window = new Netvane;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_button = m_window->findChild<WaveButtonInsideWidget *>(QStringLiteral("btnStartSpeedWidget"));
    m_gauge = m_window->findChild<SpeedWidget *>(QStringLiteral("widget_speed_board"));
    QVERIFY(m_button);
    QVERIFY(m_gauge);
    // These tests look at the widgets, not at what a click starts.
    QObject::disconnect(m_button, &WaveButtonInsideWidget::startBtnClicked, m_window, nullptr);
}

void TstWidgetsInWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TstWidgetsInWindow::startButtonOnStartPage()
{
    QVERIFY(m_button->isVisible());
    QCOMPARE(WaveButtonInsideWidget::caption(), QStringLiteral("GO"));
    const QImage image = m_button->grab().toImage();
    const QRect all = image.rect();
    // The window's sheet gives the button its dark background...
    QCOMPARE(QColor::fromRgba(image.pixel(1, 1)), QColor("#141526"));
    // ...and the painted caption shows in the middle, in the idle colour.
    const QPoint centre = all.center();
    QVERIFY(countPixels(image, QRect(centre - QPoint(40, 25), QSize(80, 50)), QColor("#1CBFFF"))
            > 20);
}

void TstWidgetsInWindow::startButtonIsAnAccessiblePushButton()
{
    // The form's own button and the inner one also say "GO", but both are
    // hidden: exactly one visible push button remains.
    QList<QAccessibleInterface *> found;
    collectButtons(QAccessible::queryAccessibleInterface(m_window), QStringLiteral("GO"), found);
    QCOMPARE(found.size(), 1);
    QAccessibleInterface *button = found.first();
    QCOMPARE(button->object(), static_cast<QObject *>(m_button));
    QCOMPARE(button->childCount(), 0);

    QAccessibleActionInterface *actions = button->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy spy(m_button, &WaveButtonInsideWidget::startBtnClicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(spy.count(), 1);
}

void TstWidgetsInWindow::gaugeOnItsPage()
{
    auto *pages = m_window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
    QVERIFY(pages);
    pages->setCurrentIndex(1);
    QVERIFY(m_gauge->isVisible());
    m_gauge->updateValue(57.3, 1);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_gauge);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Upload"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("57.30 Mbps"));

    // The gauge has no background of its own; its page's shows through.
    const QRect area(m_gauge->mapTo(m_window, QPoint(0, 0)), m_gauge->size());
    const QImage image = m_window->grab(area).toImage();
    QCOMPARE(dialPixel(image, QPointF(-99, -99)), QColor("#141526"));
    QCOMPARE(dialPixel(image, QPointF(68.9, 57.9)),
             QColor(0x23, 0x2f, 0x4e)); // the track at -40 degrees
    QVERIFY(countPixels(image, image.rect(), QColor("#eeeeee")) > 20); // value and numbers
}

QTEST_MAIN(TstWidgetsInWindow)
#include "tst_widgetsinwindow.moc"
