#include "engine/RunPeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The run peak is read by the clipper and the limiter to decide whether a run needs work at all:
// a peak too low would leave a hot run untouched, so it must be the plain loop's peak exactly, at
// every length and wherever the loudest sample lies.
namespace
{
double plainPeak (const std::vector<double>& x)
{
    auto m = 0.0;
    for (const auto v : x)
        m = std::abs (v) > m ? std::abs (v) : m;
    return m;
}
} // namespace

TEST (RunPeak, IsThePlainLoopsPeakAtEveryLengthAndPlace)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    for (int n = 0; n <= 40; ++n)
        for (int loudest = 0; loudest < n; ++loudest)
            for (const auto sign : { 1.0, -1.0 })
            {
                std::vector<double> x ((size_t) n);
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] = (i % 3 == 0 ? -0.25 : 0.125) * (1.0 + 0.001 * i);
                x[(size_t) loudest] = sign * 0.75;
                if (n > 1)
                    x[(size_t) ((loudest + 1) % n)] = nan;   // passed over, wherever it lies

                auto driven = x;
                const auto gain = 1.5;
                const auto peak = RunPeak::ofDriven (driven.data(), n, gain);

                auto expected = x;
                for (auto& v : expected)
                    v *= gain;
                EXPECT_EQ (RunPeak::of (x.data(), n), plainPeak (x)) << n << " " << loudest;
                EXPECT_EQ (peak, plainPeak (expected)) << n << " " << loudest;
                for (int i = 0; i < n; ++i)
                {
                    if (! std::isnan (expected[(size_t) i]))
                    {
                        EXPECT_EQ (driven[(size_t) i], expected[(size_t) i]);
                    }
                }
            }
}

TEST (RunPeak, SilenceNegativeZeroAndInfinity)
{
    const std::vector<double> silence (19, -0.0);
    EXPECT_EQ (RunPeak::of (silence.data(), 19), 0.0);
    EXPECT_FALSE (std::signbit (RunPeak::of (silence.data(), 19)));
    EXPECT_EQ (RunPeak::of (nullptr, 0), 0.0);

    std::vector<double> loud (17, 0.5);
    loud[9] = -std::numeric_limits<double>::infinity();
    EXPECT_EQ (RunPeak::of (loud.data(), 17), std::numeric_limits<double>::infinity());
}
