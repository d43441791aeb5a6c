#include "engine/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The distance from out to the exact value's nearest double, in units in its last place.
double unitsInTheLastPlace (double out, double expected)
{
    const auto unit = std::nextafter (std::abs (expected), std::numeric_limits<double>::infinity()) - std::abs (expected);
    return std::abs (out - expected) / unit;
}

// Arguments across the range each kernel serves, with the places where its range reduction
// switches over: powers of two, the split at sqrt (1/2), values next to 1, the ends of the range.
// The callers take logarithms of levels above 1e-20 and put 1 in place of silence and denormals.
std::vector<double> logArguments()
{
    std::vector<double> x { 1.0, 0.5, 2.0, 0.7071067811865476, 0.7071067811865475, 1.4142135623730951,
                            std::nextafter (1.0, 0.0), std::nextafter (1.0, 2.0), 1.0 + 1e-12, 1.0 - 1e-12,
                            1e-20, 1e-7, 0.99999e-7, 4.0, 1e300, std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max() };
    std::mt19937 random (11);
    std::uniform_real_distribution<double> exponent (-300.0, 300.0), near (-1e-3, 1e-3);
    for (int i = 0; i < 20000; ++i)
        x.push_back (std::pow (10.0, exponent (random)));
    for (int i = 0; i < 5000; ++i)
        x.push_back (1.0 + near (random));
    for (int i = 0; i < 8192; ++i)
        x.push_back (0.7 + i * (0.72 / 8192));   // every table piece of the mantissa, many times over
    for (int i = -4096; i <= 4096; ++i)
        x.push_back (1.0 + i * 0x1p-20);        // the piece around 1 and its neighbours, finely
    return x;
}

std::vector<double> expArguments()
{
    std::vector<double> x { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                            1.0, -1.0, 0.34657359027997264, -0.34657359027997264, 700.0, -700.0,
                            -11.512925464970229, 1e-300, -1e-17, std::numeric_limits<double>::min(), -std::numeric_limits<double>::min() };
    std::mt19937 random (13);
    std::uniform_real_distribution<double> wide (-700.0, 700.0), gains (-11.6, 0.0);
    for (int i = 0; i < 20000; ++i)
        x.push_back (wide (random));
    for (int i = 0; i < 20000; ++i)
        x.push_back (gains (random));   // the stabiliser's range: reductions from 0 to 100 dB
    return x;
}
} // namespace

TEST (VectorMath, NaturalLogMatchesTheLibraryToTheLastFewUnits)
{
    const auto x = logArguments();
    std::vector<double> out (x.size());
    VectorMath::naturalLog (x.data(), out.data(), (int) x.size());

    double worst = 0.0, worstUnits = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto expected = std::log (x[i]);
        // Near 1 the logarithm itself is near 0: there the error counts against the argument.
        const auto error = std::abs (out[i] - expected) / std::max (std::abs (expected), 1.0);
        worst = std::max (worst, error);
        // ... and against the logarithm itself, near 1 as everywhere else.
        worstUnits = std::max (worstUnits, unitsInTheLastPlace (out[i], expected));
        ASSERT_TRUE (std::isfinite (out[i])) << x[i];
    }
    EXPECT_LE (worst, 4.0 * std::numeric_limits<double>::epsilon());
    // Under 2.4 units from the exact value, and the library's own rounding half a unit more.
    EXPECT_LE (worstUnits, 3.0);
    EXPECT_EQ (out[0], 0.0);   // ln 1, where the callers' silence lands
}

TEST (VectorMath, ExponentialMatchesTheLibraryToTheLastFewUnits)
{
    const auto x = expArguments();
    std::vector<double> out (x.size());
    VectorMath::exponential (x.data(), out.data(), (int) x.size());

    double worst = 0.0, worstUnits = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        worst = std::max (worst, std::abs (out[i] / std::exp (x[i]) - 1.0));
        worstUnits = std::max (worstUnits, unitsInTheLastPlace (out[i], std::exp (x[i])));
    }
    EXPECT_LE (worst, 4.0 * std::numeric_limits<double>::epsilon());
    // 1 unit from the exact value, and the library's own rounding half a unit more.
    EXPECT_LE (worstUnits, 1.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out[(size_t) i], 1.0) << x[(size_t) i];   // zeros and denormals
}

TEST (VectorMath, WorksInPlaceAndOnAnyLength)
{
    // The compiler's vector body and its remainder loop must agree: every length from 0 to 9 and
    // an odd long one, in place, against the same values computed one at a time.
    const auto x = logArguments();
    for (const int n : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1001 })
    {
        std::vector<double> inPlace (x.begin(), x.begin() + n);
        VectorMath::naturalLog (inPlace.data(), inPlace.data(), n);
        for (int i = 0; i < n; ++i)
        {
            double single = 0.0;
            VectorMath::naturalLog (&x[(size_t) i], &single, 1);
            ASSERT_NEAR (inPlace[(size_t) i], single, 1e-15 * std::max (1.0, std::abs (single))) << n << " " << i;
        }

        std::vector<double> e ((size_t) n);
        for (int i = 0; i < n; ++i)
            e[(size_t) i] = -0.01 * i;
        VectorMath::exponential (e.data(), e.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (e[(size_t) i], std::exp (-0.01 * i), 1e-15);
    }
}

// Gain computers turn reductions in dB into gains as e^(dB x -ln 10 / 20) through the vector
// exponential. Over every reduction they can meet, 0 to 100 dB, with silence, denormal and
// near-boundary reductions among them, the gain stays within 1e-6 dB (in fact within 1e-13 dB)
// of the scalar formula 10^(-dB/20).
TEST (VectorMath, DecibelGainsStayWithinAMillionthOfADecibelOfThePowerOfTen)
{
    constexpr double nepersPerDb = -0.11512925464970228420;
    std::vector<double> reductions { 0.0, -0.0, std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::denorm_min(),
                                     1e-300, 1e-30, 0.001, std::nextafter (0.001f, 1.0f), 1.0, 6.0, 20.0, 99.99999, 100.0 };
    std::mt19937 random (17);
    std::uniform_real_distribution<double> wide (0.0, 100.0), small (0.0, 0.01);
    for (int i = 0; i < 20000; ++i)
        reductions.push_back (wide (random));
    for (int i = 0; i < 5000; ++i)
        reductions.push_back ((double) (float) small (random));   // the single-precision rides

    std::vector<double> gains (reductions.size());
    for (size_t i = 0; i < reductions.size(); ++i)
        gains[i] = nepersPerDb * reductions[i];
    VectorMath::exponential (gains.data(), gains.data(), (int) gains.size());

    double worstDb = 0.0;
    for (size_t i = 0; i < reductions.size(); ++i)
    {
        const auto expected = std::pow (10.0L, -(long double) reductions[i] / 20.0L);
        worstDb = std::max (worstDb, (double) std::abs (20.0L * std::log10 ((long double) gains[i] / expected)));
    }
    EXPECT_LE (worstDb, 1e-13);
}
