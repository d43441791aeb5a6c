#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Stage 1 as a host hears it: how the gain reduction answers a level step for the Grip and
// Composure it is given, how far Energy lets the target wander, and how Foresight starts the ride
// while a transient is still on its way up. The expected time constants are worked out here from
// the stage's own formulas.
namespace
{
constexpr double hostRate = 48000.0;
constexpr double rate8x = 8.0 * hostRate;
constexpr int blockSize = 512;
constexpr int tickInterval = 384;   // 8x samples per control tick at 48 kHz: 48 host samples, 1 ms
constexpr double pi = 3.14159265358979323846;
constexpr int settlingBlocks = (int) (2.0 * hostRate / blockSize);

struct Settings
{
    float ceilingDb = 0.0f, grip = 0.0f, composure = 50.0f, energy = 0.0f, foresight = 0.0f;
};

// A stereo processor with the settings, run for two seconds on a constant input (silence unless
// given) so that every smoother rests, each later block is processed in one core call, and the
// ride has come back from the input's start.
std::unique_ptr<PluginProcessor> settledProcessor (const Settings& s, double restingInput = 0.0)
{
    auto processor = makePreparedProcessor (hostRate, blockSize);
    setPlainValue (*processor, ParamIDs::ceiling, s.ceilingDb);
    setPlainValue (*processor, ParamIDs::grip, s.grip);
    setPlainValue (*processor, ParamIDs::composure, s.composure);
    setPlainValue (*processor, ParamIDs::energy, s.energy);
    setPlainValue (*processor, ParamIDs::foresight, s.foresight);

    juce::AudioBuffer<double> resting (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < settlingBlocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (resting.getWritePointer (ch), restingInput, blockSize);
        processor->processBlock (resting, midi);
    }
    return processor;
}

// Runs blocks of the signal (host sample index -> value, the same on both channels) through the
// processor; after each block `inspect` sees the processor and the block's output.
void run (PluginProcessor& processor, juce::int64& position, int numBlocks, const std::function<double (juce::int64)>& signal,
          const std::function<void (PluginProcessor&, const juce::AudioBuffer<double>&)>& inspect = {})
{
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = signal (position + i);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        position += blockSize;
        if (inspect)
            inspect (processor, buffer);
    }
}

// The stabiliser's static curve for a level in dB.
double kneeReduction (double levelDb, double grip, double ceilingDb)
{
    const auto threshold = ceilingDb - 6.0 * grip;
    const auto width = 6.0 * (0.8 - 0.6 * grip);
    if (levelDb <= threshold - width / 2.0)
        return 0.0;
    if (levelDb >= threshold + width / 2.0)
        return levelDb - threshold;
    return std::pow (levelDb - (threshold - width / 2.0), 2.0) / (2.0 * width);
}

// The reference follower as its formulas read: a spring towards the stabiliser's reduction, a
// stiffer one towards the target, one semi-implicit Euler step per millisecond.
struct SpringModel
{
    float stiffness, damping, pull, y = 0.0f, v = 0.0f;

    explicit SpringModel (float composure)
    {
        const auto w = 2.0f * (float) pi * (0.5f - 0.4f * composure);
        stiffness = w * w;
        damping = (0.25f * composure + 0.6f) * 2.0f * std::sqrt (stiffness);
        pull = 75.0f * (composure + 0.5f);
    }

    // Only the spring: the tests keep the target at 0, far from the 3 dB that would start a ramp.
    float step (float reduction)
    {
        const auto force = stiffness * (reduction - y) + pull * (0.0f - y) - damping * v;
        v += 0.001f * force;
        y += 0.001f * v;
        if (y < 0.0f)
        {
            y = 0.0f;
            v = std::max (v, 0.0f);
        }
        return y;
    }
};
} // namespace

//--------------------------------------------------------------------------------------------------
TEST (StageOneResponse, GripSetsTheStabilisersHoldAndRelease)
{
    const StillBlockClock stillClock;
    // A full-scale level step up and, a second later, back to silence. The stabiliser catches the
    // step's overshoot at once, releases onto the knee's reduction for the level and, after the
    // step down, releases with (50 - 45 Grip) ms.
    for (const auto grip : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (grip);
        const auto ceilingDb = -3.0f;
        auto processor = settledProcessor ({ ceilingDb, 100.0f * grip });
        juce::int64 position = 0;

        // The reduction held is the knee's for the step's level as it arrives at 8x.
        double held = 0.0, level8x = 0.0;
        run (*processor, position, (int) (hostRate / blockSize), [] (juce::int64) { return 1.0; },
             [&] (PluginProcessor& p, const juce::AudioBuffer<double>&)
             {
                 held = p.stabiliserCurve[8 * blockSize - 1];
                 level8x = *std::max_element (p.linkedPeak.begin(), p.linkedPeak.begin() + 8 * blockSize);
             });
        EXPECT_NEAR (held, kneeReduction (20.0 * std::log10 (level8x), grip, ceilingDb), 1e-4);

        // The first silent block carries the upsampler's tail; the next is pure release.
        run (*processor, position, 2, [] (juce::int64) { return 0.0; });
        const auto& curve = processor->stabiliserCurve;
        const auto span = 2 * tickInterval;
        ASSERT_GT (curve[0], 0.01f);
        const auto measuredTau = -span / (rate8x * std::log ((double) curve[(size_t) span] / (double) curve[0]));
        EXPECT_NEAR (measuredTau, (50.0 - 45.0 * grip) * 0.001, 1e-6);
    }
}

TEST (StageOneResponse, TheRideFollowsTheStabiliserOnTheSpringComposureSets)
{
    const StillBlockClock stillClock;
    // A level step held for six seconds; the target stays at 0 (no Foresight or Energy, and a
    // step with no loudness to speak of). The ride is the spring model driven by the largest
    // stabiliser reduction of each 1 ms tick, and it settles at stiffness / (stiffness + pull) of it.
    double settled[3] {};
    const float composures[] { 0.0f, 0.5f, 1.0f };
    for (int c = 0; c < 3; ++c)
    {
        const auto composure = composures[c];
        SCOPED_TRACE (composure);
        auto processor = settledProcessor ({ -3.0f, 0.0f, 100.0f * composure });
        juce::int64 position = 0;

        SpringModel model (composure);
        juce::int64 samples8x = 8 * (juce::int64) settlingBlocks * blockSize;   // after the settling run
        float tickMax = 0.0f;
        double worst = 0.0, reduction = 0.0;

        run (*processor, position, (int) (6.0 * hostRate / blockSize), [] (juce::int64) { return 1.0; },
             [&] (PluginProcessor& p, const juce::AudioBuffer<double>&)
             {
                 for (int j = 0; j < 8 * blockSize; ++j, ++samples8x)
                 {
                     tickMax = std::max (tickMax, p.stabiliserCurve[(size_t) j]);
                     if (samples8x > 0 && samples8x % tickInterval == 0)
                     {
                         model.step (tickMax);
                         reduction = tickMax;
                         tickMax = 0.0f;
                     }
                 }
                 worst = std::max (worst, (double) std::abs (p.curRide - model.y));
             });

        EXPECT_LE (worst, 1e-4);
        const auto equilibrium = model.stiffness / (model.stiffness + model.pull) * reduction;
        EXPECT_NEAR (processor->curRide, equilibrium, 0.05 * equilibrium);
        settled[c] = processor->curRide;
    }

    // More Composure leans harder on the target, so the same reduction moves the ride less.
    EXPECT_GT (settled[0], settled[1]);
    EXPECT_GT (settled[1], settled[2]);
    EXPECT_GT (settled[2], 0.0);
}

TEST (StageOneResponse, EnergysWanderStaysWithinItsBoundsAndRestsInSilence)
{
    const StillBlockClock stillClock;
    // The wander's reach is e (0.05 + 0.45 e) dB; over six seconds the three slow sines come
    // within a tenth of it. It advances only while the programme is above the -60 dB gate.
    for (const auto energy : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (energy);
        auto processor = settledProcessor ({ 0.0f, 0.0f, 50.0f, 100.0f * energy });
        juce::int64 position = 0;
        const auto bound = energy * (0.05 + 0.45 * energy);

        double largest = 0.0;
        bool within = true;
        run (*processor, position, (int) (6.0 * hostRate / blockSize),
             [] (juce::int64 i) { return 0.3 * std::sin (2.0 * pi * 440.0 * (double) i / hostRate); },
             [&] (PluginProcessor& p, const juce::AudioBuffer<double>&)
             {
                 const auto value = std::abs (p.wander.getValue());
                 within = within && value <= bound + 1e-12;
                 largest = std::max (largest, value);
             });
        EXPECT_TRUE (within);
        if (energy == 0.0f)
            EXPECT_EQ (largest, 0.0);
        else
            EXPECT_GE (largest, 0.85 * bound);

        // In silence the gate closes within a second and the wander stands still.
        run (*processor, position, (int) (1.0 * hostRate / blockSize), [] (juce::int64) { return 0.0; });
        const auto resting = processor->wander.getValue();
        run (*processor, position, 20, [] (juce::int64) { return 0.0; });
        EXPECT_EQ (processor->wander.getValue(), resting);
    }
}

TEST (StageOneResponse, ForesightStartsTheRideBeforeTheTransientReachesTheOutput)
{
    const StillBlockClock stillClock;
    // A quiet, steady programme (DC, so that its envelope neither rises nor falls, and long enough
    // for the ride to forget how it started), then a tone
    // burst rising to -6 dBFS over 4 ms, below the stabiliser's knee. The same input runs through
    // Foresight 100 and Foresight 0: the read-ahead reduction shows in the output while the burst
    // is still on its way up, before its full level reaches the output.
    const auto burstStart = (juce::int64) (0.5 * hostRate);
    const auto rise = (juce::int64) (0.004 * hostRate);
    const auto signal = [=] (juce::int64 i)
    {
        auto x = 0.01;
        if (i >= burstStart)
        {
            const auto into = (double) std::min (i - burstStart, rise) / (double) rise;
            x += 0.5 * std::pow (10.0, -2.0 * (1.0 - into)) * std::sin (2.0 * pi * 1000.0 * (double) (i - burstStart) / hostRate);
        }
        return x;
    };

    std::vector<double> outputs[2];
    const float foresights[] { 100.0f, 0.0f };
    for (int k = 0; k < 2; ++k)
    {
        auto processor = settledProcessor ({ 0.0f, 0.0f, 50.0f, 0.0f, foresights[k] }, 0.01);
        juce::int64 position = 0;
        run (*processor, position, (int) (0.7 * hostRate / blockSize), signal,
             [&] (PluginProcessor&, const juce::AudioBuffer<double>& out)
             {
                 for (int i = 0; i < blockSize; ++i)
                     outputs[k].push_back (out.getSample (0, i));
             });
    }
    const auto& ahead = outputs[0];
    const auto& without = outputs[1];

    // The first output sample the Foresight run reduces, and the first where the burst is at full level.
    size_t reducedFrom = ahead.size(), arrives = ahead.size();
    for (size_t i = 0; i < ahead.size() && (reducedFrom == ahead.size() || arrives == ahead.size()); ++i)
    {
        if (reducedFrom == ahead.size() && std::abs (without[i]) > 1e-6 && std::abs (ahead[i]) < std::abs (without[i]) * (1.0 - 1e-7))
            reducedFrom = i;
        if (arrives == ahead.size() && std::abs (without[i]) >= 0.45)
            arrives = i;
    }

    ASSERT_LT (arrives, ahead.size());
    EXPECT_GE (reducedFrom, (size_t) burstStart) << "the steady programme before the burst gives Foresight nothing to read";
    EXPECT_LT (reducedFrom, arrives);

    // Once the burst has arrived the Foresight run holds it lower throughout.
    double aheadPeak = 0.0, withoutPeak = 0.0;
    for (size_t i = arrives; i < arrives + 2400 && i < ahead.size(); ++i)
    {
        aheadPeak = std::max (aheadPeak, std::abs (ahead[i]));
        withoutPeak = std::max (withoutPeak, std::abs (without[i]));
    }
    EXPECT_LT (aheadPeak, withoutPeak);
}
