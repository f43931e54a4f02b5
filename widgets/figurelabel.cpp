#include "widgets/figurelabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// The font at the given size, in pixels when the font is sized in pixels
// (as a style sheet's "px" sizes it), otherwise in points.
QFont resized(const QFont &font, double size)
{
    QFont copy = font;
    if (font.pixelSize() > 0)
        copy.setPixelSize(qMax(1, int(size)));
    else
        copy.setPointSizeF(qMax(1.0, size));
    return copy;
}

} // namespace

FigureLabel::FigureLabel(QWidget *parent)
    : QLabel(parent)
{ }

QFont FigureLabel::fittedFont() const
{
    const QFont base = font();
    const QString shown = text();
    const int available = availableWidth();
    const int needed = textWidth(base, shown);
    if (needed <= available || available <= 0)
        return base;

    const bool pixels = base.pixelSize() > 0;
    const double full = pixels ? base.pixelSize() : base.pointSizeF();
    const double step = pixels ? 1.0 : 0.5;
    const double least = std::ceil(full * kLeastScale / step) * step;
    const auto fits
        = [&](double size) { return textWidth(resized(base, size), shown) <= available; };
    // The width grows about in proportion with the size: start there, then
    // find the largest size that fits.
    double size = std::floor(full * available / needed / step) * step;
    size = qBound(least, size, full - step);
    while (size + step < full && fits(size + step))
        size += step;
    while (size > least && !fits(size))
        size -= step;
    return resized(base, size);
}

void FigureLabel::paintEvent(QPaintEvent *event)
{
    const QFont fitted = fittedFont();
    if (fitted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    // A figure is plain text: the frame, then the text in the smaller font,
    // aligned as the label says.
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(fitted);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
}

int FigureLabel::availableWidth() const
{
    return contentsRect().width() - 2 * margin() - 2 * kClearance;
}
