#pragma once

#include <QWidget>

// Stand-in until the gauge lands.
class SpeedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedWidget(QWidget *parent = nullptr);

    void updateValue(double value, int mode);
};
