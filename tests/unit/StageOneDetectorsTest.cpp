/*
 * Checks the look-ahead detector and the sky reference against slow, plain models and against
 * closed-form values. LiteralDetector and LiteralSky recompute each formula directly, and the
 * comparison tests feed model and product the same seeded input in the same order and track the
 * worst deviation. The remaining tests pin down lags, limits, time constants, reset, bad input and
 * allocation. Most readings depend on state: a detector average is cleared by reading it, and a
 * sky tau set from outside takes effect at the next measure, so the order of calls inside each
 * test is part of what it checks.
 */
#include "ChannelSplitFixture.h"
#include "AllocationCounter.h"
#include "engine/KWeightingFilter.h"
#include "engine/LookaheadDetector.h"
#include "engine/SkyReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The detector runs on oversampled input, 8 x 48000 = 384000 Hz, while the sky reference is fed at
// the host rate. Sample counts such as 1920 and 48 further down are derived from these two rates.
constexpr double hostRate = 48000.0;
constexpr double rate8x = 8.0 * hostRate;
constexpr double pi = 3.14159265358979323846;

//--------------------------------------------------------------------------------------------------
// The look-ahead detector as its formulas read: a logarithm on every push, the ring stepped back
// with a mask.
struct LiteralDetector
{
    // Attack and release are one-pole coefficients for time constants of 0.1 ms and 5 ms.
    double attack, release, envelope = 0.0;
    std::vector<double> history;
    // Declaration order matters here: members are initialised in this order, and the initialiser
    // of longLag reads shortLag.
    int write = 0, mask, shortLag, longLag;
    // The scales turn a level difference in dB into dB per second. At 384000 Hz the long lag is
    // 1920 samples, so its scale is 200 and a rise of 1 dB across it reads as 200 dB/s.
    double shortScale, longScale, shortRate = 0.0, longRate = 0.0;
    // Two separate sums of the same contributions, so that the fast and the slow reading can be
    // taken and cleared at different times.
    double fastSum = 0.0, slowSum = 0.0;
    int fastCount = 0, slowCount = 0;

    // Both lags are rounded to whole samples and kept at least 1 and 2 long, with the long one
    // above the short one. At 8000 Hz the short lag would round from 0.4 to 0 and compare a level
    // with itself, so it becomes 1.
    explicit LiteralDetector (double fs)
        : attack (1.0 - std::exp (-1.0 / (fs * 0.0001))), release (1.0 - std::exp (-1.0 / (fs * 0.005))),
          shortLag (std::max (1, (int) std::lround (fs * 0.00005))),
          longLag (std::max (shortLag + 1, (int) std::lround (fs * 0.005)))
    {
        // The ring is the smallest power of two strictly longer than the long lag, so that a mask
        // can wrap the index. With a length equal to the lag, stepping back would land on the
        // level just written and the long rate would be stuck at zero.
        int length = 1;
        while (length <= longLag)
            length *= 2;
        // Prefilled with the same floor that push uses for silence, so the first look-backs see
        // silence before the input starts.
        history.assign ((size_t) length, -140.0);
        mask = length - 1;
        shortScale = fs / shortLag;
        longScale = fs / longLag;
    }

    // Runs follower, level, ring and contribution for one sample. The input is taken as a
    // magnitude; nothing here rectifies it.
    void push (double x)
    {
        // Rises with the attack coefficient and falls with the release. From zero at 384000 Hz,
        // one push of 1.0 takes the envelope to about 0.026, or -32 dB.
        envelope += (x - envelope) * (x > envelope ? attack : release);
        // The first test keeps zero out of the logarithm, and the maximum sets the floor: an
        // envelope of 1e-9 would be -180 dB and becomes -140.
        const auto level = envelope > 1e-12 ? std::max (20.0 * std::log10 (envelope), -140.0) : -140.0;
        history[(size_t) write] = level;
        // The new level is already stored, so a lag counts back from the current sample. The mask
        // also wraps negative indices: with write at 0, a lag of 19 and a ring of 2048, -19
        // becomes 2029.
        shortRate = shortScale * (level - history[(size_t) ((write - shortLag) & mask)]);
        longRate = longScale * (level - history[(size_t) ((write - longLag) & mask)]);
        write = (write + 1) & mask;
        // Each rate is cut at zero before the sum, so a fall over one lag can't cancel a rise over
        // the other. Rates of 2000 and 1000 dB/s give (1000 + 300) / 1000 = 1.3.
        const auto contribution =
            std::clamp ((0.5 * std::max (shortRate, 0.0) + 0.3 * std::max (longRate, 0.0)) / 1000.0, 0.0, 6.0);
        fastSum += contribution;
        slowSum += contribution;
        ++fastCount;
        ++slowCount;
    }

    // Returns the scaled mean since the last reading and starts a new one. The sum is cleared even
    // when the scale is zero or negative and the result is 0; a scale above 1 counts as 1, and a
    // reading without pushes gives 0.
    static float read (double& sum, int& count, float scale)
    {
        const auto average = count == 0 ? 0.0 : sum / count;
        sum = 0.0;
        count = 0;
        return scale <= 0.0f ? 0.0f : (float) (std::min (scale, 1.0f) * average);
    }
};

//--------------------------------------------------------------------------------------------------
// The sky reference as its formulas read, with the product's K-weighting (a unit of its own) and
// a tau that a setTau changes at once.
struct LiteralSky
{
    double fs;
    // Channel indices, each paired by position with a filter of its own, since a filter carries
    // state from sample to sample.
    std::vector<int> list;
    std::vector<KWeightingFilter> filters;
    // The weight is one over the number of listed channels. tau is the value in use and target the
    // one updateAutoTau moves it towards; tickTime is in seconds.
    double weight, kPower = 0.0, shortPower = 0.0, tau = 1.0, target = 1.0, tickTime = 0.001;

    LiteralSky (std::vector<int> channels, double rate) : fs (rate), list (std::move (channels))
    {
        filters.resize (list.size());
        for (auto& f : filters)
            f.prepare (fs);
        // An empty list gets weight 0 instead of a division by zero, so both powers stay at zero.
        weight = list.empty() ? 0.0 : 1.0 / (double) list.size();
    }

    // Computed from the current tau on every call, so a changed tau acts from the next sample
    // measured.
    double skyCoeff() const { return 1.0 - std::exp (-1.0 / (fs * tau)); }

    void setTau (float seconds)
    {
        // The limits are floats, so the lower one is the double value of 0.3f, slightly above 0.3.
        // Expected values in the tests are cast the same way.
        const auto s = (double) std::clamp (seconds, 0.3f, 3.0f);
        if (std::abs (s - tau) <= std::numeric_limits<double>::epsilon() * std::max (s, tau))
            return;
        // Moving the target along with tau keeps the new value from drifting back before the next
        // updateAutoTau.
        tau = target = s;
    }

    // Derives a target from the rise rate and takes one smoothing step towards it. The inner
    // maximum limits the ratio 40 / |rise| to 4 and avoids dividing by zero; the next line narrows
    // it to 0.3 to 3. A rise of 80 with amount 0.5 gives ratio 0.5, m = -0.5 and target 0.75.
    void updateAutoTau (float rise, float amount)
    {
        const float r = 1.0f / std::max (std::abs (rise) / 40.0f, 0.25f);
        const float m = r >= 0.3f ? std::min (r, 3.0f) - 1.0f : 0.3f - 1.0f;
        target = 1.0 + std::clamp (amount, 0.0f, 1.0f) * m;
        // Falling uses a time constant of 0.1 s and rising 0.4 s, counted in ticks of tickTime and
        // not in samples measured.
        const auto c = tau > target ? 1.0 - std::exp (-tickTime / 0.1) : 1.0 - std::exp (-tickTime / 0.4);
        tau = std::clamp (tau + (target - tau) * c, (double) 0.3f, 3.0);
    }

    // Sums the squares over the listed channels per sample, then smooths the filtered sum with the
    // sky tau and the plain sum with a fixed 50 ms.
    void measure (const juce::AudioBuffer<double>& buffer, int start, int n)
    {
        for (int i = start; i < start + n; ++i)
        {
            double y2 = 0.0, x2 = 0.0;
            for (size_t j = 0; j < list.size(); ++j)
            {
                // A listed channel beyond the buffer adds nothing, but the weight still counts it,
                // so it acts as silence and lowers the mean.
                if (list[j] >= buffer.getNumChannels())
                    continue;
                const auto x = buffer.getSample (list[j], i);
                const auto y = filters[j].processSample (x);
                y2 += y * y;
                x2 += x * x;
            }
            kPower += skyCoeff() * (weight * y2 - kPower);
            shortPower += (1.0 - std::exp (-1.0 / (fs * 0.05))) * (weight * x2 - shortPower);
        }
    }

    // The floor equals -140 dB with the same -0.691 offset, and it keeps the logarithm away from
    // zero.
    float loudness() const { return kPower <= 1e-20 ? -140.691f : (float) (10.0 * std::log10 (kPower) - 0.691); }
    float power() const { return shortPower <= 1e-20 ? -140.0f : (float) (10.0 * std::log10 (shortPower)); }
};

// Detector input: stretches of silence, steps, steady levels, noise and slow swells.
std::vector<double> peakSequence (int length, unsigned seed)
{
    // A fixed seed makes the material repeatable, so a failing sample index can be found again.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> x;
    while ((int) x.size() < length)
    {
        // Stretches last 20 to 8019 samples at levels from -80 to +6 dB. All values are zero or
        // positive, as the detector models expect.
        const auto stretch = 20 + (int) (unit (random) * 8000.0);
        const auto level = std::pow (10.0, (-80.0 + 86.0 * unit (random)) / 20.0);
        const auto kind = (int) (unit (random) * 4.0);
        for (int j = 0; j < stretch; ++j)
        {
            switch (kind)
            {
                case 0:  x.push_back (0.0); break;
                case 1:  x.push_back (level); break;
                case 2:  x.push_back (level * unit (random)); break;
                default: x.push_back (level * (double) j / stretch); break;
            }
        }
    }
    // The last stretch usually runs past the requested length and is cut off here.
    x.resize ((size_t) length);
    return x;
}

// Host-rate programme: tone or noise at levels from -70 to 0 dBFS in stretches of up to half a second.
juce::AudioBuffer<double> hostProgramme (int channels, int samples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    juce::AudioBuffer<double> buffer (channels, samples);
    int i = 0;
    while (i < samples)
    {
        // At least 100 samples per stretch, except that the last one is shortened to end exactly
        // at the buffer's end.
        const auto length = std::min (samples - i, 100 + (int) (unit (random) * 24000.0));
        const auto amplitude = unit (random) < 0.15 ? 0.0 : std::pow (10.0, (-70.0 + 70.0 * unit (random)) / 20.0);
        // Multiplying two random numbers favours low frequencies within the range of 30 to 12030
        // Hz.
        const auto w = 2.0 * pi * (30.0 + 12000.0 * unit (random) * unit (random)) / hostRate;
        const bool tone = unit (random) < 0.5;
        // The channel number is added to the sine's phase and noise is drawn anew per channel, so
        // channels differ and a mix-up between them would show.
        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < length; ++j)
                buffer.setSample (ch, i + j, amplitude * (tone ? std::sin (w * (i + j) + ch) : 2.0 * unit (random) - 1.0));
        i += length;
    }
    return buffer;
}

// The same sine in every channel, in phase, so the mean over several channels equals the value of
// a single one.
juce::AudioBuffer<double> sine (int channels, int samples, double amplitude, double hz)
{
    juce::AudioBuffer<double> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * std::sin (2.0 * pi * hz * i / hostRate));
    return buffer;
}

// Absolute for reference values up to 1 and relative above that. A rate of 20000 dB/s may
// therefore be off by 2e-5 under a limit of 1e-9, while rates near zero aren't divided by a tiny
// number.
double relativeDeviation (double a, double b)
{
    return a == b ? 0.0 : std::abs (a - b) / std::max (1.0, std::abs (b));
}
} // namespace

//==================================================================================================
TEST (StageOneLookaheadDetector, LagsAndRingFollowTheRate)
{
    // The rows cover rounding both ways (19.2 to 19, 17.64 to 18), the minimum lags, and rates of
    // zero or below, which must still give a usable ring: lags 1 and 2 need a ring of 4.
    const struct { double rate; int shortLag, longLag, ring; } cases[] {
        { 384000.0, 19, 1920, 2048 }, { 352800.0, 18, 1764, 2048 }, { 768000.0, 38, 3840, 4096 },
        { 88200.0, 4, 441, 512 },     { 8000.0, 1, 40, 64 },        { 0.0, 1, 2, 4 },
        { -1.0, 1, 2, 4 },
    };

    for (const auto& c : cases)
    {
        LookaheadDetector detector;
        detector.prepare (c.rate);
        EXPECT_EQ (detector.getShortLag(), c.shortLag) << c.rate;
        EXPECT_EQ (detector.getLongLag(), c.longLag) << c.rate;
        EXPECT_EQ (detector.getRingLength(), c.ring) << c.rate;
    }
}

// Compares three things: the detector pushed sample by sample, a second one pushed in runs, and
// the literal model. The two detectors must agree exactly, the model within a small tolerance.
TEST (StageOneLookaheadDetector, FollowsItsFormulasSampleBySampleAndInRuns)
{
    for (const auto rate : { rate8x, 8.0 * 44100.0, 2.0 * hostRate })
    {
        SCOPED_TRACE (rate);
        LookaheadDetector detector, inRuns;
        detector.prepare (rate);
        inRuns.prepare (rate);
        LiteralDetector literal (rate);

        const auto input = peakSequence ((int) rate, 3);
        const float scales[] { 1.0f, 0.5f, 0.0f, 1.7f, 0.3f };
        double worstRate = 0.0, worstLevel = 0.0;
        size_t runStart = 0;

        // Ticks at about 1 ms, Key Link blocks at 512 host samples, both against different scales.
        // The second detector gets the samples up to each reading in one run.
        for (size_t i = 0; i < input.size(); ++i)
        {
            detector.push (input[i]);
            literal.push (input[i]);
            worstRate = std::max ({ worstRate, relativeDeviation (detector.getShortRiseRate(), literal.shortRate),
                                    relativeDeviation (detector.getLongRiseRate(), literal.longRate) });

            // The two periods don't divide each other, so fast and slow readings fall at shifting
            // distances and a reading that cleared the wrong average would show up. Both can fall
            // on the same sample, hence the separate branches below.
            const bool tick = i % 383 == 0, boundary = i % 4096 == 4095;
            if (! (tick || boundary))
                continue;

            // The run includes sample i, which the single detector has just taken, so both stand
            // at the same point before they're compared.
            inRuns.push (input.data() + runStart, (int) (i + 1 - runStart));
            runStart = i + 1;
            ASSERT_EQ (inRuns.getShortRiseRate(), detector.getShortRiseRate()) << i;
            ASSERT_EQ (inRuns.getLongRiseRate(), detector.getLongRiseRate()) << i;

            if (tick)
            {
                const auto scale = scales[(i / 383) % 5];
                const auto level = detector.fastLevel (scale);
                EXPECT_EQ (inRuns.fastLevel (scale), level);
                worstLevel = std::max (worstLevel, (double) std::abs (level - LiteralDetector::read (literal.fastSum, literal.fastCount, scale)));
            }
            if (boundary)
            {
                const auto scale = scales[(i / 4096) % 5];
                const auto level = detector.slowLevel (scale);
                EXPECT_EQ (inRuns.slowLevel (scale), level);
                worstLevel = std::max (worstLevel, (double) std::abs (level - LiteralDetector::read (literal.slowSum, literal.slowCount, scale)));
            }
        }
        EXPECT_LE (worstRate, 1e-9);
        // The readings are floats. From about 0.02 upwards neighbouring floats lie more than 1e-9
        // apart, so there the limit demands the identical float.
        EXPECT_LE (worstLevel, 1e-9);
    }
}

// A run is worked in chunks whose ring steps trail their envelopes by one chunk: whatever the run
// length around the chunk's, and on rings shorter than two chunks (down to the ring of an
// unprepared detector), every call must leave exactly the state of single pushes, and so must
// runs whose envelopes a copy of the detector's follower has followed beforehand.
TEST (StageOneLookaheadDetector, RunsOfAnyLengthLeaveTheStateOfSinglePushes)
{
    // The long lags at these rates lead to rings of 4, 64, 512 and 2048 levels.
    for (const auto rate : { 0.0, 8000.0, 2.0 * hostRate, rate8x })
        for (const auto runLength : { 2, 63, 64, 65, 127, 128, 129, 191, 500 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, runs of " << runLength);
            LookaheadDetector single, inRuns, followed;
            single.prepare (rate);
            inRuns.prepare (rate);
            followed.prepare (rate);
            const auto input = peakSequence (20000, 5);
            std::vector<double> envelopes ((size_t) runLength);
            for (size_t start = 0; start < input.size(); start += (size_t) runLength)
            {
                // The last run may be shorter: 20000 samples in runs of 63 leave 29.
                const auto count = std::min (runLength, (int) (input.size() - start));
                for (int i = 0; i < count; ++i)
                    single.push (input[start + (size_t) i]);
                inRuns.push (input.data() + start, count);
                // A copy, so following the run ahead doesn't move the detector's own follower.
                // pushFollowed has to bring that one up to date, which the comparison of follower
                // values below verifies.
                auto follower = followed.follower();
                follower.follow (input.data() + start, envelopes.data(), count);
                followed.pushFollowed (envelopes.data(), count);

                for (auto* detector : { &inRuns, &followed })
                {
                    ASSERT_EQ (detector->getShortRiseRate(), single.getShortRiseRate()) << start;
                    ASSERT_EQ (detector->getLongRiseRate(), single.getLongRiseRate()) << start;
                    ASSERT_EQ (detector->follower().value, single.follower().value) << start;
                }
                const auto fast = single.fastLevel (1.0f);
                ASSERT_EQ (inRuns.fastLevel (1.0f), fast) << start;
                ASSERT_EQ (followed.fastLevel (1.0f), fast) << start;
                // The slow average is read after every third run, so its sum has to carry over
                // correctly across several calls and fast readings.
                if ((start / (size_t) runLength) % 3 == 2)
                {
                    const auto slow = single.slowLevel (0.7f);
                    ASSERT_EQ (inRuns.slowLevel (0.7f), slow) << start;
                    ASSERT_EQ (followed.slowLevel (0.7f), slow) << start;
                }
            }
        }
}

TEST (StageOneLookaheadDetector, ASteadyInputSettlesToNoContribution)
{
    // 1e-9 is -180 dB and lies below the -140 dB floor, so it has to behave like silence.
    for (const auto level : { 0.0, 1e-9, 0.5, 1.0 })
    {
        LookaheadDetector detector;
        detector.prepare (rate8x);
        // One second is 200 release time constants, enough for the envelope to stop moving, which
        // the exact comparisons with zero rely on.
        for (int i = 0; i < (int) rate8x; ++i)
            detector.push (level);
        // Read only to throw away the contributions of the initial rise.
        detector.fastLevel (1.0f);
        detector.slowLevel (1.0f);

        // One push more than the long lag, so the last one looks back at a level pushed after the
        // averages were cleared.
        for (int i = 0; i <= detector.getLongLag(); ++i)
            detector.push (level);
        EXPECT_EQ (detector.getShortRiseRate(), 0.0) << level;
        EXPECT_EQ (detector.getLongRiseRate(), 0.0) << level;
        EXPECT_EQ (detector.fastLevel (1.0f), 0.0f) << level;
        EXPECT_EQ (detector.slowLevel (1.0f), 0.0f) << level;
    }
}

// Attack from an empty ring. The 1920 pushes are exactly the long lag at 384000 Hz, so each of
// them is compared with the prefilled silence.
TEST (StageOneLookaheadDetector, AStepFromSilenceToFullScaleGivesTheCapForFiveMilliseconds)
{
    LookaheadDetector detector;
    detector.prepare (rate8x);

    // While the long lag still looks back at silence, the rise is at least 108 dB over 5 ms,
    // 21600 dB/s: 0.3 x 21.6 = 6.48 alone passes the cap.
    for (int i = 0; i < 1920; ++i)
        detector.push (1.0);
    EXPECT_EQ (detector.fastLevel (1.0f), 6.0f);
    EXPECT_EQ (detector.slowLevel (0.5f), 3.0f);

    // Now the long lag reaches real levels. The first of these pushes looks back at about -32 dB,
    // roughly 6400 dB/s, and contributes about 1.9, so the mean has to drop below the cap without
    // reaching zero.
    for (int i = 0; i < 1920; ++i)
        detector.push (1.0);
    const auto later = detector.fastLevel (1.0f);
    EXPECT_GT (later, 0.0f);
    EXPECT_LT (later, 6.0f);
}

TEST (StageOneLookaheadDetector, FallingLevelsContributeNothing)
{
    LookaheadDetector detector;
    detector.prepare (rate8x);
    for (int i = 0; i < (int) rate8x; ++i)
        detector.push (1.0);
    // Clears the contributions of the attack, so the final reading covers the fall alone.
    detector.fastLevel (1.0f);

    for (int i = 0; i < 40000; ++i)
    {
        detector.push (0.5 * (1.0 - i / 40000.0));   // below the envelope all the way down
        ASSERT_LE (detector.getShortRiseRate(), 0.0) << i;
        ASSERT_LE (detector.getLongRiseRate(), 0.0) << i;
    }
    EXPECT_EQ (detector.fastLevel (1.0f), 0.0f);
}

TEST (StageOneLookaheadDetector, EachReadingScalesAndClearsOnlyItsOwnAverage)
{
    // Powers of two, so that scaling the float average is exact.
    const struct { float scale, factor; } cases[] { { 1.0f, 1.0f }, { 0.5f, 0.5f }, { 0.25f, 0.25f },
                                                    { 2.0f, 1.0f }, { 0.0f, 0.0f }, { -1.0f, 0.0f } };

    // Silence, a jump to 0.13 at sample 100, then a ramp up to 1. Every detector gets the same
    // history, so their averages can be compared exactly.
    auto rise = [] (LookaheadDetector& d) {
        d.prepare (rate8x);
        for (int i = 0; i < 3000; ++i)
            d.push (i < 100 ? 0.0 : 0.1 + 0.9 * i / 3000.0);
    };
    LookaheadDetector plain;
    rise (plain);
    const auto average = plain.fastLevel (1.0f);
    ASSERT_GT (average, 0.0f);
    // Neither average has been read yet, so both hold the same contributions.
    ASSERT_EQ (plain.slowLevel (1.0f), average);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        LookaheadDetector detector;
        rise (detector);
        EXPECT_EQ (detector.fastLevel (c.scale), c.factor * average);
        // For scales of zero and below this is the real check: the first reading returned 0, yet
        // it must have discarded the sum as well.
        EXPECT_EQ (detector.fastLevel (1.0f), 0.0f) << "the first reading cleared it";
        EXPECT_EQ (detector.slowLevel (c.scale), c.factor * average) << "the other average is untouched";
        EXPECT_EQ (detector.slowLevel (1.0f), 0.0f);
    }
}

TEST (StageOneLookaheadDetector, ResetForgetsEverything)
{
    const auto input = peakSequence (60000, 9);
    LookaheadDetector used, fresh;
    used.prepare (rate8x);
    fresh.prepare (rate8x);
    for (int i = 0; i < 30000; ++i)
        used.push (input[(size_t) i]);
    // The envelope, the ring and both sums hold 30000 samples of history here. The rates compared
    // below expose a leftover envelope or ring level, the two final readings a leftover sum.
    used.reset();

    for (int i = 30000; i < 60000; ++i)
    {
        used.push (input[(size_t) i]);
        fresh.push (input[(size_t) i]);
        ASSERT_EQ (used.getShortRiseRate(), fresh.getShortRiseRate()) << i;
        ASSERT_EQ (used.getLongRiseRate(), fresh.getLongRiseRate()) << i;
    }
    EXPECT_EQ (used.fastLevel (1.0f), fresh.fastLevel (1.0f));
    EXPECT_EQ (used.slowLevel (1.0f), fresh.slowLevel (1.0f));
}

// The envelope is recursive, so a single NaN let through would stay in it for good. Since NaN
// equals nothing, not even itself, the comparison after each push would then fail.
TEST (StageOneLookaheadDetector, NonFiniteInputCountsAsSilence)
{
    const auto input = peakSequence (50000, 4);
    LookaheadDetector spoilt, clean;
    spoilt.prepare (rate8x);
    clean.prepare (rate8x);
    const double bad[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (int i = 0; i < 50000; ++i)
    {
        const bool spoil = i % 997 == 0;
        // Every 997th sample is spoilt, NaN and infinity in turn, beginning with the very first.
        spoilt.push (spoil ? bad[(i / 997) % 2] : input[(size_t) i]);
        clean.push (spoil ? 0.0 : input[(size_t) i]);
        ASSERT_EQ (spoilt.getLongRiseRate(), clean.getLongRiseRate()) << i;
    }
    EXPECT_EQ (spoilt.fastLevel (1.0f), clean.fastLevel (1.0f));
}

//==================================================================================================
TEST (StageOneSkyReference, ReadingsStartAtTheirFloors)
{
    // The unprepared object is read too: its getters must give the floors before any prepare.
    SkyReference unprepared, prepared;
    prepared.prepare (splitOf ({ 0, 1 }, 2), hostRate);

    for (auto* sky : { &unprepared, &prepared })
    {
        EXPECT_EQ (sky->loudnessDb(), -140.691f);
        EXPECT_EQ (sky->powerDb(), -140.0f);
        EXPECT_EQ (sky->getTau(), 1.0);
    }
}

TEST (StageOneSkyReference, FollowsItsFormulas)
{
    const struct { const char* name; std::vector<int> list; int channels; } cases[] {
        { "stereo", { 0, 1 }, 2 },
        { "5.1 without its LFE", { 0, 1, 2, 4, 5 }, 6 },
        { "mono", { 0 }, 1 },
        { "listed channel the buffer lacks", { 0, 1, 4 }, 2 },
    };
    // 48 samples are 1 ms at the host rate.
    constexpr int tick = 48;
    constexpr int total = 3 * (int) hostRate;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = hostProgramme (c.channels, total, 21);
        SkyReference sky;
        sky.prepare (splitOf (c.list, c.channels), hostRate);
        sky.setBlockTime (tick / hostRate);
        LiteralSky literal (c.list, hostRate);
        literal.tickTime = tick / hostRate;

        std::mt19937 random (5);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        double worstDb = 0.0, worstTau = 0.0;

        // Ticks of varying length, as the host block boundaries cut them; the editor moves the sky
        // tau twice, once out of range.
        for (int start = 0, count = 0; start < total; ++count)
        {
            // Every seventh tick has 5 samples. The block time stays at 1 ms regardless, so the
            // tau steps count ticks while the measurement counts samples.
            const auto n = std::min (total - start, count % 7 == 0 ? 5 : tick);
            // Seven ticks cover 293 samples, so three seconds hold over 3400 ticks and both
            // changes are reached.
            if (count == 1000 || count == 2000)
            {
                const auto seconds = count == 1000 ? 2.5f : 0.1f;
                // Set before measure, because the product takes a new tau there while the model
                // takes it at once. In this order both use it for the same samples.
                sky.setTau (seconds);
                literal.setTau (seconds);
            }

            const auto riseRate = (float) (unit (random) < 0.2 ? 0.0 : 2000.0 * (unit (random) - 0.3));
            // Runs from -0.2 to 1.2, so the clamping of the amount is exercised at both ends.
            const auto amount = (float) (1.4 * unit (random) - 0.2);
            sky.measure (input, start, n);
            sky.updateAutoTau (riseRate, amount);
            literal.measure (input, start, n);
            literal.updateAutoTau (riseRate, amount);

            worstDb = std::max ({ worstDb, (double) std::abs (sky.loudnessDb() - literal.loudness()),
                                  (double) std::abs (sky.powerDb() - literal.power()) });
            worstTau = std::max ({ worstTau, std::abs (sky.getTau() - literal.tau),
                                   std::abs (sky.getTauTarget() - literal.target) });
            start += n;
        }
        // Loudness and power are floats, and at -20 dB their spacing is about 2e-6, so this limit
        // asks for the same float there.
        EXPECT_LE (worstDb, 1e-9);
        EXPECT_LE (worstTau, 1e-9);
        EXPECT_GT (sky.powerDb(), -140.0f) << "the material must be measured";
    }
}

TEST (StageOneSkyReference, AnEditorTauIsClampedAndTakenAtTheNextTick)
{
    const struct { float seconds; double expected; } cases[] {
        { 0.1f, (double) 0.3f }, { 5.0f, 3.0 }, { 2.0f, 2.0 }, { 0.3f, (double) 0.3f }, { 3.0f, 3.0 },
    };

    for (const auto& c : cases)
    {
        SkyReference sky;
        sky.prepare (splitOf ({ 0 }, 1), hostRate);
        const juce::AudioBuffer<double> none (1, 1);

        sky.setTau (c.seconds);
        // Setting the same value twice must not cancel the change that is still waiting.
        sky.setTau (c.seconds);
        EXPECT_EQ (sky.getTau(), 1.0) << "handed over, not yet taken";
        // An empty range is enough to take the new tau; no sample has to be measured.
        sky.measure (none, 0, 0);
        EXPECT_EQ (sky.getTau(), c.expected) << c.seconds;
        EXPECT_EQ (sky.getTauTarget(), c.expected) << c.seconds;
    }
}

TEST (StageOneSkyReference, AutoTauTargetsFortyDbOverTheRise)
{
    // The target is 1 + amount x (40 / |rise| - 1), with 40 / |rise| kept within 0.3 and 3.
    const struct { float rise, amount; double target; } cases[] {
        { 40.0f, 1.0f, 1.0 },   { 80.0f, 1.0f, 0.5 },  { -80.0f, 1.0f, 0.5 }, { 20.0f, 1.0f, 2.0 },
        { 10.0f, 1.0f, 3.0 },   { 0.0f, 1.0f, 3.0 },   { 400.0f, 1.0f, (double) 0.3f },
        { 80.0f, 0.5f, 0.75 },  { 80.0f, 0.0f, 1.0 },  { 80.0f, 2.0f, 0.5 },   { 80.0f, -1.0f, 1.0 },
    };
    const auto tickSeconds = 48.0 / hostRate;

    for (const auto& c : cases)
    {
        SkyReference sky;
        sky.prepare (splitOf ({ 0 }, 1), hostRate);
        sky.setBlockTime (tickSeconds);
        sky.updateAutoTau (c.rise, c.amount);

        // The expected tau is one tick's step from its start value of 1. For a target of exactly 1
        // the choice of time constant doesn't matter, as the distance is zero.
        const auto step = c.target < 1.0 ? 1.0 - std::exp (-tickSeconds / 0.1) : 1.0 - std::exp (-tickSeconds / 0.4);
        EXPECT_NEAR (sky.getTauTarget(), c.target, 1e-15) << c.rise << " " << c.amount;
        EXPECT_NEAR (sky.getTau(), 1.0 + (c.target - 1.0) * step, 1e-15) << c.rise << " " << c.amount;
    }
}

TEST (StageOneSkyReference, TauFallsInATenthOfASecondAndRecoversInFourTenths)
{
    SkyReference sky;
    sky.prepare (splitOf ({ 0 }, 1), hostRate);
    sky.setBlockTime (0.001);
    const auto low = (double) 0.3f;

    // 4000 dB/s pins the target at the lower limit. 100 ticks of 1 ms are one fall time constant,
    // so 1/e of the distance from 1 to 0.3 remains and tau stands near 0.56.
    for (int tick = 0; tick < 100; ++tick)
        sky.updateAutoTau (4000.0f, 1.0f);
    EXPECT_NEAR (sky.getTau() - low, (1.0 - low) * std::exp (-1.0), 1e-12);

    const auto fallen = sky.getTau();
    // A rise of 40 dB/s puts the target back at 1, and 400 ticks are one recovery time constant.
    for (int tick = 0; tick < 400; ++tick)
        sky.updateAutoTau (40.0f, 1.0f);
    EXPECT_NEAR (1.0 - sky.getTau(), (1.0 - fallen) * std::exp (-1.0), 1e-12);
}

TEST (StageOneSkyReference, SkyTauSetsTheSmoothingOfTheLoudness)
{
    // A constant input reaches the K-weighted power the filters settle on with the sky tau as time
    // constant: after one tau of a 1 kHz tone, 1 - 1/e of its final power.
    for (const auto seconds : { 0.5f, 2.0f })
    {
        SkyReference sky;
        sky.prepare (splitOf ({ 0 }, 1), hostRate);
        sky.setTau (seconds);
        // One tau in samples, 24000 or 96000. updateAutoTau isn't called, so tau stays at the
        // value set.
        const auto length = (int) std::lround (seconds * hostRate);
        const auto tone = sine (1, 20 * length, 0.5, 1000.0);
        sky.measure (tone, 0, length);
        const auto early = sky.loudnessDb();
        // After 20 time constants in all, about 2e-9 of the final power is still to come, so this
        // serves as the settled value. The expected difference is about -1.99 dB.
        sky.measure (tone, length, 19 * length);
        const auto settled = sky.loudnessDb();
        EXPECT_NEAR (early - settled, 10.0 * std::log10 (1.0 - std::exp (-1.0)), 0.01) << seconds;
    }
}

TEST (StageOneSkyReference, PlainPowerIsTheMeanSquareOverFiftyMilliseconds)
{
    SkyReference sky;
    sky.prepare (splitOf ({ 0, 1 }, 2), hostRate);

    // 2400 samples are 50 ms, one time constant. Both channels hold 1.0, so the mean square is 1
    // and the reading should be 1 - 1/e of it.
    juce::AudioBuffer<double> dc (2, 2400);
    for (int ch = 0; ch < 2; ++ch)
        std::fill (dc.getWritePointer (ch), dc.getWritePointer (ch) + 2400, 1.0);
    sky.measure (dc, 0, 2400);
    EXPECT_NEAR (sky.powerDb(), 10.0 * std::log10 (1.0 - std::exp (-1.0)), 1e-5);

    sky.reset();
    const auto tone = sine (2, (int) hostRate, 0.5, 1000.0);
    sky.measure (tone, 0, (int) hostRate);
    // A sine of amplitude 0.5 has a mean square of 0.25 / 2 = 0.125, about -9.03 dB. The tolerance
    // leaves room for the ripple of the squared tone.
    EXPECT_NEAR (sky.powerDb(), 10.0 * std::log10 (0.125), 0.01);
}

TEST (StageOneSkyReference, TheMeanIsTakenOverEveryListedChannel)
{
    const auto layout = juce::AudioChannelSet::create5point1();
    const auto tone = sine (6, (int) hostRate, 0.25, 997.0);
    auto toneWithLoudLfe = tone;
    // The LFE gets a far louder signal than the rest. Counted in the mean of six, it would raise
    // the plain power by about 7 dB, so matching the stereo reading proves that it's left out.
    for (int i = 0; i < (int) hostRate; ++i)
        toneWithLoudLfe.setSample (layout.getChannelIndexForType (juce::AudioChannelSet::LFE), i, (i % 2) ? 0.9 : -0.9);

    // Builds a new reference for each input, so no filter or power state passes from one reading
    // to the next.
    auto readings = [] (const ChannelSplit& split, const juce::AudioBuffer<double>& input) {
        SkyReference sky;
        sky.prepare (split, hostRate);
        sky.measure (input, 0, input.getNumSamples());
        return std::make_pair (sky.loudnessDb(), sky.powerDb());
    };

    const auto stereo = readings (splitOf ({ 0, 1 }, 2), tone);
    const auto surround = readings (ChannelSplit::fromChannelSet (layout), toneWithLoudLfe);
    EXPECT_NEAR (surround.first, stereo.first, 1e-4);
    EXPECT_NEAR (surround.second, stereo.second, 1e-4);

    // A listed channel that the buffer lacks counts as silence in the mean.
    const auto halfPresent = readings (splitOf ({ 0, 1 }, 2), sine (1, (int) hostRate, 0.25, 997.0));
    EXPECT_NEAR (halfPresent.first, stereo.first + 10.0 * std::log10 (0.5), 1e-4);
    EXPECT_NEAR (halfPresent.second, stereo.second + 10.0 * std::log10 (0.5), 1e-4);
}

// With an empty list the mean has no channels to divide by; a full-scale tone must still leave the
// floors and not NaN.
TEST (StageOneSkyReference, WithoutChannelsTheReadingsStayAtTheirFloors)
{
    SkyReference sky;
    sky.prepare (splitOf ({}, 2), hostRate);
    const auto tone = sine (2, 4800, 1.0, 440.0);
    sky.measure (tone, 0, 4800);
    EXPECT_EQ (sky.loudnessDb(), -140.691f);
    EXPECT_EQ (sky.powerDb(), -140.0f);
}

//==================================================================================================
TEST (StageOneDetectors, TickAndSampleCallsNeverAllocate)
{
    // Preparation and input come before the counter is read, since buffers may be allocated there.
    // From then on, only the calls made while running are counted.
    LookaheadDetector detector;
    detector.prepare (rate8x);
    SkyReference sky;
    sky.prepare (ChannelSplit::fromChannelSet (juce::AudioChannelSet::create7point1()), hostRate);
    sky.setBlockTime (48.0 / hostRate);
    const auto input = hostProgramme (8, 4800, 2);

    const auto before = allocationsOnThisThread();
    for (int tick = 0; tick < 100; ++tick)
    {
        // 384 pushes match 48 host samples at eight times the rate, each sample held for eight
        // pushes. The rectified value stands in for a peak input.
        for (int i = 0; i < 384; ++i)
            detector.push (std::abs (input.getSample (0, (tick * 48 + i / 8) % 4800)));
        // Changes tau midway, so the handover and its pickup in measure are counted as well.
        if (tick == 50)
            sky.setTau (0.7f);
        sky.measure (input, tick * 48, 48);
        sky.updateAutoTau ((float) detector.getLongRiseRate(), 0.5f);
        (void) sky.loudnessDb();
        (void) sky.powerDb();
        (void) detector.fastLevel (0.5f);
        if (tick % 10 == 9)
            (void) detector.slowLevel (0.5f);
    }
    EXPECT_EQ (allocationsOnThisThread() - before, 0);
}
