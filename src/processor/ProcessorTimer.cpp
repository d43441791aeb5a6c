#include "PluginProcessor.h"

#include "shared/Identifiers.h"

#include <algorithm>
#include <cmath>

// The processor's 50 ms message-thread timer and the services the editor calls beside it. The
// tick keeps the reported latency current, notices when audio has stopped and serves a pending
// meter reset then, publishes the stage-1 gain reduction for the host, and repairs parameters that
// became non-finite.

namespace
{
constexpr double audioRunningWindowMs = 250.0;
constexpr int idleTicksBeforeStopped = 3;          // audio counts as stopped after more than 150 ms
constexpr float hostReadoutSkew = 0.43f;           // shapes the read-out parameter like the editor's strip

// Audio counts as running while the last block ends less than 250 ms before now; before the first
// block the end time lies far in the past.
bool audioIsRunning (const PluginProcessor& processor)
{
    return PluginProcessor::clock() - processor.lastBlockEndMs.load() < audioRunningWindowMs;
}

// The stage-1 gain reduction means something only while stage 1 runs on live audio.
bool stageOneReductionIsLive (PluginProcessor& processor)
{
    return processor.mirrors.bypass.get() <= 0.5f && processor.mirrors.q73In.get() > 0.5f
        && audioIsRunning (processor);
}
} // namespace

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID != processorTimerId)
        return;

    // A destructor that could not stop the message thread retires the timer and waits for a tick
    // that has already started.
    ++timerTicksRunning;
    if (! timerRetired.load())
    {
        if (latencyUpdatePending.exchange (false) || ! isNonRealtime())
            updateLatency();

        checkAudioIdle();

        const auto measuredDb = loudnessMeter.currentGainReductionDb();
        const auto reductionDb = stageOneReductionIsLive (*this) && std::isfinite (measuredDb)
                                     ? std::clamp (measuredDb, 0.0f, QelGainReductionExtension::maximumReductionDb)
                                     : 0.0f;
        gainReductionExtension.publish (reductionDb);

        // Under VST3 the audio thread drives the read-out parameter; other wrappers get it here.
        if (wrapperName != "VST3")
            if (auto* readout = parameterFor (ParamIDs::gainReduction))
            {
                const auto x = std::pow (std::min (reductionDb / QelGainReductionExtension::maximumReductionDb, 1.0f), hostReadoutSkew);
                if (std::abs (x - hostGrValue.load()) > 0.00001f)
                {
                    readout->setValueNotifyingHost (x);
                    hostGrValue = x;
                }
            }

        if (nonFiniteParameterSeen.exchange (false))
            repairNonFiniteParameters();
    }
    --timerTicksRunning;
}

// A parameter that reported a non-finite value goes back to its default through the host-notifying
// setter; the listener then stores the default in its mirror.
void PluginProcessor::repairNonFiniteParameters()
{
    for (const auto& id : parameterIds)
        if (auto* parameter = parameterFor (id))
            if (! std::isfinite (parameter->getValue()))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// The idle watch. While blocks arrive or the meter bank is active nothing happens; from the fourth
// silent tick on, a meter reset the user asked for is carried out at once (the audio thread would
// only do it with the next block), and linked peers are told through the registry's group counter
// so that idle peers reset too.
void PluginProcessor::checkAudioIdle()
{
    const auto blocks = audioBlockCounter.load();

    if (isNonRealtime())
    {
        idleTicks = 0;
        lastSeenBlockCount = blocks;
        return;
    }

    if (blocks != lastSeenBlockCount)
    {
        lastSeenBlockCount = blocks;
        idleTicks = 0;
        return;
    }

    if (loudnessMeter.active.load())
    {
        idleTicks = 0;
        return;
    }

    if (++idleTicks <= idleTicksBeforeStopped)
        return;

    const auto hasPeers = InstanceLinkBus::isValidSlot (linkSlot) && linkEnabled.load()
                       && linkBus->countLinkedPeers (linkSlot) > 0;
    const auto served = meterBankResetRequest.exchange (false);
    if (served && hasPeers)
        ++linkBus->sharedCounter;

    const auto counter = (int) linkBus->sharedCounter.load();
    auto reset = served;

    if (! counterSeenValid.load())
    {
        counterSeen = counter;
        counterSeenValid = true;
    }
    else if (counter != counterSeen.load())
    {
        counterSeen = counter;
        reset = reset || hasPeers;
    }

    if (! reset)
        return;

    loudnessMeter.resetDisplays();
    groupLufs.exchange (-140.0f);
    groupLra.exchange (0.0f);
    groupTruePeak.exchange (-140.0f);
    fullMeterResetRequest = true;   // the next block resets the meter bank and the group loudness fully
}

//==================================================================================================
// The editor's gain-reduction strip. The peak is always taken, so a reading after a pause never
// shows a peak from before it.
PluginProcessor::GainReductionReading PluginProcessor::readGainReduction()
{
    const auto peak = grDisplayPeak.exchange (0.0f);

    if (! stageOneReductionIsLive (*this))
        return {};

    const auto value = grDisplayValue.load();
    return { value, value - peak };
}

// The editor's Key Link switch. Switching on starts from the lag the block size and the linked
// peers need; the host state remembers the switch, and the latency follows at once on the message
// thread, otherwise with the next tick.
void PluginProcessor::setKeyLinkEnabled (bool on)
{
    if (on && ! linkEnabled.load())
        linkLagBlocks = maxLinkedBlockCount (lookaheadBlocksForBlockSize());

    linkEnabled = on;
    if (InstanceLinkBus::isValidSlot (linkSlot))
        linkBus->setLinked (linkSlot, on);

    setExtraValue (juce::var (on), StateKeys::linkState, StateKeys::extra);

    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();
    else
        latencyUpdatePending = true;
}
