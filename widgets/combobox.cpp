/*
 * Paints a styled background under the stock combo box drawing.
 */
#include "widgets/combobox.h"

#include <QListView>
#include <QPainter>
#include <QStyleOption>

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setView(new QListView); // the combo box takes ownership
}

ComboBox::~ComboBox() = default;

void ComboBox::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QComboBox::paintEvent(event);
}
