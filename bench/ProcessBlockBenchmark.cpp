#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

// A whole processBlock of the plug-in per channel-second at 48 kHz, for the layouts a mix bus
// uses. Each figure is also given as a ratio to JUCE's own 8x oversampler round trip on the same
// channel count and block, timed in the same run, so it reads the same on any machine. A second
// case splits the figure into the shares of the two stages.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;   // the stage shares' block

juce::AudioChannelSet layoutFor (int channels)
{
    switch (channels)
    {
        case 6:  return juce::AudioChannelSet::create5point1();
        case 12: return juce::AudioChannelSet::create7point1point4();
        case 16: return juce::AudioChannelSet::create9point1point6();
        default: return juce::AudioChannelSet::stereo();
    }
}

void fillWithNoise (juce::AudioBuffer<double>& buffer)
{
    juce::Random random (5);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
}

// Seconds of CPU that JUCE's 8x oversampler takes for one round trip of this block.
double juceOversamplerSecondsPerBlock (int channels, int length)
{
    juce::dsp::Oversampling<double> oversampling ((size_t) channels, 3,
                                                  juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
    oversampling.initProcessing ((size_t) length);
    juce::AudioBuffer<double> buffer (channels, length);
    fillWithNoise (buffer);
    juce::dsp::AudioBlock<double> block (buffer);

    const int rounds = std::max (50, 400 * 512 / length);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
    {
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / rounds;
}

// The block clock stands still while a benchmark runs: a profiler or a stalled machine that makes a
// block look late must not restart the engines, which would time resets instead of processing.
struct FrozenClock
{
    FrozenClock()  { PluginProcessor::clock = [] { return 1000.0; }; }
    ~FrozenClock() { PluginProcessor::clock = previous; }
    PluginProcessor::ClockFunction previous = PluginProcessor::clock;
};

// A processor on equal buses of the layout with the two stage switches as given, prepared to play,
// so that the switches are settled from the first block.
std::unique_ptr<PluginProcessor> makeProcessor (int channels, bool stageOneIn = true, bool stageTwoIn = true,
                                                int maxBlock = blockSize)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layoutFor (channels));
    buses.outputBuses.add (layoutFor (channels));
    processor->setBusesLayout (buses);

    const std::pair<const juce::String&, bool> switches[] { { ParamIDs::q73In, stageOneIn }, { ParamIDs::q84In, stageTwoIn } };
    for (const auto& [id, in] : switches)
        if (auto* parameter = processor->parameters.getParameter (id))
            parameter->setValueNotifyingHost (in ? 1.0f : 0.0f);

    processor->prepareToPlay (sampleRate, maxBlock);
    return processor;
}

// Arguments: channels, block length, and which stages are in (0 both, 1 "Q73 In" off, 2 "Q84 In"
// off). Switching a stage out must never cost more than having it in, so the figures of the
// three sit side by side.
void processBlockPerChannelSecond (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto blockLength = (int) state.range (1);
    const auto switches = (int) state.range (2);
    const juce::ScopedJuceInitialiser_GUI juceRunning;   // the processor's timer needs the message loop
    const FrozenClock frozenClock;

    auto processorOwner = makeProcessor (channels, switches != 1, switches != 2, blockLength);
    auto& processor = *processorOwner;

    juce::AudioBuffer<double> buffer (channels, blockLength);
    juce::MidiBuffer midi;

    double processingSeconds = 0.0;
    for (auto _ : state)
    {
        fillWithNoise (buffer);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.SetIterationTime (elapsed);
        processingSeconds += elapsed;
    }

    const auto blocks = (double) state.iterations();
    const auto perChannelSecond = [&] (double secondsPerBlock) { return secondsPerBlock * sampleRate / (channels * blockLength); };
    const auto juceSeconds = juceOversamplerSecondsPerBlock (channels, blockLength);
    state.counters["cpu_ms_per_channel_second"] = 1000.0 * perChannelSecond (processingSeconds / blocks);
    state.counters["juce_os_cpu_ms_per_channel_second"] = 1000.0 * perChannelSecond (juceSeconds);
    state.counters["ratio_to_juce_os"] = (processingSeconds / blocks) / juceSeconds;
}

// The shares of the two stages in a whole processBlock. Both stages run on every call whatever
// their switches say (a switch only fades them in and out), so their own cost is timed directly:
// a fifth processor brings the same block up to 8x, takes the stage-1 detector input as the block
// core does, and its stage-1 and stage-2 calls are timed one by one. Beside that, processors with
// "Q73 In" or "Q84 In" off show what each switch adds to the whole: the work only a stage that is
// in asks for (the stage-1 output meters and the tap, the stage-2 readouts). All five run on the
// same blocks, in turn within each iteration, so that the machine's state affects all alike.
void stageSharesPerChannelSecond (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const FrozenClock frozenClock;

    enum { whole, withoutStageOne, withoutStageTwo, numVariants };
    std::array<std::unique_ptr<PluginProcessor>, numVariants> processors { makeProcessor (channels, true, true),
                                                                           makeProcessor (channels, false, true),
                                                                           makeProcessor (channels, true, false) };
    auto direct = makeProcessor (channels);
    juce::AudioBuffer<double> source (channels, blockSize), buffer (channels, blockSize);
    juce::MidiBuffer midi;
    fillWithNoise (source);
    buffer.makeCopyOf (source, true);
    direct->processBlock (buffer, midi);   // smoothers and switches settled

    const auto seconds = [] (auto&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    std::array<double, numVariants> blockSeconds {};
    double stageOneSeconds = 0.0, stageTwoSeconds = 0.0;
    for (auto _ : state)
    {
        double elapsedTotal = 0.0;
        for (size_t v = 0; v < numVariants; ++v)
        {
            buffer.makeCopyOf (source, true);
            const auto elapsed = seconds ([&] { processors[v]->processBlock (buffer, midi); });
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            blockSeconds[v] += elapsed;
            elapsedTotal += elapsed;
        }

        buffer.makeCopyOf (source, true);
        auto& p = *direct;
        const auto up = p.mainOversampler.processUp (buffer, blockSize);
        auto& block = p.mainOversampler.getOversampledBuffer();
        std::fill (p.linkedPeak.begin(), p.linkedPeak.begin() + up, 0.0);
        for (const auto ch : p.channelSplit.fullRange)
            for (int j = 0; j < up; ++j)
                p.linkedPeak[(size_t) j] = std::max (p.linkedPeak[(size_t) j], std::abs (block.getSample (ch, j)));

        const auto one = seconds ([&] { p.processStageOne (block, up, buffer, false, 0); });
        const auto two = seconds ([&] { p.processStageTwo (block, up); });
        benchmark::DoNotOptimize (block.getReadPointer (0));
        stageOneSeconds += one;
        stageTwoSeconds += two;
        state.SetIterationTime (elapsedTotal + one + two);
    }

    const auto perChannelSecond = [&] (double total) { return 1000.0 * total / (double) state.iterations() * sampleRate / (channels * blockSize); };
    state.counters["whole_ms_per_channel_second"] = perChannelSecond (blockSeconds[whole]);
    state.counters["stage1_ms_per_channel_second"] = perChannelSecond (stageOneSeconds);
    state.counters["stage2_ms_per_channel_second"] = perChannelSecond (stageTwoSeconds);
    state.counters["q73_in_adds_ms_per_channel_second"] = perChannelSecond (blockSeconds[whole] - blockSeconds[withoutStageOne]);
    state.counters["q84_in_adds_ms_per_channel_second"] = perChannelSecond (blockSeconds[whole] - blockSeconds[withoutStageTwo]);
}

// Host blocks of 64, 512 and 2048 samples against each other: three processors, each prepared for
// its block length, take the same 2048 samples of noise in turn within every iteration (32 calls,
// 4 calls and one call), so that a machine whose speed drifts affects all three alike. The counters
// are each length's CPU per channel-second and its ratio to 512's.
void blockLengthsPerChannelSecond (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const FrozenClock frozenClock;

    constexpr int span = 2048;
    constexpr std::array<int, 3> lengths { 64, 512, 2048 };
    std::array<std::unique_ptr<PluginProcessor>, lengths.size()> processors;
    for (size_t v = 0; v < lengths.size(); ++v)
        processors[v] = makeProcessor (channels, true, true, lengths[v]);

    juce::AudioBuffer<double> source (channels, span), buffer (channels, span);
    juce::MidiBuffer midi;
    fillWithNoise (source);

    std::array<double, lengths.size()> seconds {};
    for (auto _ : state)
    {
        double elapsedTotal = 0.0;
        for (size_t v = 0; v < lengths.size(); ++v)
        {
            buffer.makeCopyOf (source, true);
            const auto start = std::chrono::steady_clock::now();
            for (int offset = 0; offset < span; offset += lengths[v])
            {
                juce::AudioBuffer<double> call (buffer.getArrayOfWritePointers(), channels, offset, lengths[v]);
                processors[v]->processBlock (call, midi);
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            seconds[v] += elapsed;
            elapsedTotal += elapsed;
        }
        state.SetIterationTime (elapsedTotal);
    }

    const auto perChannelSecond = [&] (double total) { return 1000.0 * total / (double) state.iterations() * sampleRate / (channels * span); };
    for (size_t v = 0; v < lengths.size(); ++v)
        state.counters["block" + std::to_string (lengths[v]) + "_ms_per_channel_second"] = perChannelSecond (seconds[v]);
    state.counters["block64_over_512"] = seconds[0] / seconds[1];
    state.counters["block2048_over_512"] = seconds[2] / seconds[1];
}
} // namespace

BENCHMARK (stageSharesPerChannelSecond)->Arg (2)->Arg (6)->Arg (12)->Arg (16)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (blockLengthsPerChannelSecond)->Arg (2)->Arg (6)->Arg (12)->Arg (16)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockPerChannelSecond)->ArgsProduct ({ { 2, 6, 12, 16 }, { 512 }, { 0 } })
                                         ->ArgsProduct ({ { 2, 6, 12, 16 }, { 64, 2048 }, { 0 } })
                                         ->ArgsProduct ({ { 2, 6, 12, 16 }, { 512 }, { 1, 2 } })
                                         ->ArgNames ({ "channels", "block", "out" })
                                         ->UseManualTime()->Unit (benchmark::kMicrosecond);
