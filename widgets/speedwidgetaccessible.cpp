/*
 * Exposes the gauge to assistive technology as a progress bar that also answers the value
 * interface, reading name, value and range from the gauge on every query, so nothing here has to
 * be kept in step. Setting a value does nothing.
 */
#include "widgets/speedwidgetaccessible.h"

#include "widgets/speedwidget.h"

#include <QCoreApplication>

SpeedWidgetAccessible::SpeedWidgetAccessible(SpeedWidget *gauge)
    : QAccessibleWidget(gauge, QAccessible::ProgressBar)
{ }

QString SpeedWidgetAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        // An accessible name set on the widget wins over the mode's caption.
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        // The captions of the window's result columns, which both languages
        // already carry.
        return gauge()->mode() == 1 ? QCoreApplication::translate("NetvaneClass", "上传")
                                    : QCoreApplication::translate("NetvaneClass", "下载");
    case QAccessible::Value:
        // For example "57.30 Mbps", from the same text the gauge paints.
        return gauge()->valueText() + QLatin1Char(' ') + gauge()->unit();
    default:
        return QAccessibleWidget::text(t);
    }
}

void *SpeedWidgetAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // Only the value interface is added; every other type goes to the base class.
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QVariant SpeedWidgetAccessible::currentValue() const
{
    return gauge()->value();
}

void SpeedWidgetAccessible::setCurrentValue(const QVariant &value)
{
    Q_UNUSED(value) // the gauge only shows what the test measures
}

QVariant SpeedWidgetAccessible::maximumValue() const
{
    // The current scale top, so the maximum grows along with the gauge's scale.
    return gauge()->maxValue();
}

QVariant SpeedWidgetAccessible::minimumValue() const
{
    return 0;
}

QVariant SpeedWidgetAccessible::minimumStepSize() const
{
    return 0;
}

SpeedWidget *SpeedWidgetAccessible::gauge() const
{
    // The static_cast holds because the constructor only takes a SpeedWidget.
    return static_cast<SpeedWidget *>(widget());
}
