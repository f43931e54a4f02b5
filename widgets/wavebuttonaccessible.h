#pragma once

#include <QAccessibleWidget>

class WaveButtonInsideWidget;

// The start button as a push button named by its caption; pressing it
// starts a test like a click does. The hidden inner button is not shown to
// assistive technology.
class WaveButtonAccessible : public QAccessibleWidget
{
public:
    explicit WaveButtonAccessible(WaveButtonInsideWidget *button);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    WaveButtonInsideWidget *button() const;
};
