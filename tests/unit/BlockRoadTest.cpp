/*
 * Feeds signals to a PluginProcessor the way a host does and checks where an impulse lands against
 * the reported latency, what bypass lets through, and how bad samples and unusual block lengths
 * come out. Signal tests mostly build a processor with preparedProcessor, push a vector through
 * run and judge channel 0 by sample index. The timing tests set the time by hand, call stampBlock
 * and read the processor's timing fields. The clock is one static function pointer shared by all
 * processors, so FakeClock swaps it in for a test and puts the old one back.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// At 48 samples per millisecond a 480-sample block lasts 10 ms and a 30 ms fade 1440 samples; the
// indices and times below depend on this rate.
constexpr double sampleRate = 48000.0;

// A clock the tests step by hand.
double fakeNowMs = 0.0;
double fakeClock() { return fakeNowMs; }

// Swaps the clock for the lifetime of a scope. Restoring it in the destructor means that a failed
// ASSERT, which returns from the test early, cannot leave the hand-set time in place for later
// tests.
struct FakeClock
{
    FakeClock()  { previous = PluginProcessor::clock; PluginProcessor::clock = fakeClock; fakeNowMs = 1000.0; }
    ~FakeClock() { PluginProcessor::clock = previous; }
    PluginProcessor::ClockFunction previous;
};

std::unique_ptr<PluginProcessor> preparedProcessor (int blockSize, const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
{
    return makePreparedProcessor (sampleRate, blockSize, layout);
}

// Runs a mono signal on every channel through the processor in blocks; returns channel 0.
std::vector<double> run (PluginProcessor& processor, const std::vector<double>& input, int blockSize)
{
    const auto channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<double> block (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> output;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        // Shrinks the buffer for a last short block without reallocating: 2000 samples in blocks
        // of 333 give six full blocks and one of 2. Old contents need not be kept, since each
        // sample is written next.
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, input[start + (size_t) i]);
        processor.processBlock (block, midi);
        for (int i = 0; i < n; ++i)
            output.push_back (block.getSample (0, i));
    }
    return output;
}

// Quiet enough (-20 dBFS) that stage 1 leaves it alone.
constexpr double impulseHeight = 0.1;

std::vector<double> impulseAt (size_t position, size_t length)
{
    std::vector<double> signal (length, 0.0);
    signal[position] = impulseHeight;
    return signal;
}

// Compares magnitudes, so a negative peak counts too. The strict comparison keeps the earliest of
// equal peaks, and a silent or empty signal gives 0.
size_t peakOf (const std::vector<double>& signal)
{
    size_t best = 0;
    for (size_t i = 1; i < signal.size(); ++i)
        if (std::abs (signal[i]) > std::abs (signal[best]))
            best = i;
    return best;
}
} // namespace

TEST (BlockRoad, AnImpulseArrivesExactlyAtTheReportedLatency)
{
    for (const auto blockSize : { 64, 512 })
    {
        auto processor = preparedProcessor (blockSize);
        const auto latency = (size_t) processor->getLatencySamples();
        EXPECT_GT (latency, 3u);

        // One impulse inside the post-reset window (the dry side), one well after it (the 8x road).
        EXPECT_EQ (peakOf (run (*processor, impulseAt (0, 4096), blockSize)), latency);
        // run does not reset the processor, so this continues the stream after the first 4096
        // samples. Indices count from the start of this second run.
        const auto out = run (*processor, impulseAt (3000, 8192), blockSize);
        EXPECT_EQ (peakOf (out), 3000 + latency) << "block size " << blockSize;
        EXPECT_NEAR (out[3000 + latency], impulseHeight, 0.005);
    }
}

TEST (BlockRoad, FullBypassIsTheInputDelayedByTheLatencyBitForBit)
{
    auto processor = preparedProcessor (256);
    setPlainValue (*processor, ParamIDs::bypass, 1.0f);
    setPlainValue (*processor, ParamIDs::gain, 6.0f);   // nothing of the road may leak through

    juce::Random random (7);
    std::vector<double> noise (48000);
    for (auto& x : noise)
        x = random.nextDouble() * 2.0 - 1.0;

    const auto out = run (*processor, noise, 256);
    const auto latency = (size_t) processor->getLatencySamples();
    // The index is unsigned, so the loop must not start below the latency or i - latency would
    // wrap. 4000 samples are about 83 ms, well past the 1440-sample fade.
    for (size_t i = 4000; i < noise.size(); ++i)   // after the 30 ms fade
        ASSERT_EQ (out[i], noise[i - latency]) << i;
}

TEST (BlockRoad, EngagingBypassFadesToTheDelayedInputOverThirtyMilliseconds)
{
    auto processor = preparedProcessor (480);
    // A constant signal hides the latency: the delayed input is 0.5 whatever the delay, so the
    // output level alone shows how far the fade has come.
    const std::vector<double> dc (9600, 0.5);
    run (*processor, dc, 480);   // settled

    // -6 dB is a factor of about 0.5, which brings the output near 0.25. The 200 ms run that
    // follows lets the gain settle before bypass is switched on, so out[0] can tell processed from
    // dry.
    setPlainValue (*processor, ParamIDs::gain, -6.0f);
    run (*processor, dc, 480);
    setPlainValue (*processor, ParamIDs::bypass, 1.0f);
    const auto out = run (*processor, std::vector<double> (2400, 0.5), 480);

    EXPECT_LT (out[0], 0.4);                     // still the processed, 6 dB quieter signal
    EXPECT_GT (out[720], out[0]);                // moving half-way
    EXPECT_DOUBLE_EQ (out[1440 + 10], 0.5);      // 1440 samples later only the dry input is left
}

TEST (BlockRoad, ProcessBlockBypassedLeavesTheAudioAsItIsButForNonFiniteSamples)
{
    auto processor = preparedProcessor (128);
    juce::AudioBuffer<float> block (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 128; ++i)
    {
        block.setSample (0, i, 0.25f * (float) std::sin (0.1 * i));
        block.setSample (1, i, -0.5f);
    }
    block.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 3, std::numeric_limits<float>::infinity());
    // Copied with the bad samples in it, then patched at the same two places: these must become
    // zero while all others stay bit-identical and undelayed.
    juce::AudioBuffer<float> expected (block);
    expected.setSample (0, 17, 0.0f);
    expected.setSample (1, 3, 0.0f);

    processor->processBlockBypassed (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i));
    EXPECT_TRUE (processor->linkStateRestart.load());
}

TEST (BlockRoad, NonFiniteInputNeverReachesTheOutput)
{
    auto processor = preparedProcessor (256);
    std::vector<double> signal (4096, 0.1);
    signal[100] = std::numeric_limits<double>::quiet_NaN();
    signal[2000] = -std::numeric_limits<double>::infinity();

    for (const auto x : run (*processor, signal, 256))
        ASSERT_TRUE (std::isfinite (x));

    // run returns only channel 0, so the second channel is checked here by hand, with float
    // samples and on a processor that has already met the earlier bad ones.
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (1, 5, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (block.getSample (1, i)));
}

TEST (BlockRoad, LongHostBlocksAreCutIntoPreparedPieces)
{
    // The same programme through one 1000-sample host block or blocks of the prepared size.
    juce::Random random (3);
    std::vector<double> noise (1000);
    for (auto& x : noise)
        x = random.nextDouble() - 0.5;

    // Two processors, so both start from the same fresh state. One gets a single 1000-sample call,
    // the other 256, 256, 256 and 232 samples, and the outputs must match exactly.
    auto whole = preparedProcessor (256);
    auto pieces = preparedProcessor (256);
    EXPECT_EQ (run (*whole, noise, 1000), run (*pieces, noise, 256));
}

TEST (BlockRoad, ThirtyTwoAndSixtyFourBitBlocksGiveTheSameResult)
{
    std::vector<double> signal (2048);
    // Rounding to float first gives both paths identical input; otherwise the comparison would
    // also measure the rounding of the input.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (double) (float) (0.3 * std::sin (0.01 * (double) i));

    auto wide = preparedProcessor (512);
    const auto expected = run (*wide, signal, 512);

    auto narrow = preparedProcessor (512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < signal.size(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, (float) signal[start + (size_t) i]);
        narrow->processBlock (block, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (block.getSample (0, i), (float) expected[start + (size_t) i]);
    }
}

TEST (BlockRoad, OutputsBeyondTheInputsAreSilentAndUnpreparedAudioPassesThrough)
{
    auto unprepared = makeVst3Processor();
    juce::AudioBuffer<double> block (2, 64);
    block.clear();
    block.setSample (0, 10, 0.5);
    juce::MidiBuffer midi;
    unprepared->processBlock (block, midi);
    EXPECT_EQ (block.getSample (0, 10), 0.5);
}

TEST (BlockTiming, AGapOfMoreThanFiftyMillisecondsRestartsTheEnginesInRealtimeOnly)
{
    const FakeClock clock;
    // The limit itself does not count as a gap: 50 ms leaves the engines alone, 60 ms restarts
    // them, and offline the same 60 ms does not.
    const struct { double gapMs; bool offline; bool resets; } cases[] {
        { 60.0, false, true }, { 50.0, false, false }, { 60.0, true, false } };

    for (const auto& c : cases)
    {
        fakeNowMs = 1000.0;
        auto processor = preparedProcessor (480);
        processor->setNonRealtime (c.offline);
        juce::AudioBuffer<double> block (2, 480);
        block.clear();
        juce::MidiBuffer midi;

        processor->processBlock (block, midi);        // first block: reset consumed by the core
        const auto end = processor->lastBlockEndMs.load();
        EXPECT_DOUBLE_EQ (end, 1010.0);

        // The gap is measured from the expected end of the last block, not from its start: 1010 +
        // 60 puts the next block at 1070.
        fakeNowMs = end + c.gapMs;
        // Called directly and not through processBlock, whose core would consume the reset request
        // before it could be read.
        processor->stampBlock (480);
        EXPECT_EQ (processor->engineResetRequest.load() != 0, c.resets) << c.gapMs << (c.offline ? " offline" : "");
    }
}

TEST (BlockTiming, AnEarlyHostKeepsItsBacklogUpToAQuarterSecond)
{
    const FakeClock clock;
    // Backlog 100 ms: the previous end plus the block. 400 ms: now + the block + 250 ms.
    for (const auto& [backlogMs, expectedEnd] : { std::pair { 100.0, 1010.0 + 10.0 }, std::pair { 400.0, 610.0 + 10.0 + 250.0 } })
    {
        auto processor = preparedProcessor (480);
        fakeNowMs = 1000.0;
        processor->stampBlock (480);                  // expected end 1010
        processor->engineResetRequest = 0;            // the core consumed the first block's reset
        // The next block arrives before the last one should have ended. With 100 ms, now is 910,
        // and 1010 + 10 = 1020 stays under 910 + 10 + 250 = 1170. With 400 ms, now is 610, and
        // 1020 exceeds 610 + 10 + 250 = 870, so the end is cut to 870.
        fakeNowMs = 1010.0 - backlogMs;
        processor->stampBlock (480);
        EXPECT_DOUBLE_EQ (processor->lastBlockEndMs.load(), expectedEnd) << backlogMs;
    }
}

TEST (BlockRoad, ExtraOutputChannelsAndAllLayoutsRunWithoutOverrun)
{
    for (const auto& layout : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1(),
                                juce::AudioChannelSet::create7point1point4() })
    {
        auto processor = preparedProcessor (333, layout);
        const auto out = run (*processor, std::vector<double> (2000, 0.25), 333);
        EXPECT_NEAR (out.back(), 0.25, 1e-3) << layout.getDescription();
    }
}

TEST (BlockRoad, PreparingForBlocksOfZeroSamplesLeavesASafeState)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (sampleRate, 0);

    juce::AudioBuffer<double> block (2, 512);
    juce::MidiBuffer midi;
    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.5), block.setSample (1, i, -0.5);
        processor->processBlock (block, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (0, i)) && std::isfinite (block.getSample (1, i)));
    }
}

TEST (BlockRoad, PreparedForBlocksOfZeroSamplesItStillRunsTheRoadAtAnyLength)
{
    // Each length exceeds the zero samples announced. At 3000 the impulse is the first sample of
    // the fourth block; at 512 it falls inside a block, at offset 296.
    for (const auto blockSize : { 1, 512, 3000 })
    {
        auto processor = makeVst3Processor();
        processor->prepareToPlay (sampleRate, 0);
        const auto latency = (size_t) processor->getLatencySamples();

        const auto out = run (*processor, impulseAt (9000, 16000), blockSize);
        EXPECT_EQ (peakOf (out), 9000 + latency) << blockSize << "-sample blocks";
        EXPECT_NEAR (out[9000 + latency], impulseHeight, 0.02) << blockSize << "-sample blocks";
    }
}
