/*
 * Presents the start button to assistive technology as one push button with no children, named by
 * the shared caption when no accessible name is set, whose press action emits startBtnClicked.
 */
#include "widgets/wavebuttonaccessible.h"

#include "widgets/wavebuttoninsidewidget.h"

WaveButtonAccessible::WaveButtonAccessible(WaveButtonInsideWidget *button)
    : QAccessibleWidget(button, QAccessible::Button)
{ }

QString WaveButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return WaveButtonInsideWidget::caption();
    return QAccessibleWidget::text(t);
}

int WaveButtonAccessible::childCount() const
{
    // Reporting no children keeps any widgets inside the button from showing up as objects of
    // their own.
    return 0;
}

QAccessibleInterface *WaveButtonAccessible::child(int index) const
{
    Q_UNUSED(index)
    return nullptr;
}

int WaveButtonAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    Q_UNUSED(child)
    return -1;
}

QStringList WaveButtonAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // Press is put first, ahead of the base widget's actions.
    names.prepend(pressAction());
    return names;
}

void WaveButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        // The signal is emitted directly, with no mouse input, so whatever is connected to
        // startBtnClicked runs.
        emit button()->startBtnClicked();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

WaveButtonInsideWidget *WaveButtonAccessible::button() const
{
    return static_cast<WaveButtonInsideWidget *>(widget());
}
