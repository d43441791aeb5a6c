#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

// The doors through which host blocks enter the engine. Every call is stamped with the time by
// which it will have played, so the editor knows whether audio is running and a gap restarts the
// engines; long blocks are cut into pieces of at most the prepared size, and of at most
// longestPiece samples.

namespace
{
// Milliseconds of the monotonic clock; tests may step it.
double clockNowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

template <typename Sample>
void clearNonFinite (juce::AudioBuffer<Sample>& buffer) noexcept
{
    constexpr auto largest = std::numeric_limits<Sample>::max();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (x[i]) <= largest))
                x[i] = Sample (0);
    }
}

template <typename Sample>
bool holdsNonFinite (const juce::AudioBuffer<Sample>& buffer) noexcept
{
    // x * 0 is 0 for every finite sample and NaN otherwise: one read pass, no branches.
    Sample sum = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += x[i] * Sample (0);
    }
    return ! (std::abs (sum) <= std::numeric_limits<Sample>::max());
}
} // namespace

PluginProcessor::ClockFunction PluginProcessor::clock = clockNowMs;

void PluginProcessor::stampBlock (int numSamples) noexcept
{
    if (engineResetRequest.load() != 0)
    {
        hasTimeBase = false;
        engineResetRequest.store (1);
    }
    else if (! hasTimeBase)
    {
        engineResetRequest.store (1);
    }

    const auto fs = currentSampleRate;
    const auto duration = fs > 0.0 ? (double) numSamples * 1000.0 / fs : 0.0;
    const auto now = clock();
    const auto end = now + duration;

    if (! hasTimeBase)
    {
        hasTimeBase = true;
        expectedBlockEndMs = end;
        lastBlockEndMs.exchange (end);
        return;
    }

    const auto late = now - expectedBlockEndMs;
    double published = end;

    if (late > 50.0 && ! isNonRealtime())
        engineResetRequest.store (1);   // a gap: the engines restart
    else if (late <= 0.0)
        published = end + std::min (-late, 250.0);   // a host running ahead keeps its backlog, capped

    expectedBlockEndMs = published;
    lastBlockEndMs.exchange (published);
}

// Stamps the block, records its length and reads the smoother targets once per host block.
// False when nothing is to be processed: an empty block, or a processor never prepared.
bool PluginProcessor::beginHostBlock (int numSamples) noexcept
{
    if (numSamples == 0)
        return false;

    stampBlock (numSamples);
    hostBlockSamples = numSamples;
    if (smoothers.smoothersReady())
        smoothers.updateSmootherTargets();

    return preparedBlockSize > 0;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock lock (getCallbackLock());
    if (! beginHostBlock (buffer.getNumSamples()))
        return;

    const auto numChannels = buffer.getNumChannels();
    const auto pieceLength = std::min (preparedBlockSize, longestPiece);
    for (int start = 0; start < hostBlockSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, hostBlockSamples - start);

        // Sized at preparation for the longest piece and every bus channel: this never allocates.
        doubleBuffer.setSize (numChannels, length, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, start);
            auto* x = doubleBuffer.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
                x[i] = (double) in[i];
        }

        processSmoothedChunk (doubleBuffer, start, midi);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* x = doubleBuffer.getReadPointer (ch);
            auto* out = buffer.getWritePointer (ch, start);
            for (int i = 0; i < length; ++i)
                out[i] = (float) x[i];
        }
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock lock (getCallbackLock());
    if (! beginHostBlock (buffer.getNumSamples()))
        return;

    const auto pieceLength = std::min (preparedBlockSize, longestPiece);
    for (int start = 0; start < hostBlockSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, hostBlockSamples - start);
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processSmoothedChunk (piece, start, midi);
    }
}

void PluginProcessor::processSmoothedChunk (juce::AudioBuffer<double>& piece, int start, juce::MidiBuffer& midi) noexcept
{
    smoothers.processChunk (piece.getNumSamples(), [&] (int offset, int length)
    {
        chunkStart = start + offset;
        if (offset == 0 && length == piece.getNumSamples())
        {
            processInDouble (piece, midi);
            return;
        }
        juce::AudioBuffer<double> subBlock (piece.getArrayOfWritePointers(), piece.getNumChannels(), offset, length);
        processInDouble (subBlock, midi);
    });
}

//==================================================================================================
template <typename Sample>
void PluginProcessor::processBypassed (juce::AudioBuffer<Sample>& buffer) noexcept
{
    const juce::ScopedLock lock (getCallbackLock());

    // A bypassed instance drops out of Key Link pooling.
    if (linkSlot >= 0 && linkSlot < InstanceLinkBus::numSlots)
        linkBus->setLinked (linkSlot, false);
    linkedPeerCount = 0;
    linkStateRestart = true;
    readoutsRanLastBlock = false;
    ++audioBlockCounter;

    if (fullMeterResetRequest.exchange (false))
    {
        loudnessMeter.resetAll();
        resetGroupLoudness();
    }
    if (meterBankResetRequest.exchange (false))
        loudnessMeter.resetAll();

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    stampBlock (numSamples);   // the engine reset request stays pending

    if (holdsNonFinite (buffer))
        clearNonFinite (buffer);

    if (hostGrParameter != nullptr && (hostGrSampleCounter += numSamples) >= hostGrInterval)
        publishGainReductionToHost();
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)  { processBypassed (buffer); }
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { processBypassed (buffer); }

//==================================================================================================
void PluginProcessor::sanitiseNonFinite (juce::AudioBuffer<double>& buffer) noexcept
{
    if (buffer.getNumChannels() > 0 && holdsNonFinite (buffer))
        clearNonFinite (buffer);
}

void PluginProcessor::publishGainReductionToHost() noexcept
{
    hostGrSampleCounter = 0;

    float exponent = 0.0f;
    if (mirrors.bypass.get() <= 0.5f && mirrors.q73In.get() > 0.5f)
    {
        const auto reductionDb = loudnessMeter.currentGainReductionDb();
        exponent = reductionDb < 0.0f ? 0.0f : -std::min (reductionDb, 35.0f) / 20.0f;
    }

    const auto value = std::max (0.0f, 1.0f - std::pow (10.0f, exponent));
    auto previous = hostGrValue.load();
    if (std::abs (value - previous) > 0.00001f && hostGrValue.compare_exchange_strong (previous, value))
        hostGrParameter->setValueNotifyingHost (value);
}
