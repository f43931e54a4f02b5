#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// What one direction of the link does to every frame.
struct LinkSettings
{
    double rateMbit = 0; // bit/s of frame bytes, in millions; 0: no limit
    double delayMs = 0; // one-way propagation delay
    double queueMs = 0; // tail-drop limit: rate x queueMs of bytes waiting
    double loss = 0; // chance that a frame is lost on the wire, 0..1
};

// What happened to the frames of one direction.
struct LinkCounters
{
    uint64_t framesIn = 0;
    uint64_t framesOut = 0;
    uint64_t bytesOut = 0;
    uint64_t queueDrops = 0; // tail drop: the queue was full
    uint64_t lossDrops = 0; // random loss
    uint64_t overflowDrops = 0; // more frames held than the pump has room for
    uint64_t oversize = 0; // larger than an MTU-sized frame
    uint64_t writeErrors = 0;
    std::size_t maxFrame = 0;
    int64_t maxWaitNs = 0; // longest wait in the queue
};

// One direction of the emulated link: a tail-drop FIFO drained at the rate
// (counted in the frame bytes the TAP device hands over, Ethernet header
// included), then a fixed one-way delay. Times are CLOCK_MONOTONIC
// nanoseconds. A frame's delivery time is fixed when it arrives, from the
// link's own schedule, so a late wake-up of the pump delays that frame but
// never the frames after it, and the long-run rate stays exact.
class LinkDirection
{
public:
    static constexpr std::size_t MaxFrame = 1518; // 1500 MTU + Ethernet + VLAN tag
    static constexpr int64_t Never = INT64_MAX;

    LinkDirection(std::string name, const LinkSettings &settings, uint64_t seed);

    // A frame read at NOW: queued for delivery, or dropped.
    void accept(const unsigned char *frame, std::size_t length, int64_t now);
    // Delivery time of the oldest frame held, Never when none is.
    int64_t nextDue() const { return m_count ? m_slots[m_head].due : Never; }
    using Writer = std::function<bool(const unsigned char *frame, std::size_t length)>;
    // Hands WRITE every frame due at or before LIMIT; NOW measures lateness.
    void deliverDue(int64_t limit, int64_t now, const Writer &write);
    const LinkCounters &counters() const { return m_counters; }
    std::string statsJson() const;

private:
    struct Slot
    {
        int64_t due = 0;
        uint16_t length = 0;
        std::array<unsigned char, MaxFrame> data {};
    };
    static constexpr std::size_t MaxSlots = std::size_t(1) << 17;
    static constexpr int LateBucketUs = 10;
    static constexpr int LateBuckets = 10000; // up to 100 ms

    bool grow();
    int64_t percentileLateUs(double fraction) const;

    std::string m_name;
    LinkSettings m_settings;
    double m_nsPerByte = 0;
    int64_t m_delayNs = 0;
    int64_t m_queueNs = 0;
    std::mt19937_64 m_random;
    std::bernoulli_distribution m_lose;

    std::vector<Slot> m_slots;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    int64_t m_linkFree = 0; // when the bottleneck has sent everything accepted

    LinkCounters m_counters;
    std::vector<uint64_t> m_late = std::vector<uint64_t>(LateBuckets + 1, 0);
    int64_t m_maxLateNs = 0;
};
