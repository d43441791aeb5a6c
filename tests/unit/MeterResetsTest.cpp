/*
 * Drives the loudness meter with synthetic tones and checks what a reset clears, what it leaves
 * alone and when it takes effect. The table test feeds two meters the same audio, resets one and
 * compares it with the other through named values. The tests after it follow a reset request
 * across threads: displayed values drop at once, while the histories are emptied by the next
 * measuring call. The last test raises a flag on the processor, and the next processBlock carries
 * out the reset.
 */
#include "ChannelSplitFixture.h"
#include "ProcessorFixture.h"
#include "engine/HalfBandCoefficients.h"
#include "engine/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr int blockSize = 480;

using Snapshot = std::vector<std::pair<std::string, double>>;

// Everything of the meter bank that the editor can see.
Snapshot snapshotOf (const LoudnessMeter& m)
{
    // The order is fixed because callers compare two snapshots index by index. A value added here
    // also needs the right answer from restingValueOf, and must have left it after the first play
    // of the table test. The fields are read one after another, so a snapshot taken during a
    // concurrent reset can mix old and new values.
    return {
        { "inputPeakLeft", m.inputPeakHold[0] },     { "inputPeakLeftDb", m.inputPeakDb[0] },
        { "inputPeakRight", m.inputPeakHold[1] },    { "inputPeakRightDb", m.inputPeakDb[1] },
        { "peakOut", m.peakOutHold },                { "peakOutDb", m.peakOutDb },
        { "lfePeak", m.lfePeakHold },                { "lfePeakDb", m.lfePeakDb },
        { "trimPeak", m.trimPeakHold },              { "trimPeakDb", m.trimPeakDb },
        { "truePeakMax", m.truePeakMaxHold },        { "truePeakMaxDb", m.truePeakMaxDb },
        { "overZero", m.overZero ? 1.0 : 0.0 },
        { "truePeakOut", m.truePeakOutHold },        { "truePeakOutDb", m.truePeakOutDb },
        { "grSlow", m.grSlow },                      { "grFast", m.grFast },        { "grMax", m.grMax },
        { "correlation", m.correlation },
        { "lufsMomentary", m.lufsMomentary },        { "lufsShortTerm", m.lufsShortTerm },
        { "lufsIntegrated", m.lufsIntegrated },      { "loudnessRange", m.loudnessRange },
        { "inputShortTerm", m.inputShortTerm },      { "inputLufsIntegrated", m.inputLufsIntegrated },
        { "outputGatedCount", m.outputGatedCount },  { "inputGatedCount", m.inputGatedCount },
        { "matchCutDb", m.matchCutDb },              { "driftReference", m.driftReference },
    };
}

// Unknown names fall through to 0, so a new level that rests at -140 but neither ends in Db nor
// starts with lufs has to be named here, as the two input loudness values are.
double restingValueOf (const std::string& name)
{
    const auto endsWith = [&] (const char* tail)
    {
        const auto length = std::strlen (tail);
        // The size test comes first because size() - length would wrap around for a name shorter
        // than the tail, and compare throws when the start lies past the end.
        return name.size() >= length && name.compare (name.size() - length, length, tail) == 0;
    };
    // Must come before the Db test: matchCutDb ends in Db too, but no cut means 0 dB, not -140.
    if (name == "matchCutDb")
        return 0.0;
    if (endsWith ("Db") || name.rfind ("lufs", 0) == 0 || name == "inputShortTerm" || name == "inputLufsIntegrated")
        return -140.0;
    return 0.0;
}

// Two channels and an LFE. The output goes over 0 dBFS, the input is 6 dB quieter so the match
// captures a cut, and the gain reduction moves.
class MeterPair
{
public:
    MeterPair()
    {
        auto split = splitOf ({ 0, 1 }, 3);
        split.lfe = { 2 };
        for (auto* m : { &reset, &twin })
        {
            m->setOversamplerCoefficients (halfBandCoefficients().data());
            m->prepare (split, blockSize, fs);
        }
    }

    void play (double seconds, double amplitude, float slowDb, float fastDb)
    {
        juce::AudioBuffer<double> out (3, blockSize), in (3, blockSize);
        // Blocks are 10 ms long, so 6 s makes 600 of them and 1.5 s makes 150; a fraction of a
        // block would be cut off.
        for (int b = 0; b < (int) (seconds * fs / blockSize); ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto t = (double) position / fs;
                // The factor swings between 0.5 and 1, so an amplitude of 1.1 gives 0.55 to 1.1,
                // the top about 0.8 dB over full scale.
                const auto a = amplitude * (0.75 + 0.25 * std::sin (2.0 * pi * 0.37 * t));   // a range to measure
                out.setSample (0, i, a * std::sin (2.0 * pi * 1000.0 * t));
                // The phase shift of 1 radian puts the correlation near cos(1) = 0.54, and the
                // noise lowers it a little, so it stays clear of its resting 0.
                out.setSample (1, i, 0.7 * a * std::sin (2.0 * pi * 1000.0 * t + 1.0) + 0.1 * noise (random));
                out.setSample (2, i, 0.5 * a * std::sin (2.0 * pi * 50.0 * t));
            }
            in.makeCopyOf (out, true);
            in.applyGain (0.5);

            for (auto* m : { &reset, &twin })
            {
                m->measureInputLoudness (in, blockSize);
                m->measureInputPeaks (in, blockSize);
                m->measureTruePeakMax (out, blockSize);
                m->measureOutputPeaks (out, blockSize);
                m->measureTrimPeak (out, blockSize);
                m->measureOutputLoudness (out, blockSize, -1);
                m->measureTruePeak (out, blockSize);
                m->measureCorrelation (out, blockSize);
                m->measureGainReduction (blockSize, slowDb, fastDb);
            }
        }
    }

    LoudnessMeter reset, twin;

private:
    juce::int64 position = 0;
    std::mt19937 random { 9 };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};
} // namespace

TEST (MeterResets, EachTargetClearsWhatItNamesAndNothingElse)
{
    using Names = std::set<std::string>;
    const Names peaks { "inputPeakLeft", "inputPeakLeftDb", "inputPeakRight", "inputPeakRightDb", "peakOut", "peakOutDb",
                        "lfePeak", "lfePeakDb", "trimPeak", "trimPeakDb", "truePeakMax", "truePeakMaxDb", "overZero",
                        "truePeakOut", "truePeakOutDb" };
    // The integrated reset also takes the input's short-term value but not the output's, so
    // lufsShortTerm is listed for the full reset alone.
    const Names integrated { "lufsIntegrated", "inputLufsIntegrated", "inputShortTerm", "outputGatedCount", "inputGatedCount" };
    // The full reset leaves grSlow, grFast, correlation, matchCutDb and driftReference alone, so a
    // captured match survives it.
    Names all = peaks;
    all.insert (integrated.begin(), integrated.end());
    all.insert ({ "grMax", "loudnessRange", "lufsMomentary", "lufsShortTerm" });

    struct Row
    {
        const char* what;
        std::function<void (LoudnessMeter&)> reset;
        Names clears;
    };
    // The last row differs in kind: resetDisplays clears dB figures such as peakOutDb but not the
    // linear peakOut beside it, and lufsIntegrated but not outputGatedCount.
    const Row rows[] {
        { "0 TP MAX", [] (LoudnessMeter& m) { m.resetTruePeakMax(); m.clearTruePeakMaxOver(); }, { "truePeakMax", "truePeakMaxDb", "overZero" } },
        { "1 PEAK OUT", [] (LoudnessMeter& m) { m.resetOutputPeak(); }, { "peakOut", "peakOutDb" } },
        { "2 LFE PEAK", [] (LoudnessMeter& m) { m.resetLfePeak(); }, { "lfePeak", "lfePeakDb" } },
        { "3 TRIM PEAK", [] (LoudnessMeter& m) { m.resetTrimPeak(); }, { "trimPeak", "trimPeakDb" } },
        { "4 GR MAX", [] (LoudnessMeter& m) { m.grMax = 0.0f; }, { "grMax" } },
        { "5 LUFS-I", [] (LoudnessMeter& m) { m.resetIntegrated(); }, integrated },
        { "6 LRA", [] (LoudnessMeter& m) { m.resetLoudnessRange(); }, { "loudnessRange" } },
        { "7 TP OUT", [] (LoudnessMeter& m) { m.resetTruePeakOut(); }, { "truePeakOut", "truePeakOutDb" } },
        { "8 all", [] (LoudnessMeter& m) { m.resetAll(); }, all },
        { "input bar left", [] (LoudnessMeter& m) { m.resetInputPeakLeft(); }, { "inputPeakLeft", "inputPeakLeftDb" } },
        { "input bar right", [] (LoudnessMeter& m) { m.resetInputPeakRight(); }, { "inputPeakRight", "inputPeakRightDb" } },
        { "idle displays", [] (LoudnessMeter& m) { m.resetDisplays(); },
          { "lufsIntegrated", "inputLufsIntegrated", "inputShortTerm", "truePeakMaxDb", "peakOutDb", "lfePeakDb", "trimPeakDb",
            "inputPeakLeftDb", "inputPeakRightDb", "loudnessRange", "grMax", "overZero" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        MeterPair meters;
        meters.play (6.0, 1.1, 3.0f, 5.0f);
        // Capturing moves matchCutDb and driftReference off their resting 0. Both meters must
        // capture, or the twin would differ before any reset.
        ASSERT_TRUE (meters.reset.captureMatch());
        ASSERT_TRUE (meters.twin.captureMatch());

        // Before: every value is away from rest, so a reset shows.
        for (const auto& [name, value] : snapshotOf (meters.reset))
            ASSERT_NE (value, restingValueOf (name)) << name;

        row.reset (meters.reset);
        const auto after = snapshotOf (meters.reset), twin = snapshotOf (meters.twin);
        for (size_t k = 0; k < after.size(); ++k)
        {
            const auto& [name, value] = after[k];
            if (row.clears.count (name) > 0)
                EXPECT_EQ (value, restingValueOf (name)) << name;
            else
                EXPECT_EQ (value, twin[k].second) << name;
        }

        // Quieter audio afterwards: what was not reset carries on exactly as without the reset.
        meters.play (1.5, 0.3, 1.0f, 2.0f);
        const auto later = snapshotOf (meters.reset), twinLater = snapshotOf (meters.twin);
        for (size_t k = 0; k < later.size(); ++k)
        {
            // A cleared value is skipped because it now follows the quiet audio, with peaks near
            // 0.3, while the twin's holds still carry the passage at 1.1.
            if (row.clears.count (later[k].first) == 0)
            {
                EXPECT_EQ (later[k].second, twinLater[k].second) << later[k].first;
            }
        }
    }
}

TEST (MeterResets, HistoryResetsFromTheMessageThreadAreServedByTheAudioThread)
{
    auto split = splitOf ({ 0, 1 }, 2);
    LoudnessMeter meter;
    meter.prepare (split, 4800, fs);
    juce::AudioBuffer<double> block (2, 4800);
    juce::int64 position = 0;
    // A 3 s short-term window that ends on a whole second holds two loud seconds and a quiet one,
    // or the reverse. The mean squares then have a ratio of about 1.77, so neighbouring values lie
    // 2.5 dB apart and give a range near 2.1.
    const auto playBlock = [&]
    {
        // Alternating seconds at two levels, so that any two short-term values differ.
        const auto amplitude = (position / 48000) % 2 == 0 ? 0.1 : 0.03;
        for (int i = 0; i < 4800; ++i, ++position)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, amplitude * std::sin (2.0 * pi * 1000.0 * (double) position / fs));
        meter.measureInputLoudness (block, 4800);
        // position has already moved past the block, so 4800 is taken off to pass the block's
        // first sample.
        meter.measureOutputLoudness (block, 4800, position - 4800);
    };

    // The 400 ms gating window is first full after four blocks of 100 ms, so 100 blocks give 100 -
    // 3 = 97 counts.
    for (int b = 0; b < 100; ++b)
        playBlock();
    ASSERT_GT (meter.loudnessRange.load(), 1.0f);
    ASSERT_EQ (meter.outputGatedCount.load(), 97);

    // The displays clear at once; the next measurement empties the histories, so the count starts
    // from the one block it adds and the range waits for two new short-term values (2 s).
    meter.resetIntegrated();
    meter.resetLoudnessRange();
    EXPECT_EQ (meter.lufsIntegrated.load(), -140.0f);
    EXPECT_EQ (meter.outputGatedCount.load(), 0);
    EXPECT_EQ (meter.loudnessRange.load(), 0.0f);

    // One 100 ms block already counts, so the reset left the audio in the 400 ms window; emptying
    // that too would delay the first count by three blocks.
    playBlock();
    EXPECT_EQ (meter.outputGatedCount.load(), 1);
    EXPECT_EQ (meter.inputGatedCount.load(), 1);
    EXPECT_GT (meter.lufsIntegrated.load(), -140.0f);
    // b is the number of blocks since the reset. Through block 19 at most one new short-term value
    // exists, and one value gives no range; block 20 completes the second.
    for (int b = 2; b < 20; ++b)
    {
        playBlock();
        EXPECT_EQ (meter.loudnessRange.load(), 0.0f) << b;
    }
    playBlock();
    EXPECT_GT (meter.loudnessRange.load(), 0.5f);
}

TEST (MeterResets, ResetsFromAnotherThreadWhileTheAudioThreadMeasures)
{
    // The message thread only stores atomics and raises flags; the audio thread alone touches the
    // histories. Values stay sane however the two interleave.
    LoudnessMeter meter;
    meter.prepare (splitOf ({ 0, 1 }, 2), 256, fs);
    std::atomic<bool> done { false };
    std::thread editor ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            // True goes in on every third pass and false on the others, so both forms run against
            // the measurement.
            meter.resetIntegrated (k % 3 == 0);
            meter.resetLoudnessRange();
            meter.resetDisplays();
            meter.resetTruePeakMax();
            meter.grMax = 0.0f;
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<double> block (2, 256);
    for (juce::int64 position = 0; position < (juce::int64) (20 * fs); position += 256)
    {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.2 * std::sin (2.0 * pi * 440.0 * (double) (position + i) / fs));
        meter.measureInputLoudness (block, 256);
        meter.measureOutputLoudness (block, 256, position);
        meter.measureTruePeakMax (block, 256);
        meter.measureGainReduction (256, 1.0f, 2.0f);
        // Exact values depend on how the threads interleave, so the checks ask just for finite
        // values and a count within the history's capacity.
        for (const auto& [name, value] : snapshotOf (meter))
            ASSERT_TRUE (std::isfinite (value)) << name;
        ASSERT_GE (meter.outputGatedCount.load(), 0);
        ASSERT_LE (meter.outputGatedCount.load(), LoudnessMeter::historyCapacity);
    }
    // Ends the editor's loop; without it join would wait forever.
    done = true;
    editor.join();
}

TEST (MeterResets, TheFullResetRequestIsCarriedOutByTheNextCoreCall)
{
    auto processor = makePreparedProcessor (fs, 512);
    auto& meter = processor->loudnessMeter;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 100 blocks of 512 samples are about 1.07 s, more than the 400 ms that a first gated count
    // needs.
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.25f * (float) std::sin (2.0 * pi * 1000.0 * (b * 512 + i) / fs));
        processor->processBlock (block, midi);
    }
    ASSERT_GT (meter.peakOutDb.load(), -140.0f);
    ASSERT_GT (meter.outputGatedCount.load(), 0);
    const auto correlation = meter.correlation.load();

    processor->fullMeterResetRequest = true;
    EXPECT_GT (meter.inputPeakDb[0].load(), -140.0f);   // nothing happens until the audio thread runs
    // Silence goes in because a tone in the same call could raise the peaks again and hide the
    // reset.
    block.clear();
    processor->processBlock (block, midi);
    EXPECT_FALSE (processor->fullMeterResetRequest.load());
    EXPECT_EQ (meter.inputPeakDb[0].load(), -140.0f);
    EXPECT_EQ (meter.inputPeakDb[1].load(), -140.0f);
    EXPECT_EQ (meter.loudnessRange.load(), 0.0f);
    EXPECT_EQ (meter.lufsIntegrated.load(), -140.0f);
    EXPECT_EQ (meter.outputGatedCount.load(), 0);
    EXPECT_EQ (meter.correlation.load(), correlation);   // the correlation window is not a hold
}
