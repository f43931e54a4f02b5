/*
 * Keeps the start button's pulse as pixels: a Look, a whole backdrop and, for each step, pieces of
 * the frame. The caller sets the look first, draws and sets a backdrop if there is none, then asks
 * hasStep and draws and keeps a frame only on a miss, and finally paints the step. A new look or a
 * new backdrop forgets every kept step, because the frames were drawn under them.
 */
#include "widgets/wavepulseframes.h"

#include <QPainter>

bool WavePulseFrames::Look::operator==(const Look &other) const
{
    return size == other.size && format == other.format && background == other.background
        && font == other.font;
}

void WavePulseFrames::setLook(const Look &look)
{
    // An equal look keeps everything; if any of size, format, background or font differs, all
    // frames are dropped.
    if (look == m_look)
        return;
    // clear() also resets the look, so the new look must be assigned after it.
    clear();
    m_look = look;
}

void WavePulseFrames::clear()
{
    m_look = Look();
    m_backdrop = QImage();
    m_steps.clear();
}

bool WavePulseFrames::hasBackdrop() const
{
    return !m_backdrop.isNull();
}

const QImage &WavePulseFrames::backdrop() const
{
    return m_backdrop;
}

void WavePulseFrames::setBackdrop(const QImage &backdrop)
{
    m_backdrop = backdrop;
    m_steps.clear();
}

bool WavePulseFrames::hasStep(int step, int alpha, const QRegion &region) const
{
    if (step < 0 || size_t(step) >= m_steps.size())
        return false;
    const Step &kept = m_steps[size_t(step)];
    // The region must lie wholly inside the kept one: kept strips at alpha 120 answer a call at
    // alpha 120 over a smaller region, but not a call at alpha 115.
    return kept.alpha == alpha && (region - kept.region).isEmpty();
}

bool WavePulseFrames::keepStep(int step, int alpha, const QImage &frame, const QRegion &region)
{
    if (step < 0 || frame.size() != m_backdrop.size() || frame.format() != m_backdrop.format())
        return false;
    if (m_steps.size() <= size_t(step))
        m_steps.resize(size_t(step) + 1);
    Step &kept = m_steps[size_t(step)];
    // A step asked for more than was kept keeps both, so that steps whose
    // regions differ do not draw their frame again and again.
    kept.region = (kept.alpha == alpha ? kept.region | region : region) & frame.rect();
    kept.alpha = alpha;
    kept.pieces.clear();
    kept.pieces.reserve(size_t(kept.region.rectCount()));
    for (const QRect &rect : kept.region)
        kept.pieces.push_back({ rect.topLeft(), frame.copy(rect) });
    return true;
}

void WavePulseFrames::paint(QPainter &painter, int step) const
{
    if (step < 0 || size_t(step) >= m_steps.size())
        return;
    // One pixel per pixel, copied as they are: no blending that could
    // change a value.
    painter.save();
    // Source mode puts the kept pixels in place of those below, alpha included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Piece &piece : m_steps[size_t(step)].pieces)
        painter.drawImage(piece.at, piece.pixels);
    painter.restore();
}
