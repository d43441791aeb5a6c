/*
 * Compares CeilingLimiter with a reference curve and checks properties that must hold exactly.
 * definedCurve is that reference: samples under a 0.2 dB wide knee pass unchanged, those inside it
 * are bent by a quadratic, and those above land on the ceiling until they are 100 dB over, where
 * the output becomes zero. limited sends one vector through a given limiter, so a test can reuse
 * the object and look for state carried over, while limitedSample builds a fresh limiter for a
 * single value. Other tests call process on whole buffers to check channels, sample counts and the
 * buffer's cleared flag.
 */
#include "engine/CeilingLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
double dbToGain (double db)      { return std::pow (10.0, db / 20.0); }
double gainToDb (double gain)    { return 20.0 * std::log10 (std::abs (gain)); }

// The curve exactly as defined, sample by sample, one logarithm and one power each.
double definedCurve (double x, float ceilingDb)
{
    // The knee is centred on the ceiling: for -1 dB it runs from -1.1 to -0.9 dB.
    const double thresholdDb = ceilingDb;
    const double kneeWidth = 0.2;
    const double kneeLow = thresholdDb - kneeWidth / 2.0;
    const double kneeHigh = thresholdDb + kneeWidth / 2.0;
    const double kneeFactor = 1.0 / (2.0 * kneeWidth);

    // Catches zero before the logarithm and keeps the sign of -0.0. A NaN fails this comparison
    // and goes on.
    if (std::abs (x) < 1e-20)
        return x;
    auto L = 20.0 * std::log10 (std::abs (x));
    if (! (L >= -150.0))   // not below -150; a NaN counts as -150
        L = -150.0;
    // With a NaN ceiling this comparison and the two after it are false, so the sample comes back
    // unchanged.
    if (L <= kneeLow)
        return x;
    // Both branches meet at the upper edge: kneeFactor is 2.5, and 2.5 x 0.2^2 = 0.1 dB, the same
    // as L - thresholdDb there. At the lower edge the quadratic is 0.
    const auto over = L >= kneeHigh ? L - thresholdDb : kneeFactor * (L - kneeLow) * (L - kneeLow);
    // From 100 dB over, the result is a plain zero. This also covers infinite input, where
    // infinity times a gain of zero would give NaN.
    if (over > 0.0)
        x = over >= 100.0 ? 0.0 : x * std::pow (10.0, -over / 20.0);
    return x;
}

juce::AudioBuffer<double> bufferOf (const std::vector<double>& samples, int channels = 1)
{
    juce::AudioBuffer<double> buffer (channels, (int) samples.size());
    for (int ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < samples.size(); ++i)
            buffer.setSample (ch, (int) i, samples[i]);
    return buffer;
}

std::vector<double> limited (CeilingLimiter& limiter, const std::vector<double>& samples)
{
    auto buffer = bufferOf (samples);
    limiter.process (buffer, buffer.getNumSamples());
    // Two pointers cannot be list elements of a vector of double, so the braces select the range
    // constructor, which copies channel 0.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

double limitedSample (float ceilingDb, double x)
{
    CeilingLimiter limiter;
    limiter.setCeiling (ceilingDb);
    return limited (limiter, { x })[0];
}

// Samples n ulps either side of a level.
void addAround (std::vector<double>& samples, double level, int ulps)
{
    auto below = level, above = level;
    samples.push_back (level);
    for (int n = 0; n < ulps; ++n)
    {
        below = std::nextafter (below, 0.0);
        above = std::nextafter (above, std::numeric_limits<double>::infinity());
        samples.push_back (below);
        samples.push_back (above);
    }
}
} // namespace

TEST (CeilingLimiter, FollowsTheWorkedExamples)
{
    const struct { float ceilingDb; double inputDb, expectedDb; bool untouched; } cases[] {
        { -1.0f,  0.0, -1.0,   false },   // above the knee: exactly the ceiling
        { -1.0f, -1.0, -1.025, false },   // inside: 2.5 x 0.1^2 dB off
        { -1.0f, -1.2, -1.2,   true },
        {  0.0f, -6.0, -6.0,   true },
    };

    for (const auto& c : cases)
    {
        const auto x = dbToGain (c.inputDb);
        const auto y = limitedSample (c.ceilingDb, x);
        // Below the knee the very same value is required, not just a close one, so even a rounding
        // error from a trip through decibels and back would fail.
        if (c.untouched)
            EXPECT_EQ (y, x) << c.inputDb << " dB under " << c.ceilingDb;
        else
            EXPECT_NEAR (gainToDb (y), c.expectedDb, 1.0e-12) << c.inputDb << " dB under " << c.ceilingDb;
    }

    EXPECT_EQ (limitedSample (0.0f, dbToGain (6.0)), 1.0);
}

TEST (CeilingLimiter, KneeEdgesAreExactAndSignsAreKept)
{
    for (const auto ceilingDb : { -24.0f, -6.5f, -1.0f, -0.1f, 0.0f })
        for (const auto sign : { 1.0, -1.0 })
        {
            const auto atKneeLow = sign * dbToGain (ceilingDb - 0.1);
            const auto atKneeHigh = sign * dbToGain (ceilingDb + 0.1);
            EXPECT_EQ (limitedSample (ceilingDb, atKneeLow), atKneeLow) << ceilingDb;
            // At the upper edge the reduction is 0.1 dB, which lands on the ceiling itself. A few
            // units of rounding are allowed here, none at the lower edge.
            EXPECT_DOUBLE_EQ (limitedSample (ceilingDb, atKneeHigh), sign * dbToGain (ceilingDb)) << ceilingDb;
        }

    // Across the whole range, -x comes out as exactly minus what x does.
    CeilingLimiter limiter;
    // The limiter keeps its default ceiling of -1 dB, so a sweep from -40 to 40 dB passes through
    // the untouched range, the knee and the limited range.
    std::vector<double> positive, negative;
    for (double db = -40.0; db <= 40.0; db += 0.01)
    {
        positive.push_back (dbToGain (db));
        negative.push_back (-dbToGain (db));
    }
    const auto fromPositive = limited (limiter, positive);
    const auto fromNegative = limited (limiter, negative);
    for (size_t i = 0; i < positive.size(); ++i)
        ASSERT_EQ (fromNegative[i], -fromPositive[i]) << gainToDb (positive[i]) << " dB";
}

TEST (CeilingLimiter, MatchesTheDefinedCurveWithinOneNanoPart)
{
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> levelDb (-60.0, 30.0);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    // Ceilings of the parameter's range, then ones where the -150 dB floor reaches the knee, where
    // the mute level is far up, and a NaN; going back to an earlier value on purpose.
    const float ceilings[] { -1.0f, -24.0f, -0.05f, 0.0f, -12.3f, -1.0f, -148.5f, -151.0f, -400.0f,
                             40.0f, 250.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f };

    CeilingLimiter limiter;   // one object throughout, so every change of ceiling is followed

    for (const auto ceilingDb : ceilings)
    {
        std::vector<double> samples;
        for (double db = -200.0; db <= 300.0; db += 0.0137)
            samples.push_back ((samples.size() % 2 == 0 ? 1.0 : -1.0) * dbToGain (db));
        // Close neighbours of the points where the curve changes branch: knee start, knee end, the
        // mute level 100 dB over, and the -150 dB floor. A threshold that is off by a few bits
        // could slip between the 0.0137 dB steps of the sweep.
        for (const double edgeDb : { ceilingDb - 0.1, ceilingDb + 0.1, ceilingDb + 100.0, -150.0 })
            addAround (samples, dbToGain (edgeDb), 40);
        addAround (samples, 1.0e-20, 4);
        for (int i = 0; i < 20000; ++i)
            samples.push_back (unit (random) * dbToGain (levelDb (random)));
        for (const auto special : { 0.0, -0.0, 1.0e-310, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::max() })
            samples.push_back (special);

        limiter.setCeiling (ceilingDb);
        auto buffer = bufferOf (samples, 2);
        // Blocks of an odd length, so runs and blocks rarely line up.
        for (int start = 0; start < buffer.getNumSamples(); start += 1001)
        {
            juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), 2, start,
                                             std::min (1001, buffer.getNumSamples() - start));
            limiter.process (block, block.getNumSamples());
        }

        // Counted per ceiling over both channels, so a wrong curve reports five samples and not
        // tens of thousands.
        auto failures = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < samples.size() && failures < 5; ++i)
            {
                const auto expected = definedCurve (samples[i], ceilingDb);
                const auto actual = buffer.getSample (ch, (int) i);
                // NaN never equals itself and needs its own case. Equality comes before the
                // tolerance because the difference of two equal infinities is NaN. The tolerance
                // is relative above 1 and absolute below: 1e-6 for an output of 1000, 1e-9 for one
                // of 0.001.
                const auto agrees = std::isnan (expected)
                                      ? std::isnan (actual)
                                      : actual == expected
                                            || std::abs (actual - expected) <= 1.0e-9 * std::max (1.0, std::abs (expected));
                if (! agrees)
                {
                    ++failures;
                    ADD_FAILURE() << "ceiling " << ceilingDb << ": " << samples[i] << " gave " << actual
                                  << " instead of " << expected;
                }
            }
    }
}

TEST (CeilingLimiter, NoSampleLeavesAboveTheCeiling)
{
    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    for (const auto ceilingDb : { -24.0f, -1.0f, 0.0f })
    {
        std::vector<double> samples;
        for (int i = 0; i < 50000; ++i)
            samples.push_back (unit (random) * dbToGain (ceilingDb + 24.0));

        CeilingLimiter limiter;
        limiter.setCeiling (ceilingDb);
        auto largest = 0.0;
        for (const auto y : limited (limiter, samples))
            largest = std::max (largest, std::abs (y));

        EXPECT_LE (largest, dbToGain (ceilingDb) * (1.0 + 1.0e-14)) << ceilingDb;
        // The lower bound matters as well: without it a limiter that mutes or cuts too deep would
        // pass.
        EXPECT_GT (largest, dbToGain (ceilingDb) * (1.0 - 1.0e-14)) << ceilingDb;
    }
}

TEST (CeilingLimiter, LimitsEveryChannelTheLfeIncluded)
{
    // A 5.1 buffer: the limiter knows nothing of roles, so channel 3 (the LFE) is held like the rest.
    const std::vector<double> samples { 2.0, 0.25, -3.0, 0.5 };
    // -3 dB is about 0.708, so 2.0 and -3.0 are held with their signs, while 0.25 and 0.5 lie
    // under the knee.
    auto buffer = bufferOf (samples, 6);

    CeilingLimiter limiter;
    limiter.setCeiling (-3.0f);
    limiter.process (buffer, buffer.getNumSamples());

    const std::vector<double> expected { dbToGain (-3.0), 0.25, -dbToGain (-3.0), 0.5 };
    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ (buffer.getSample (ch, i), expected[(size_t) i]) << "channel " << ch;
}

TEST (CeilingLimiter, StartsAtMinusOneDecibelAndCarriesNothingBetweenBlocks)
{
    CeilingLimiter untouchedSinceConstruction;
    EXPECT_EQ (untouchedSinceConstruction.getCeiling(), -1.0f);
    EXPECT_DOUBLE_EQ (limited (untouchedSinceConstruction, { 1.0 })[0], dbToGain (-1.0));

    std::vector<double> block;
    for (int i = 0; i < 300; ++i)
        block.push_back (1.5 * std::sin (0.1 * i));

    CeilingLimiter fresh;
    const auto expected = limited (fresh, block);

    CeilingLimiter used;
    limited (used, std::vector<double> (300, 4.0));
    EXPECT_EQ (limited (used, block), expected);
    // Neither a new block size and sample rate nor a reset may change the result, so the curve
    // must not depend on time and the ceiling has to survive both calls.
    used.prepare (512, 384000.0);
    EXPECT_EQ (limited (used, block), expected);
    used.reset();
    EXPECT_EQ (limited (used, block), expected);
}

TEST (CeilingLimiter, WorksOnTheGivenSamplesOnlyAndMarksTheBufferWritten)
{
    CeilingLimiter limiter;

    auto buffer = bufferOf (std::vector<double> (100, 2.0), 2);
    limiter.process (buffer, 40);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_DOUBLE_EQ (buffer.getSample (ch, 39), dbToGain (-1.0));
        EXPECT_EQ (buffer.getSample (ch, 40), 2.0);
    }

    // The first 40 samples now pass a second time and end slightly under the ceiling, since -1 dB
    // lies inside the knee and comes out at -1.025 dB. Sample 99 was still 2.0 before this call.
    limiter.process (buffer, 1000);   // more than the buffer holds: cut to its length
    EXPECT_DOUBLE_EQ (buffer.getSample (1, 99), dbToGain (-1.0));

    // JUCE skips work such as applying gain on a buffer marked as cleared, so the mark has to be
    // gone after process even though the samples stay zero.
    juce::AudioBuffer<double> silent (2, 64);
    silent.clear();
    ASSERT_TRUE (silent.hasBeenCleared());
    limiter.process (silent, 64);
    EXPECT_FALSE (silent.hasBeenCleared());
}
