#include "engine/KWeightingFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Steady-state gain of the cascade for a sine, from the powers of input and output over one
// second after one second of settling: every whole-hertz frequency fills that second with whole
// periods, so the ratio is exact apart from rounding.
double sineGainDb (double sampleRate, double frequency)
{
    KWeightingFilter filter;
    filter.prepare (sampleRate);

    const auto second = (int) sampleRate;
    auto inputPower = 0.0, outputPower = 0.0;
    for (int n = 0; n < 2 * second; ++n)
    {
        const auto x = std::cos (2.0 * pi * frequency * (double) (n % second) / sampleRate);
        const auto y = filter.processSample (x);
        if (n >= second)
        {
            inputPower += x * x;
            outputPower += y * y;
        }
    }
    return 10.0 * std::log10 (outputPower / inputPower);
}

std::vector<double> impulseResponse (KWeightingFilter& filter, int length)
{
    std::vector<double> out;
    for (int n = 0; n < length; ++n)
        out.push_back (filter.processSample (n == 0 ? 1.0 : 0.0));
    return out;
}
} // namespace

TEST (KWeightingFilter, CoefficientsAt48kHzAreTheDesignedOnes)
{
    KWeightingFilter filter;
    filter.prepare (48000.0);
    const auto& shelf = filter.getShelf();
    const auto& highPass = filter.getHighPass();

    // Each value to one unit of its last printed digit.
    const struct { const char* name; double actual, expected, tolerance; } cases[] {
        { "shelf b0",      shelf.b0,     1.5293,   1.0e-4 },
        { "shelf b1",      shelf.b1,    -2.6361,   1.0e-4 },
        { "shelf b2",      shelf.b2,     1.1585,   1.0e-4 },
        { "shelf a1",      shelf.a1,    -1.6538,   1.0e-4 },
        { "shelf a2",      shelf.a2,     0.7054,   1.0e-4 },
        { "high-pass b0",  highPass.b0,  0.99503,  1.0e-5 },
        { "high-pass b1",  highPass.b1, -1.99006,  1.0e-5 },
        { "high-pass b2",  highPass.b2,  0.99503,  1.0e-5 },
        { "high-pass a1",  highPass.a1, -1.99004,  1.0e-5 },
        { "high-pass a2",  highPass.a2,  0.99007,  1.0e-5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;
}

TEST (KWeightingFilter, WeightsAlikeAtEveryRate)
{
    // The design's own figures: +0.43 dB at 997 Hz (not the 0.69 dB of the standard's table),
    // the +4 dB shelf by 10 kHz, -13.3 dB at 20 Hz; at Nyquist the shelf gives exactly its +4 dB
    // and the high-pass exactly unity.
    constexpr double nyquist = 0.0;   // stands for half of each rate
    const struct { double frequency, expectedDb, toleranceDb; } points[] {
        { 20.0, -13.3, 0.05 }, { 997.0, 0.43, 0.01 }, { 10000.0, 4.0, 0.01 }, { nyquist, 4.0, 1.0e-9 },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& p : points)
        {
            const auto frequency = p.frequency == nyquist ? rate / 2.0 : p.frequency;
            EXPECT_NEAR (sineGainDb (rate, frequency), p.expectedDb, p.toleranceDb)
                << frequency << " Hz at " << rate << " Hz";
        }
}

TEST (KWeightingFilter, AnUnpreparedFilterPassesSamplesUnchanged)
{
    KWeightingFilter filter;
    for (const auto x : { 1.0, -0.5, 0.0, 3.0e-12, -7.25, 1.0e300, 0.125 })
        EXPECT_EQ (filter.processSample (x), x);
}

TEST (KWeightingFilter, ResetAndPrepareClearTheStateAndKeepTheDesign)
{
    KWeightingFilter fresh;
    fresh.prepare (48000.0);
    const auto expectedImpulse = impulseResponse (fresh, 256);

    const struct { const char* name; void (*restart) (KWeightingFilter&); } restarts[] {
        { "reset",   [] (KWeightingFilter& f) { f.reset(); } },
        { "prepare", [] (KWeightingFilter& f) { f.prepare (48000.0); } },
    };

    for (const auto& r : restarts)
    {
        KWeightingFilter filter;
        filter.prepare (48000.0);
        for (int n = 0; n < 1000; ++n)
            filter.processSample (std::sin (0.05 * n) + 0.7);

        r.restart (filter);
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ (filter.processSample (0.0), 0.0) << r.name << ", sample " << n;

        EXPECT_EQ (impulseResponse (filter, 256), expectedImpulse) << r.name;
    }
}

// The meters' power pass runs up to four channels side by side; each channel must come out as
// its own filter taken one sample at a time, the weighted squares added in channel order, and
// every filter must carry on from where its block ended.
TEST (KWeightingFilter, PowerOfAGroupOfChannelsMatchesEachFilterSampleBySample)
{
    constexpr int n = 300;
    const double weights[] { 1.0, 1.41, 0.5, 2.0 };

    for (int count = 1; count <= KWeightingFilter::maxGroup; ++count)
    {
        SCOPED_TRACE (count);
        std::vector<KWeightingFilter> grouped ((size_t) count), single ((size_t) count);
        for (int c = 0; c < count; ++c)
        {
            grouped[(size_t) c].prepare (44100.0 + 4000.0 * c);   // filters of their own design
            single[(size_t) c].prepare (44100.0 + 4000.0 * c);
        }

        std::vector<std::vector<double>> x ((size_t) count, std::vector<double> ((size_t) n));
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < n; ++i)
                x[(size_t) c][(size_t) i] = std::sin (0.05 * (c + 1) * i) + (i == 7 * c ? 1.0 : 0.0);

        for (int block = 0; block < 2; ++block)
        {
            std::vector<double> power ((size_t) n, 0.25), expected ((size_t) n, 0.25);
            KWeightingFilter* filters[KWeightingFilter::maxGroup] {};
            const double* inputs[KWeightingFilter::maxGroup] {};
            for (int c = 0; c < count; ++c)
            {
                filters[c] = &grouped[(size_t) c];
                inputs[c] = x[(size_t) c].data();
            }
            KWeightingFilter::accumulatePower (filters, inputs, weights, count, power.data(), n);

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < count; ++c)
                {
                    const auto y = single[(size_t) c].processSample (x[(size_t) c][(size_t) i]);
                    expected[(size_t) i] += weights[c] * y * y;
                }

            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (power[(size_t) i], expected[(size_t) i], 1.0e-12 * expected[(size_t) i]) << "block " << block << ", sample " << i;
        }
    }
}

// The meters' passes: up to two groups side by side, through PowerPass as the meters add their
// channels, for every channel count a pass or two hold, each channel's power added in order.
TEST (KWeightingFilter, PowerPassOfManyChannelsMatchesEachFilterSampleBySample)
{
    constexpr int n = 300;
    for (int count = 1; count <= 2 * KWeightingFilter::maxPassChannels + 1; ++count)
    {
        SCOPED_TRACE (count);
        std::vector<KWeightingFilter> passed ((size_t) count), single ((size_t) count);
        std::vector<std::vector<double>> x ((size_t) count, std::vector<double> ((size_t) n));
        std::vector<double> weights ((size_t) count);
        for (int c = 0; c < count; ++c)
        {
            passed[(size_t) c].prepare (44100.0 + 1000.0 * c);
            single[(size_t) c].prepare (44100.0 + 1000.0 * c);
            weights[(size_t) c] = c % 3 == 2 ? 1.41 : 1.0 + 0.1 * c;
            for (int i = 0; i < n; ++i)
                x[(size_t) c][(size_t) i] = std::sin (0.03 * (c + 1) * i) + (i == 5 * c ? 1.0 : 0.0);
        }

        for (int block = 0; block < 2; ++block)
        {
            std::vector<double> power ((size_t) n, 0.25), expected ((size_t) n, 0.25);
            KWeightingFilter::PowerPass pass (power.data(), n);
            for (int c = 0; c < count; ++c)
                pass.add (passed[(size_t) c], x[(size_t) c].data(), weights[(size_t) c]);
            pass.finish();

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < count; ++c)
                {
                    const auto y = single[(size_t) c].processSample (x[(size_t) c][(size_t) i]);
                    expected[(size_t) i] += weights[(size_t) c] * y * y;
                }

            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (power[(size_t) i], expected[(size_t) i], 1.0e-12 * expected[(size_t) i]) << "block " << block << ", sample " << i;
        }
    }
}

// Minutes of programme in calls of every length, loud and near-silent passages and a deep bass
// line that the high-pass must follow: the grouped powers stay with a per-sample loop over
// Stage::process, sample by sample and summed over 100 ms, however long the filters run and
// however often their state passes from one call to the next. (A single sample's power near a zero
// of the output, and the quiet passages that follow loud ones, carry the rounding of the loud
// ones: hence the looser bound per sample, which also leaves room for the other rounding that a
// build at another optimisation level, with other multiply-adds fused, gives.)
TEST (KWeightingFilter, GroupedPowerStaysWithTheSampleBySampleFilterOverMinutes)
{
    constexpr double rate = 48000.0;
    constexpr int blockLength = 4800;
    constexpr int total = 3 * 60 * 48000;
    const int callLengths[] { 1, 2, 3, 4800, 256, 511, 37, 4096 };
    const double weights[] { 1.0, 1.41, 1.0, 1.41 };

    for (const int count : { 2, 4 })
    {
        SCOPED_TRACE (count);
        std::vector<KWeightingFilter> grouped ((size_t) count), single ((size_t) count);
        for (int c = 0; c < count; ++c)
        {
            grouped[(size_t) c].prepare (rate);
            single[(size_t) c].prepare (rate);
        }

        std::vector<std::vector<double>> x ((size_t) count, std::vector<double> (4800));
        std::vector<double> power (4800);
        unsigned noise = 1u;
        auto blockSum = 0.0, expectedSum = 0.0;
        auto worstSample = 0.0, worstBlock = 0.0, lastMean = 1.0;
        int done = 0, call = 0;
        while (done < total)
        {
            const auto n = std::min (callLengths[call++ % 8], total - done);
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (done + i) / rate;
                const auto level = std::fmod (t, 20.0) < 10.0 ? 0.7 : 1.0e-4;   // loud, then near silence
                for (int c = 0; c < count; ++c)
                {
                    noise = noise * 1664525u + 1013904223u;
                    const auto white = (double) (noise >> 8) / 16777216.0 - 0.5;
                    x[(size_t) c][(size_t) i] = level * (0.6 * std::sin (2.0 * pi * (25.0 + 5.0 * c) * t) + 0.4 * white);
                }
            }

            std::fill (power.begin(), power.begin() + n, 0.0);
            KWeightingFilter* filters[KWeightingFilter::maxGroup] {};
            const double* inputs[KWeightingFilter::maxGroup] {};
            for (int c = 0; c < count; ++c)
            {
                filters[c] = &grouped[(size_t) c];
                inputs[c] = x[(size_t) c].data();
            }
            KWeightingFilter::accumulatePower (filters, inputs, weights, count, power.data(), n);

            for (int i = 0; i < n; ++i)
            {
                auto expected = 0.0;
                for (int c = 0; c < count; ++c)
                {
                    const auto y = single[(size_t) c].processSample (x[(size_t) c][(size_t) i]);
                    expected += weights[c] * y * y;
                }
                blockSum += power[(size_t) i];
                expectedSum += expected;
                // A single sample's power crosses zero: its error is taken against the larger of
                // its own and the last 100 ms block's mean power.
                worstSample = std::max (worstSample, std::abs (power[(size_t) i] - expected) / std::max (expected, lastMean));
                if ((done + i + 1) % blockLength == 0)
                {
                    worstBlock = std::max (worstBlock, std::abs (blockSum - expectedSum) / expectedSum);
                    lastMean = expectedSum / blockLength;
                    blockSum = expectedSum = 0.0;
                }
            }
            done += n;
        }
        EXPECT_LT (worstBlock, 1.0e-12);
        EXPECT_LT (worstSample, 1.0e-9);
    }
}
