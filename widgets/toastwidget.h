#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

// A short-lived coloured notice centred on its parent. It shows itself on
// construction, fades out after the given time and deletes itself; callers
// create it and forget it.
class ToastWidget : public QWidget
{
    Q_OBJECT
public:
    ToastWidget(QWidget *parent, const QString &text, const QColor &color, int durationMs);

public slots:
    void hideToast();

private:
    QGraphicsOpacityEffect *m_opacityEffect = nullptr;
};
