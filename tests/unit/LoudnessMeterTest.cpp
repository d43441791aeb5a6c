/*
 * Plays synthesised sines, noise and single-sample peaks through the loudness meter and checks
 * what it publishes. Loudness, range and gated count are compared with a slow reimplementation fed
 * the same buffers, and also with fixed numbers worked out for each signal. Peaks, gain reduction,
 * level matching, timeline blocks and correlation are checked against values that follow from the
 * input. A meter is prepared first, then fed buffer by buffer, and its atomics are read between
 * calls. The last two tests check that measuring does not allocate and that the whole processor
 * feeds the meter.
 */
#include "AllocationCounter.h"
#include "ChannelSplitFixture.h"
#include "ProcessorFixture.h"
#include "engine/HalfBandCoefficients.h"
#include "engine/KWeightingFilter.h"
#include "engine/LoudnessMeter.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

double lufsOf (double meanPower)
{
    // Power at or below 1e-20 reads as the -140 floor, which also keeps zero away from log10. The
    // offset is the float 0.691f widened to double, which differs slightly from the double 0.691;
    // the comparisons below are tight enough for such differences to matter.
    return meanPower <= 1e-20 ? -140.0 : 10.0 * std::log10 (meanPower) - (double) 0.691f;
}

float shown (double lufs)
{
    // Results are rounded to float here so that both sides of a comparison have the same
    // precision.
    return (float) std::max (-140.0, lufs);
}

// The measurement written out again as plainly as the product defines it: every 100 ms block
// power is kept, and each value is computed afresh from the list whenever a block completes. It
// shares nothing with the meter but the K-weighting filter.
class ReferenceLoudness
{
public:
    // Each measured channel gets its own filter, because a filter carries state from sample to
    // sample. A block is 100 ms rounded to whole samples: 4800 at 48 kHz, 1600 at 16 kHz.
    ReferenceLoudness (std::vector<int> measuredChannels, double sampleRate)
        : channels (std::move (measuredChannels)),
          filters (channels.size()),
          blockLength ((int) std::lround (sampleRate / 10.0))
    {
        for (auto& f : filters)
            f.prepare (sampleRate);
    }

    // Accumulates the summed K-weighted power of the channels and closes a block every blockLength
    // samples. The partial sum and its count survive between calls, so the result does not depend
    // on how the signal is cut into buffers.
    void feed (const juce::AudioBuffer<double>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto p = 0.0;
            for (size_t k = 0; k < channels.size(); ++k)
            {
                // A measured channel that the buffer lacks adds no power, and its filter stands
                // still meanwhile.
                if (channels[k] >= buffer.getNumChannels())
                    continue;
                const auto y = filters[k].processSample (buffer.getSample (channels[k], i));
                p += y * y;
            }
            running += p;
            if (++count == blockLength)
            {
                blocks.push_back (running / (double) count);
                running = 0.0;
                count = 0;
                // The new block must already be in the list, since the windows are taken from the
                // list's end.
                blockCompleted();
            }
        }
    }

    // Mean power of every completed block from the first one on, never trimmed, so a block's index
    // is also its number when the timeline starts at sample 0.
    std::vector<double> blocks;
    double momentary = -140.0, shortTerm = -140.0, integrated = -140.0, range = 0.0;
    size_t gatedCount() const   { return gated.size(); }

private:
    // Averages power, not decibels. k must be between 1 and the number of blocks: a larger k would
    // wrap the unsigned start index.
    double meanOfLast (size_t k) const
    {
        auto sum = 0.0;
        for (auto i = blocks.size() - k; i < blocks.size(); ++i)
            sum += blocks[i];
        return sum / (double) k;
    }

    void blockCompleted()
    {
        // Windows are 4 blocks (400 ms) for momentary and 30 blocks (3 s) for short-term. Before
        // enough blocks exist they average what there is, so both values move from the first block
        // on.
        const auto b = blocks.size();
        const auto m = meanOfLast (std::min<size_t> (b, 4));
        momentary = lufsOf (m);
        shortTerm = lufsOf (meanOfLast (std::min<size_t> (b, 30)));

        // Only full 400 ms windows enter the integrated history, one per block, so successive
        // windows overlap by three blocks. The cap of 36000 windows equals one hour; later windows
        // are dropped and the old ones stay.
        if (b >= 4)
        {
            if (m > 1e-20 && lufsOf (m) > -70.0 && gated.size() < 36000)
                gated.push_back (m);
            integrated = integratedOfGated();
        }
        // A short-term value is stored once a second, the first when the 3 s window is full at
        // block 30, the next at block 40.
        if (b % 10 == 0 && b >= 30)
        {
            if (shortTerms.size() < 36000)
                shortTerms.push_back (lufsOf (meanOfLast (30)));
            range = rangeOfShortTerms();
        }
    }

    // Two passes over the stored windows, which have already passed the absolute gate of -70: the
    // first finds the mean power that sets the relative gate, the second averages only the windows
    // at or above it.
    double integratedOfGated() const
    {
        if (gated.empty())
            return -140.0;
        auto total = 0.0;
        for (const auto g : gated)
            total += g;
        const auto a = total / (double) gated.size();
        auto threshold = 0.0;
        if (a > 1e-20)
        {
            const auto j = lufsOf (a) - 10.0;
            // Turns the gate back from LUFS into power, the inverse of lufsOf, so that windows can
            // be compared without a logarithm each. Ten LU down is a tenth of the power: a mean at
            // -20 LUFS puts the gate at -30.
            threshold = j <= -140.0 ? 0.0 : std::pow (10.0, (j + (double) 0.691f) * 0.1);
        }
        auto sum = 0.0;
        int n = 0;
        for (const auto g : gated)
            if (g >= threshold)
            {
                sum += g;
                ++n;
            }
        if (n == 0)
            return a > 1e-20 ? lufsOf (a) : -140.0;
        return lufsOf (sum / n);
    }

    // Spread between the 10th and 95th percentile of the short-term values, after an absolute gate
    // at -70 and a relative one. Fewer than two surviving values give 0.
    double rangeOfShortTerms() const
    {
        std::vector<double> kept;
        auto sum = 0.0;
        for (const auto s : shortTerms)
            if (s > -70.0)
            {
                kept.push_back (s);
                sum += s;
            }
        if (shortTerms.size() <= 1 || kept.size() <= 1)
            return 0.0;
        // The mean is taken over decibel values, not over power, so quiet passages pull the gate
        // down further than a power mean would.
        const auto gate = sum / (double) kept.size() - 20.0;
        std::vector<double> v;
        for (const auto s : kept)
            if (s >= gate)
                v.push_back (s);
        if (v.size() <= 1)
            return 0.0;
        std::sort (v.begin(), v.end());
        const auto k = (int) v.size() - 1;
        // Percentile by linear interpolation between sorted neighbours. With 11 values k is 10: q
        // = 0.95 gives h = 9.5, halfway between v[9] and v[10], and q = 0.10 gives h = 1, exactly
        // v[1].
        const auto at = [&] (double q)
        {
            const auto h = q * k;
            const auto j = (int) std::floor (h);
            return v[(size_t) j] * (1.0 - (h - j)) + v[(size_t) std::min (k, j + 1)] * (h - j);
        };
        return std::max (0.0, at (0.95) - at (0.10));
    }

    std::vector<int> channels;
    std::vector<KWeightingFilter> filters;
    int blockLength;
    double running = 0.0;
    int count = 0;
    // The two histories use different units: gated holds mean powers, shortTerms holds LUFS.
    std::vector<double> gated, shortTerms;
};

// A programme of 1 kHz sine segments, each with a peak level in dBFS per channel (a level below
// -200 is silence); the phase runs on across segments.
struct Segment
{
    double seconds;
    // One peak level per channel in buffer order. Channels past the end of the list stay silent.
    std::vector<double> levelsDb;
};

// Renders the segments as one continuous signal, in buffers of whatever length the caller asks
// for. It needs at least one segment, since length() reads the last end position, and an object
// plays once: there is no rewind.
class Programme
{
public:
    Programme (std::vector<Segment> segmentsToPlay, double rate) : segments (std::move (segmentsToPlay)), sampleRate (rate)
    {
        // Running end positions in samples. Segments of 20, 20.1 and 20 s at 48 kHz end at 960000,
        // 1924800 and 2884800.
        for (const auto& s : segments)
            ends.push_back ((ends.empty() ? 0 : ends.back()) + (juce::int64) std::llround (s.seconds * rate));
    }

    juce::int64 length() const   { return ends.back(); }

    // Writes the next numSamples into the buffer's first channels; returns how many were left.
    int render (juce::AudioBuffer<double>& buffer, int numSamples)
    {
        // The last call may return fewer samples than asked for, and every call after it returns
        // 0, which ends the callers' loops. The whole buffer is cleared first, so anything beyond
        // the returned count is silence.
        const auto n = (int) std::min<juce::int64> (numSamples, length() - position);
        buffer.clear();
        for (int i = 0; i < n; ++i, ++position)
        {
            // position stays below length() inside this loop, so segment cannot run past the last
            // entry. A while also steps over segments of zero length.
            while (position >= ends[segment])
                ++segment;
            // The phase comes from the absolute position, not from a running sum, so it is the
            // same for any buffer size and gathers no rounding error.
            const auto x = std::sin (2.0 * pi * 1000.0 * (double) position / sampleRate);
            const auto& levels = segments[segment].levelsDb;
            for (int ch = 0; ch < std::min ((int) levels.size(), buffer.getNumChannels()); ++ch)
                if (levels[(size_t) ch] > -200.0)
                    buffer.setSample (ch, i, x * std::pow (10.0, levels[(size_t) ch] / 20.0));
        }
        return n;
    }

private:
    std::vector<Segment> segments;
    std::vector<juce::int64> ends;
    double sampleRate;
    juce::int64 position = 0;
    size_t segment = 0;
};

// Gives both channels the same sine, so their powers add: at -23 dBFS each, the sum of the two
// mean squares is 10^-2.3.
std::vector<Segment> stereo (std::initializer_list<std::pair<double, double>> secondsAndLevels)
{
    std::vector<Segment> segments;
    for (const auto& [seconds, level] : secondsAndLevels)
        segments.push_back ({ seconds, { level, level } });
    return segments;
}

struct Readings
{
    // Filled by position in playAgainstReference, so the order of these members must match the
    // order of the values returned there.
    float momentary, shortTerm, integrated, range;
};

// Plays a programme through a meter (as input and as output) and the reference side by side and
// requires every value to agree after every call; returns the meter's last readings.
Readings playAgainstReference (std::vector<Segment> segments, int numChannels, double sampleRate, int blockSize)
{
    // Every channel is measured, an LFE included if there were one, because the reference counts
    // each channel it is given.
    std::vector<int> all ((size_t) numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        all[(size_t) ch] = ch;

    LoudnessMeter meter;
    meter.prepare (splitOf (all, numChannels), blockSize, sampleRate);
    ReferenceLoudness reference (all, sampleRate);
    Programme programme (std::move (segments), sampleRate);
    juce::AudioBuffer<double> buffer (numChannels, blockSize);

    // The length n returned by render is passed on rather than blockSize, so the final, shorter
    // buffer does not add silence to the measurement.
    for (int n; (n = programme.render (buffer, blockSize)) > 0;)
    {
        meter.measureInputLoudness (buffer, n);
        // A position of -1 means the call has no place on the timeline; loudness is measured all
        // the same.
        meter.measureOutputLoudness (buffer, n, -1);
        reference.feed (buffer, n);

        // Input and output receive the same signal, so both sides of the meter are held to the
        // same reference values.
        const std::pair<double, double> pairs[] {
            { meter.lufsMomentary.load(), shown (reference.momentary) },
            { meter.lufsShortTerm.load(), shown (reference.shortTerm) },
            { meter.lufsIntegrated.load(), shown (reference.integrated) },
            { meter.loudnessRange.load(), (float) reference.range },
            { meter.inputShortTerm.load(), shown (reference.shortTerm) },
            { meter.inputLufsIntegrated.load(), shown (reference.integrated) },
            { meter.outputGatedCount.load(), (double) reference.gatedCount() },
        };
        const char* names[] { "momentary", "short-term", "integrated", "range", "input short-term", "input integrated", "gated count" };
        for (size_t k = 0; k < std::size (pairs); ++k)
        {
            // The reference values are floats, and neighbouring floats near -23 lie about 2e-6
            // apart, so 1e-9 in effect demands the identical float.
            if (std::abs (pairs[k].first - pairs[k].second) > 1e-9)
            {
                // ADD_FAILURE is used because gtest's fatal assertions need a function returning
                // void. The first mismatch ends the run, as later calls would mostly repeat it.
                ADD_FAILURE() << names[k] << " " << pairs[k].first << " against " << pairs[k].second;
                return {};
            }
        }
    }
    return { meter.lufsMomentary.load(), meter.lufsShortTerm.load(), meter.lufsIntegrated.load(), meter.loudnessRange.load() };
}

// Sets the oversampler coefficients before preparing. The tests above that measure nothing but
// loudness build their meter directly and leave the coefficients out.
std::unique_ptr<LoudnessMeter> preparedMeter (const ChannelSplit& split, int blockSize, double sampleRate)
{
    auto meter = std::make_unique<LoudnessMeter>();
    meter->setOversamplerCoefficients (halfBandCoefficients().data());
    meter->prepare (split, blockSize, sampleRate);
    return meter;
}
} // namespace

//==================================================================================================
// The test signals of EBU Tech 3341 (cases 1-6) and Tech 3342 (cases 1-4), synthesised from their
// descriptions. This product's K-weighting is its own design (about a quarter of a dB below the
// standard's table at 1 kHz) and weighs every channel 1, so the readings are not the standards'
// -23.0: a stereo sine at -23 dBFS reads -23.25 LUFS here, and each case states what this meter
// reads.
TEST (LoudnessMeterReference, LevelCasesOfTheStandardAgreeWithTheReimplementation)
{
    struct Case
    {
        const char* what;
        std::vector<Segment> programme;
        int channels;
        double integrated;   // what this meter reads, LUFS
    };
    // Case 3 by hand: the relative gate lies near -34.4, so the -36 dBFS parts drop out. The 60 s
    // tone gives 597 full windows plus three partial ones at each edge, worth about 3 full windows
    // together: 600 / 603 is -0.02 dB, hence -23.27 and not -23.25. In case 4 the -72 dBFS parts
    // already fail the absolute gate, so the result is the same.
    const Case cases[] {
        { "1: stereo -23 dBFS, 20 s", stereo ({ { 20.0, -23.0 } }), 2, -23.25 },
        { "2: stereo -33 dBFS, 20 s", stereo ({ { 20.0, -33.0 } }), 2, -33.25 },
        { "3: -36, -23, -36 dBFS", stereo ({ { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), 2, -23.27 },
        { "4: -72, -36, -23, -36, -72 dBFS", stereo ({ { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }), 2, -23.27 },
        { "5: -26, -20 for 20.1 s, -26 dBFS", stereo ({ { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }), 2, -23.24 },
        // The standard weighs the surrounds 1.41; with weight 1 the quieter surrounds count less.
        { "6: 5.0 at -28, -28, -24, -30, -30 dBFS", { { 20.0, { -28.0, -28.0, -24.0, -30.0, -30.0 } } }, 5, -23.65 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 1024 does not divide the 4800-sample block, so blocks complete in the middle of calls.
        const auto readings = playAgainstReference (c.programme, c.channels, 48000.0, 1024);
        // Agreement alone could not show a change in the K-weighting filter, because both sides
        // use it. The fixed figure does.
        EXPECT_NEAR (readings.integrated, c.integrated, 0.01);
    }
}

// Ranges are differences between two readings, so the quarter of a dB that K-weighting takes off
// at 1 kHz cancels out and plain level differences can be expected.
TEST (LoudnessMeterReference, RangeCasesOfTheStandardAgreeWithTheReimplementation)
{
    struct Case
    {
        const char* what;
        std::vector<Segment> programme;
        double range;   // what this meter reads, LU
    };
    // The relative gate is the mean of the dB values minus 20, so quiet passages that the standard
    // gates away can count here: case 4 reads 30 LU where the standard expects 15, because its
    // -50 dBFS passages lie above the gate at about -58. The other cases read the standard's ranges.
    const Case cases[] {
        { "1: -20 then -30 dBFS", stereo ({ { 20.0, -20.0 }, { 20.0, -30.0 } }), 10.0 },
        { "2: -20 then -15 dBFS", stereo ({ { 20.0, -20.0 }, { 20.0, -15.0 } }), 5.0 },
        { "3: -40 then -20 dBFS", stereo ({ { 20.0, -40.0 }, { 20.0, -20.0 } }), 20.0 },
        { "4: -50, -35, -20, -35, -50 dBFS", stereo ({ { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }), 30.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto readings = playAgainstReference (c.programme, 2, 48000.0, 1000);
        // Case 1 stores 38 short-term values, at seconds 3 to 40: 18 near -20, 2 mixed and 18 near
        // -30. The gate near -45 keeps them all, the 10th percentile falls in the lower group and
        // the 95th in the upper, so the range is 10.
        EXPECT_NEAR (readings.range, c.range, 0.1);
    }
}

TEST (LoudnessMeterReference, FourLoudBlocksThenSilenceSettleAndFallAsTheGatesSay)
{
    // Four 100 ms blocks near -60 LUFS, then silence: the three windows that still hold part of
    // the tone (3/4, 2/4, 1/4 of its power) pass the -70 gate, so LUFS-I settles 2.04 dB below the
    // tone; silent windows then change nothing.
    const auto fs = 48000.0;
    // Buffers of 4800 samples are exactly one 100 ms block, so call numbers and block numbers
    // coincide in this test.
    const auto readings = playAgainstReference (stereo ({ { 0.4, -60.0 }, { 4.0, -400.0 } }), 2, fs, 4800);
    EXPECT_EQ (readings.momentary, -140.0f);
    EXPECT_EQ (readings.shortTerm, -140.0f);
    // Of the two stored short-term values, the one at block 30 still holds 4 tone blocks and reads
    // about -69, just above the gate, while the one at block 40 is silent. A single value has no
    // spread, hence 0.
    EXPECT_EQ (readings.range, 0.0f);

    // The same programme runs again through a second meter, because the helper returns only the
    // final readings and the checks below need values at particular blocks.
    LoudnessMeter meter;
    meter.prepare (splitOf ({ 0, 1 }, 2), 4800, fs);
    Programme programme (stereo ({ { 0.4, -60.0 }, { 4.0, -400.0 } }), fs);
    juce::AudioBuffer<double> block (2, 4800);
    float tone = 0.0f;
    for (int b = 1; programme.render (block, 4800) > 0; ++b)
    {
        meter.measureOutputLoudness (block, 4800, -1);
        ASSERT_FALSE (std::isnan (meter.lufsIntegrated.load()));
        // At block 4 the momentary window holds the four tone blocks and nothing else.
        if (b == 4)
            tone = meter.lufsMomentary.load();
        // The filter rings on into block 5, the first silent one. Momentary at block 9 covers
        // blocks 6 to 9 and is therefore the first reading without that tail.
        if (b == 4 + 5)
        {
            EXPECT_EQ (meter.lufsMomentary.load(), -140.0f) << "five silent blocks: even the filter's tail is gone";
        }
        // Short-term at block 34 covers blocks 5 to 34, so the tail in block 5 alone keeps it
        // above the floor. One block later it is gone.
        if (b == 4 + 30)
        {
            EXPECT_GT (meter.lufsShortTerm.load(), -140.0f);
        }
        if (b == 4 + 31)
        {
            EXPECT_EQ (meter.lufsShortTerm.load(), -140.0f);
        }
    }
    EXPECT_NEAR (tone, -60.0, 0.3);
    // The four gated windows carry 1, 3/4, 2/4 and 1/4 of the tone's power: 2.5 / 4 = 0.625, which
    // is 2.04 dB down. The weakest lies 6 dB below the tone, near -66, and so passes the gate.
    EXPECT_NEAR (readings.integrated, tone - 10.0 * std::log10 (1.0 / 0.625), 0.05);
    EXPECT_EQ (meter.outputGatedCount.load(), 4);
}

TEST (LoudnessMeterReference, AnHourFastForwardedInLargeBlocksFillsTheIntegratedHistoryAndStops)
{
    // Levels changing every 7 s for an hour, then a minute far louder: once an hour of 400 ms
    // blocks has passed the gate, LUFS-I stops growing. Large blocks also hand on up to 41
    // timeline blocks per call, every one of them exactly once.
    const auto fs = 16000.0;
    // 65536 samples at 16 kHz are 40.96 blocks, so a call completes 40 or 41 of them.
    const int blockSize = 65536;
    std::vector<Segment> segments;
    const double levels[] { -30.0, -18.0, -24.0, -40.0, -12.0, -27.0 };
    // Gives 515 segments, 3605 s. The first window completes at block 4, so the 36000th does at
    // block 36003, 3600.3 s in and before the loud minute begins. Even the quietest level, -40
    // dBFS, passes the absolute gate, so no window is missing from that count.
    for (int s = 0; s < 3600 / 7 + 1; ++s)
        segments.push_back ({ 7.0, { levels[s % 6] } });
    segments.push_back ({ 60.0, { -3.0 } });

    LoudnessMeter meter;
    meter.prepare (splitOf ({ 0 }, 1), blockSize, fs);
    ReferenceLoudness reference ({ 0 }, fs);
    Programme programme (segments, fs);
    juce::AudioBuffer<double> buffer (1, blockSize);

    // The timeline starts at 0 together with the reference, which lets a block's timeline number
    // serve as its index in reference.blocks.
    juce::int64 position = 0, nextAligned = 0;
    float integratedWhenFull = 0.0f;
    for (int n; (n = programme.render (buffer, blockSize)) > 0; position += n)
    {
        meter.measureOutputLoudness (buffer, n, position);
        reference.feed (buffer, n);

        ASSERT_NEAR (meter.lufsIntegrated.load(), shown (reference.integrated), 1e-9);
        ASSERT_NEAR (meter.loudnessRange.load(), (float) reference.range, 1e-9);
        ASSERT_NEAR (meter.lufsShortTerm.load(), shown (reference.shortTerm), 1e-9);

        // The reference has been fed this buffer already, so each block handed on exists in its
        // list. Comparing the index with a running counter catches skipped as well as repeated
        // blocks.
        for (int k = 0; k < meter.alignedReady; ++k)
        {
            const auto& aligned = meter.alignedBlocks[(size_t) k];
            ASSERT_EQ (aligned.blockIndex, nextAligned);
            ASSERT_EQ (aligned.meanPower, (float) reference.blocks[(size_t) nextAligned]);
            ++nextAligned;
        }

        // Zero marks the value as not yet taken, so it is recorded once, after the first call that
        // finds the history full.
        if (integratedWhenFull == 0.0f && meter.outputGatedCount.load() == LoudnessMeter::historyCapacity)
            integratedWhenFull = meter.lufsIntegrated.load();
    }

    EXPECT_EQ (meter.outputGatedCount.load(), LoudnessMeter::historyCapacity);
    EXPECT_NE (integratedWhenFull, 0.0f);
    // The closing minute at -3 dBFS is far above everything stored and would raise the value if a
    // single window of it were still accepted.
    EXPECT_EQ (meter.lufsIntegrated.load(), integratedWhenFull);
    // One channel has half the power of the stereo pair: -3 - 3.01 - 0.25 is about -6.26.
    EXPECT_NEAR (meter.lufsShortTerm.load(), -6.3f, 0.05f);   // mono -3 dBFS sine
    // 3665 s make 36650 reference blocks, of which 36649 are handed on: the last waits for a
    // following block to start.
    EXPECT_EQ (nextAligned, (juce::int64) reference.blocks.size() - 1);   // the running block is not complete
}

//==================================================================================================
TEST (LoudnessMeterTimeline, EachTimelineBlockIsHandedOnOnceAndOnlyWithAPosition)
{
    const auto fs = 48000.0;
    const int blockSize = 24000;   // five 100 ms blocks per call
    auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), blockSize, fs);
    juce::AudioBuffer<double> buffer (2, blockSize);
    std::mt19937 random (3);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, noise (random));

    // Without a position nothing may be handed on, however many blocks the calls complete.
    for (int call = 0; call < 20; ++call)
    {
        meter->measureOutputLoudness (buffer, 1 + call * 997 % blockSize, -1);
        EXPECT_EQ (meter->alignedReady, 0);
    }

    // Calls of every length from a position inside a block: consecutive numbers, each once, handed
    // on in the call in which the next block starts.
    juce::int64 position = 1234, expected = 0;
    // The random lengths run from a single sample to five blocks, so calls end before, on and
    // after block borders.
    std::uniform_int_distribution<int> length (1, blockSize);
    for (int call = 0; call < 300; ++call)
    {
        const auto n = length (random);
        meter->measureOutputLoudness (buffer, n, position);
        for (int k = 0; k < meter->alignedReady; ++k)
        {
            EXPECT_EQ (meter->alignedBlocks[(size_t) k].blockIndex, expected++);
            EXPECT_GT (meter->alignedBlocks[(size_t) k].meanPower, 0.0f);
        }
        position += n;
        // (position - 1) / 4800 is the block of the last sample measured, which equals the number
        // of blocks before it. At position 4800 block 0 is complete but still held back, giving 0;
        // at 4801 the next block has started, giving 1.
        EXPECT_EQ (expected, (position - 1) / 4800) << "the running block waits for the next one to start";
    }

    // A jump into the middle of a block, then a full-length call: the block left behind and all
    // five that end inside the call are reported, six in one call.
    meter->restartTimeline();
    // Covers blocks 0 to 4 and hands on four; block 4 is complete but waiting.
    meter->measureOutputLoudness (buffer, blockSize, 0);
    EXPECT_EQ (meter->alignedReady, 4);
    // Starts 10 samples into block 30 and ends 10 samples into block 35. The waiting block 4 comes
    // first, then 30 to 34, the first of them although its opening samples were never measured.
    meter->measureOutputLoudness (buffer, blockSize, 30 * 4800 + 10);
    ASSERT_EQ (meter->alignedReady, 6);
    EXPECT_EQ (meter->alignedBlocks[0].blockIndex, 4);
    for (int k = 1; k < 6; ++k)
        EXPECT_EQ (meter->alignedBlocks[(size_t) k].blockIndex, 29 + k);
}

//==================================================================================================
TEST (LoudnessMeterPeaks, InputBarsOutputPeaksAndTrimPeak)
{
    // Three channels: 0 and 1 count for loudness, 2 is the LFE, which has a peak reading of its
    // own.
    auto split = splitOf ({ 0, 1 }, 3);
    split.lfe = { 2 };
    auto meter = preparedMeter (split, 512, 48000.0);
    EXPECT_TRUE (meter->hasLfe.load());
    juce::AudioBuffer<double> mono (1, 512), stereoBuffer (3, 512);
    mono.clear();
    mono.setSample (0, 100, -0.5);
    // A mono buffer on a stereo split must show the same level on both bars. The sample is
    // negative, so the peak has to come from the magnitude: 0.5 is -6.02 dB.
    meter->measureInputPeaks (mono, 512);
    EXPECT_FLOAT_EQ (meter->inputPeakDb[0].load(), meter->inputPeakDb[1].load());
    EXPECT_NEAR (meter->inputPeakDb[0].load(), -6.0206f, 1e-3);

    stereoBuffer.clear();
    stereoBuffer.setSample (0, 3, 0.25);
    stereoBuffer.setSample (1, 7, -0.5);
    stereoBuffer.setSample (2, 9, 0.125);
    meter->measureOutputPeaks (stereoBuffer, 512);
    EXPECT_NEAR (meter->peakOutDb.load(), -6.0206f, 1e-3);   // every channel, the LFE too
    EXPECT_NEAR (meter->lfePeakDb.load(), -18.0618f, 1e-3);

    // Silence leaves every hold where it was.
    juce::AudioBuffer<double> silence (3, 512);
    silence.clear();
    meter->measureInputPeaks (silence, 512);
    meter->measureOutputPeaks (silence, 512);
    meter->measureTrimPeak (silence, 512);
    EXPECT_NEAR (meter->peakOutDb.load(), -6.0206f, 1e-3);
    EXPECT_NEAR (meter->inputPeakDb[1].load(), -6.0206f, 1e-3);
    // The trim peak has seen nothing but silence so far, so it still stands at the floor.
    EXPECT_EQ (meter->trimPeakDb.load(), -140.0f);

    // An inactive meter measures nothing.
    meter->active = false;
    // 0.9 would read about -0.9 dB and replace the held -6.02 if it were measured.
    stereoBuffer.setSample (0, 3, 0.9);
    meter->measureOutputPeaks (stereoBuffer, 512);
    EXPECT_NEAR (meter->peakOutDb.load(), -6.0206f, 1e-3);
}

// The trim is added to the measured peak before it is shown and before it is compared with 0 dB,
// so the same signal can be over or not depending on the trim.
TEST (LoudnessMeterPeaks, TruePeakMaxFollowsTheTrimAndRemembersGoingOverZero)
{
    struct Case
    {
        float trimDb;
        float shownDb;
        bool over;
    };
    // The peak of 1.2 is +1.5836 dB. A trim of -6 brings it to -4.4164, and 0 leaves it over. At
    // -100 the sum would be about -98.4, but the expected reading is the floor: that trim counts
    // as silence.
    for (const auto& c : { Case { -6.0f, -4.4164f, false }, Case { 0.0f, 1.5836f, true }, Case { -100.0f, -140.0f, false } })
    {
        auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), 64, 48000.0);
        // 512 samples stand for a 64-sample block: the caller hands in a signal that is already
        // oversampled eight times.
        juce::AudioBuffer<double> oversampled (2, 512);
        oversampled.clear();
        oversampled.setSample (1, 300, 1.2);
        meter->trimDb = c.trimDb;
        meter->measureTruePeakMax (oversampled, 512);
        EXPECT_NEAR (meter->truePeakMaxDb.load(), c.shownDb, 1e-3) << c.trimDb;
        EXPECT_EQ (meter->isTruePeakMaxClean(), ! c.over) << c.trimDb;

        // The flag stays until its own reset.
        oversampled.clear();
        // A silent call must not clear the flag, just as it does not lower a held peak.
        meter->measureTruePeakMax (oversampled, 512);
        EXPECT_EQ (meter->isTruePeakMaxClean(), ! c.over);
        meter->clearTruePeakMaxOver();
        EXPECT_TRUE (meter->isTruePeakMaxClean());
    }
}

TEST (LoudnessMeterPeaks, PeakToLoudnessWaitsForAnIntegratedValue)
{
    auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), 4800, 48000.0);
    juce::AudioBuffer<double> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 1, 0.5);
    meter->measureTruePeakMax (buffer, 512);
    EXPECT_GT (meter->truePeakMaxDb.load(), -140.0f);
    // The true peak is already there, but without an integrated loudness the difference would be
    // taken against the -140 floor, so 0 is returned.
    EXPECT_EQ (meter->getPeakToLoudness(), 0.0f);

    Programme programme (stereo ({ { 1.0, -20.0 } }), 48000.0);
    juce::AudioBuffer<double> block (2, 4800);
    while (programme.render (block, 4800) > 0)
        meter->measureOutputLoudness (block, 4800, -1);
    // One second is ten blocks, and the integrated value exists from the fourth. The loudness
    // calls leave the held true peak as it was.
    EXPECT_FLOAT_EQ (meter->getPeakToLoudness(), meter->truePeakMaxDb.load() - meter->lufsIntegrated.load());
}

TEST (LoudnessMeterGainReduction, FastHoldsHalfASecondThenFallsAtTwentyDecibelsPerSecond)
{
    auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), 480, 48000.0);
    // The arguments are the number of samples, the slow and the fast reduction in dB. The maximum
    // holds their sum, 2 + 6 = 8.
    meter->measureGainReduction (480, 2.0f, 6.0f);
    EXPECT_EQ (meter->grFast.load(), 6.0f);
    EXPECT_EQ (meter->grSlow.load(), 2.0f);
    EXPECT_EQ (meter->grMax.load(), 8.0f);
    EXPECT_FLOAT_EQ (meter->currentGainReductionDb(), 8.0f);

    // 10 ms calls: 50 of them hold, 30 more fall by 0.2 dB each.
    for (int call = 1; call <= 50; ++call)
    {
        // The negative slow value must end up as 0, which is checked after the loop; unlike the
        // fast reading, the slow one has no hold.
        meter->measureGainReduction (480, -1.0f, 0.0f);
        EXPECT_EQ (meter->grFast.load(), 6.0f) << call;
    }
    EXPECT_EQ (meter->grSlow.load(), 0.0f);
    for (int call = 1; call <= 30; ++call)
    {
        // 20 dB per second over 10 ms is 0.2 dB, so 30 calls bring 6 dB down to nothing. The
        // tolerance covers the float rounding of repeated subtraction.
        meter->measureGainReduction (480, 0.0f, 0.0f);
        EXPECT_NEAR (meter->grFast.load(), 6.0f - 0.2f * (float) call, 1e-4) << call;
    }
    // One more call must stop at exactly 0 instead of going negative.
    meter->measureGainReduction (480, 0.0f, 0.0f);
    EXPECT_EQ (meter->grFast.load(), 0.0f);
    EXPECT_EQ (meter->grMax.load(), 8.0f);
}

// Both integrated values need a full 400 ms window, so the fourth block is the first at which an
// offset exists. Until then the offset is NaN and a capture is refused without touching the stored
// cut.
TEST (LoudnessMeterMatch, CaptureWaitsForAGatedBlockOnBothSides)
{
    auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), 4800, 48000.0);
    Programme input (stereo ({ { 1.0, -20.0 } }), 48000.0), output (stereo ({ { 1.0, -14.0 } }), 48000.0);
    juce::AudioBuffer<double> in (2, 4800), out (2, 4800);

    for (int b = 1; b <= 4; ++b)
    {
        input.render (in, 4800);
        output.render (out, 4800);
        meter->measureInputLoudness (in, 4800);
        meter->measureOutputLoudness (out, 4800, -1);
        EXPECT_EQ (meter->canCaptureMatch(), b == 4);
        if (b < 4)
        {
            EXPECT_TRUE (std::isnan (meter->getMatchOffset()));
            EXPECT_FALSE (meter->captureMatch());
            EXPECT_EQ (meter->matchCutDb.load(), 0.0f);
        }
    }
    // The offset is input minus output: -20 - (-14) = -6, with the K-weighting cancelling out.
    EXPECT_NEAR (meter->getMatchOffset(), -6.0f, 0.05f);
    EXPECT_TRUE (meter->captureMatch());
    // The captured cut is bent by tanh so that it stays within 18 dB either way; an offset of -6
    // becomes about -5.79. Right after the capture the drift is 0.
    EXPECT_NEAR (meter->matchCutDb.load(), 18.0f * std::tanh (meter->getMatchOffset() / 18.0f), 1e-5f);
    EXPECT_NEAR (meter->getMatchDrift(), 0.0f, 1e-5f);
}

//==================================================================================================
TEST (LoudnessMeterReference51, SwitchingTheReferenceRestartsLoudnessAndDropsTheMatch)
{
    // Channel 3 is left out of the measured set as the LFE. Forty blocks are 4 s, enough to fill
    // the 3 s window and to put real values into all readings that the switch must clear.
    auto meter = preparedMeter (splitOf ({ 0, 1, 2, 4, 5 }, 6), 4800, 48000.0);
    Programme programme ({ { 5.0, { -20.0, -20.0, -20.0, -20.0, -20.0, -20.0 } } }, 48000.0);
    juce::AudioBuffer<double> block (6, 4800);
    for (int b = 0; b < 40; ++b)
    {
        programme.render (block, 4800);
        meter->measureInputLoudness (block, 4800);
        meter->measureOutputLoudness (block, 4800, -1);
        meter->measureTruePeak (block, 4800);
    }
    ASSERT_TRUE (meter->captureMatch());
    ASSERT_GT (meter->lufsIntegrated.load(), -140.0f);
    ASSERT_GT (meter->truePeakOutDb.load(), -140.0f);

    meter->setFoldDownActive (true);
    // One sample is far too short to complete a block, so the readings checked below are the
    // restarted ones and not new measurements.
    meter->measureInputLoudness (block, 1);
    EXPECT_EQ (meter->lufsMomentary.load(), -140.0f);
    EXPECT_EQ (meter->lufsShortTerm.load(), -140.0f);
    EXPECT_EQ (meter->lufsIntegrated.load(), -140.0f);
    EXPECT_EQ (meter->inputLufsIntegrated.load(), -140.0f);
    EXPECT_EQ (meter->inputShortTerm.load(), -140.0f);
    EXPECT_EQ (meter->loudnessRange.load(), 0.0f);
    EXPECT_EQ (meter->truePeakOutDb.load(), -140.0f);
    EXPECT_EQ (meter->outputGatedCount.load(), 0);
    EXPECT_EQ (meter->matchCutDb.load(), 0.0f);
    EXPECT_TRUE (meter->matchOffRequested.load());

    // On the fold-down the LFE (channel 3) never counts, and a short buffer measures what it has.
    juce::AudioBuffer<double> lfeOnly (6, 4800), fourChannels (4, 4800);
    lfeOnly.clear();
    for (int i = 0; i < 4800; ++i)
        lfeOnly.setSample (3, i, std::sin (2.0 * pi * 1000.0 * i / 48000.0));
    // A full-scale sine would give a high reading if the LFE entered the fold-down at all.
    for (int b = 0; b < 10; ++b)
        meter->measureOutputLoudness (lfeOnly, 4800, -1);
    EXPECT_EQ (meter->lufsShortTerm.load(), -140.0f);

    fourChannels.clear();
    fourChannels.copyFrom (2, 0, lfeOnly, 3, 0, 4800);   // the sine on the centre
    // The buffer has four channels where the split has six, so the surrounds are absent. Forty
    // blocks push everything earlier out of the 3 s window.
    for (int b = 0; b < 40; ++b)
        meter->measureOutputLoudness (fourChannels, 4800, -1);
    EXPECT_GT (meter->lufsShortTerm.load(), -10.0f);
}

//==================================================================================================
namespace
{
// The correlation straight from its definition over the last window of pairs.
double correlationOfWindow (const std::vector<double>& left, const std::vector<double>& right, size_t end, size_t window)
{
    // Uses all pairs until the window is full; the comparison also keeps the unsigned subtraction
    // from wrapping.
    const auto from = end > window ? end - window : 0;
    auto l = 0.0, r = 0.0, ll = 0.0, rr = 0.0, lr = 0.0;
    for (auto i = from; i < end; ++i)
    {
        l += left[i];  r += right[i];
        ll += left[i] * left[i];  rr += right[i] * right[i];  lr += left[i] * right[i];
    }
    const auto n = (double) (end - from);
    // These are n times the variances, which is harmless because the covariance below carries the
    // same factor and it cancels in the quotient.
    const auto varL = ll - l * l / n, varR = rr - r * r / n;
    // With a single pair, or with a channel that barely moves, the quotient has no meaning, and 1
    // is returned by convention. Silence therefore reads as fully correlated.
    if (n <= 1 || varL < 1e-12 || varR < 1e-12)
        return 1.0;
    return std::clamp ((lr - l * r / n) / std::sqrt (varL * varR), -1.0, 1.0);
}
} // namespace

TEST (LoudnessMeterCorrelation, FollowsTheWindowFormulaForEveryKindOfPair)
{
    struct Case
    {
        const char* what;
        double rightFromLeft;   // right = k x left + (1 - |k|) x its own noise
        double expected;
    };
    for (const auto& c : { Case { "in phase", 1.0, 1.0 }, Case { "opposite polarity", -1.0, -1.0 }, Case { "uncorrelated", 0.0, 0.0 } })
    {
        auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), 1000, 48000.0);
        std::mt19937 random (5);
        std::uniform_real_distribution<double> noise (-0.5, 0.5);
        std::vector<double> left, right;
        juce::AudioBuffer<double> block (2, 1000);
        for (int call = 0; call < 150; ++call)
        {
            // Lengths vary from 1 to 1000. The first call delivers a single pair and so meets the
            // n <= 1 rule; over 150 calls roughly 75000 pairs pass, so the 48000-pair window fills
            // and then slides.
            const auto n = 1 + (call * 379) % 1000;
            for (int i = 0; i < n; ++i)
            {
                left.push_back (noise (random));
                right.push_back (c.rightFromLeft * left.back() + (1.0 - std::abs (c.rightFromLeft)) * noise (random));
                block.setSample (0, i, left.back());
                block.setSample (1, i, right.back());
            }
            meter->measureCorrelation (block, n);
            ASSERT_NEAR (meter->correlation.load(), (float) correlationOfWindow (left, right, left.size(), 48000), 1e-6) << c.what;
        }
        // The loop has already tied the meter to the formula. This ties the formula to the
        // expected figure, with room for the chance correlation of random noise.
        EXPECT_NEAR (meter->correlation.load(), c.expected, 0.03) << c.what;
    }

    // A mono tap compares the channel with itself.
    auto meter = preparedMeter (splitOf ({ 0 }, 1), 512, 48000.0);
    juce::AudioBuffer<double> mono (1, 512);
    for (int i = 0; i < 512; ++i)
        mono.setSample (0, i, std::sin (0.1 * i));
    meter->measureCorrelation (mono, 512);
    EXPECT_EQ (meter->correlation.load(), 1.0f);
}

TEST (LoudnessMeterCorrelation, TenMinutesOfNoiseThenOneSecondOfSilenceReadsOne)
{
    // Running sums that add each pair and subtract it a second later keep a rounding residue that
    // grows with time; after ten minutes of noise one second of silence read far from 1.
    const auto fs = 48000.0;
    // Not a divisor of the 48000-pair window, so the window's edge falls inside calls.
    const int blockSize = 4096;
    auto meter = preparedMeter (splitOf ({ 0, 1 }, 2), blockSize, fs);
    std::mt19937 random (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    juce::AudioBuffer<double> block (2, blockSize);

    std::vector<double> lastLeft, lastRight;
    const auto noiseSamples = (juce::int64) (600 * fs);
    for (juce::int64 done = 0; done < noiseSamples; done += blockSize)
    {
        const auto n = (int) std::min<juce::int64> (blockSize, noiseSamples - done);
        for (int i = 0; i < n; ++i)
        {
            const auto l = noise (random);
            block.setSample (0, i, l);
            block.setSample (1, i, 0.3 * l + 0.7 * noise (random));
            // Keeps only the final second, the pairs the window holds at the end; storing all 28.8
            // million would serve no purpose.
            if (done + i >= noiseSamples - (juce::int64) fs)
            {
                lastLeft.push_back (block.getSample (0, i));
                lastRight.push_back (block.getSample (1, i));
            }
        }
        meter->measureCorrelation (block, n);
    }
    EXPECT_NEAR (meter->correlation.load(), (float) correlationOfWindow (lastLeft, lastRight, lastLeft.size(), 48000), 1e-6);

    block.clear();
    // Feeds exactly 48000 silent pairs, the last call being shorter, so the window has just lost
    // its final noise pair. The noise correlates at about 0.39, so leftovers in the sums could
    // show as a value other than 1.
    for (int done = 0; done < (int) fs; done += blockSize)
        meter->measureCorrelation (block, std::min (blockSize, (int) fs - done));
    EXPECT_EQ (meter->correlation.load(), 1.0f);
}

//==================================================================================================
TEST (LoudnessMeterRealtime, MeasuringAndResettingNeverAllocate)
{
    auto meter = preparedMeter (splitOf ({ 0, 1, 2, 4, 5 }, 6), 512, 48000.0);
    Programme programme ({ { 8.0, { -20.0, -18.0, -26.0, -10.0, -30.0, -30.0 } } }, 48000.0);
    juce::AudioBuffer<double> block (6, 512), oversampled (6, 4096);
    oversampled.clear();

    // Counting starts once the meter, programme and buffers exist, so their own allocations are
    // not included. render runs inside the counted stretch and must not allocate either.
    const auto before = allocationsOnThisThread();
    for (int call = 0; programme.render (block, 512) > 0; ++call)
    {
        // The 8 s make 750 calls, so the fold-down switches on at call 300 and off at 600, and the
        // restarts this causes are counted too.
        meter->setFoldDownActive ((call / 300) % 2 == 1);
        meter->measureInputLoudness (block, 512);
        meter->measureInputPeaks (block, 512);
        meter->measureTruePeakMax (oversampled, 4096);
        meter->measureOutputPeaks (block, 512);
        meter->measureTrimPeak (block, 512);
        meter->measureOutputLoudness (block, 512, call * 512);
        meter->measureTruePeak (block, 512);
        meter->measureCorrelation (block, 512);
        meter->measureGainReduction (512, 1.0f, (float) (call % 7));
        if (call % 97 == 0)
        {
            meter->resetIntegrated();
            meter->resetLoudnessRange();
        }
        // Calls 0, 331 and 662, so the full reset happens with the fold-down both off and on.
        if (call % 331 == 0)
            meter->resetAll();
    }
    EXPECT_EQ (allocationsOnThisThread() - before, 0);
}

// Runs the real processor instead of calling the meter, so it covers whether each measurement is
// wired in and at which point of the signal path. Input readings have exact targets; most output
// readings only need to be plausible, since processing lies in between.
TEST (StageOneMeters, TheRoadFeedsTheMeterBank)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    auto& meter = processor->loudnessMeter;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    const auto play = [&] (double seconds)
    {
        // The count is truncated to whole blocks: 4 s are 375 blocks, 1 s is 93. The sine starts
        // again at phase zero with each call.
        for (int b = 0; b < (int) (seconds * 48000.0 / 512.0); ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = 0.1f * (float) std::sin (2.0 * pi * 997.0 * (b * 512 + i) / 48000.0);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor->processBlock (block, midi);
        }
    };
    play (4.0);

    EXPECT_NEAR (meter.inputPeakDb[0].load(), -20.0f, 0.05f);
    EXPECT_NEAR (meter.inputLufsIntegrated.load(), -20.26f, 0.05f);
    EXPECT_GT (meter.lufsIntegrated.load(), -40.0f);
    EXPECT_GT (meter.outputGatedCount.load(), 0);
    EXPECT_GT (meter.lufsMomentary.load(), -40.0f);
    EXPECT_GT (meter.peakOutDb.load(), -40.0f);
    EXPECT_GT (meter.truePeakMaxDb.load(), -40.0f);
    // At this point the peaks before and after the Trim still agree; the steps below move them
    // apart.
    EXPECT_FLOAT_EQ (meter.trimPeakDb.load(), meter.peakOutDb.load());
    EXPECT_NEAR (meter.correlation.load(), 1.0f, 1e-6f);
    EXPECT_TRUE (meter.canCaptureMatch());

    // The Trim acts between the two output peaks.
    setPlainValue (*processor, ParamIDs::trim, -6.0f);
    // Lets the new Trim value take hold before the resets. Both peaks are held maxima, so without
    // the resets the earlier, untrimmed peaks would stay and hide the 6 dB difference.
    play (0.2);
    meter.resetTrimPeak();
    meter.resetOutputPeak();
    play (1.0);
    EXPECT_NEAR (meter.trimPeakDb.load(), meter.peakOutDb.load() - 6.0f, 0.01f);
}
