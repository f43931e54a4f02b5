#pragma once

#include <QComboBox>

// A combo box the window's style sheet can dress: the popup is a plain list
// view (the item rules of the sheet only apply to one) and the style paints
// the widget's own background before the combo box draws itself.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    ~ComboBox() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
