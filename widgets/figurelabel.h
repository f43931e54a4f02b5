#pragma once

#include <QFont>
#include <QLabel>

// A label for one figure (latency, download, upload). A text wider than the
// label (less a few pixels kept clear on each side, so that figures side by
// side never run into each other) is painted in a smaller copy of the
// label's font, just small enough to fit but never below 60% of the font's
// size (the style sheet's); a text that fits is painted exactly as by
// QLabel. The label's own font and size never change, so nothing around it
// moves.
class FigureLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FigureLabel(QWidget *parent = nullptr);

    // The font the current text is painted in.
    QFont fittedFont() const;

    // The smallest share of the font's size a text is shrunk to.
    static constexpr double kLeastScale = 0.6;
    // Pixels on each side that a figure keeps clear of.
    static constexpr int kClearance = 4;

    // The width a figure may take in the full font.
    int availableWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
