/*
 * Checks a channel-linked peak reducer, which measures the loudest listed channel per sample,
 * turns that level into a reduction in dB through a soft knee, smooths it and multiplies the
 * listed channels by the resulting gain. Two reference models live here: one reads straight from
 * the formulas and is compared within 1e-9, the other works in chunks of 64 and is compared bit
 * for bit. Both models and the class under test carry their smoothed reduction from block to
 * block, so each must get the same settings and blocks in the same order, settings first. The
 * remaining tests pin single properties with signals whose answer can be worked out by hand.
 */
#include "ChannelSplitFixture.h"
#include "AllocationCounter.h"
#include "engine/TavrinStabiliser.h"
#include "engine/LookaheadDetector.h"

#include "engine/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// 384,000 samples per second, so one millisecond is 384 samples; the time constants worked out in
// the tests below rest on that.
constexpr double rate8x = 8.0 * 48000.0;

//--------------------------------------------------------------------------------------------------
// The stabiliser as its formulas read: one sample at a time, every channel visited per sample, the
// logarithm and the power taken wherever the formulas name them.
struct LiteralStabiliser
{
    std::vector<int> list;
    // The smoothing state is t, the current reduction in dB as a positive number. It survives from
    // one process call to the next, while maxGr holds the largest reduction so far and is not
    // cleared here.
    double fs;
    double attack, release = 0.0, threshold = 0.0, width = 4.8;
    double t = 0.0;
    float maxGr = 0.0f;

    // The attack time constant is 0.01 ms, which at 384 kHz is 3.84 samples and gives a
    // coefficient of exp(-1/3.84), about 0.77. The release stays 0 until set() is called, so set()
    // has to come before process().
    LiteralStabiliser (std::vector<int> channels, double rate)
        : list (std::move (channels)), fs (rate), attack (std::exp (-1.0 / (0.01 * rate * 0.001)))
    {
    }

    void set (float grip, float ceilingDb)
    {
        // Grip lowers the threshold, narrows the knee and shortens the release together. At
        // ceiling -1 dB, grip 0 gives threshold -1, width 4.8 dB and 50 ms; grip 1 gives threshold
        // -7, width 1.2 dB and 5 ms, or 1920 samples.
        threshold = (double) ceilingDb - 6.0 * grip;
        width = 6.0 * (0.8 + (0.2 - 0.8) * (double) grip);
        release = std::exp (-1.0 / ((50.0 - 45.0 * grip) * fs * 0.001));
    }

    double knee (double level) const
    {
        if (level <= threshold - width / 2.0)
            return 0.0;
        if (level >= threshold + width / 2.0)
            return level - threshold;
        // The parabola meets both neighbours without a jump: it is 0 at the knee's start, and at
        // its end, width dB further in, it gives width² / (2 width) = width / 2, just what the
        // straight line gives there.
        return std::pow (level - (threshold - width / 2.0), 2.0) / (2.0 * width);
    }

    void process (juce::AudioBuffer<double>& buffer, int n, float* curve)
    {
        // With nothing to measure the curve is zeroed and the method leaves before touching t, so
        // a reduction in progress neither decays nor applies during such a call.
        if (list.empty() || buffer.getNumChannels() == 0)
        {
            if (curve != nullptr)
                std::fill (curve, curve + n, 0.0f);
            return;
        }

        std::vector<int> taken;
        // The limit of 16 counts list entries, not channels found: an entry the buffer lacks still
        // uses up one of the 16 places.
        for (size_t k = 0; k < std::min<size_t> (list.size(), 16); ++k)
            if (list[k] < buffer.getNumChannels())
                taken.push_back (list[k]);

        double blockMax = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double peak = 0.0;
            for (auto ch : taken)
            {
                const auto a = std::abs (buffer.getSample (ch, i));
                // A NaN sample is left out of the peak, but an infinite one is kept and makes the
                // level infinite.
                if (! std::isnan (a))
                    peak = std::max (peak, a);
            }

            // Levels stop at -150 dB, and peaks of 1e-20 or less skip the logarithm, which would
            // give minus infinity for a peak of 0. A threshold below -150 dB therefore sees even
            // silence as too loud.
            const auto level = peak > 1e-20 ? std::max (20.0 * std::log10 (peak), -150.0) : -150.0;
            const auto over = knee (level);
            // One-pole smoothing towards the wanted reduction, fast while it rises and slow while
            // it falls. With t = 2, over = 5 and an attack of 0.77 the next t is 5 - 3 × 0.77 =
            // 2.69.
            t = over + (t - over) * (over > t ? attack : release);
            // An infinite peak makes the line above compute infinity minus infinity, which is NaN.
            // Resetting to 0 keeps one bad sample from poisoning the reduction of all later ones.
            t = std::isnan (t) ? 0.0 : std::max (t, 0.0);

            if (curve != nullptr)
                curve[i] = (float) t;

            // Reductions up to 0.001 dB leave the samples untouched and are not counted in the
            // maximum, though the curve has already recorded them.
            if (t > 0.001)
            {
                // From 100 dB on the gain is exactly 0 rather than a tiny factor. Below that, 6 dB
                // for example gives 10^(-0.3), about 0.501.
                const auto g = t < 100.0 ? std::pow (10.0, -t / 20.0) : 0.0;
                for (auto ch : taken)
                    buffer.setSample (ch, i, buffer.getSample (ch, i) * g);
                blockMax = std::max (blockMax, t);
            }
        }
        maxGr = std::max (maxGr, (float) blockMax);
    }
};

// Programme-like material: stretches of noise or tone at levels from -60 to +9 dBFS, each channel a
// little louder or quieter than the next, with single-sample spikes now and then.
juce::AudioBuffer<double> programme (int channels, int samples, unsigned seed, double nonFiniteEvery = 0.0)
{
    // A fixed seed makes the material repeatable, so a failing case fails again on the same
    // samples.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    juce::AudioBuffer<double> buffer (channels, samples);

    int i = 0;
    while (i < samples)
    {
        // Stretches run from 50 to 6049 samples, the last one cut to what is left. They are
        // therefore both shorter and far longer than a chunk of 64, and the level can jump in the
        // middle of one.
        const auto length = std::min (samples - i, 50 + (int) (unit (random) * 6000.0));
        const auto amplitude = std::pow (10.0, (-60.0 + 69.0 * unit (random)) / 20.0);
        const bool tone = unit (random) < 0.4;
        const auto step = 0.001 + 0.05 * unit (random);

        for (int ch = 0; ch < channels; ++ch)
        {
            // Each channel gets its own offset of up to 3 dB either way for the stretch, so the
            // channel that sets the linked peak changes along the material.
            const auto channelGain = std::pow (10.0, (unit (random) * 6.0 - 3.0) / 20.0);
            for (int j = 0; j < length; ++j)
            {
                const auto x = tone ? std::sin (step * (i + j) + ch) : 2.0 * unit (random) - 1.0;
                buffer.setSample (ch, i + j, amplitude * channelGain * x);
            }
        }
        // About three stretches in ten get one spike between -2 and 2 at their midpoint. It
        // replaces the sample there, on one channel only, and can be up to 6 dB over full scale.
        if (unit (random) < 0.3)
            buffer.setSample ((int) (unit (random) * channels), i + length / 2, 4.0 * (unit (random) - 0.5));
        i += length;
    }

    if (nonFiniteEvery > 0.0)
    {
        // The values take turns as NaN, plus infinity and minus infinity at random places. With
        // 192,000 samples and nonFiniteEvery = 3000 that makes 64 writes, of which some may land
        // on the same sample.
        const double values[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() };
        for (int k = 0; k < (int) (samples / nonFiniteEvery); ++k)
            buffer.setSample ((int) (unit (random) * channels), (int) (unit (random) * samples), values[k % 3]);
    }
    return buffer;
}

//--------------------------------------------------------------------------------------------------
// The stabiliser as it was before its chunks ran as a pipeline, kept to hold the pipelined one to
// the same bits: chunk by chunk, each measured, smoothed and attenuated before the next.
struct ChunkAtATimeStabiliser
{
    static constexpr int chunkSize = 64;
    // dbPerNeper is 20 / ln 10 and turns a natural logarithm into dB; nepersPerDb is -ln 10 / 20
    // and turns a reduction in dB into the exponent of its gain. Changing a digit of either would
    // break the bit-for-bit comparison.
    static constexpr double floorDb = -150.0, silence = 1.0e-20, appliedAbove = 0.001, mutedFrom = 100.0,
                            flushBelow = 1.0e-10, dbPerNeper = 8.6858896380650365530,
                            nepersPerDb = -0.11512925464970228420, largestFinite = std::numeric_limits<double>::max();

    std::vector<int> channelList;
    double sampleRate, attackCoeff, releaseCoeff = 0.0, thresholdDb = 0.0, kneeWidthDb = 4.8, kneeStartLinear = 1.0;
    // Entry i holds the release coefficient to the power i + 1, which is the decay after i + 1
    // samples. It must be rebuilt whenever the coefficient changes.
    std::array<double, chunkSize> releasePowers {};
    double reductionDb = 0.0;
    float maxGainReduction = 0.0f;

    ChunkAtATimeStabiliser (std::vector<int> list, double rate)
        : channelList (std::move (list)), sampleRate (rate), attackCoeff (std::exp (-1.0 / (0.01 * rate * 0.001)))
    {
        setGripCeiling (0.0f, 0.0f);
    }

    void setGripCeiling (float grip, float ceilingDb)
    {
        const auto g = (double) grip;
        thresholdDb = (double) ceilingDb - 6.0 * g;
        kneeWidthDb = 6.0 * (0.8 + (0.2 - 0.8) * g);
        releaseCoeff = std::exp (-1.0 / ((50.0 - 45.0 * g) * sampleRate * 0.001));
        const auto kneeStartDb = thresholdDb - 0.5 * kneeWidthDb;
        // The knee's start as a linear peak lets whole chunks be ruled out without a logarithm.
        // The factor 1 - 1e-9 puts it slightly low, so rounding cannot drop a peak that belongs in
        // the knee. A knee starting at or below -150 dB gives -1, which even a peak of 0 exceeds:
        // at ceiling -160 and grip 0 silence is reduced by 10 dB.
        kneeStartLinear = kneeStartDb > floorDb ? std::pow (10.0, kneeStartDb / 20.0) * (1.0 - 1.0e-9) : -1.0;
        auto power = 1.0;
        // The powers are built by repeated multiplication; another way of computing them could
        // differ in the last bit.
        for (auto& p : releasePowers)
            p = (power *= releaseCoeff);
    }

    double softKnee (double levelDb) const
    {
        const auto kneeStart = thresholdDb - 0.5 * kneeWidthDb;
        if (levelDb <= kneeStart)
            return 0.0;
        if (levelDb >= thresholdDb + 0.5 * kneeWidthDb)
            return levelDb - thresholdDb;
        const auto into = levelDb - kneeStart;
        return into * into / (2.0 * kneeWidthDb);
    }

    // Shortcut for a chunk that asks for no reduction while the one in progress is already too
    // small to be applied. It advances the state and the curve by the stored powers and returns
    // true, meaning the samples need no gain. The count must be at least 1, since the entry at
    // count - 1 is read.
    bool decayQuietly (double chunkPeak, float* curve, int count)
    {
        // A release coefficient above 1 makes the reduction grow, so it could pass 0.001 dB within
        // the chunk; such chunks take the full path. Grip 1.2 does this: 50 - 54 = -4 ms gives
        // exp(1/1536).
        if (chunkPeak > kneeStartLinear || reductionDb > appliedAbove || ! (releaseCoeff <= 1.0))
            return false;
        const auto t = reductionDb;
        if (curve != nullptr)
            for (int i = 0; i < count; ++i)
                curve[i] = t == 0.0 ? 0.0f : (float) (t * releasePowers[(size_t) i]);
        const auto end = t * releasePowers[(size_t) count - 1];
        // Values of 1e-10 dB or less become exactly 0, which ends the decay instead of letting it
        // run on into denormal numbers.
        reductionDb = end > flushBelow ? end : 0.0;
        return true;
    }

    // Returns true only if gains holds factors to multiply the samples by. On the way the same
    // array holds the smoothed reductions in dB, and it is left that way when the result is false.
    // The state, the curve and, above 0.001 dB, blockMax are updated in either case.
    bool computeGains (const double* peaks, double chunkPeak, double* gains, float* curve, int count, double& blockMax,
                       bool applyGains)
    {
        double over[chunkSize];
        if (chunkPeak > kneeStartLinear)
        {
            // Peaks that are silent or infinite are swapped for 1, whose logarithm is 0, so the
            // vector routine only sees ordinary positive numbers. The loop after it puts their
            // real meaning back: the floor for silence, NaN for infinity.
            for (int i = 0; i < count; ++i)
                over[i] = peaks[i] > silence && peaks[i] <= largestFinite ? peaks[i] : 1.0;
            VectorMath::naturalLog (over, over, count);
            for (int i = 0; i < count; ++i)
            {
                const auto peak = peaks[i];
                const auto level = peak > silence ? std::max (dbPerNeper * over[i], floorDb) : floorDb;
                over[i] = peak > kneeStartLinear ? softKnee (level) : 0.0;
                // NaN marks an infinite peak for the smoothing loop. There the comparison with t
                // fails, the releasing value becomes NaN, and the flush turns it into 0, so the
                // reduction starts again from nothing.
                over[i] = peak > largestFinite ? std::numeric_limits<double>::quiet_NaN() : over[i];
            }
        }
        else
        {
            std::fill (over, over + count, 0.0);
        }

        auto t = reductionDb;
        const auto attack = attackCoeff, release = releaseCoeff, pullAttack = 1.0 - attack, pullRelease = 1.0 - release;
        // Attacking minus releasing equals (release - attack) × (over - t). With attack no larger
        // than release the greater of the two is thus the one a comparison of over and t would
        // choose, and max() can replace the branch. Infinite peaks or a release above 1 need the
        // guarded form.
        const bool unguarded = chunkPeak <= largestFinite && attack >= 0.0 && attack <= release && release <= 1.0;
        for (int i = 0; i < count; ++i)
        {
            const auto attacking = t * attack + over[i] * pullAttack;
            const auto releasing = t * release + over[i] * pullRelease;
            if (unguarded)
            {
                t = std::max (attacking, releasing);
            }
            else
            {
                t = over[i] > t ? attacking : releasing;
                // The guarded form flushes on each sample, the unguarded one only after the
                // chunk's last sample. The two can differ in the smallest values, so moving the
                // flush could change bits.
                t = t > flushBelow ? t : 0.0;
            }
            gains[i] = t;
        }
        reductionDb = t > flushBelow ? t : 0.0;

        auto chunkMax = 0.0;
        for (int i = 0; i < count; ++i)
            chunkMax = gains[i] > chunkMax ? gains[i] : chunkMax;
        if (curve != nullptr)
            for (int i = 0; i < count; ++i)
                curve[i] = (float) gains[i];
        // If no reduction in the chunk exceeds 0.001 dB, the samples keep their bits and the
        // block's maximum is left as it was.
        if (! (chunkMax > appliedAbove))
            return false;
        blockMax = std::max (blockMax, chunkMax);
        // When the result is not to be heard the maximum above is still taken and the state has
        // moved on; only the gains are left out.
        if (! applyGains)
            return false;

        double power[chunkSize];
        // Capping at 100 dB keeps the exponent at -11.5 or above, even for huge reductions; the
        // loop below replaces those entries with 0 anyway. A 6 dB reduction gives exp(-0.691),
        // about 0.501.
        for (int i = 0; i < count; ++i)
            power[i] = nepersPerDb * std::min (gains[i], mutedFrom);
        VectorMath::exponential (power, power, count);
        // The choice is made per sample, so within one chunk some samples can be muted, some
        // attenuated and some multiplied by exactly 1.
        for (int i = 0; i < count; ++i)
            gains[i] = gains[i] > appliedAbove ? (gains[i] < mutedFrom ? power[i] : 0.0) : 1.0;
        return true;
    }

    void process (juce::AudioBuffer<double>& buffer, int numSamples, float* grCurve, bool applyGains)
    {
        // Callers may ask for more samples than the buffer holds. Audio is handled only up to n,
        // while the curve is written for the whole requested length, with zeros past n.
        const auto n = std::min (std::max (numSamples, 0), buffer.getNumSamples());
        if (channelList.empty() || buffer.getNumChannels() == 0)
        {
            if (grCurve != nullptr && numSamples > 0)
                std::fill (grCurve, grCurve + numSamples, 0.0f);
            return;
        }
        std::vector<double*> channels;
        for (size_t k = 0; k < std::min<size_t> (channelList.size(), 16); ++k)
            if (channelList[k] >= 0 && channelList[k] < buffer.getNumChannels())
                channels.push_back (buffer.getWritePointer (channelList[k]));

        double peaks[chunkSize], gains[chunkSize];
        auto blockMax = 0.0;
        for (int start = 0; start < n; start += chunkSize)
        {
            const auto count = std::min (chunkSize, n - start);
            std::fill (peaks, peaks + count, 0.0);
            for (auto* channel : channels)
                for (int i = 0; i < count; ++i)
                {
                    const auto a = std::abs (channel[start + i]);
                    // The comparison is false when a is NaN, so the peak so far stays and peaks
                    // never holds a NaN. Infinity passes through.
                    peaks[i] = a > peaks[i] ? a : peaks[i];
                }
            auto chunkPeak = 0.0;
            for (int i = 0; i < count; ++i)
                chunkPeak = peaks[i] > chunkPeak ? peaks[i] : chunkPeak;

            auto* curve = grCurve != nullptr ? grCurve + start : nullptr;
            // The order matters: decayQuietly changes nothing when it returns false, so
            // computeGains then starts from the same state. Whichever of the two does the work
            // moves the reduction forward exactly once per chunk.
            if (decayQuietly (chunkPeak, curve, count) || ! computeGains (peaks, chunkPeak, gains, curve, count, blockMax, applyGains))
                continue;
            for (auto* channel : channels)
                for (int i = 0; i < count; ++i)
                    channel[start + i] *= gains[i];
        }
        if (grCurve != nullptr && numSamples > n)
            std::fill (grCurve + n, grCurve + numSamples, 0.0f);
        maxGainReduction = std::max (maxGainReduction, (float) blockMax);
    }
};

// The same bits: NaN matches NaN of the same payload, and 0 matches only a 0 of its own sign.
template <typename Value>
bool sameBits (Value a, Value b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// The peaks the block core hands over: per sample the largest |x| over the full-range channels
// the buffer has, NaN left out.
std::vector<double> linkedPeaksOf (const juce::AudioBuffer<double>& buffer, const std::vector<int>& fullRange)
{
    // The running peak must be the first argument of std::max below: a comparison with NaN is
    // false, so the first argument is returned and the NaN is dropped.
    std::vector<double> peaks ((size_t) buffer.getNumSamples(), 0.0);
    for (const auto ch : fullRange)
        if (ch < buffer.getNumChannels())
            for (int j = 0; j < buffer.getNumSamples(); ++j)
                peaks[(size_t) j] = std::max (peaks[(size_t) j], std::abs (buffer.getSample (ch, j)));
    return peaks;
}

// Both NaN, or within the tolerance.
double deviation (double a, double b)
{
    // A NaN on one side only counts as an infinite deviation, so it cannot slip past the
    // tolerance.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0.0 : std::numeric_limits<double>::infinity();
    // Equal infinities have to be caught before the subtraction, which would give NaN; std::max in
    // the callers would then ignore it.
    if (a == b)
        return 0.0;
    return std::abs (a - b);
}

juce::AudioBuffer<double> slice (const juce::AudioBuffer<double>& source, int start, int length)
{
    // A copy of its own, because processing works in place: each implementation needs the
    // untouched input.
    juce::AudioBuffer<double> part (source.getNumChannels(), length);
    for (int ch = 0; ch < source.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, source, ch, start, length);
    return part;
}

// A full-scale square wave: its peak is 1 on every sample.
juce::AudioBuffer<double> fullScaleSquare (int channels, int samples)
{
    juce::AudioBuffer<double> buffer (channels, samples);
    // The sign flips every 40 samples, but the magnitude does not, so the wanted reduction is
    // constant and the smoothing can settle on it.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (i / 40) % 2 == 0 ? 1.0 : -1.0);
    return buffer;
}
} // namespace

//--------------------------------------------------------------------------------------------------
TEST (TavrinStabiliser, FollowsItsFormulasForEveryLayoutAndSetting)
{
    const struct Case
    {
        const char* name;
        std::vector<int> list;
        int channels;
        // Grip moves in a straight line from gripFrom to gripTo over the material, updated once
        // per block; the ceiling stays put.
        float gripFrom, gripTo, ceilingDb;
        double nonFiniteEvery = 0.0;
        double silentFrom = 1.0;   // the fraction of the material after which it falls silent
    } cases[] {
        { "stereo, soft grip", { 0, 1 }, 2, 0.0f, 0.0f, -1.0f },
        { "5.1 without its LFE, full grip", { 0, 1, 2, 4, 5 }, 6, 1.0f, 1.0f, -6.0f },
        { "mono, grip moving", { 0 }, 1, 0.0f, 1.0f, 0.0f },
        { "listed channel the buffer lacks", { 0, 1, 7 }, 2, 0.35f, 0.35f, -3.0f },
        { "18 channels, only 16 taken", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }, 18, 0.5f, 0.2f, -12.0f },
        { "knee below the floor: silence is reduced", { 0, 1 }, 2, 0.0f, 0.0f, -160.0f },
        { "reductions past 100 dB mute", { 0, 1 }, 2, 0.5f, 0.5f, -110.0f },
        { "NaN and infinite samples", { 0, 1 }, 2, 0.7f, 0.1f, -2.0f, 3000.0 },
        { "released into silence", { 0, 1 }, 2, 1.0f, 1.0f, -1.0f, 0.0, 0.4 },
    };
    // Sizes at and next to 64 put block ends on, just before and just after a chunk's end. The
    // cycle adds up to 7117 samples, no multiple of 64, so it meets the material at shifting
    // places.
    const int blockSizes[] { 4096, 1, 63, 64, 65, 777, 2048, 3 };
    constexpr int totalSamples = 8 * 48000 / 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto input = programme (c.channels, totalSamples, 7, c.nonFiniteEvery);
        // A silentFrom of 0.4 silences everything from sample 76,800 on; the default of 1 clears
        // zero samples.
        const auto silentStart = (int) (c.silentFrom * totalSamples);
        input.clear (silentStart, totalSamples - silentStart);

        TavrinStabiliser stabiliser;
        stabiliser.prepare (splitOf (c.list, c.channels), rate8x);
        LiteralStabiliser literal (c.list, rate8x);

        double worstAudio = 0.0, worstCurve = 0.0;
        int start = 0;
        for (int block = 0; start < totalSamples; ++block)
        {
            const auto n = std::min (blockSizes[block % 8], totalSamples - start);
            const auto grip = c.gripFrom + (c.gripTo - c.gripFrom) * (float) start / (float) totalSamples;

            auto ours = slice (input, start, n);
            auto theirs = slice (input, start, n);
            // No reduction is negative, so an entry the call fails to write stays at -1 and shows
            // up as a deviation.
            std::vector<float> curve ((size_t) n, -1.0f), expectedCurve ((size_t) n, -1.0f);

            stabiliser.setGripCeiling (grip, c.ceilingDb);
            stabiliser.process (ours, n, curve.data());
            literal.set (grip, c.ceilingDb);
            literal.process (theirs, n, expectedCurve.data());

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    worstAudio = std::max (worstAudio, deviation (ours.getSample (ch, i), theirs.getSample (ch, i)));
            for (int i = 0; i < n; ++i)
                worstCurve = std::max (worstCurve, deviation (curve[(size_t) i], expectedCurve[(size_t) i]));
            start += n;
        }

        EXPECT_LE (worstAudio, 1e-9);
        EXPECT_LE (worstCurve, 1e-9);
        EXPECT_NEAR (stabiliser.maxGainReduction, literal.maxGr, 1e-9);
        // Guards against an empty pass: if the material never caused a reduction, both sides would
        // agree without testing anything.
        EXPECT_GT (literal.maxGr, 0.001f) << "the material must reach the knee";
    }
}

// The chunks run as a pipeline (the next one's reductions wanted, the previous one's gains applied
// while one is smoothed) and their loops are built for wider vectors; none of that may move one
// bit of the audio, the curve or the largest reduction, whether the peaks are measured here or
// handed over, with or without the curve, heard or not, and for every way the blocks fall on the
// chunks.
TEST (TavrinStabiliser, GivesTheSameBitsAsWhenItWorkedAChunkAtATime)
{
    const struct Case
    {
        const char* name;
        std::vector<int> list;
        int channels;
        float gripFrom, gripTo, ceilingDb;
        double nonFiniteEvery = 0.0;
        double scale = 1.0;        // denormal material comes from a tiny scale
        double silentFrom = 1.0;
    } cases[] {
        { "stereo, soft grip", { 0, 1 }, 2, 0.0f, 0.0f, -1.0f },
        { "stereo, hot", { 0, 1 }, 2, 0.5f, 0.5f, -12.0f },
        { "5.1 without its LFE, grip moving", { 0, 1, 2, 4, 5 }, 6, 1.0f, 0.0f, -6.0f },
        { "mono", { 0 }, 1, 0.2f, 0.2f, 0.0f },
        { "listed channel the buffer lacks", { 0, 1, 7 }, 2, 0.35f, 0.35f, -3.0f },
        { "knee below the floor", { 0, 1 }, 2, 0.0f, 0.0f, -160.0f },
        { "reductions past 100 dB mute", { 0, 1 }, 2, 0.5f, 0.5f, -110.0f },
        { "NaN and infinite samples", { 0, 1 }, 2, 0.7f, 0.1f, -2.0f, 700.0 },
        { "denormal material", { 0, 1 }, 2, 0.0f, 0.0f, -24.0f, 0.0, 1.0e-310 },
        { "grip past 1: the release grows", { 0, 1 }, 2, 1.2f, 1.2f, -6.0f },
        { "released into silence", { 0, 1, 2, 4, 5 }, 6, 1.0f, 1.0f, -1.0f, 0.0, 1.0, 0.4 },
    };
    // Besides 63, 64 and 65 there are sizes around two and three chunks: 127, 128, 129 and 191,
    // which is two chunks and 63 samples. They cover short remainders after one or more full
    // chunks.
    const int blockSizes[] { 4096, 1, 63, 64, 65, 127, 128, 129, 777, 2048, 3, 191 };
    constexpr int totalSamples = 8 * 48000 / 4;

    for (const auto& c : cases)
        for (int mode = 0; mode < 12; ++mode)
        {
            // The last modes follow the look-ahead envelope over the handed-over peaks as well,
            // which must change nothing of the stabiliser's and give the envelope's own values.
            const bool follows = mode >= 8;
            // The mode is read as bits: 1 hands over the peaks, 2 asks for the curve, 4 leaves the
            // audio unchanged. Mode 6, for instance, measures its own peaks, writes the curve and
            // is not heard. From 8 on the peaks are handed over whatever the lowest bit says.
            const bool linked = follows || (mode & 1) != 0, withCurve = (mode & 2) != 0, heard = (mode & 4) == 0;
            SCOPED_TRACE (juce::String (c.name) + (linked ? ", peaks handed over" : "") + (withCurve ? ", curve" : "")
                          + (heard ? "" : ", not heard") + (follows ? ", envelope followed" : ""));
            LookaheadDetector detector;
            detector.prepare (rate8x);
            // Two followers from the same detector: one goes through the stabiliser, the other is
            // run on its own to give the expected values.
            auto envelope = detector.follower(), expectedEnvelope = detector.follower();
            int mismatchedEnvelopes = 0;
            auto input = programme (c.channels, totalSamples, 11, c.nonFiniteEvery);
            input.applyGain (c.scale);
            const auto silentStart = (int) (c.silentFrom * totalSamples);
            input.clear (silentStart, totalSamples - silentStart);

            const auto split = splitOf (c.list, c.channels);
            TavrinStabiliser stabiliser;
            stabiliser.prepare (split, rate8x);
            ChunkAtATimeStabiliser reference (c.list, rate8x);

            int start = 0, mismatchedBlocks = 0;
            for (int block = 0; start < totalSamples; ++block)
            {
                const auto n = std::min (blockSizes[block % 12], totalSamples - start);
                // Every fifth block asks for 7 samples past the buffer's end, so the handling of
                // that tail is compared as well.
                const auto asked = block % 5 == 4 ? n + 7 : n;   // more than the buffer holds
                const auto grip = c.gripFrom + (c.gripTo - c.gripFrom) * (float) start / (float) totalSamples;

                auto ours = slice (input, start, n);
                auto theirs = slice (input, start, n);
                // Must be taken before process() runs, since that overwrites the samples the peaks
                // are measured from.
                const auto peaks = linkedPeaksOf (ours, split.fullRange);
                std::vector<float> curve ((size_t) asked, -1.0f), expectedCurve ((size_t) asked, -1.0f);

                stabiliser.setGripCeiling (grip, c.ceilingDb);
                reference.setGripCeiling (grip, c.ceilingDb);
                auto* curveOut = withCurve ? curve.data() : nullptr;
                if (follows)
                {
                    // The peaks the call is told of, past the buffer too: followed in place.
                    auto followedPeaks = peaks;
                    followedPeaks.resize ((size_t) asked, 0.5);
                    std::vector<double> expected ((size_t) asked);
                    // The expected envelope has to be computed first and into another array: the
                    // call below uses followedPeaks both as input and as output, and destroys the
                    // peaks.
                    expectedEnvelope.follow (followedPeaks.data(), expected.data(), asked);
                    stabiliser.process (ours, asked, followedPeaks.data(), curveOut, heard, &envelope, followedPeaks.data());
                    // Adds 1 unless the envelope matches bit for bit over the whole requested
                    // length and the follower's state after the block does too.
                    mismatchedEnvelopes += std::memcmp (followedPeaks.data(), expected.data(), sizeof (double) * (size_t) asked) == 0
                                           && sameBits (envelope.value, expectedEnvelope.value) ? 0 : 1;
                }
                else if (linked)
                    stabiliser.process (ours, asked, peaks.data(), curveOut, heard);
                else
                    stabiliser.process (ours, asked, curveOut, heard);
                reference.process (theirs, asked, withCurve ? expectedCurve.data() : nullptr, heard);

                bool same = sameBits (stabiliser.maxGainReduction, reference.maxGainReduction);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        same = same && sameBits (ours.getSample (ch, i), theirs.getSample (ch, i));
                for (size_t i = 0; i < curve.size(); ++i)
                    same = same && sameBits (curve[i], expectedCurve[i]);
                mismatchedBlocks += same ? 0 : 1;

                // Clearing both maxima every third block lets smaller reductions be compared later
                // on; otherwise one early loud stretch would hide them for the rest of the run.
                if (block % 3 == 2)
                    stabiliser.maxGainReduction = reference.maxGainReduction = 0.0f;
                start += n;
            }
            EXPECT_EQ (mismatchedBlocks, 0);
            EXPECT_EQ (mismatchedEnvelopes, 0);
            EXPECT_TRUE (sameBits (stabiliser.maxGainReduction, reference.maxGainReduction));
        }
}

TEST (TavrinStabiliser, SettlesOnTheReductionItsKneeAsksFor)
{
    // Ceiling -1 dB and a steady full-scale peak (0 dB): inside the 4.8 dB knee at Grip 0, on the
    // straight line above it at higher Grip.
    const struct { float grip; double expectedDb; } cases[] {
        { 0.0f, (0.0 - (-1.0 - 2.4)) * (0.0 - (-1.0 - 2.4)) / (2.0 * 4.8) },   // 1.2042 dB
        { 1.0f, 0.0 - (-1.0 - 6.0) },                                          // 7 dB
        { 0.5f, 0.0 - (-1.0 - 3.0) },                                          // the knee, 3 dB, ends at -2.5
    };

    for (const auto& c : cases)
    {
        TavrinStabiliser stabiliser;
        stabiliser.prepare (splitOf ({ 0, 1 }, 2), rate8x);
        // 4096 samples are over a thousand attack time constants of 3.84 samples, so the last
        // curve value is the settled one.
        auto buffer = fullScaleSquare (2, 4096);
        std::vector<float> curve (4096);
        stabiliser.setGripCeiling (c.grip, -1.0f);
        stabiliser.process (buffer, 4096, curve.data());

        EXPECT_NEAR (curve.back(), c.expectedDb, 1e-5) << "grip " << c.grip;
        // Channel 1 is checked at a sample whose input magnitude is 1, so the output magnitude is
        // the gain itself: 7 dB leaves about 0.447.
        EXPECT_NEAR (std::abs (buffer.getSample (1, 4095)), std::pow (10.0, -c.expectedDb / 20.0), 1e-9);
        EXPECT_NEAR (stabiliser.maxGainReduction, c.expectedDb, 1e-5);
    }
}

TEST (TavrinStabiliser, KneeMeetsTheStraightLineAtBothEnds)
{
    // (grip, ceiling): threshold T = ceiling - 6 grip, knee width W = 4.8 - 3.6 grip.
    const struct { float grip, ceilingDb; double levelDb, expectedDb; } cases[] {
        { 0.0f, -1.0f, -3.4, 0.0 },               // T - W/2
        { 0.0f, -1.0f, 1.4, 2.4 },                // T + W/2: W/2
        { 0.0f, -1.0f, -1.0, 4.8 / 8.0 },         // at T the knee gives W/8
        { 0.0f, -1.0f, -20.0, 0.0 },
        { 0.0f, -1.0f, 6.0, 7.0 },
        { 1.0f, -1.0f, -7.6, 0.0 },
        { 1.0f, -1.0f, -6.4, 0.6 },
        { 0.5f, -6.0f, -9.0, 1.5 * 1.5 / 6.0 },   // T = -9, W = 3: 1.5 dB into the knee
        { 0.5f, -6.0f, 0.0, 9.0 },
    };

    for (const auto& c : cases)
    {
        TavrinStabiliser stabiliser;
        stabiliser.prepare (splitOf ({ 0 }, 1), rate8x);
        stabiliser.setGripCeiling (c.grip, c.ceilingDb);
        // The curve is asked directly, without audio or smoothing, so an error here lies in the
        // threshold, the width or the knee formula.
        EXPECT_NEAR (stabiliser.softKnee (c.levelDb), c.expectedDb, 1e-6)
            << "grip " << c.grip << " ceiling " << c.ceilingDb << " level " << c.levelDb;
    }
}

TEST (TavrinStabiliser, ReleasesByItsCoefficientAndAppliesNoGainFromAThousandthOfADbDown)
{
    for (const auto grip : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (grip);
        TavrinStabiliser stabiliser;
        stabiliser.prepare (splitOf ({ 0 }, 1), rate8x);
        stabiliser.setGripCeiling (grip, -1.0f);

        auto loud = fullScaleSquare (1, 1024);
        std::vector<float> curve (1024);
        stabiliser.process (loud, 1024, curve.data());

        // Below the knee (-40 dBFS) the reduction only decays: by the release coefficient per sample.
        const auto release = std::exp (-1.0 / ((50.0 - 45.0 * grip) * 384.0));
        // Solves last × release^n = 0.0005 for n, so the decay passes 0.001 dB and goes on to half
        // of it. At grip 1 the start is 7 dB and n is about 18,330, with roughly the last 1330
        // samples under the limit.
        const auto released = (int) std::ceil (std::log (0.0005 / curve.back()) / std::log (release)) + 1;
        juce::AudioBuffer<double> quiet (1, released);
        for (int i = 0; i < released; ++i)
            quiet.setSample (0, i, 0.01 * std::sin (0.01 * i));
        const auto before = quiet;
        std::vector<float> tail ((size_t) released);
        stabiliser.process (quiet, released, tail.data());

        // The first quiet sample is one release step below the last loud one, which shows the
        // reduction carries on across calls.
        EXPECT_NEAR (tail[0] / curve.back(), release, 1e-6);
        int applied = 0, untouched = 0;
        for (int i = 0; i < released; ++i)
        {
            if (i > 0)
            {
                ASSERT_NEAR (tail[(size_t) i] / tail[(size_t) i - 1], release, 1e-5) << i;
            }
            const auto x = before.getSample (0, i), y = quiet.getSample (0, i);
            // The curve is a float copy of the reduction, so close to 0.001 it cannot tell which
            // side the stabiliser saw. Samples between 0.00099 and 0.00101 are left unjudged.
            if (tail[(size_t) i] < 0.00099f)
            {
                ASSERT_EQ (y, x) << i;
                ++untouched;
            }
            else if (tail[(size_t) i] > 0.00101f)
            {
                ASSERT_NEAR (y, x * std::pow (10.0, -tail[(size_t) i] / 20.0), 1e-9) << i;
                ++applied;
            }
        }
        // Both counts must be above 0, or one half of the check never ran.
        EXPECT_GT (applied, 0);
        EXPECT_GT (untouched, 0);
    }
}

TEST (TavrinStabiliser, LfeKeepsItsSamplesWhileTheFullRangeChannelsAreAttenuated)
{
    TavrinStabiliser stabiliser;
    stabiliser.prepare (ChannelSplit::fromChannelSet (juce::AudioChannelSet::create5point1()), rate8x);
    // Threshold -12 dB with a 1.2 dB knee: a full-scale peak lies well above the knee and asks for
    // 12 dB, leaving about 0.251.
    stabiliser.setGripCeiling (1.0f, -6.0f);

    auto buffer = fullScaleSquare (6, 2048);
    const auto before = buffer;
    stabiliser.process (buffer, 2048, nullptr);

    const auto layout = juce::AudioChannelSet::create5point1();
    for (int ch = 0; ch < 6; ++ch)
    {
        // The LFE is found by its channel type, so the test does not depend on its position in the
        // layout.
        const bool lfe = layout.getTypeOfChannel (ch) == juce::AudioChannelSet::LFE;
        for (int i = 0; i < 2048; ++i)
        {
            if (lfe)
            {
                ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i)) << i;
            }
            else if (i > 100)
            {
                // The first samples are skipped while the attack settles; after 100 of them, some
                // 26 time constants, what is left is far below the tolerance.
                ASSERT_NEAR (std::abs (buffer.getSample (ch, i)), std::pow (10.0, -12.0 / 20.0), 1e-6) << ch << " " << i;
            }
        }
    }
}

TEST (TavrinStabiliser, ChannelsTheBufferLacksAreIgnored)
{
    TavrinStabiliser listed, exact;
    // The list names channel 9 while the buffer has two channels. Output and maximum must equal
    // those of a list without it, exactly and not just closely.
    listed.prepare (splitOf ({ 0, 1, 9 }, 10), rate8x);
    exact.prepare (splitOf ({ 0, 1 }, 2), rate8x);

    auto a = programme (2, 20000, 3);
    auto b = a;
    for (auto* s : { &listed, &exact })
        s->setGripCeiling (0.6f, -3.0f);
    listed.process (a, 20000, nullptr);
    exact.process (b, 20000, nullptr);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
    EXPECT_EQ (listed.maxGainReduction, exact.maxGainReduction);
}

TEST (TavrinStabiliser, WithNothingToMeasureItOnlyZeroesTheCurve)
{
    const struct { const char* name; std::vector<int> list; int bufferChannels; } cases[] {
        { "empty list", {}, 2 },
        { "buffer without channels", { 0, 1 }, 0 },
    };

    for (const auto& c : cases)
    {
        TavrinStabiliser stabiliser;
        stabiliser.prepare (splitOf (c.list, 2), rate8x);
        // Threshold -30 dB: if the full-scale input were measured after all, the reduction would
        // be 30 dB and could not be missed.
        stabiliser.setGripCeiling (1.0f, -24.0f);

        auto buffer = c.bufferChannels > 0 ? fullScaleSquare (c.bufferChannels, 512) : juce::AudioBuffer<double> (0, 512);
        const auto before = buffer;
        // Filled with 7 so that zeros afterwards prove the call wrote the curve.
        std::vector<float> curve (512, 7.0f);
        stabiliser.process (buffer, 512, curve.data());

        EXPECT_TRUE (std::all_of (curve.begin(), curve.end(), [] (float v) { return v == 0.0f; })) << c.name;
        for (int ch = 0; ch < c.bufferChannels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i)) << c.name;
        EXPECT_EQ (stabiliser.maxGainReduction, 0.0f) << c.name;
    }
}

TEST (TavrinStabiliser, AudioIsTheSameWithOrWithoutTheCurve)
{
    TavrinStabiliser withCurve, without;
    for (auto* s : { &withCurve, &without })
        s->prepare (splitOf ({ 0, 1 }, 2), rate8x);

    auto a = programme (2, 100000, 11);
    auto b = a;
    std::vector<float> curve (4096);
    for (int start = 0; start < 100000; start += 4096)
    {
        // 100,000 samples make 24 full blocks and a last one of 1696, and the state of both
        // instances carries through all of them.
        const auto n = std::min (4096, 100000 - start);
        auto blockA = slice (a, start, n), blockB = slice (b, start, n);
        for (auto* s : { &withCurve, &without })
            s->setGripCeiling (0.8f, -1.0f);
        withCurve.process (blockA, n, curve.data());
        without.process (blockB, n, nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (blockA.getSample (ch, i), blockB.getSample (ch, i));
    }
    EXPECT_EQ (withCurve.maxGainReduction, without.maxGainReduction);
    // Equal output would prove little if nothing had been reduced, so more than 1 dB is required.
    EXPECT_GT (withCurve.maxGainReduction, 1.0f);
}

TEST (TavrinStabiliser, LargestReductionOnlyGrowsUntilTheCallerClearsIt)
{
    TavrinStabiliser stabiliser;
    stabiliser.prepare (splitOf ({ 0 }, 1), rate8x);
    stabiliser.setGripCeiling (1.0f, -1.0f);

    auto loud = fullScaleSquare (1, 2048);
    stabiliser.process (loud, 2048, nullptr);
    const auto peak = stabiliser.maxGainReduction;
    EXPECT_NEAR (peak, 7.0f, 1e-4);

    // Half scale (-6 dB) asks for a smaller reduction: the held maximum stays.
    juce::AudioBuffer<double> half (1, 20000);
    // Processing overwrites the buffer, so it has to be refilled before each run; otherwise the
    // second run would start from attenuated samples.
    auto halfScale = [&half] { std::fill (half.getWritePointer (0), half.getWritePointer (0) + 20000, 0.5); };
    std::vector<float> curve (20000);
    halfScale();
    stabiliser.process (half, 20000, curve.data());
    EXPECT_EQ (stabiliser.maxGainReduction, peak);

    stabiliser.maxGainReduction = 0.0f;
    halfScale();
    stabiliser.process (half, 20000, curve.data());
    // The first run ends still about 0.0002 dB above its target, since 20,000 samples are only
    // some 10 release time constants. The reduction keeps falling in this run, so its first value
    // is the largest.
    EXPECT_NEAR (stabiliser.maxGainReduction, curve.front(), 1e-6);
    // Half scale is -6.02 dB, above the knee's end at -6.4, so the straight line from threshold -7
    // applies: about 0.98 dB.
    EXPECT_NEAR (curve.back(), 20.0 * std::log10 (0.5) + 7.0, 1e-5);
}

TEST (TavrinStabiliser, ProcessingNeverAllocates)
{
    TavrinStabiliser stabiliser;
    stabiliser.prepare (splitOf ({ 0, 1, 2, 4, 5 }, 6), rate8x);
    auto buffer = programme (6, 4096, 5, 500.0);
    std::vector<float> curve (4096);

    // Counted only after prepare(), the buffer and the curve have taken their memory, so the
    // difference belongs to setGripCeiling() and process() alone.
    const auto before = allocationsOnThisThread();
    for (int block = 0; block < 16; ++block)
    {
        // Grip changes on each block and the curve is asked for on every other one, so recomputing
        // the settings and both forms of the call fall under the count, on input that holds NaN
        // and infinite samples.
        stabiliser.setGripCeiling ((float) block / 16.0f, -1.0f);
        stabiliser.process (buffer, 4096, block % 2 == 0 ? curve.data() : nullptr);
    }
    EXPECT_EQ (allocationsOnThisThread() - before, 0);
}
