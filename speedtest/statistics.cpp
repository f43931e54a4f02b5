/*
 * Summary figures over sample vectors; median and iqm take their argument by value because they
 * sort it.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace stats {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives
    // 2.5.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double mean(const std::vector<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

double jitter(const std::vector<double> &values)
{
    double sum = 0.0;
    for (size_t i = 1; i < values.size(); ++i)
        sum += std::fabs(values[i] - values[i - 1]);
    // Divides by the number of consecutive pairs, one less than the sample count.
    return sum / static_cast<double>(values.size() - 1);
}

double iqm(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double low = n / 4.0;
    // Example: 6 samples give bounds 1.5 and 4.5, so samples 1 and 4 weigh 0.5, samples 2 and 3
    // weigh 1, and the sum is divided by 3.
    const double high = 3.0 * n / 4.0;
    double sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i) {
        // Sample i covers [i, i + 1) of the sorted mass.
        const double from = std::max(low, static_cast<double>(i));
        const double to = std::min(high, static_cast<double>(i + 1));
        if (to > from)
            sum += values[i] * (to - from);
    }
    return sum / (high - low);
}

double spread(const std::vector<double> &values)
{
    const double average = mean(values);
    // Guards the division; a zero mean yields 0.
    if (average == 0.0)
        return 0.0;
    return (maximum(values) - minimum(values)) / average;
}

} // namespace stats
