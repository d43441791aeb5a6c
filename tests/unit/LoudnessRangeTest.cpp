/*
 * Checks the loudness range in two forms: a function that takes a whole list of dB values, and a
 * history that takes them one at a time. Hand-worked lists pin down the function, which then
 * serves as the reference for the history. The remaining tests cover the history's fixed capacity,
 * its clear, and adding and reading without allocation once prepare has run.
 */
#include "AllocationCounter.h"
#include "engine/LoudnessRangeHistory.h"
#include "engine/LoudnessRangeOf.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST (LoudnessRangeOf, WorkedExamplesAndTheGatesThatLeaveTooFewValues)
{
    struct Case
    {
        const char* what;
        std::vector<double> values;
        double range;
    };
    // With interpolation between sorted neighbours, the 10th percentile lies at index 0.9 and is
    // -40; the 95th lies at index 8.55 and is -40 + 0.55 * 30 = -23.5, which gives 16.5. Two
    // values give 0.85 of their distance, so 2 dB becomes 1.7.
    const std::vector<double> nineQuietOneLoud { -10, -40, -40, -40, -40, -40, -40, -40, -40, -40 };
    const Case cases[] {
        { "two values", { -20.0, -22.0 }, 1.7 },
        // The relative gate is the mean of the dB values minus 20: -37 - 20 = -57, so all ten count.
        { "one loud value among nine quiet ones", nineQuietOneLoud, 16.5 },
        { "nothing", {}, 0.0 },
        { "one value", { -23.0 }, 0.0 },
        { "one value above the absolute gate", { -23.0, -70.0, -80.0 }, 0.0 },
        { "one value left by the relative gate", { -10.0, -71.0, -69.0 }, 0.0 },   // mean -39.5, gate -59.5
        { "equal values", { -23.0, -23.0, -23.0 }, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (loudnessRangeOf (c.values), c.range, 1e-12) << c.what;
}

TEST (LoudnessRangeHistory, AgreesBitForBitWithLoudnessRangeOfAfterEveryValue)
{
    // Levels that cross both gates, repeat exactly (ties), and come in runs and jumps.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> level (-90.0, -5.0);
    std::uniform_int_distribution<int> pick (0, 9);

    for (int trial = 0; trial < 3; ++trial)
    {
        LoudnessRangeHistory history;
        history.prepare (3000);
        std::vector<double> values, work;
        work.reserve (3000);

        auto previous = -23.0;
        for (int i = 0; i < 3000; ++i)
        {
            // About a fifth of the draws repeat the previous value, which may itself be -140, and
            // a fifth give -140 directly.
            const auto choice = pick (random);
            const auto v = choice < 2 ? previous : choice < 4 ? -140.0 : level (random);
            previous = v;
            values.push_back (v);
            ASSERT_TRUE (history.add (v));
            ASSERT_EQ (history.range(), loudnessRangeOf (values, work)) << "after " << i + 1 << " values";
        }
        EXPECT_EQ (history.size(), 3000);
        EXPECT_TRUE (history.isFull());
    }
}

TEST (LoudnessRangeHistory, AFullHistoryDropsFurtherValuesAndClearStartsOver)
{
    LoudnessRangeHistory history;
    history.prepare (4);
    for (const auto v : { -20.0, -22.0, -21.0, -23.0 })
        EXPECT_TRUE (history.add (v));

    const auto full = history.range();
    // With -5 let in, the range would rise from 2.55 to 14.6, so the unchanged range below shows
    // that the value was dropped.
    EXPECT_FALSE (history.add (-5.0));
    EXPECT_EQ (history.size(), 4);
    EXPECT_EQ (history.range(), full);

    history.clear();
    EXPECT_EQ (history.size(), 0);
    EXPECT_EQ (history.range(), 0.0);
    EXPECT_TRUE (history.add (-20.0));
    EXPECT_TRUE (history.add (-22.0));
    EXPECT_NEAR (history.range(), 1.7, 1e-12);
}

TEST (LoudnessRangeHistory, AddingAndReadingNeverAllocate)
{
    LoudnessRangeHistory history;
    history.prepare (36000);

    const auto before = allocationsOnThisThread();
    auto sum = 0.0;
    // Ten more adds than prepare made room for, so the refusing path is counted too.
    for (int i = 0; i < 36010; ++i)
    {
        history.add (-20.0 - (double) (i % 37));
        sum += history.range();
    }
    history.clear();
    EXPECT_EQ (allocationsOnThisThread() - before, 0);
    EXPECT_GT (sum, 0.0);
}
