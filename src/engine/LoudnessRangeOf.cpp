/*
 * Gates the list twice, the second time against the mean of what passed the first, then sorts the
 * survivors and interpolates two percentiles. The percentile step stands apart so that a caller
 * whose values are already gated and sorted can enter there.
 */
#include "engine/LoudnessRangeOf.h"

#include <algorithm>
#include <cmath>

double LoudnessRangeGates::spreadOfGated (const double* v, int count) noexcept
{
    if (count <= 1)
        return 0.0;

    const auto k = count - 1;
    const auto percentile = [v, k] (double q) noexcept
    {
        // A fractional rank over the indices 0 to k: five values give h = 3.8 for 0.95, so the
        // result is 0.2 v[3] + 0.8 v[4].
        const auto h = q * (double) k;
        const auto j = (int) std::floor (h);
        const auto f = h - (double) j;
        return v[j] * (1.0 - f) + v[std::min (k, j + 1)] * f;
    };
    return std::max (0.0, percentile (0.95) - percentile (0.10));
}

double loudnessRangeOf (const std::vector<double>& values, std::vector<double>& work)
{
    using namespace LoudnessRangeGates;

    if (values.size() <= 1)
        return 0.0;

    // The mean is summed in list order; LoudnessRangeHistory sums in the same order to agree.
    work.clear();
    auto sum = 0.0;
    for (const auto v : values)
    {
        if (v > absoluteGateLufs)
        {
            work.push_back (v);
            sum += v;
        }
    }
    if (work.size() <= 1)
        return 0.0;

    const auto gate = sum / (double) work.size() - relativeGateLu;
    work.erase (std::remove_if (work.begin(), work.end(), [gate] (double v) { return ! (v >= gate); }), work.end());
    if (work.size() <= 1)
        return 0.0;

    // The percentiles are read by index, so the order must be ascending by here.
    std::sort (work.begin(), work.end());
    return spreadOfGated (work.data(), (int) work.size());
}

double loudnessRangeOf (const std::vector<double>& values)
{
    std::vector<double> work;
    work.reserve (values.size());
    return loudnessRangeOf (values, work);
}
