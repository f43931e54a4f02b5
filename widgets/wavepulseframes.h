#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include <vector>

class QPainter;

// The start button's pulse kept as pixels. Every pulse looks the same, and
// stroking its antialiased circles again at each step was nearly all the
// idle window's work: so each step's frame is drawn once, and later pulses
// copy the part of it that the step repaints, in the strips that part's
// region is made of, straight to the screen. The backdrop (the button
// without its ring) is kept whole to draw the frames on.
class WavePulseFrames
{
public:
    // What the frames depend on besides the step; a change forgets them.
    struct Look
    {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        QBrush background;
        QFont font;

        bool operator==(const Look &other) const;
    };

    // Forgets every frame unless they were drawn for this look.
    void setLook(const Look &look);
    void clear();

    bool hasBackdrop() const;
    const QImage &backdrop() const;
    void setBackdrop(const QImage &backdrop);

    // Whether the frame of a step (whole units beyond the button circle)
    // with the ring at this alpha is kept over all of the region.
    bool hasStep(int step, int alpha, const QRegion &region) const;
    // Keeps the frame's pixels inside the region (and inside the region
    // kept before for the step at this alpha); false (nothing kept) if the
    // frame is not of the backdrop's size and format.
    bool keepStep(int step, int alpha, const QImage &frame, const QRegion &region);

    // The kept part of the step's frame, as far as the painter's clip lets
    // it.
    void paint(QPainter &painter, int step) const;

private:
    struct Piece
    {
        QPoint at;
        QImage pixels;
    };
    struct Step
    {
        int alpha = -1;
        QRegion region;
        std::vector<Piece> pieces;
    };

    Look m_look;
    QImage m_backdrop;
    std::vector<Step> m_steps;
};
