#include "requestsizer.h"
#include "throughputledger.h"

#include <gtest/gtest.h>

namespace {

TEST(Ledger, ArrivalsAreBookedWhereTheyHappen)
{
    ThroughputLedger ledger;
    ledger.addAt(0.105, 1000);
    ledger.addAt(1.505, 3000);
    EXPECT_EQ(ledger.totalBytes(), 4000u);
    EXPECT_DOUBLE_EQ(ledger.bytesBetween(0.0, 1.0), 1000);
    EXPECT_DOUBLE_EQ(ledger.bytesBetween(1.0, 2.0), 3000);
    EXPECT_DOUBLE_EQ(ledger.rate(1.0, 2.0), 3000);
    EXPECT_DOUBLE_EQ(ledger.rate(1.0, 1.0), 0) << "an empty interval has no rate";
}

TEST(Ledger, AWindowEndingAtTheLatestBookingTakesAllOfItsBucket)
{
    // An upload's acknowledgements, read every 10 ms and spread over the
    // time since the reading before; the phase stops at a reading 3 ms into
    // a bucket, and its window ends there.
    ThroughputLedger ledger;
    for (int i = 1; i <= 100; ++i)
        ledger.addSpan((i - 1) * 0.01 + 0.003, i * 0.01 + 0.003, 1000);
    EXPECT_NEAR(ledger.bytesBetween(0.503, 1.003), 50'000, 1e-6);
    EXPECT_NEAR(ledger.rate(0.5, 1.003), 100'000, 1e-3);
    // Arrivals: the last one, at the stop, is inside the window.
    ThroughputLedger arrivals;
    arrivals.addAt(0.995, 500);
    arrivals.addAt(1.003, 700);
    EXPECT_DOUBLE_EQ(arrivals.bytesBetween(0.99, 1.003), 1200);
}

TEST(UploadAccounting, ConfirmedRequestIsSpreadOverItsTimeOnTheWire)
{
    // A 1 MB POST on the wire from 0.5 s to 1.5 s whose answer came at 1.5 s.
    ThroughputLedger ledger;
    ledger.addSpan(0.5, 1.5, 1'000'000);
    EXPECT_EQ(ledger.totalBytes(), 1'000'000u);
    EXPECT_NEAR(ledger.bytesBetween(0.0, 1.0), 500'000, 1e-6);
    EXPECT_NEAR(ledger.bytesBetween(1.0, 2.0), 500'000, 1e-6);
    EXPECT_NEAR(ledger.rate(0.75, 1.25), 1'000'000, 1e-3);
    // Window edges inside a bucket take a proportional share.
    EXPECT_NEAR(ledger.bytesBetween(0.503, 0.508), 5'000, 1e-6);
}

TEST(UploadAccounting, UnconfirmedBytesAreNeverCounted)
{
    // Two connections: one POST answered, the other still on the wire (the
    // phase books nothing for it). The figure shows only the answered one.
    ThroughputLedger ledger;
    ledger.addSpan(0.0, 0.25, 250'000);
    EXPECT_EQ(ledger.totalBytes(), 250'000u);
    EXPECT_NEAR(ledger.rate(0.0, 0.25), 1'000'000, 1e-3);
    // Its answer arrives later and is booked back over its own time.
    ledger.addSpan(0.0, 0.5, 500'000);
    EXPECT_NEAR(ledger.rate(0.0, 0.25), 2'000'000, 1e-3);
    EXPECT_EQ(ledger.totalBytes(), 750'000u);
}

TEST(UploadAccounting, SeriesHasOneRatePerStep)
{
    ThroughputLedger ledger;
    ledger.addSpan(0.0, 1.0, 1'000'000);
    ledger.addSpan(1.0, 2.0, 3'000'000);
    const std::vector<double> series = ledger.series(0.5, 2.0);
    ASSERT_EQ(series.size(), 4u);
    EXPECT_NEAR(series[0], 1e6, 1e-3);
    EXPECT_NEAR(series[1], 1e6, 1e-3);
    EXPECT_NEAR(series[2], 3e6, 1e-3);
    EXPECT_NEAR(series[3], 3e6, 1e-3);
}

TEST(RequestSizing, AimsAtTheTargetTimeWithinBounds)
{
    RequestSizer sizer(64'000, 64'000, 16'000'000, 0.25);
    EXPECT_EQ(sizer.next(), 64'000u);
    // 64 kB in 10 ms is 6.4 MB/s -> 1.6 MB wanted, but growth is capped at 4x.
    sizer.finished(64'000, 0.01);
    EXPECT_EQ(sizer.next(), 256'000u);
    // 256 kB in 0.128 s is 2 MB/s -> 500 kB lasts a quarter second.
    sizer.finished(256'000, 0.128);
    EXPECT_EQ(sizer.next(), 500'000u);
    // A slow line never goes under the minimum.
    sizer.finished(500'000, 60.0);
    EXPECT_EQ(sizer.next(), 64'000u);
    // Nor a fast one over the maximum.
    RequestSizer fast(16'000'000, 64'000, 16'000'000, 0.25);
    fast.finished(16'000'000, 0.001);
    EXPECT_EQ(fast.next(), 16'000'000u);
}

} // namespace
