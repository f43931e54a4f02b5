#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SeriesCase
{
    const char *name;
    std::vector<double> values;
    double median;
    double jitter;
    double iqm;
};

class SeriesFigures : public ::testing::TestWithParam<SeriesCase>
{
};

TEST_P(SeriesFigures, MedianJitterAndIqm)
{
    const SeriesCase &c = GetParam();
    EXPECT_DOUBLE_EQ(stats::median(c.values), c.median);
    EXPECT_DOUBLE_EQ(stats::jitter(c.values), c.jitter);
    EXPECT_NEAR(stats::iqm(c.values), c.iqm, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Latency, SeriesFigures,
                         ::testing::Values(
                             // Jitter follows sample order; median and IQM do not.
                             SeriesCase { "odd", { 5, 1, 3 }, 3, 3, 3 },
                             SeriesCase { "even", { 4, 1, 3, 2 }, 2.5, 2, 2.5 },
                             SeriesCase { "two", { 10, 20 }, 15, 10, 15 },
                             // One spike moves the mean but neither the median nor the IQM.
                             SeriesCase {
                                 "spike", { 10, 10, 10, 10, 10, 10, 10, 500 }, 10, 70, 10 },
                             // n = 5: the middle half is [1.25, 3.75) of the sorted mass, so the
                             // 2nd and 4th samples count three quarters each.
                             SeriesCase { "fractional quartiles",
                                          { 1, 2, 3, 4, 100 },
                                          3,
                                          24.75,
                                          (2 * 0.75 + 3 + 4 * 0.75) / 2.5 }),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(SeriesFigures, SingleSampleHasNoSpread)
{
    EXPECT_DOUBLE_EQ(stats::iqm({ 7 }), 7);
    EXPECT_DOUBLE_EQ(stats::median({ 7 }), 7);
    EXPECT_DOUBLE_EQ(stats::spread({ 7 }), 0);
    EXPECT_DOUBLE_EQ(stats::spread({ 98, 100, 102 }), 0.04);
}

} // namespace
