#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>

// A whole processBlock of the plug-in per channel-second at 48 kHz, for the layouts a mix bus
// uses. Each figure is also given as a ratio to JUCE's own 8x oversampler round trip on the same
// channel count and block, timed in the same run, so it reads the same on any machine.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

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
double juceOversamplerSecondsPerBlock (int channels)
{
    juce::dsp::Oversampling<double> oversampling ((size_t) channels, 3,
                                                  juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
    oversampling.initProcessing ((size_t) blockSize);
    juce::AudioBuffer<double> buffer (channels, blockSize);
    fillWithNoise (buffer);
    juce::dsp::AudioBlock<double> block (buffer);

    constexpr int rounds = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
    {
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / rounds;
}

void processBlockPerChannelSecond (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juceRunning;   // the processor's timer needs the message loop

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layoutFor (channels));
    buses.outputBuses.add (layoutFor (channels));
    processor.setBusesLayout (buses);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<double> buffer (channels, blockSize);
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
    const auto perChannelSecond = [channels] (double secondsPerBlock) { return secondsPerBlock * sampleRate / (channels * blockSize); };
    const auto juceSeconds = juceOversamplerSecondsPerBlock (channels);
    state.counters["cpu_ms_per_channel_second"] = 1000.0 * perChannelSecond (processingSeconds / blocks);
    state.counters["juce_os_cpu_ms_per_channel_second"] = 1000.0 * perChannelSecond (juceSeconds);
    state.counters["ratio_to_juce_os"] = (processingSeconds / blocks) / juceSeconds;
}
} // namespace

BENCHMARK (processBlockPerChannelSecond)->Arg (2)->Arg (6)->Arg (12)->Arg (16)->UseManualTime()->Unit (benchmark::kMicrosecond);
