#include "widgets/speedwidget.h"

SpeedWidget::SpeedWidget(QWidget *parent)
    : QWidget(parent)
{
}

void SpeedWidget::updateValue(double value, int mode)
{
    Q_UNUSED(value)
    Q_UNUSED(mode)
}
