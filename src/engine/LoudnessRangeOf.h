#pragma once

#include <vector>

// The loudness range of a list of short-term loudness values (LUFS), in LU: the spread between the
// 10th and the 95th percentile of the values that pass an absolute gate at -70 LUFS and then a
// relative gate 20 LU below the arithmetic mean of the values that passed the first (the mean of
// the dB values, not of their powers). With one value or none left at any step the range is 0.
//
// It filters and sorts a copy in work, so it allocates unless work already has the capacity. The
// meters keep a LoudnessRangeHistory instead, which gives the same result without sorting.
double loudnessRangeOf (const std::vector<double>& shortTermValues, std::vector<double>& work);
double loudnessRangeOf (const std::vector<double>& shortTermValues);

namespace LoudnessRangeGates
{
constexpr double absoluteGateLufs = -70.0;     // values must lie above it
constexpr double relativeGateLu = 20.0;        // values must lie at or above the mean minus this

// The last step on values that passed both gates, ascending: P95 - P10 with linear interpolation
// between neighbours, never below 0. Shared by every form of the computation so that they agree
// to the last bit.
double spreadOfGated (const double* ascending, int count) noexcept;
} // namespace LoudnessRangeGates
