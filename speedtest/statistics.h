#pragma once

#include <vector>

// Summary figures of a series of samples. Every function needs at least
// one sample (jitter two); callers check before calling.
namespace stats {

double median(std::vector<double> values);
double mean(const std::vector<double> &values);
double minimum(const std::vector<double> &values);
double maximum(const std::vector<double> &values);
// Mean absolute difference of consecutive samples, in sample order.
double jitter(const std::vector<double> &values);
// Interquartile mean: the mean of the middle half, with the samples on the
// quartile boundaries weighted by the part of them inside it.
double iqm(std::vector<double> values);
// (max - min) / mean; 0 for a series whose mean is 0.
double spread(const std::vector<double> &values);

} // namespace stats
