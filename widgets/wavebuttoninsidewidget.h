#pragma once

#include <QWidget>

// Stand-in until the animated start button lands.
class WaveButtonInsideWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WaveButtonInsideWidget(QWidget *parent = nullptr);

signals:
    void startBtnClicked();
};
