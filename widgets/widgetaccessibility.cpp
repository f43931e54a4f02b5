/*
 * Maps the two painted widgets to their accessible interfaces through a factory installed once,
 * and reports the gauge's value and name changes.
 */
#include "widgets/widgetaccessibility.h"

#include "widgets/speedwidget.h"
#include "widgets/speedwidgetaccessible.h"
#include "widgets/wavebuttonaccessible.h"
#include "widgets/wavebuttoninsidewidget.h"

#include <QAccessible>

namespace {

QAccessibleInterface *netvaneWidgetFactory(const QString &className, QObject *object)
{
    // Exact class names only: a subclass may want an interface of its own.
    if (className == QLatin1String("WaveButtonInsideWidget")) {
        // qobject_cast checks that the object really has this type; on a mismatch the factory
        // returns null and Qt looks elsewhere.
        if (auto *button = qobject_cast<WaveButtonInsideWidget *>(object))
            return new WaveButtonAccessible(button);
    } else if (className == QLatin1String("SpeedWidget")) {
        if (auto *gauge = qobject_cast<SpeedWidget *>(object))
            return new SpeedWidgetAccessible(gauge);
    }
    return nullptr;
}

} // namespace

void installWidgetAccessibility()
{
    // Each constructed widget calls this; the flag keeps the factory to one registration per
    // process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(netvaneWidgetFactory);
}

void notifyGaugeChanged(SpeedWidget *gauge, bool nameChanged)
{
    // With no assistive technology listening, no events are built.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent valueEvent(gauge, gauge->value());
    QAccessible::updateAccessibility(&valueEvent);
    if (nameChanged) {
        QAccessibleEvent nameEvent(gauge, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameEvent);
    }
}
