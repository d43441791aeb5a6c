#include "engine/ReadoutMeter.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;   // deliberately not a divisor of the 100 ms loudness block

using Layout = juce::AudioChannelSet;

// A heap-held meter prepared for a layout, with the weighting the processor would hand it.
std::unique_ptr<ReadoutMeter> meterFor (const Layout& layout)
{
    auto meter = std::make_unique<ReadoutMeter>();
    const auto split = ChannelSplit::fromChannelSet (layout);
    const auto w = ReadoutMeter::weightingFor (layout, split);
    meter->prepare (split, w.groups, w.weights, rate);
    return meter;
}

// Sample n of channel c; the signal is the same for every run of the same case.
using Signal = std::function<double (int channel, std::int64_t n)>;

enum class Side { input, output };

void feed (ReadoutMeter& meter, int numChannels, double seconds, const Signal& signal, Side side,
           std::int64_t start = 0)
{
    juce::AudioBuffer<double> buffer (numChannels, hostBlock);
    const auto total = (std::int64_t) std::llround (seconds * rate);
    for (std::int64_t done = 0; done < total; done += hostBlock)
    {
        const auto n = (int) std::min<std::int64_t> (hostBlock, total - done);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal (c, start + done + i));
        if (side == Side::output)
            meter.measureOutput (buffer, n);
        else
            meter.accumulate (buffer, n);
    }
}

// |H| of one biquad at a frequency, straight from its coefficients.
double stageGain (const KWeightingFilter::Stage& s, double frequency)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
    const auto z2 = z1 * z1;
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

double weightingGain (double frequency)
{
    KWeightingFilter f;
    f.prepare (rate);
    return stageGain (f.getShelf(), frequency) * stageGain (f.getHighPass(), frequency);
}

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

//==================================================================================================
// Oversampled clipper statistics made by counting the samples of a synthesised signal, as the
// clipper counts what enters its curve.
KlevClipper::BlockStats statsOf (const std::vector<std::vector<double>>& channels, double ceiling)
{
    KlevClipper::BlockStats s;
    s.ceiling = ceiling;
    s.blockSamples = channels.empty() ? 0 : (std::int64_t) channels.front().size();
    for (const auto& ch : channels)
    {
        std::uint64_t clipped = 0;
        for (const auto x : ch)
        {
            s.peakIn = std::max (s.peakIn, std::abs (x));
            clipped += std::abs (x) > ceiling ? 1u : 0u;
        }
        s.clippedPerChannel.push_back (clipped);
        s.clippedSamples += clipped;
        s.totalSamples += ch.size();
    }
    return s;
}

enum class Shape { silence, sine, oneSidedSquare };

// One oversampled block of a shape of the given peak; the period (997 samples at 8x) is prime so
// that over many blocks every phase is visited evenly.
std::vector<double> shapeBlock (Shape shape, double peak, std::int64_t start, int length)
{
    constexpr int period = 997;
    std::vector<double> x ((size_t) length, 0.0);
    for (int i = 0; i < length; ++i)
    {
        const auto phase = (double) ((start + i) % period) / (double) period;
        if (shape == Shape::sine)
            x[(size_t) i] = peak * std::sin (2.0 * pi * phase);
        else if (shape == Shape::oneSidedSquare)
            x[(size_t) i] = phase < 0.5 ? peak : 0.0;
    }
    return x;
}

// Runs the clip measurement for some seconds with one shape per full-range channel.
void runClip (ReadoutMeter& meter, const std::vector<Shape>& shapes, double peakOverCeiling,
              double ceiling, double seconds)
{
    const auto oversampledBlock = 8 * hostBlock;
    const auto blocks = (int) std::llround (seconds * rate / hostBlock);
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<std::vector<double>> channels;
        for (const auto shape : shapes)
            channels.push_back (shapeBlock (shape, peakOverCeiling * ceiling, (std::int64_t) b * oversampledBlock, oversampledBlock));
        meter.measureClip (statsOf (channels, ceiling));
    }
}
} // namespace

//==================================================================================================
TEST (ReadoutMeter, BeforeAnyMeasurementNothingIsReadAndMatchIsRefused)
{
    ReadoutMeter unprepared;
    auto prepared = meterFor (Layout::stereo());
    EXPECT_TRUE (prepared->klevMatchOffRequested.load());   // preparation drops any match

    for (auto* meter : { &unprepared, prepared.get() })
    {
        EXPECT_EQ (meter->integratedLoudness(), -100.0f);
        EXPECT_EQ (meter->inputIntegratedLoudness(), -100.0f);
        EXPECT_EQ (meter->loudnessRange(), 0.0f);
        EXPECT_TRUE (std::isnan (meter->getMatchOffset()));
        EXPECT_TRUE (std::isnan (meter->getMatchDrift()));
        EXPECT_FALSE (meter->captureMatch());
        EXPECT_EQ (meter->matchCutOutput.load(), 0.0f);
        EXPECT_EQ (meter->getTruePeakMax(), 0.0);
        EXPECT_EQ (meter->getClipPercent(), 0.0);
        EXPECT_FALSE (meter->hasGatedOutput());
    }
}

// A 16-channel bed with the four bottom channels a host may send beside 7.1.4.
Layout sevenOneFourWithBottoms()
{
    auto layout = Layout::create7point1point4();
    for (const auto type : { Layout::bottomFrontLeft, Layout::bottomFrontRight, Layout::bottomRearLeft, Layout::bottomRearRight })
        layout.addChannel (type);
    return layout;
}

// Channels come in JUCE's order of channel types (L R C LFE Ls Rs Lc Rc Cs Lss Rss, the tops,
// Lsr Rsr, the wide pair, the top sides, the bottoms); the LFEs are no full-range channels.
TEST (ReadoutMeter, LayoutsGetTheirGroupsAndWeights)
{
    auto sixteenWithLfeVariant = Layout::create7point1point4();
    for (const auto type : { Layout::leftCentre, Layout::rightCentre, Layout::centreSurround, Layout::LFE2 })
        sixteenWithLfeVariant.addChannel (type);

    struct Case { const char* name; Layout layout; std::vector<int> groups; };
    const Case cases[] {
        { "mono",    Layout::mono(),                 { 0 } },
        { "stereo",  Layout::stereo(),               { 0, 0 } },
        { "LCR",     Layout::createLCR(),            { 0, 0, 0 } },
        { "quad",    Layout::quadraphonic(),         { 0, 0, 1, 1 } },
        { "5.1",     Layout::create5point1(),        { 0, 0, 0, 1, 1 } },
        { "7.1",     Layout::create7point1(),        { 0, 0, 0, 1, 1, 1, 1 } },
        { "5.1.2",   Layout::create5point1point2(),  { 0, 0, 0, 1, 1, 2, 2 } },
        { "5.1.4",   Layout::create5point1point4(),  { 0, 0, 0, 1, 1, 2, 2, 2, 2 } },
        { "7.1.2",   Layout::create7point1point2(),  { 0, 0, 0, 1, 1, 1, 1, 2, 2 } },
        { "7.1.4",   Layout::create7point1point4(),  { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1 } },
        { "9.1.6",   Layout::create9point1point6(),  { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2 } },
        { "16 channels, Lc Rc Cs and a second LFE", sixteenWithLfeVariant, { 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 1, 1 } },
        { "16 channels with bottoms", sevenOneFourWithBottoms(), { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, -1, -1, -1, -1 } },
        { "two discrete channels", Layout::discreteChannels (2), { -1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto split = ChannelSplit::fromChannelSet (c.layout);
        ASSERT_EQ ((int) c.groups.size(), split.numFullRange);

        const auto w = ReadoutMeter::weightingFor (c.layout, split);
        EXPECT_EQ (w.groups, c.groups);
        ASSERT_EQ (w.weights.size(), c.groups.size());
        for (size_t k = 0; k < c.groups.size(); ++k)
            EXPECT_EQ (w.weights[k], c.groups[k] == 1 ? 1.41 : 1.0) << "channel " << k;
    }

    // A split counted without a layout: its channels are fronts.
    const auto counted = ChannelSplit::fromCount (3, -1);
    EXPECT_EQ (ReadoutMeter::weightingFor (Layout::disabled(), counted).groups, (std::vector<int> { 0, 0, 0 }));
}

// The same tone read on one channel at a time: wide channels weigh as surrounds (+1.49 dB) and
// count in the surround balance; bottom channels weigh as fronts and count in no group.
TEST (ReadoutMeter, WideChannelsCountAsSurroundsAndBottomChannelsAsNoGroup)
{
    struct Case { const char* name; Layout layout; Layout::ChannelType type; double gainDb; int group; };
    const Case cases[] {
        { "9.1.6 left",         Layout::create9point1point6(), Layout::left,             0.0,   0 },
        { "9.1.6 wide left",    Layout::create9point1point6(), Layout::wideLeft,         1.492, 1 },
        { "9.1.6 wide right",   Layout::create9point1point6(), Layout::wideRight,        1.492, 1 },
        { "9.1.6 top side",     Layout::create9point1point6(), Layout::topSideLeft,      0.0,   2 },
        { "bottom front left",  sevenOneFourWithBottoms(),     Layout::bottomFrontLeft,  0.0,  -1 },
        { "bottom rear right",  sevenOneFourWithBottoms(),     Layout::bottomRearRight,  0.0,  -1 },
    };

    const auto toneOn = [] (int channel)
    {
        return [channel] (int c, std::int64_t n) { return c == channel ? 0.1 * std::sin (2.0 * pi * 997.0 * (double) n / rate) : 0.0; };
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto channel = c.layout.getChannelIndexForType (c.type);
        ASSERT_GE (channel, 0);

        auto reference = meterFor (c.layout);
        auto meter = meterFor (c.layout);
        feed (*reference, c.layout.size(), 2.0, toneOn (c.layout.getChannelIndexForType (Layout::left)), Side::output);
        feed (*meter, c.layout.size(), 2.0, toneOn (channel), Side::output);
        EXPECT_NEAR (meter->integratedLoudness() - reference->integratedLoudness(), c.gainDb, 0.01);

        // Clipping on that channel alone shows in its group's balance only.
        const auto split = ChannelSplit::fromChannelSet (c.layout);
        std::vector<Shape> shapes ((size_t) split.numFullRange, Shape::silence);
        const auto fullRangeIndex = std::find (split.fullRange.begin(), split.fullRange.end(), channel) - split.fullRange.begin();
        shapes[(size_t) fullRangeIndex] = Shape::oneSidedSquare;
        runClip (*meter, shapes, 2.0, 0.5, 3.0);
        for (int group = 0; group < 3; ++group)
            EXPECT_EQ (meter->clipBalance (group) > 1.0f, group == c.group) << "group " << group;
    }
}

//==================================================================================================
// Loudness of steady sines equals 10 log10 (sum of weight x power through the K-weighting) - 0.691,
// the gain at each frequency taken from the filter's own coefficients. For the EBU Tech 3341
// case-1 signal (1 kHz at -23 dBFS on both stereo channels, 20 s) this meter reads -23.25 LUFS:
// the product's K-weighting differs from the standard's table by about a quarter dB at 1 kHz.
TEST (ReadoutMeter, LoudnessOfSteadySinesFollowsTheFormula)
{
    struct Case
    {
        const char* name;
        Layout layout;
        std::vector<int> feedChannels;   // buffer channels carrying the sine
        double frequency, dbfs;
        std::vector<double> weightsOfFed;
        double approximately;            // what this meter reads, as a sanity figure
    };
    const Case cases[] {
        { "EBU case 1", Layout::stereo(), { 0, 1 }, 1000.0, -23.0, { 1.0, 1.0 }, -23.25 },
        { "mono 100 Hz", Layout::mono(), { 0 }, 100.0, -20.0, { 1.0 }, std::nan ("") },
        { "5.1 left surround", Layout::create5point1(), { 4 }, 1000.0, -20.0, { 1.41 }, std::nan ("") },
        { "5.1 left front", Layout::create5point1(), { 0 }, 1000.0, -20.0, { 1.0 }, std::nan ("") },
        { "5.1 LFE alone is not loudness", Layout::create5point1(), { 3 }, 1000.0, -20.0, { 0.0 }, std::nan ("") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto amplitude = dbToGain (c.dbfs);
        const auto g = weightingGain (c.frequency);
        auto power = 0.0;
        for (const auto w : c.weightsOfFed)
            power += w * amplitude * amplitude * 0.5 * g * g;
        const auto expected = power > 0.0 ? 10.0 * std::log10 (power) - 0.691 : -100.0;

        auto meter = meterFor (c.layout);
        const auto fed = c.feedChannels;
        const Signal sine = [&] (int channel, std::int64_t n)
        {
            const bool on = std::find (fed.begin(), fed.end(), channel) != fed.end();
            return on ? amplitude * std::sin (2.0 * pi * c.frequency * (double) n / rate) : 0.0;
        };
        feed (*meter, c.layout.size(), 20.0, sine, Side::output);
        feed (*meter, c.layout.size(), 20.0, sine, Side::input);

        if (power > 0.0)
        {
            EXPECT_NEAR (meter->integratedLoudness(), expected, 0.01);
            EXPECT_NEAR (meter->outputShortTerm.load(), expected, 0.01);
            EXPECT_NEAR (meter->inputIntegratedLoudness(), expected, 0.01);
            EXPECT_NEAR (meter->inputShortTerm.load(), expected, 0.01);
            EXPECT_NEAR (meter->getOutputLufsIntegrated(), expected, 0.01);
            EXPECT_NEAR (meter->loudnessRange(), 0.0f, 1.0e-6);   // one level, one bin
            EXPECT_NEAR (meter->getMatchOffset(), 0.0f, 1.0e-4);
        }
        else
        {
            EXPECT_EQ (meter->integratedLoudness(), -100.0f);
            EXPECT_EQ (meter->outputShortTerm.load(), -100.0f);
            EXPECT_NEAR (meter->getLfePeakMax(), amplitude, 1.0e-9);
        }

        if (! std::isnan (c.approximately))
        {
            EXPECT_NEAR (meter->integratedLoudness(), c.approximately, 0.02);
        }
    }
}

TEST (ReadoutMeter, LoudnessAppearsFromTheFourthBlockAndRangeFromTheThirtieth)
{
    auto meter = meterFor (Layout::stereo());
    const Signal sine = [] (int, std::int64_t n) { return 0.1 * std::sin (2.0 * pi * 1000.0 * (double) n / rate); };
    ASSERT_EQ (meter->getBlockLength(), 4800);

    struct Step { int blocksSoFar; bool gated; };
    const Step steps[] { { 1, false }, { 3, false }, { 4, true }, { 30, true } };
    std::int64_t done = 0;
    int blocks = 0;
    for (const auto& s : steps)
    {
        const auto more = (std::int64_t) (s.blocksSoFar - blocks) * meter->getBlockLength();
        feed (*meter, 2, (double) more / rate, sine, Side::output, done);
        done += more;
        blocks = s.blocksSoFar;
        SCOPED_TRACE (blocks);
        EXPECT_EQ (meter->hasGatedOutput(), s.gated);
        EXPECT_EQ (meter->integratedLoudness() > -100.0f, s.gated);
        EXPECT_GT (meter->outputShortTerm.load(), -100.0f);   // short-term exists from the first block
        EXPECT_EQ (meter->inputShortTerm.load(), -100.0f);    // nothing was fed to the input
    }

    // resetAll (false) forgets the loudness but keeps a captured match
    meter->inputShortTerm = -20.0f;
    ASSERT_TRUE (meter->captureMatch());
    const auto cut = meter->matchCutOutput.load();
    meter->klevMatchOffRequested = false;
    meter->resetAll (false);
    EXPECT_EQ (meter->integratedLoudness(), -100.0f);
    EXPECT_EQ (meter->outputShortTerm.load(), -100.0f);
    EXPECT_EQ (meter->matchCutOutput.load(), cut);
    EXPECT_FALSE (meter->klevMatchOffRequested.load());
    meter->resetAll (true);
    EXPECT_EQ (meter->matchCutOutput.load(), 0.0f);
    EXPECT_EQ (meter->driftReference.load(), 0.0f);
    EXPECT_TRUE (meter->klevMatchOffRequested.load());
}

// Two levels 10 dB apart, 20 s each (the shape of EBU Tech 3342 case 1): the 10th percentile of the
// short-term values lies in the quiet part, the 95th in the loud one, so LRA is 10 LU up to the
// 0.1 dB bins of the histogram.
TEST (ReadoutMeter, LoudnessRangeOfTwoLevelsIsTheirDifference)
{
    struct Case { double loud, quiet, frequency; };
    const Case cases[] { { -20.0, -30.0, 1000.0 }, { -10.0, -25.0, 500.0 } };
    for (const auto& c : cases)
    {
        auto meter = meterFor (Layout::stereo());
        const auto loudGain = dbToGain (c.loud), quietGain = dbToGain (c.quiet);
        const Signal twoLevels = [&] (int, std::int64_t n)
        {
            const auto a = n < (std::int64_t) (20.0 * rate) ? loudGain : quietGain;
            return a * std::sin (2.0 * pi * c.frequency * (double) n / rate);
        };
        feed (*meter, 2, 40.0, twoLevels, Side::output);
        EXPECT_NEAR (meter->loudnessRange(), c.loud - c.quiet, 0.1 + 1.0e-4);
    }
}

//==================================================================================================
// CLIP DEPTH is 20 log10 (peak / ceiling); CLIP % the share of all samples above the ceiling; CLIP
// BAL per group the mean share of its channels. Known answers: a sine of peak P over a ceiling c
// spends 1 - (2/pi) asin (c/P) of its time above it; a one-sided square half of it.
TEST (ReadoutMeter, ClipDepthShareAndBalanceOfKnownSignals)
{
    const auto sineShare = [] (double peakOverCeiling) { return 1.0 - 2.0 / pi * std::asin (1.0 / peakOverCeiling); };

    struct Case
    {
        const char* name;
        Layout layout;
        std::vector<Shape> shapes;    // per full-range channel
        double peakOverCeiling;
        double share;                 // of all samples
        std::array<double, 3> balance;
    };
    const auto s2 = sineShare (2.0);   // 2/3
    const Case cases[] {
        { "stereo sine at twice the ceiling", Layout::stereo(), { Shape::sine, Shape::sine }, 2.0, s2, { s2, 0.0, 0.0 } },
        { "mono square at 1.5x", Layout::mono(), { Shape::oneSidedSquare }, 1.5, 0.5, { 0.5, 0.0, 0.0 } },
        { "5.1 sine in L, squares in the surrounds", Layout::create5point1(),
          { Shape::sine, Shape::silence, Shape::silence, Shape::oneSidedSquare, Shape::oneSidedSquare }, 2.0,
          (s2 + 0.5 + 0.5) / 5.0, { s2 / 3.0, 0.5, 0.0 } },
        { "peak exactly at the ceiling clips nothing", Layout::stereo(), { Shape::oneSidedSquare, Shape::sine }, 1.0,
          0.0, { 0.0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto meter = meterFor (c.layout);
        const auto ceiling = 0.8;
        runClip (*meter, c.shapes, c.peakOverCeiling, ceiling, 6.0);   // 12 time constants

        const auto depth = 20.0 * std::log10 (c.peakOverCeiling);
        EXPECT_NEAR (meter->getClipDepthHeld(), depth, 1.0e-3);
        EXPECT_NEAR (meter->getClipDepthSmoothed(), depth, 1.0e-3);
        EXPECT_NEAR (meter->getPeakInHeld(), c.peakOverCeiling * ceiling, 1.0e-4);
        EXPECT_NEAR (meter->getPeakInSmoothed(), c.peakOverCeiling * ceiling, 1.0e-4);
        EXPECT_NEAR (meter->getClipPercent(), 100.0 * c.share, 0.2);
        for (int g = 0; g < 3; ++g)
            EXPECT_NEAR (meter->clipBalance (g), 100.0 * c.balance[(size_t) g], 0.2) << "group " << g;
        EXPECT_EQ (meter->clipBalance (3), 0.0f);
        EXPECT_EQ (meter->clipBalance (-1), 0.0f);
    }
}

TEST (ReadoutMeter, ClipShareSettlesWithAHalfSecondTimeConstant)
{
    auto meter = meterFor (Layout::stereo());
    KlevClipper::BlockStats s;
    s.ceiling = 1.0;
    s.peakIn = 2.0;
    s.blockSamples = 8 * 500;
    s.totalSamples = 2 * 8 * 500;
    s.clippedSamples = s.totalSamples / 100;   // a steady 1 %, all of it in the left channel
    s.clippedPerChannel = { s.clippedSamples, 0 };

    // The first block shows the held depth at once: twice the ceiling is 6.02 dB.
    meter->measureClip (s);
    EXPECT_NEAR (meter->getClipDepthHeld(), 20.0 * std::log10 (2.0), 1.0e-12);

    double elapsed = 500.0 / rate;
    for (const auto target : { 0.5, 1.0, 2.5 })
    {
        while (elapsed < target - 1.0e-9)
        {
            meter->measureClip (s);
            elapsed += 500.0 / rate;
        }
        SCOPED_TRACE (target);
        EXPECT_NEAR (meter->getClipPercent(), 1.0 * (1.0 - std::exp (-target / 0.5)), 1.0e-9);
        // the front group holds a 2 % channel and a clean one: 1 % on average
        EXPECT_NEAR (meter->clipBalance (0), 1.0 * (1.0 - std::exp (-target / 0.5)), 1.0e-6);
        EXPECT_EQ (meter->clipBalance (2), 0.0f);   // no height channels
    }
}

//==================================================================================================
// A sine at a quarter of the rate sampled at +-45 degrees shows sample peaks of 0.7071 (-3 dBFS)
// while its waveform reaches 1.0 between the samples: the true peak must read 0 dBTP (+0.2/-0.4).
// Every full-range channel of every layout gets its own interpolation; an LFE never does (it is
// read as LFE PEAK instead), and an LFE placed before the surrounds must not push one out.
TEST (ReadoutMeter, TruePeakFindsTheInterSamplePeakOnEveryFullRangeChannel)
{
    const Layout layouts[] { Layout::mono(), Layout::stereo(), Layout::createLCR(), Layout::create5point1(),
                             Layout::create7point1(), Layout::create7point1point4(), Layout::create5point0() };

    for (const auto& layout : layouts)
    {
        for (int channel = 0; channel < layout.size(); ++channel)
        {
            SCOPED_TRACE (layout.getDescription() + " channel " + juce::String (channel));
            const bool isLfe = layout.getTypeOfChannel (channel) == Layout::LFE;
            auto meter = meterFor (layout);
            const Signal quarterRate = [channel] (int c, std::int64_t n)
            {
                return c == channel ? std::sin (pi * 0.5 * (double) n + pi * 0.25) : 0.0;
            };
            feed (*meter, layout.size(), 0.2, quarterRate, Side::output);

            if (isLfe)
            {
                EXPECT_EQ (meter->getTruePeakMax(), 0.0);
                EXPECT_NEAR (meter->getLfePeakMax(), std::sqrt (0.5), 1.0e-9);
            }
            else
            {
                const auto tpDb = 20.0 * std::log10 (meter->getTruePeakMax());
                EXPECT_LE (tpDb, 0.2);
                EXPECT_GE (tpDb, -0.4);
                EXPECT_NEAR (meter->getTruePeakHeld(), meter->getTruePeakMax(), 1.0e-12);
                EXPECT_EQ (meter->getLfePeakMax(), 0.0);
            }
        }
    }
}

// The true-peak cases 15 to 19 of EBU Tech 3341, synthesised at 48 kHz on both stereo channels:
// sines whose continuous waveform peaks at the expected reading, at frequencies and phases that
// make the samples fall on or beside the crest. The standard allows +0.2/-0.4 dB.
TEST (ReadoutMeter, TruePeakReadsTheEbuTruePeakCases)
{
    struct Case
    {
        int number;
        double cyclesPerSample;   // frequency / 48 kHz
        double phaseDegrees;
        double expectedDbtp;      // the sine's continuous peak
        double samplePeakDb;      // where its samples fall, so the case really lies between them
    };
    const Case cases[] {
        { 15, 1.0 / 4.0, 0.0,  -6.0, -6.0 },                         // 12 kHz, samples on the crest
        { 16, 1.0 / 4.0, 45.0, -6.0, -6.0 - 3.0103 },                // 12 kHz, samples at +-45 degrees
        { 17, 1.0 / 6.0, 60.0, -6.0, -6.0 - 1.2494 },                // 8 kHz, samples at +-30 degrees
        { 18, 1.0 / 8.0, 67.5, -6.0, -6.0 - 0.6877 },                // 6 kHz, samples at +-22.5 degrees
        { 19, 1.0 / 4.0, 45.0, -3.0, -3.0 - 3.0103 },                // 12 kHz, 3 dB above its samples
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "EBU Tech 3341 case " << c.number);
        auto meter = meterFor (Layout::stereo());
        const auto amplitude = dbToGain (c.expectedDbtp);
        const auto phase = c.phaseDegrees * pi / 180.0;
        const Signal sine = [&] (int, std::int64_t n)
        {
            return amplitude * std::sin (2.0 * pi * c.cyclesPerSample * (double) n + phase);
        };
        feed (*meter, 2, 1.0, sine, Side::output);

        auto samplePeak = 0.0;
        for (std::int64_t n = 0; n < 48; ++n)
            samplePeak = std::max (samplePeak, std::abs (sine (0, n)));
        EXPECT_NEAR (20.0 * std::log10 (samplePeak), c.samplePeakDb, 1.0e-3);

        const auto tpDb = 20.0 * std::log10 (meter->getTruePeakMax());
        EXPECT_LE (tpDb, c.expectedDbtp + 0.2);
        EXPECT_GE (tpDb, c.expectedDbtp - 0.4);
    }
}

TEST (ReadoutMeter, TruePeakReadsSamplePeaksWhileTheHistoryFills)
{
    auto meter = meterFor (Layout::mono());
    juce::AudioBuffer<double> buffer (1, 31);
    for (int i = 0; i < 31; ++i)
        buffer.setSample (0, i, std::sin (pi * 0.5 * i + pi * 0.25));
    meter->measureOutput (buffer, 31);
    EXPECT_NEAR (meter->getTruePeakMax(), std::sqrt (0.5), 1.0e-12);

    // after a jump the history starts again from zeros
    meter->clearChannels();
    meter->measureOutput (buffer, 31);
    EXPECT_NEAR (meter->getTruePeakMax(), std::sqrt (0.5), 1.0e-12);

    // the 32nd sample is the first to be interpolated
    juce::AudioBuffer<double> more (1, 64);
    for (int i = 0; i < 64; ++i)
        more.setSample (0, i, std::sin (pi * 0.5 * (i + 31) + pi * 0.25));
    meter->measureOutput (more, 64);
    EXPECT_GT (meter->getTruePeakMax(), 0.9);
}

TEST (ReadoutMeter, TruePeakTableHasUnitGainAtDcAndIsSymmetricAroundTheMiddle)
{
    const auto table = ReadoutMeter::buildTruePeakTable();
    for (int p = 0; p < ReadoutMeter::numPhases; ++p)
    {
        auto sum = 0.0;
        for (const auto c : table[(size_t) p])
            sum += c;
        EXPECT_NEAR (sum, 1.0, 1.0e-12);
        // phase p/8 is the mirror image of (8 - p)/8
        for (int k = 0; k < ReadoutMeter::numTaps; ++k)
            EXPECT_NEAR (table[(size_t) p][(size_t) k],
                         table[(size_t) (ReadoutMeter::numPhases - 1 - p)][(size_t) (ReadoutMeter::numTaps - 1 - k)], 1.0e-12);
    }
}

// The true peak and the loudness whatever the host's block sizes, against a reference that takes
// one sample at a time exactly as the measurement is defined: a 32-sample history per full-range
// channel, newest first, seven phases of 32 taps, sample peaks during the 31 samples of warm-up,
// and the weighted K-weighted power of each sample summed channel by channel.
TEST (ReadoutMeter, TruePeakAndLoudnessMatchASampleBySampleReference)
{
    struct Reference
    {
        explicit Reference (const ChannelSplit& s, const std::vector<double>& w) : split (s), weights (w)
        {
            filters.resize (split.fullRange.size());
            for (auto& f : filters)
                f.prepare (rate);
            clear();
        }

        void clear()
        {
            histories.assign (split.fullRange.size(), std::vector<double> (ReadoutMeter::numTaps, 0.0));
            warmUp.assign (split.fullRange.size(), ReadoutMeter::numTaps - 1);
        }

        // The block's true peak; the block's powers are appended to power.
        double measure (const juce::AudioBuffer<double>& b, int n)
        {
            auto peak = 0.0;
            for (int i = 0; i < n; ++i)
            {
                auto p = 0.0;
                for (size_t k = 0; k < split.fullRange.size(); ++k)
                {
                    const auto x = b.getSample (split.fullRange[k], i);
                    const auto y = filters[k].processSample (x);
                    p += weights[k] * y * y;

                    auto& h = histories[k];
                    h.pop_back();
                    h.insert (h.begin(), x);
                    peak = std::max (peak, std::abs (x));
                    if (warmUp[k] > 0)
                    {
                        --warmUp[k];
                        continue;
                    }
                    for (const auto& phase : table)
                    {
                        auto sum = 0.0;
                        for (int t = 0; t < ReadoutMeter::numTaps; ++t)
                            sum += phase[(size_t) t] * h[(size_t) t];
                        peak = std::max (peak, std::abs (sum));
                    }
                }
                power.push_back (p);
            }
            return peak;
        }

        ChannelSplit split;
        std::vector<double> weights;
        std::vector<KWeightingFilter> filters;
        std::vector<std::vector<double>> histories;
        std::vector<int> warmUp;
        std::vector<double> power;
        ReadoutMeter::TruePeakTable table = ReadoutMeter::buildTruePeakTable();
    };

    const auto layout = Layout::create5point1();   // the LFE sits between the fronts and the surrounds
    const auto split = ChannelSplit::fromChannelSet (layout);
    const auto w = ReadoutMeter::weightingFor (layout, split);
    auto meter = meterFor (layout);
    Reference reference (split, w.weights);

    // Blocks around the meter's own chunking and the warm-up, a restart of the histories, and noise
    // whose level rises block by block so that nearly every block brings a new maximum.
    const int blockSizes[] { 1, 30, 2, 31, 255, 256, 257, 1000, 4096, 17, 512, 513, 3 };
    juce::Random random (11);
    auto level = 0.005;
    auto maximum = 0.0;
    int block = 0;
    for (int round = 0; round < 22; ++round)   // past 3 s: a full short-term window
    {
        for (const auto n : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << "round " << round << ", block of " << n);
            juce::AudioBuffer<double> buffer (layout.size(), n);
            for (int c = 0; c < layout.size(); ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, level * (2.0 * random.nextDouble() - 1.0));
            level *= 1.015;

            meter->accumulate (buffer, n);
            meter->measureOutput (buffer, n);
            maximum = std::max (maximum, reference.measure (buffer, n));
            EXPECT_NEAR (meter->getTruePeakMax(), maximum, 1.0e-9 * maximum);

            if (++block == 20)
            {
                meter->clearChannels();
                reference.clear();
            }
        }
    }

    // The loudness from the reference's powers: 100 ms blocks, short-term over the last 30 of them.
    const auto blockLength = meter->getBlockLength();
    std::vector<double> blockPowers;
    for (size_t i = 0; i + (size_t) blockLength <= reference.power.size(); i += (size_t) blockLength)
    {
        auto sum = 0.0;
        for (size_t j = 0; j < (size_t) blockLength; ++j)
            sum += reference.power[i + j];
        blockPowers.push_back (sum / (double) blockLength);
    }
    ASSERT_GE (blockPowers.size(), 30u);
    auto shortTerm = 0.0;
    for (size_t i = blockPowers.size() - 30; i < blockPowers.size(); ++i)
        shortTerm += blockPowers[i];
    const auto expected = 10.0 * std::log10 (shortTerm / 30.0) - 0.691;
    EXPECT_NEAR (meter->outputShortTerm.load(), expected, 1.0e-5);
    EXPECT_NEAR (meter->inputShortTerm.load(), expected, 1.0e-5);
}

TEST (ReadoutMeter, MeasuringAllocatesNothing)
{
    auto meter = meterFor (Layout::create7point1point4());
    juce::AudioBuffer<double> buffer (12, hostBlock);
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < hostBlock; ++i)
            buffer.setSample (c, i, 0.5 * std::sin (0.01 * (i + 7 * c)));
    KlevClipper::BlockStats s;
    s.ceiling = 0.4;
    s.peakIn = 0.5;
    s.blockSamples = 8 * hostBlock;
    s.totalSamples = 11u * 8u * hostBlock;
    s.clippedSamples = 100;
    s.clippedPerChannel.assign (11, 9);

    const auto before = allocationsOnThisThread();
    for (int b = 0; b < 400; ++b)   // past the 30th loudness block
    {
        meter->accumulate (buffer, hostBlock);
        meter->measureClip (s);
        meter->measureOutput (buffer, hostBlock);
    }
    juce::ignoreUnused (meter->integratedLoudness(), meter->loudnessRange());
    meter->clearChannels();
    meter->resetAll (true);
    EXPECT_EQ (allocationsOnThisThread(), before);
}

// The gate is strictly above -70 LUFS: programme below it neither enters LUFS-I nor shows a
// short-term value, however long it runs.
TEST (ReadoutMeter, ProgrammeBelowTheAbsoluteGateReadsNothing)
{
    struct Case { double lufs; bool gated; };
    const Case cases[] { { -75.0, false }, { -70.3, false }, { -69.7, true }, { -40.0, true } };
    const auto g = weightingGain (1000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lufs);
        // the mono sine amplitude whose weighted power reads c.lufs
        const auto amplitude = std::sqrt (2.0 * std::pow (10.0, (c.lufs + 0.691) / 10.0)) / g;
        auto meter = meterFor (Layout::mono());
        const Signal sine = [amplitude] (int, std::int64_t n) { return amplitude * std::sin (2.0 * pi * 1000.0 * (double) n / rate); };
        feed (*meter, 1, 4.0, sine, Side::output);

        EXPECT_EQ (meter->hasGatedOutput(), c.gated);
        if (c.gated)
        {
            EXPECT_NEAR (meter->integratedLoudness(), c.lufs, 0.01);
            EXPECT_NEAR (meter->outputShortTerm.load(), c.lufs, 0.01);
        }
        else
        {
            EXPECT_EQ (meter->integratedLoudness(), -100.0f);
            EXPECT_EQ (meter->outputShortTerm.load(), -100.0f);
            EXPECT_EQ (meter->loudnessRange(), 0.0f);
        }
    }
}

// PK IN, CLIP DEPTH and TP hold a new maximum for 0.35 s, then fall with a 0.3 s time constant;
// block by block the hold counts down in host-rate samples.
TEST (ReadoutMeter, HeldReadingsHoldThenDecay)
{
    constexpr int block = 480;
    const auto holdBlocks = (int) std::lround (0.35 * rate) / block;   // 35
    const auto expectedAfter = [&] (int quietBlocks)
    {
        const auto decaying = std::max (0, quietBlocks - holdBlocks);
        return std::exp (-(double) (decaying * block) / (0.3 * rate));
    };

    auto meter = meterFor (Layout::mono());
    KlevClipper::BlockStats loud, quiet;
    loud.ceiling = quiet.ceiling = 0.5;
    loud.peakIn = 1.0;
    loud.blockSamples = quiet.blockSamples = 8 * block;
    loud.totalSamples = quiet.totalSamples = 8 * block;
    loud.clippedPerChannel = quiet.clippedPerChannel = { 0 };

    juce::AudioBuffer<double> pulse (1, block), silence (1, block);
    silence.clear();
    pulse.clear();
    pulse.setSample (0, 100, 0.8);   // an isolated sample: its interpolation stays below it

    meter->measureClip (loud);
    meter->measureOutput (pulse, block);
    const auto depth = 20.0 * std::log10 (2.0);
    const auto tp = meter->getTruePeakHeld();
    ASSERT_GE (tp, 0.8);

    int quietBlocks = 0;
    for (const auto target : { 1, 20, 35, 36, 40, 80 })
    {
        while (quietBlocks < target)
        {
            meter->measureClip (quiet);
            meter->measureOutput (silence, block);
            ++quietBlocks;
        }
        SCOPED_TRACE (quietBlocks);
        EXPECT_NEAR (meter->getPeakInHeld(), 1.0 * expectedAfter (quietBlocks), 1.0e-9);
        EXPECT_NEAR (meter->getClipDepthHeld(), depth * expectedAfter (quietBlocks), 1.0e-9);
        EXPECT_NEAR (meter->getTruePeakHeld(), tp * expectedAfter (quietBlocks), 1.0e-9);
        EXPECT_EQ (meter->getTruePeakMax(), tp);
    }
}
