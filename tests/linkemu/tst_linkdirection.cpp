// The emulated link's schedule: rate, tail-drop queue, delay and loss of one
// direction, driven with frames at chosen times (no devices, no clock).

#include "linkdirection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t Ms = 1000000;

// 12 Mbit/s: a 1500-byte frame takes exactly 1 ms on the wire.
LinkSettings link(double queueMs, double delayMs = 0, double loss = 0)
{
    LinkSettings settings;
    settings.rateMbit = 12;
    settings.queueMs = queueMs;
    settings.delayMs = delayMs;
    settings.loss = loss;
    return settings;
}

const std::vector<unsigned char> frame(1500, 0x5a);

// Delivers the frames one by one and returns their delivery times.
std::vector<int64_t> drain(LinkDirection &direction)
{
    std::vector<int64_t> times;
    const LinkDirection::Writer keep = [](const unsigned char *, std::size_t) { return true; };
    while (direction.nextDue() != LinkDirection::Never) {
        const int64_t due = direction.nextDue();
        const uint64_t before = direction.counters().framesOut;
        direction.deliverDue(due, due, keep);
        for (uint64_t i = before; i < direction.counters().framesOut; ++i)
            times.push_back(due);
    }
    return times;
}

TEST(LinkDirection, FramesLeaveAtTheRateThenTheDelay)
{
    LinkDirection direction("ab", link(100, 20), 1);
    for (int i = 0; i < 3; ++i)
        direction.accept(frame.data(), frame.size(), 0);
    // Arrives after the link went idle: its own serialisation only.
    direction.accept(frame.data(), frame.size(), 10 * Ms);
    EXPECT_EQ(drain(direction), (std::vector<int64_t> { 21 * Ms, 22 * Ms, 23 * Ms, 31 * Ms }));
    EXPECT_EQ(direction.counters().bytesOut, 4 * frame.size());
}

TEST(LinkDirection, TailDropKeepsTheQueueWithinItsTime)
{
    LinkDirection direction("ab", link(10), 1);
    // 10 ms at 12 Mbit/s holds ten 1500-byte frames, the one on the wire
    // included; the two after them are dropped.
    for (int i = 0; i < 12; ++i)
        direction.accept(frame.data(), frame.size(), 0);
    EXPECT_EQ(direction.counters().queueDrops, 2u);
    // A millisecond later one frame has left: room for exactly one more.
    direction.accept(frame.data(), frame.size(), 1 * Ms);
    direction.accept(frame.data(), frame.size(), 1 * Ms);
    EXPECT_EQ(direction.counters().queueDrops, 3u);
    EXPECT_EQ(direction.counters().maxWaitNs, 9 * Ms);
    const std::vector<int64_t> times = drain(direction);
    ASSERT_EQ(times.size(), 11u);
    EXPECT_EQ(times.back(), 11 * Ms);
}

TEST(LinkDirection, WithoutRateOnlyTheDelay)
{
    LinkDirection direction("ab", LinkSettings { 0, 300, 0, 0 }, 1);
    for (int i = 0; i < 100; ++i)
        direction.accept(frame.data(), frame.size(), 5 * Ms);
    const std::vector<int64_t> times = drain(direction);
    EXPECT_EQ(times, std::vector<int64_t>(100, 305 * Ms));
    EXPECT_EQ(direction.counters().queueDrops, 0u);
}

TEST(LinkDirection, LostAndOversizeFramesNeverArrive)
{
    LinkDirection lossy("ab", link(100, 0, 1.0), 1);
    for (int i = 0; i < 5; ++i)
        lossy.accept(frame.data(), frame.size(), 0);
    EXPECT_EQ(lossy.counters().lossDrops, 5u);
    EXPECT_EQ(lossy.nextDue(), LinkDirection::Never);

    LinkDirection direction("ab", link(100), 1);
    const std::vector<unsigned char> jumbo(LinkDirection::MaxFrame + 1, 0);
    direction.accept(jumbo.data(), jumbo.size(), 0);
    EXPECT_EQ(direction.counters().oversize, 1u);
    EXPECT_EQ(direction.counters().maxFrame, jumbo.size());
    EXPECT_EQ(direction.nextDue(), LinkDirection::Never);
}

TEST(LinkDirection, AFailedWriteIsCountedAndTheFrameLeavesTheLine)
{
    LinkDirection direction("ab", link(100), 1);
    direction.accept(frame.data(), frame.size(), 0);
    direction.deliverDue(Ms, 3 * Ms, [](const unsigned char *, std::size_t) { return false; });
    EXPECT_EQ(direction.counters().writeErrors, 1u);
    EXPECT_EQ(direction.nextDue(), LinkDirection::Never);
    EXPECT_NE(direction.statsJson().find("\"max\":2000"), std::string::npos)
        << direction.statsJson();
}

} // namespace
