/*
 * Checks an 8x oversampler against a slow reference cascade and against properties any correct
 * half-band design has: delay, gain, image and alias rejection, and staying within its buffers. A
 * caller installs coefficients, prepares for a largest block and channel count, then calls
 * processUp, which fills the 8x buffer, and processDown, which reads that buffer back to base
 * rate. Filter histories live in the object between blocks, so the tests feed ragged block lengths
 * and compare against a reference that carries its own histories. The helpers in the unnamed
 * namespace supply noise, taps, round trips and single-frequency measurements.
 */
#include "engine/HalfBandCoefficients.h"
#include "engine/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using Signal = std::vector<double>;

constexpr double pi = 3.14159265358979323846;

//--------------------------------------------------------------------------------------------------
// The cascade written the slow, obvious way: every history holds N values newest first and shifts
// by one place per input, and every tap is multiplied, zeros included. The down stage takes its
// output right after the first sample of each pair has come in (the even phase), which is what
// keeps the round trip a whole number of base-rate samples.
namespace literal
{
// One factor-of-two stage working in both directions from the same taps. Each channel has separate
// up and down histories, so running one direction never disturbs the other, and a call continues
// from where the previous one for that channel stopped.
struct Stage
{
    Signal h;
    std::vector<Signal> upHistory, downHistory;

    Stage (const double* taps, int numTaps, int channels)
        : h (taps, taps + numTaps),
          upHistory ((size_t) channels, Signal ((size_t) numTaps, 0.0)),
          downHistory ((size_t) channels, Signal ((size_t) numTaps, 0.0))
    {
    }

    // Shifts from the back because source and destination overlap: copying forwards would smear
    // x[0] over the whole history. The oldest value falls off the end.
    static void push (Signal& x, double s)
    {
        std::copy_backward (x.begin(), x.end() - 1, x.end());
        x[0] = s;
    }

    // Splits the filter into its two phases instead of inserting zeros. With 65 taps the even sum
    // uses h[0] to h[64] (33 taps) and the odd sum h[1] to h[63] (32 taps), both over the same
    // input history. One input therefore gives two outputs, even phase first.
    Signal up (int channel, const Signal& in)
    {
        auto& x = upHistory[(size_t) channel];
        const auto n = (int) h.size();
        Signal out;
        for (auto s : in)
        {
            push (x, s);
            auto even = 0.0, odd = 0.0;
            for (int k = 0; k <= (n - 1) / 2; ++k)
                even += h[(size_t) (2 * k)] * x[(size_t) k];
            for (int k = 0; k <= (n - 3) / 2; ++k)
                odd += h[(size_t) (2 * k + 1)] * x[(size_t) k];
            // The factor 2 makes up for the zero that upsampling puts between samples, which would
            // otherwise halve the level.
            out.push_back (2.0 * even);
            out.push_back (2.0 * odd);
        }
        return out;
    }

    // Halves the rate with the full filter. The second sample of a pair yields no output of its
    // own but must still enter the history, because the next pair's sum reads it.
    Signal down (int channel, const Signal& in)
    {
        auto& x = downHistory[(size_t) channel];
        Signal out;
        // Written as i + 1 < size rather than i < size - 1, since the unsigned subtraction would
        // wrap round for an empty block.
        for (size_t i = 0; i + 1 < in.size(); i += 2)
        {
            push (x, in[i]);
            auto y = 0.0;
            for (size_t j = 0; j < h.size(); ++j)
                y += h[j] * x[j];
            out.push_back (y);
            push (x, in[i + 1]);
        }
        return out;
    }
};

// Chains the three stages to reach 8x. The taps lie end to end in one table of 65 + 49 + 33 = 147
// values, which is where the offsets 65 and 114 come from. Going down runs the stages in reverse,
// so each one works at the same rate in both directions.
struct Cascade
{
    Stage s1, s2, s3;

    Cascade (const double* c, int channels)
        : s1 (c, 65, channels), s2 (c + 65, 49, channels), s3 (c + 114, 33, channels)
    {
    }

    Signal up (int channel, const Signal& in)     { return s3.up (channel, s2.up (channel, s1.up (channel, in))); }
    Signal down (int channel, const Signal& in)   { return s1.down (channel, s2.down (channel, s3.down (channel, in))); }
};
} // namespace literal

//--------------------------------------------------------------------------------------------------
Signal noise (juce::Random& random, int n)
{
    // Values lie in [-1, 1). The generator is passed by reference and advances with each call, so
    // successive blocks differ while a fixed seed keeps the run repeatable.
    Signal s ((size_t) n);
    for (auto& v : s)
        v = 2.0 * random.nextDouble() - 1.0;
    return s;
}

Signal channelOf (const juce::AudioBuffer<double>& buffer, int channel, int n)
{
    const auto* p = buffer.getReadPointer (channel);
    return Signal (p, p + n);
}

// Lengths that differ give infinity, so a block of the wrong size fails against any tolerance
// instead of being compared over its common part.
double largestDifference (const Signal& a, const Signal& b)
{
    auto worst = a.size() == b.size() ? 0.0 : HUGE_VAL;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

// Any taps at all, with exact zeros where they make a branch start late, end early or vanish,
// and one poisoned value after the 147 that must never be read.
std::vector<double> arbitraryCoefficients()
{
    // A fixed seed gives the same taps in each run. Their lack of symmetry matters: with the
    // designed table, a reversed tap order would go unnoticed.
    juce::Random random (7);
    std::vector<double> c (HalfBandOversampler::numCoefficients + 1);
    for (auto& v : c)
        v = 0.1 * (random.nextDouble() - 0.5);   // small enough that no stage gains much

    c[0] = c[2] = 0.0;                 // stage 1, even branch starts two taps late
    // Tap 47 is the last odd tap of the 49 in stage 2, since the odd branch covers 1, 3, up to 47.
    c[65 + 47] = 0.0;                  // stage 2, odd branch ends a tap early
    // Clears taps 1, 3, up to 31 of the 33, so every second sample the reference's last up stage
    // produces is zero.
    for (int k = 1; k < 33; k += 2)    // stage 3, no odd branch at all
        c[(size_t) (114 + k)] = 0.0;
    c.back() = std::numeric_limits<double>::quiet_NaN();
    return c;
}

// Copies the table into a vector so that it can sit in the same case list as the arbitrary taps.
std::vector<double> designedCoefficients()
{
    const auto& table = halfBandCoefficients();
    return { table.begin(), table.end() };
}

// Runs a base-rate signal up and straight back down in blocks; returns the base-rate output.
Signal roundTrip (HalfBandOversampler& os, const Signal& in, int blockSize)
{
    // The buffer serves as input and output: processUp reads it, then processDown overwrites it.
    // The oversampler is not reset here, so a caller that wants a clean response must pass one
    // without history.
    juce::AudioBuffer<double> block (1, blockSize);
    Signal out;
    for (size_t start = 0; start < in.size(); start += (size_t) blockSize)
    {
        // The last block may be shorter. With 256 samples and blocks of 7, 36 full blocks cover
        // 252 and the final one holds 4.
        const auto n = (int) std::min ((size_t) blockSize, in.size() - start);
        block.clear();
        block.copyFrom (0, 0, in.data() + start, n);
        os.processUp (block, n);
        os.processDown (block, n);
        const auto* p = block.getReadPointer (0);
        out.insert (out.end(), p, p + n);
    }
    return out;
}

// Installs the designed taps and then prepares, leaving the histories empty and the object ready
// for its first block.
HalfBandOversampler preparedWithDesign (int blockSize, int channels, double rate = 48000.0)
{
    HalfBandOversampler os;
    os.setCoefficients (halfBandCoefficients().data());
    os.prepare (blockSize, channels, rate);
    return os;
}

// Evaluates the Fourier sum at a single frequency, given as a fraction of the response's own
// sample rate. At 0 it reduces to the absolute sum of the samples, the DC gain. The response must
// have died out within the vector, or the cut tail distorts the result.
double magnitudeAt (const Signal& response, double cyclesPerSample)
{
    std::complex<double> sum;
    for (size_t t = 0; t < response.size(); ++t)
        sum += response[t] * std::polar (1.0, -2.0 * pi * cyclesPerSample * (double) t);
    return std::abs (sum);
}

// A gain of 0.5 gives about -6.02 dB. A gain of exactly zero gives minus infinity, which, once
// negated as a rejection, cannot lower a minimum.
double decibels (double gain)   { return 20.0 * std::log10 (gain); }
} // namespace

//==================================================================================================
TEST (HalfBandOversampler, MatchesTheLiteralCascadeOverAnyBlockSequence)
{
    // Both ways of starting over are exercised, since each must clear the histories in both
    // directions.
    enum class Restart { reset, prepare };
    // The block lists mix the prepared maximum with very short blocks and, in the stereo case, an
    // empty one, so history has to survive blocks shorter than the filters.
    const struct
    {
        const char* name;
        std::vector<double> coefficients;
        int channels;
        std::vector<int> blocks;
        Restart restart;
    } cases[] {
        { "designed mono", designedCoefficients(), 1, { 64, 64, 64 }, Restart::reset },
        { "designed stereo, ragged", designedCoefficients(), 2, { 512, 1, 37, 0, 512, 3 }, Restart::prepare },
        { "arbitrary taps", arbitraryCoefficients(), 3, { 5, 128, 17, 1, 128 }, Restart::reset },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto maxBlock = *std::max_element (c.blocks.begin(), c.blocks.end());
        juce::Random random (42);

        HalfBandOversampler fast;
        fast.setCoefficients (c.coefficients.data());
        fast.prepare (maxBlock, c.channels, 48000.0);
        auto reference = literal::Cascade (c.coefficients.data(), c.channels);

        juce::AudioBuffer<double> input (c.channels, maxBlock), output (c.channels, maxBlock);

        // Captures by reference, so after the reference cascade is replaced further down, the same
        // lambda drives the new one. An ASSERT that fails in here leaves the lambda, not the whole
        // test.
        auto runBlocks = [&] (const std::vector<int>& blocks)
        {
            for (const auto n : blocks)
            {
                // Fills the full maximum length even for a short block, so samples beyond n are
                // noise rather than silence and reading them would change the result.
                for (int ch = 0; ch < c.channels; ++ch)
                    input.copyFrom (ch, 0, noise (random, maxBlock).data(), maxBlock);

                ASSERT_EQ (fast.processUp (input, n), 8 * n);
                auto& buffer8x = fast.getOversampledBuffer();
                // The reference advances its history with each call, so it has to be called
                // exactly once per channel and block to stay in step.
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_LE (largestDifference (channelOf (buffer8x, ch, 8 * n),
                                                  reference.up (ch, channelOf (input, ch, n))), 1.0e-12)
                        << "up, block of " << n << ", channel " << ch;

                // The way down on its own, from 8x content the way up did not make, as the
                // meter instance is driven.
                for (int ch = 0; ch < c.channels; ++ch)
                    buffer8x.copyFrom (ch, 0, noise (random, 8 * n).data(), 8 * n);
                fast.processDown (output, n);
                // The reference takes its input from buffer8x after processDown has run, so this
                // comparison depends on the way down leaving that content unchanged.
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_LE (largestDifference (channelOf (output, ch, n),
                                                  reference.down (ch, channelOf (buffer8x, ch, 8 * n))), 1.0e-12)
                        << "down, block of " << n << ", channel " << ch;
            }
        };

        runBlocks (c.blocks);

        // Starting over forgets every history.
        if (c.restart == Restart::reset)
            fast.reset();
        else
            fast.prepare (maxBlock, c.channels, 48000.0);
        // A new cascade starts with zeroed histories. Anything the fast version still remembered
        // would show in the following block.
        reference = literal::Cascade (c.coefficients.data(), c.channels);
        runBlocks ({ maxBlock });
    }
}

TEST (HalfBandOversampler, RoundTripDelaysAnImpulseByExactlyTheReportedLatency)
{
    // Each linear-phase stage delays by half its length, once up and once down: 64 samples at 2x,
    // 48 at 4x and 32 at 8x, which is 32 + 12 + 4 = 48 at the base rate. The figure holds even
    // before coefficients or prepare.
    EXPECT_EQ (HalfBandOversampler().getLatencySamples(), 48);

    // Rate and block size vary together because neither may influence the delay. A block of 1 and
    // a block of 7 also make the response cross many block borders.
    const struct { double rate; int block; } cases[] { { 44100.0, 64 }, { 48000.0, 7 }, { 96000.0, 512 }, { 192000.0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto os = preparedWithDesign (c.block, 1, c.rate);
        const auto latency = os.getLatencySamples();
        EXPECT_EQ (latency, 48);

        // The symmetry check reads up to index 48 + 48 = 96, so 256 samples leave ample room.
        Signal impulse (256, 0.0);
        impulse[0] = 1.0;
        const auto out = roundTrip (os, impulse, c.block);

        // Compares absolute values, so that a strong negative lobe would be found as the peak too.
        const auto peak = std::max_element (out.begin(), out.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - out.begin(), latency);
        EXPECT_GT (*peak, 0.9);

        // Symmetric about the peak: a pure delay of whole samples with no fractional part left over.
        for (int k = 1; k <= latency; ++k)
            EXPECT_NEAR (out[(size_t) (latency - k)], out[(size_t) (latency + k)], 1.0e-12) << "offset " << k;
    }
}

TEST (HalfBandOversampler, ConstantInputSettlesAtUnityInTheOversampledBufferAndAtTheOutput)
{
    constexpr int block = 64;
    auto os = preparedWithDesign (block, 2);
    juce::AudioBuffer<double> buffer (2, block);

    for (int i = 0; i < 4; ++i)   // the cascade's responses die out within one block
    {
        // Refilled on each pass because processDown has overwritten the buffer with its output.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0, block);
        os.processUp (buffer, block);

        // The way up spans 64/2 + 48/4 + 32/8 = 48 base-rate samples, and the way down as many. By
        // the fourth block of 64 both sets of histories hold settled values, so start-up samples
        // no longer enter the sums.
        if (i == 3)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (auto v : channelOf (os.getOversampledBuffer(), ch, 8 * block))
                    ASSERT_NEAR (v, 1.0, 1.0e-12);
        }

        os.processDown (buffer, block);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (auto v : channelOf (buffer, ch, block))
            EXPECT_NEAR (v, 1.0, 1.0e-12);
}

TEST (HalfBandOversampler, PassesSilenceUntilCoefficientsAreInstalled)
{
    enum class History { neverInstalled, installedThenCleared };

    // Clearing must lead to the same state as never having installed anything, so both paths share
    // the checks.
    for (const auto history : { History::neverInstalled, History::installedThenCleared })
    {
        HalfBandOversampler os;
        if (history == History::installedThenCleared)
        {
            os.setCoefficients (halfBandCoefficients().data());
            os.clearCoefficients();
        }
        // Preparing allocates for 64 samples and two channels, yet isReady stays false because
        // coefficients are still needed.
        os.prepare (64, 2, 48000.0);
        EXPECT_FALSE (os.isReady());

        // Whatever the block core left in the 8x buffer, the way up replaces it with silence.
        auto& buffer8x = os.getOversampledBuffer();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer8x.getWritePointer (ch), 1.0, 512);

        // One channel more than prepared, filled with ones, shows whether the oversampler touches
        // a channel outside its own count.
        juce::AudioBuffer<double> buffer (3, 64);
        for (int ch = 0; ch < 3; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0, 64);

        // The count is still 8 x 64 = 512 without coefficients, so a caller can carry on with its
        // 8x work on silence.
        EXPECT_EQ (os.processUp (buffer, 64), 512);
        EXPECT_EQ (buffer8x.getMagnitude (0, 512), 0.0);

        // Filled again, because the silence left by the way up would make the next check pass
        // without proving anything.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer8x.getWritePointer (ch), 1.0, 512);
        os.processDown (buffer, 64);
        EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0);
        EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0);
        EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 1.0) << "only the prepared channels belong to the oversampler";
    }
}

TEST (HalfBandOversampler, StaysInsideItsBuffersWhateverTheCallerPasses)
{
    // A marker that neither the zero input nor its filtered result can produce, so any sample that
    // still holds it was not written.
    constexpr double untouched = 5.0;

    // The expected count is 8 times the smallest of the request, the prepared block and the buffer
    // length, and never below zero. A request of 200 is cut to 64 and gives 512; a request of 64
    // with 16-sample buffers gives 128.
    const struct
    {
        const char* name;
        int inputChannels, inputSamples, outputChannels, outputSamples, numSamples, expected8x;
    } cases[] {
        { "no samples", 2, 64, 2, 64, 0, 0 },
        { "negative count", 2, 64, 2, 64, -5, 0 },
        { "longer than prepared", 2, 200, 2, 200, 200, 512 },
        { "fewer channels", 1, 64, 1, 64, 64, 512 },
        { "more channels", 4, 64, 4, 64, 64, 512 },
        { "short buffers", 2, 16, 2, 16, 64, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto os = preparedWithDesign (64, 2);
        auto& buffer8x = os.getOversampledBuffer();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer8x.getWritePointer (ch), untouched, 512);

        juce::AudioBuffer<double> input (c.inputChannels, c.inputSamples), output (c.outputChannels, c.outputSamples);
        input.clear();
        for (int ch = 0; ch < c.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), untouched, c.outputSamples);

        EXPECT_EQ (os.processUp (input, c.numSamples), c.expected8x);
        const auto written8x = c.expected8x;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Reads the whole 8x channel, so both the written part and the untouched rest are
            // checked.
            const auto s = channelOf (buffer8x, ch, 512);
            EXPECT_TRUE (std::all_of (s.begin(), s.begin() + written8x, [] (double v) { return v == 0.0; }))
                << "channel " << ch << " carries the (silent) input or silence where the input has no channel";
            EXPECT_TRUE (std::all_of (s.begin() + written8x, s.end(), [] (double v) { return v == untouched; }))
                << "channel " << ch << " written past the block";
        }

        os.processDown (output, c.numSamples);
        // Brings the count back to base rate: 128 / 8 = 16 samples for the short buffers.
        const auto written = written8x / 8;
        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            const auto s = channelOf (output, ch, c.outputSamples);
            const auto ours = ch < 2;
            // For the two prepared channels the check starts after the written part; for further
            // channels it covers everything. In the 200-sample case, samples 64 to 199 must still
            // hold the marker.
            EXPECT_TRUE (std::all_of (s.begin() + (ours ? written : 0), s.end(), [] (double v) { return v == untouched; }))
                << "output channel " << ch << " written where it should not be";
        }
    }

    // Before prepare there is nothing to write into.
    HalfBandOversampler unprepared;
    unprepared.setCoefficients (halfBandCoefficients().data());
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    // With nothing prepared the count is 0, and the way down must simply return.
    EXPECT_EQ (unprepared.processUp (buffer, 64), 0);
    unprepared.processDown (buffer, 64);
}

//==================================================================================================
TEST (HalfBandCoefficients, AreLinearPhaseHalfBandsWithUnityGainAtDc)
{
    const auto& c = halfBandCoefficients();
    size_t offset = 0;

    // The stages are stored one after another, so the running offset has to grow by each stage's
    // length in table order.
    for (const auto numTaps : HalfBandOversampler::stageTaps)
    {
        SCOPED_TRACE (numTaps);
        const auto* h = c.data() + offset;
        const auto centre = (numTaps - 1) / 2;

        // Compared exactly, not within a tolerance. The centre index (32, 24 or 16) is even, so
        // the even branch reduces to this one tap, and 2 x 0.5 = 1 makes it a pure delay.
        EXPECT_EQ (h[centre], 0.5);
        auto sum = 0.0;
        for (int k = 0; k < numTaps; ++k)
        {
            EXPECT_EQ (h[k], h[numTaps - 1 - k]) << "tap " << k;
            // Taps at an even distance from the centre are zero in a half-band filter. For 65 taps
            // that means 30 and 34, for example, but not 31 and 33.
            if (k != centre && (k - centre) % 2 == 0)
            {
                EXPECT_EQ (h[k], 0.0) << "tap " << k;
            }
            sum += h[k];
        }
        // With the centre at 0.5, the remaining taps add up to the other 0.5. Both up phases then
        // have unity gain, so a constant stays constant instead of alternating from sample to
        // sample.
        EXPECT_NEAR (sum, 1.0, 1.0e-15);
        offset += (size_t) numTaps;
    }
}

TEST (HalfBandCoefficients, KeepTheAudioBandFlatAndRejectImagesAndAliases)
{
    constexpr double rate = 48000.0, audioBand = 20000.0, oversampledRate = 8 * rate;
    constexpr int length = 128;   // base-rate samples; every response here is shorter

    // Base-rate impulse response of the whole round trip.
    auto os = preparedWithDesign (length, 1, rate);
    Signal impulse (length, 0.0);
    impulse[0] = 1.0;
    const auto roundTripResponse = roundTrip (os, impulse, length);

    auto passbandDeviation = 0.0;
    // Takes the absolute value in decibels, so a dip counts as much as a rise.
    for (double f = 0.0; f <= audioBand; f += 10.0)
        passbandDeviation = std::max (passbandDeviation, std::abs (decibels (magnitudeAt (roundTripResponse, f / rate))));

    // 8x impulse response of the way up; zero-stuffing by 8 gives it a gain of 8 at DC.
    os.reset();
    juce::AudioBuffer<double> block (1, length);
    block.clear();
    block.setSample (0, 0, 1.0);
    os.processUp (block, length);
    const auto upResponse = channelOf (os.getOversampledBuffer(), 0, 8 * length);

    // 8x impulse response of the way down, one phase of the decimation at a time.
    Signal downResponse (8 * length, 0.0);
    // Decimation keeps one sample in eight, so an impulse at a single position reveals just an
    // eighth of the filter. Impulses at positions 0 to 7 together fill in the rest.
    for (int phase = 0; phase < 8; ++phase)
    {
        // Each pass needs empty histories and an otherwise silent 8x buffer, or the previous
        // phase's impulse would be measured again.
        os.reset();
        os.getOversampledBuffer().setSample (0, phase, 1.0);
        os.processDown (block, length);
        // Output m belongs to 8x time 8m, so an impulse at the given phase is seen at lag 8m -
        // phase. With phase 3 and m = 1 that is lag 5; negative lags are skipped.
        for (int m = 0; m < length; ++m)
            if (8 * m >= phase)   // the way down never looks ahead of the sample it keeps
                downResponse[(size_t) (8 * m - phase)] = block.getSample (0, m);
    }

    // Images of the audio band land at k x 48 kHz +- f; the same bands fold into it on the way down.
    auto imageRejection = HUGE_VAL, aliasRejection = HUGE_VAL;
    for (int k = 1; k <= 4; ++k)
    {
        for (double f = 0.0; f <= audioBand; f += 25.0)
        {
            for (const auto image : { k * rate - f, k * rate + f })
            {
                // At 8x the highest representable frequency is 192 kHz, so for k = 4 the upper
                // image is dropped except at f = 0.
                if (image > oversampledRate / 2)
                    continue;
                // Dividing by 8 removes the DC gain of the zero-stuffed response. The way down has
                // unity gain and needs no such step. Keeping the minimum reports the worst
                // frequency.
                imageRejection = std::min (imageRejection, -decibels (magnitudeAt (upResponse, image / oversampledRate) / 8.0));
                aliasRejection = std::min (aliasRejection, -decibels (magnitudeAt (downResponse, image / oversampledRate)));
            }
        }
    }

    // Stored in the test report, so the measured margins can be read even when the limits are met.
    RecordProperty ("round_trip_passband_deviation_db", std::to_string (passbandDeviation));
    RecordProperty ("image_rejection_db", std::to_string (imageRejection));
    RecordProperty ("alias_rejection_db", std::to_string (aliasRejection));

    EXPECT_LE (passbandDeviation, 0.05);
    EXPECT_GE (imageRejection, 80.0);
    EXPECT_GE (aliasRejection, 80.0);
}

// Bringing 8x samples down straight from another buffer gives, bit for bit, what copying them into
// the 8x buffer and bringing that down gives, over ragged blocks and with the other buffer holding
// fewer channels than the oversampler (its own 8x buffer stands in beyond them).
TEST (HalfBandOversampler, BringingDownFromAnotherBufferEqualsCopyingItIn)
{
    constexpr int channels = 3, maxBlock = 512;
    const auto coefficients = designedCoefficients();
    HalfBandOversampler copied, direct;
    for (auto* o : { &copied, &direct })
    {
        o->setCoefficients (coefficients.data());
        o->prepare (maxBlock, channels, 48000.0);
    }

    juce::Random random (7);
    juce::AudioBuffer<double> outCopied (channels, maxBlock), outDirect (channels, maxBlock);
    for (const int n : { 512, 1, 37, 512, 3, 200 })
    {
        // One channel short on purpose, which forces the direct call to take its last channel from
        // its own 8x buffer.
        juce::AudioBuffer<double> source (channels - 1, 8 * n);
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            for (int j = 0; j < 8 * n; ++j)
                source.setSample (ch, j, 2.0 * random.nextDouble() - 1.0);
        // Both instances get the same sine in that last channel; without it their fallback content
        // could differ and the comparison would mean nothing.
        for (auto* o : { &copied, &direct })
            for (int j = 0; j < 8 * n; ++j)
                o->getOversampledBuffer().setSample (channels - 1, j, std::sin (0.01 * j));

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            copied.getOversampledBuffer().copyFrom (ch, 0, source, ch, 0, 8 * n);
        copied.processDown (outCopied, n);
        direct.processDown (source, outDirect, n);

        // Exact equality is required. Histories carry over between blocks, so a difference in one
        // block could also surface in a later one.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (outDirect.getSample (ch, i), outCopied.getSample (ch, i)) << n << " " << ch << " " << i;
    }
}
