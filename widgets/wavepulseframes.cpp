#include "widgets/wavepulseframes.h"

#include <QPainter>

#include <cstring>

namespace {

// Copies pixels between two images of one format, as they are.
void copyPixels(QImage &to, const QPoint &at, const QImage &from, const QRect &source)
{
    const int bytesPerPixel = from.depth() / 8;
    const size_t rowBytes = size_t(source.width() * bytesPerPixel);
    const int toStride = to.bytesPerLine();
    const int fromStride = from.bytesPerLine();
    uchar *target = to.bits() + at.y() * toStride + at.x() * bytesPerPixel;
    const uchar *origin = from.constBits() + source.y() * fromStride + source.x() * bytesPerPixel;
    for (int row = 0; row < source.height(); ++row) {
        std::memcpy(target, origin, rowBytes);
        target += toStride;
        origin += fromStride;
    }
}

} // namespace

bool WavePulseFrames::Look::operator==(const Look &other) const
{
    return size == other.size && format == other.format && background == other.background
        && font == other.font;
}

void WavePulseFrames::setLook(const Look &look)
{
    if (look == m_look)
        return;
    clear();
    m_look = look;
}

void WavePulseFrames::clear()
{
    m_look = Look();
    m_backdrop = QImage();
    m_rings.clear();
    m_frame = QImage();
    m_frameStep = -1;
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
    m_frame = backdrop.copy();
    m_frameStep = -1;
    m_rings.clear();
}

bool WavePulseFrames::hasRing(int step, int alpha) const
{
    return step >= 0 && size_t(step) < m_rings.size() && m_rings[size_t(step)].alpha == alpha;
}

bool WavePulseFrames::keepRing(int step, int alpha, const QImage &frame, const QRegion &band)
{
    if (step < 0 || frame.size() != m_backdrop.size() || frame.format() != m_backdrop.format())
        return false;
    if (step == m_frameStep)
        showRing(-1);
    if (m_rings.size() <= size_t(step))
        m_rings.resize(size_t(step) + 1);
    Ring &ring = m_rings[size_t(step)];
    ring.alpha = alpha;
    ring.pieces.clear();
    ring.pieces.reserve(size_t(band.rectCount()));
    for (const QRect &rect : band &frame.rect())
        ring.pieces.push_back({ rect.topLeft(), frame.copy(rect) });
    return true;
}

void WavePulseFrames::paint(QPainter &painter, int step)
{
    showRing(step);
    // One pixel per pixel, copied as they are: no blending that could
    // change a value.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_frame);
    painter.restore();
}

const WavePulseFrames::Ring *WavePulseFrames::ring(int step) const
{
    return step >= 0 && size_t(step) < m_rings.size() ? &m_rings[size_t(step)] : nullptr;
}

void WavePulseFrames::showRing(int step)
{
    if (step == m_frameStep || m_frame.isNull())
        return;
    if (const Ring *shown = ring(m_frameStep)) {
        for (const Piece &piece : shown->pieces)
            copyPixels(m_frame, piece.at, m_backdrop, QRect(piece.at, piece.pixels.size()));
    }
    if (const Ring *next = ring(step)) {
        for (const Piece &piece : next->pieces)
            copyPixels(m_frame, piece.at, piece.pixels, piece.pixels.rect());
    }
    m_frameStep = step;
}
