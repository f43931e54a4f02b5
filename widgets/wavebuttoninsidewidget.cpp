#include "widgets/wavebuttoninsidewidget.h"

WaveButtonInsideWidget::WaveButtonInsideWidget(QWidget *parent)
    : QWidget(parent)
{
}
