#pragma once

#include <QAccessibleWidget>

class SpeedWidget;

// The gauge as a read-only value: named after the phase it shows
// (download or upload), with the value and unit as its text.
class SpeedWidgetAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SpeedWidgetAccessible(SpeedWidget *gauge);

    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    SpeedWidget *gauge() const;
};
