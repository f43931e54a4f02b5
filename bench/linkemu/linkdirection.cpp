/*
 * Emulates one direction of a link. accept() gives each arriving frame a delivery time: it takes
 * the bottleneck's running schedule (m_linkFree), adds the frame's serialisation time and then the
 * fixed delay. A frame is dropped instead when it is oversized, the queue is full, the loss draw
 * hits or the ring is full. Held frames wait in a ring (m_head, m_count over m_slots) that doubles
 * up to MaxSlots. They stay in arrival order, so with non-decreasing now their due times never
 * decrease. The caller uses nextDue() to sleep and deliverDue() to drain. deliverDue() also fills
 * the lateness histogram that statsJson() summarises through percentileLateUs().
 */
#include "linkdirection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

// At 100 Mbit/s, 8e3 / 100 gives 80 ns per byte; a rate of 0 leaves 0, which accept() reads as no
// limit. Loss is clamped so the Bernoulli distribution always gets a probability in 0..1.
LinkDirection::LinkDirection(std::string name, const LinkSettings &settings, uint64_t seed)
    : m_name(std::move(name))
    , m_settings(settings)
    , m_nsPerByte(settings.rateMbit > 0 ? 8e3 / settings.rateMbit : 0)
    , m_delayNs(std::llround(settings.delayMs * 1e6))
    , m_queueNs(std::llround(settings.queueMs * 1e6))
    , m_random(seed)
    , m_lose(std::clamp(settings.loss, 0.0, 1.0))
    , m_slots(1024)
{ }

void LinkDirection::accept(const unsigned char *frame, std::size_t length, int64_t now)
{
    ++m_counters.framesIn;
    m_counters.maxFrame = std::max(m_counters.maxFrame, length);
    // Counted in framesIn and maxFrame first, so maxFrame can report a size no slot could hold.
    if (length > MaxFrame) {
        // Only a device with segmentation offloads hands over such frames.
        ++m_counters.oversize;
        return;
    }
    int64_t sendStart = now;
    int64_t sendEnd = now;
    if (m_nsPerByte > 0) {
        // Time until every byte already accepted has left the bottleneck; 0 when the link is idle.
        const int64_t waiting = std::max<int64_t>(0, m_linkFree - now);
        const auto serialise = static_cast<int64_t>(std::llround(m_nsPerByte * length));
        // Tail drop: the bytes waiting ahead of this frame plus its own must
        // fit in rate x queue.
        if (waiting + serialise > m_queueNs) {
            // At 80 ns/byte with queueMs 10, a 1500-byte frame serialises in 120000 ns, so it is
            // dropped once more than 9880000 ns are already waiting; with queueMs 0 and a rate
            // set, every non-empty frame is dropped.
            ++m_counters.queueDrops;
            return;
        }
        sendStart = now + waiting;
        sendEnd = sendStart + serialise;
        // Advanced before the loss draw, so a lost frame still delays the frames after it.
        m_linkFree = sendEnd;
        m_counters.maxWaitNs = std::max(m_counters.maxWaitNs, waiting);
    }
    // A lost frame has used its share of the link before it vanished.
    if (m_settings.loss > 0 && m_lose(m_random)) {
        ++m_counters.lossDrops;
        return;
    }
    if (m_count == m_slots.size() && !grow()) {
        ++m_counters.overflowDrops;
        return;
    }
    // The free slot just past the newest held frame.
    Slot &slot = m_slots[(m_head + m_count) % m_slots.size()];
    // Due time is counted from when the last byte leaves the bottleneck, not from arrival.
    slot.due = sendEnd + m_delayNs;
    // Fits in 16 bits because oversized frames returned above.
    slot.length = static_cast<uint16_t>(length);
    std::memcpy(slot.data.data(), frame, length);
    ++m_count;
}

bool LinkDirection::grow()
{
    // Starting at 1024 slots, seven doublings reach MaxSlots (131072), about 200 MB of slots.
    if (m_slots.size() >= MaxSlots)
        return false;
    std::vector<Slot> larger(m_slots.size() * 2);
    // Unrolls the ring into the front of the new vector, oldest first, which is why m_head becomes
    // 0.
    for (std::size_t i = 0; i < m_count; ++i)
        larger[i] = m_slots[(m_head + i) % m_slots.size()];
    m_slots.swap(larger);
    m_head = 0;
    return true;
}

void LinkDirection::deliverDue(int64_t limit, int64_t now, const Writer &write)
{
    // Stops at the first frame not yet due; the frames behind it are due no earlier.
    while (m_count && m_slots[m_head].due <= limit) {
        const Slot &slot = m_slots[m_head];
        // A failed write still removes the frame, so one bad write cannot stall the queue.
        if (write(slot.data.data(), slot.length)) {
            ++m_counters.framesOut;
            m_counters.bytesOut += slot.length;
        } else {
            ++m_counters.writeErrors;
        }
        const int64_t late = std::max<int64_t>(0, now - slot.due);
        m_maxLateNs = std::max(m_maxLateNs, late);
        // Lateness is measured from due to now, in 10 µs buckets: 25 µs late lands in bucket 2,
        // and 100 ms or more all lands in the last bucket (index 10000).
        ++m_late[static_cast<std::size_t>(
            std::min<int64_t>(late / (LateBucketUs * 1000), LateBuckets))];
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
    }
}

int64_t LinkDirection::percentileLateUs(double fraction) const
{
    uint64_t total = 0;
    for (uint64_t n : m_late)
        total += n;
    if (total == 0)
        return 0;
    // With 200 samples, p99 needs the bucket where the running count reaches ceil(198) = 198; if
    // bucket 0 holds 150 and bucket 1 holds 48, the answer is bucket 1's upper edge, 20 µs.
    const auto wanted = static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(total)));
    uint64_t seen = 0;
    for (std::size_t i = 0; i < m_late.size(); ++i) {
        seen += m_late[i];
        if (seen >= wanted)
            return static_cast<int64_t>(i + 1) * LateBucketUs; // upper edge
    }
    return int64_t(LateBuckets) * LateBucketUs;
}

std::string LinkDirection::statsJson() const
{
    const LinkCounters &c = m_counters;
    std::ostringstream out;
    // Emits one named member rather than a whole object; the caller joins both directions inside
    // braces. Wait is converted from ns to ms and the max lateness from ns to µs.
    out << "\"" << m_name << "\":{\"rateMbit\":" << m_settings.rateMbit
        << ",\"delayMs\":" << m_settings.delayMs << ",\"queueMs\":" << m_settings.queueMs
        << ",\"loss\":" << m_settings.loss << ",\"framesIn\":" << c.framesIn
        << ",\"framesOut\":" << c.framesOut << ",\"bytesOut\":" << c.bytesOut
        << ",\"queueDrops\":" << c.queueDrops << ",\"lossDrops\":" << c.lossDrops
        << ",\"overflowDrops\":" << c.overflowDrops << ",\"oversizeFrames\":" << c.oversize
        << ",\"writeErrors\":" << c.writeErrors << ",\"maxFrame\":" << c.maxFrame
        << ",\"held\":" << m_count
        << ",\"maxQueueWaitMs\":" << static_cast<double>(c.maxWaitNs) / 1e6
        << ",\"lateUs\":{\"p50\":" << percentileLateUs(0.5) << ",\"p99\":" << percentileLateUs(0.99)
        << ",\"p999\":" << percentileLateUs(0.999)
        << ",\"max\":" << static_cast<double>(m_maxLateNs) / 1e3 << "}}";
    return out.str();
}
