#include "PluginProcessor.h"

#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "store/StartupJobs.h"
#include "ui/editor/PluginEditor.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
const juce::String defaultPresetNote
    { "Loaded on every new instance of Q7384 Velloran. Each install replaces it with the factory "
      "Default; save your own start point under a new name." };

std::once_flag legacySettingsOnce;
std::once_flag legacyFavouritesOnce;
std::once_flag globalUiFlagsOnce;

// Posts a probe to the message thread and waits up to timeoutMs for its answer. False when there
// is no message loop, it is shutting down, the post fails or the answer does not come in time:
// a destructor must never wait for a message thread that is itself waiting.
bool q7384MessageThreadIsResponsive (int timeoutMs)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->hasStopMessageBeenSent())
        return false;

    auto answered = std::make_shared<juce::WaitableEvent> (false);
    if (! juce::MessageManager::callAsync ([answered] { answered->signal(); }))
        return false;

    return answered->wait (timeoutMs);
}

// Enters the message-manager lock unless that takes longer than timeoutMs: a message thread that
// answered the probe can still block on something the destroying thread holds. A watchdog aborts
// the attempt; the lock's pending message then does nothing when it is finally delivered.
bool enterWithin (const juce::MessageManager::Lock& lock, int timeoutMs)
{
    juce::WaitableEvent settled;
    std::thread watchdog;

    try
    {
        watchdog = std::thread ([&] { if (! settled.wait (timeoutMs)) lock.abort(); });
    }
    catch (...)
    {
        return false;   // without a watchdog the wait would have no bound
    }

    const auto entered = lock.tryEnter();
    settled.signal();
    watchdog.join();
    return entered;
}

// Waits up to timeoutMs for a tick that is already running on another thread to finish.
void awaitRunningTicks (const std::atomic<int>& running, int timeoutMs)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (running.load() > 0 && juce::Time::getMillisecondCounterHiRes() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

//==================================================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, ProductStrings::stateType, createParameterLayout()),
      slots (*this)
{
    linkBus = InstanceLinkBus::getOrCreate();

    std::call_once (legacySettingsOnce, migrateLegacySettingsFilesCallback);
    std::call_once (legacyFavouritesOnce, migrateLegacyFavouritesCallback);
    std::call_once (globalUiFlagsOnce, loadGlobalUiFlags);

    bypassParameter = parameterFor (ParamIDs::bypass);

    for (const auto& id : parameterIds)
        if (id != ParamIDs::gainReduction)
            parameters.addParameterListener (id, this);

    const std::pair<const juce::String*, juce::Atomic<float>*> smoothed[numSmoothers] {
        { &ParamIDs::gain, &mirrors.gain },           { &ParamIDs::trim, &mirrors.trim },
        { &ParamIDs::composure, &mirrors.composure }, { &ParamIDs::grip, &mirrors.grip },
        { &ParamIDs::energy, &mirrors.energy },       { &ParamIDs::foresight, &mirrors.foresight },
        { &ParamIDs::ceiling, &mirrors.ceiling },     { &ParamIDs::drive, &mirrors.drive },
        { &ParamIDs::klevTrim, &mirrors.klevTrim } };

    for (int i = 0; i < numSmoothers; ++i)
        smoothers[i].bind (parameterFor (*smoothed[i].first), *smoothed[i].second);

    versionString = "1.0.2";
    wrapperName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();

    // The Default preset file is written once when missing, from the values the instance starts
    // with; an existing one is never rewritten here.
    const auto defaultFile = q7384p::KRBankStore::defaultPresetFile();
    auto startValues = capturePreset ("Default", defaultPresetNote, 1);
    for (auto& [id, value] : startValues.values)
        if (auto* parameter = parameterFor (id))
            value = parameter->convertFrom0to1 (parameter->getValue());

    if (! defaultFile.existsAsFile() && ! q7384p::KRBankStore::writePreset (defaultFile, startValues, this, false))
        defaultPresetProblem = q7384p::KRBankStore::defaultPresetProblem (defaultFile);

    if (wrapperType != wrapperType_AAX)
        applyDefaultPreset();

    setProcessingPrecision (doublePrecision);
    setLatencySamples (mainOversampler.getLatencySamples());

    linkSlot = linkBus->claimSlot();
}

PluginProcessor::~PluginProcessor()
{
    // Off the message thread, stop the message thread for the teardown so no timer, async update
    // or editor callback can touch a half-destroyed processor; but only when it answers quickly,
    // and never waiting longer than its limits for it. A thread that holds the message-manager
    // lock already (JUCE's VST3 component releases its instance under it) has the message thread
    // still: a probe could never be answered there, and none is needed.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto messageThreadAlreadyStill = messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
    const auto messageThreadHeld = ! messageThreadAlreadyStill
                                && q7384MessageThreadIsResponsive (500)
                                && enterWithin (messageManagerLock, 500);

    // The timer and the slot seeding go before any member does, on every path. Without the lock
    // a tick may be running on the message thread right now: later ones find the timer retired,
    // and one in progress gets a bounded time to finish.
    timerRetired = true;
    slotSeeder.cancelPendingUpdate();
    stopTimer (processorTimerId);
    if (! messageThreadAlreadyStill && ! messageThreadHeld)
        awaitRunningTicks (timerTicksRunning, 500);

    if (linkSlot >= 0 && linkSlot < InstanceLinkBus::numSlots)
        linkBus->releaseSlot (linkSlot);
    linkSlot = -1;

    for (const auto& id : parameterIds)
        parameters.removeParameterListener (id, this);
}

juce::RangedAudioParameter* PluginProcessor::parameterFor (const juce::String& id) const
{
    return parameters.getParameter (id);
}

//==================================================================================================
const juce::String PluginProcessor::getName() const      { return ProductStrings::displayName; }
bool PluginProcessor::supportsDoublePrecisionProcessing() const { return true; }
double PluginProcessor::getTailLengthSeconds() const     { return 0.0; }
bool PluginProcessor::acceptsMidi() const                { return false; }
bool PluginProcessor::producesMidi() const               { return false; }
bool PluginProcessor::isMidiEffect() const               { return false; }
bool PluginProcessor::hasEditor() const                  { return true; }
int PluginProcessor::getNumPrograms()                    { return 1; }
int PluginProcessor::getCurrentProgram()                 { return 0; }
void PluginProcessor::setCurrentProgram (int)            {}

// Hosts and validators refuse a program without a name; the single program is the Default.
const juce::String PluginProcessor::getProgramName (int) { return "Default"; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const { return bypassParameter; }


void PluginProcessor::reset()
{
    linkStateRestart = true;
    engineResetRequest.exchange (1);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
