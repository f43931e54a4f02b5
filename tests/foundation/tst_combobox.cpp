// The styled combo box: a list-view popup, and the widget's own background
// painted before the combo box draws its frame, text and arrow.
#include "widgets/combobox.h"

#include <QListView>
#include <QProxyStyle>
#include <QTest>

namespace {

// Records the order in which the combo box asks its style to paint.
class RecordingStyle : public QProxyStyle
{
public:
    QStringList calls;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_Widget && qobject_cast<const ComboBox *>(widget))
            const_cast<RecordingStyle *>(this)->calls << QStringLiteral("background");
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_ComboBox)
            const_cast<RecordingStyle *>(this)->calls << QStringLiteral("combo");
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace

class TstComboBox : public QObject
{
    Q_OBJECT
private slots:
    void popupIsAListView();
    void backgroundIsPaintedFirst();
    void sheetBackgroundFillsTheWidget();
};

void TstComboBox::popupIsAListView()
{
    ComboBox combo;
    combo.addItems({ QStringLiteral("a"), QStringLiteral("b") });
    QVERIFY(qobject_cast<QListView *>(combo.view()));
    QCOMPARE(combo.view()->model(), combo.model());
}

void TstComboBox::backgroundIsPaintedFirst()
{
    auto *style = new RecordingStyle;
    ComboBox combo;
    combo.setStyle(style);
    combo.addItem(QStringLiteral("Acme-(Chile)"));
    combo.resize(200, 30);
    QImage image(combo.size(), QImage::Format_ARGB32);
    combo.render(&image);
    QVERIFY(style->calls.size() >= 2);
    QCOMPARE(style->calls.mid(0, 2), QStringList({ QStringLiteral("background"), QStringLiteral("combo") }));
    delete style;
}

void TstComboBox::sheetBackgroundFillsTheWidget()
{
    ComboBox combo;
    combo.setStyleSheet(QStringLiteral("ComboBox { background: #ff0000; border: none; }"));
    combo.resize(200, 30);
    QImage image(combo.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    combo.render(&image);
    // The corner lies outside the text and the arrow.
    QCOMPARE(QColor(image.pixel(1, 1)), QColor("#ff0000"));
}

QTEST_MAIN(TstComboBox)
#include "tst_combobox.moc"
