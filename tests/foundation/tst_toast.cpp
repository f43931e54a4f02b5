// The toast: its look, where it sits, and that it goes away by itself.
#include "widgets/toastwidget.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QTest>

class TstToast : public QObject
{
    Q_OBJECT
private slots:
    void styleSheetCarriesTheColourTwice();
    void centredOnParent_data();
    void centredOnParent();
    void fadesAndDeletesItself_data();
    void fadesAndDeletesItself();
    void stackedToastsLeaveInOrder();
};

void TstToast::styleSheetCarriesTheColourTwice()
{
    QWidget parent;
    // The toast is a child of parent and goes away with it. The 5000 ms duration keeps it alive
    // for the rest of the test.
    auto *toast = new ToastWidget(&parent, QStringLiteral("x"), QColor("#e25c59"), 5000);
    QCOMPARE(toast->styleSheet(),
             QStringLiteral("QLabel{color:#ffffff;}QWidget{background-color:#e25c59;"
                            "border: 1px solid #e25c59;border-radius: 5px; padding: 0px}"));
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(toast->graphicsEffect());
    QVERIFY(effect);
    // QCOMPARE on doubles is a fuzzy compare, so 0.8 matches the effect's stored opacity.
    QCOMPARE(effect->opacity(), 0.8);
    QCOMPARE(toast->findChild<QLabel *>()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

void TstToast::centredOnParent_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("Failed to parse the line list");
    // Two hundred 'W' characters are wider than the 420 px central widget, so centring must also
    // work when the toast overflows its parent.
    QTest::newRow("wider than the parent") << QString(200, QLatin1Char('W'));
}

void TstToast::centredOnParent()
{
    QFETCH(QString, text);
    QWidget window;
    window.resize(450, 576);
    auto *central = new QWidget(&window);
    // The central widget is offset from the window's origin, so only centring on the central
    // widget's own rect passes the checks below.
    central->setGeometry(11, 40, 420, 500); // not at the window's origin
    window.show();

    auto *toast = new ToastWidget(central, text, QColor("#e25c59"), 5000);
    const int textWidth = QFontMetrics(toast->findChild<QLabel *>()->font()).horizontalAdvance(text);
    // The width is the text's advance plus 30 px of padding; a text 170 px wide gives a 200 px
    // toast, even past the parent's width.
    QCOMPARE(toast->width(), textWidth + 30);
    QCOMPARE(toast->parentWidget(), central);
    QVERIFY(toast->isVisible());
    // geometry() is in central's coordinates and so is rect(), because the toast is central's
    // child. The 1 px tolerance absorbs rounding for odd sizes.
    QVERIFY(qAbs(toast->geometry().center().x() - central->rect().center().x()) <= 1);
    QVERIFY(qAbs(toast->geometry().center().y() - central->rect().center().y()) <= 1);
}

void TstToast::fadesAndDeletesItself_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::newRow("on a parent") << true;
    QTest::newRow("without a parent") << false;
}

void TstToast::fadesAndDeletesItself()
{
    QFETCH(bool, withParent);
    QWidget parent;
    parent.resize(300, 200);
    // QPointer turns null when the toast deletes itself, which is how the test sees that it went
    // away.
    QPointer<ToastWidget> toast =
            new ToastWidget(withParent ? &parent : nullptr, QStringLiteral("gone soon"),
                            QColor("#e25c59"), 200);
    if (!withParent) {
        // Nothing to centre on: the toast keeps the geometry a new window gets.
        QCOMPARE(toast->pos(), QWidget().pos());
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(toast->graphicsEffect());
    // Halfway through the 200 ms duration, the toast must still exist and still be at full
    // opacity.
    QTest::qWait(100);
    QVERIFY(toast);
    QCOMPARE(effect->opacity(), 0.8);
    // Shown for the duration, then a one-second fade, then deleted.
    QTRY_VERIFY_WITH_TIMEOUT(effect->opacity() < 0.8, 1000);
    QVERIFY(toast);
    // The deletion comes some time after the fade starts, so up to 3 s is allowed for it.
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 3000);
    if (!withParent)
        return;
    QVERIFY(parent.findChildren<ToastWidget *>().isEmpty());
}

void TstToast::stackedToastsLeaveInOrder()
{
    QWidget parent;
    parent.resize(450, 500);
    parent.show();
    QPointer<ToastWidget> first =
            new ToastWidget(&parent, QStringLiteral("same"), QColor("#e25c59"), 100);
    // The second toast arrives while the first is already fading, 50 ms past its 100 ms duration.
    QTest::qWait(150);
    QPointer<ToastWidget> second =
            new ToastWidget(&parent, QStringLiteral("same"), QColor("#e25c59"), 100);
    // The same text on the same parent gives the same size and centre, so the two toasts sit
    // exactly on top of each other.
    QCOMPARE(first->geometry(), second->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 3000);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 3000);
}

QTEST_MAIN(TstToast)
#include "tst_toast.moc"
