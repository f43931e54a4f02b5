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
// idle window's work: so each step's frame is drawn once, and later steps
// copy it. Kept are the backdrop (the button without its ring) whole, and
// of each step's frame only the ring's band, in the strips the band's
// region is made of. A whole frame is put together from them in memory,
// and the screen gets it with a single copy.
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

    // Whether the ring of a step (whole units beyond the button circle) at
    // this alpha is kept.
    bool hasRing(int step, int alpha) const;
    // Keeps the frame's pixels inside the ring's band; false (nothing kept)
    // if the frame is not of the backdrop's size and format.
    bool keepRing(int step, int alpha, const QImage &frame, const QRegion &band);

    // The step's frame (no ring for a step < 0), as far as the painter's
    // clip lets it.
    void paint(QPainter &painter, int step);

private:
    struct Piece
    {
        QPoint at;
        QImage pixels;
    };
    struct Ring
    {
        int alpha = -1;
        std::vector<Piece> pieces;
    };

    const Ring *ring(int step) const;
    // Puts the step's ring into m_frame, in place of the one there.
    void showRing(int step);

    Look m_look;
    QImage m_backdrop;
    std::vector<Ring> m_rings;
    // The backdrop with the ring of m_frameStep (none if < 0) over it.
    QImage m_frame;
    int m_frameStep = -1;
};
