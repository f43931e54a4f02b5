// Showing engine records on the labels and the gauge.
#include "app/netvane.h"

#include "ui_netvane.h"

void Netvane::showTestInfo(int kind, const QVariant &info)
{
    Q_UNUSED(kind)
    Q_UNUSED(info)
}
