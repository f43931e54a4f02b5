/*
 * A transient notice: the constructor builds a white label on the given colour, places it, shows
 * it at 80% opacity and schedules hideToast, which fades the opacity effect to zero over a second
 * and then deletes the widget. The effect pointer is the only state the two share.
 */
#include "widgets/toastwidget.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

ToastWidget::ToastWidget(QWidget *parent, const QString &text, const QColor &color,
                         int durationMs)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);

    m_opacityEffect = new QGraphicsOpacityEffect(this);
    m_opacityEffect->setOpacity(0.8);
    setGraphicsEffect(m_opacityEffect);

    const QString name = color.name();
    // Both %1 and %2 take the same colour name, so the background and the one-pixel border match.
    setStyleSheet(QStringLiteral("QLabel{color:#ffffff;}QWidget{background-color:%1;"
                                 "border: 1px solid %2;border-radius: 5px; padding: 0px}")
                          .arg(name, name));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    auto *innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text, inner);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    innerLayout->addWidget(label, 0);
    outer->addWidget(inner, 0);

    // Without a parent the toast keeps its size and position.
    if (QWidget *owner = parentWidget()) {
        // Width is the text's advance plus 30 pixels of room; the height stays whatever the widget
        // has at this point.
        const int w = QFontMetrics(label->font()).horizontalAdvance(text) + 30;
        const int h = height();
        resize(w, h);
        // The parent's geometry is in its own parent's coordinates; map the
        // top-left corner that centres us back into the parent.
        const QPoint topLeft = owner->geometry().center() - QPoint(w / 2, h / 2);
        move(owner->mapFromParent(topLeft));
    }

    // The toast is the timer's context, so the call is dropped if the toast is deleted first.
    QTimer::singleShot(durationMs, this, &ToastWidget::hideToast);
    show();
}

void ToastWidget::hideToast()
{
    auto *animation = new QPropertyAnimation(m_opacityEffect, "opacity", this);
    // The toast deletes itself only once the fade has finished.
    connect(animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    animation->setDuration(1000);
    // Starts from the current opacity, 0.8 as set in the constructor unless changed since.
    animation->setStartValue(m_opacityEffect->opacity());
    animation->setEndValue(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
