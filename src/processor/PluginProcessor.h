#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ChannelDelay.h"
#include "engine/HalfBandOversampler.h"
#include "engine/LoudnessMeter.h"
#include "engine/ReadoutMeter.h"
#include "engine/SmootherSlot.h"
#include "processor/ChannelRoleMap.h"
#include "processor/ChannelSplit.h"
#include "processor/InstanceLinkBus.h"
#include "processor/ParameterTexts.h"
#include "shared/Identifiers.h"
#include "store/ABSlotManager.h"
#include "store/Preset.h"

#include <atomic>
#include <map>
#include <memory>

// The object a host creates for each instance of the plug-in. Its member functions are spread over
// files by concern: construction and lifecycle here, the parameter table, the change handling, the
// bus layouts, the presets and the host state in files of their own beside it, the block entry in
// the engine folder.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==============================================================================================
    // One atomic plain value per parameter but InfoDump, in table order; the audio thread reads
    // these and never the value-tree state. Their start values are the parameters' defaults.
    struct ParameterMirrors
    {
        juce::Atomic<float> gain { 0.0f };
        juce::Atomic<float> composure { 50.0f };
        juce::Atomic<float> grip { 50.0f };
        juce::Atomic<float> energy { 50.0f };
        juce::Atomic<float> foresight { 50.0f };
        juce::Atomic<float> ceiling { -1.0f };
        juce::Atomic<float> trim { 0.0f };
        juce::Atomic<float> match { 0.0f };
        juce::Atomic<float> drive { 0.0f };
        juce::Atomic<float> flavor { 1.0f };
        juce::Atomic<float> klevTrim { 0.0f };
        juce::Atomic<float> klevMatch { 0.0f };
        juce::Atomic<float> bypass { 0.0f };
        juce::Atomic<float> q73In { 1.0f };
        juce::Atomic<float> q84In { 1.0f };
        juce::Atomic<float> gainReduction { 0.0f };   // never written: default and parser fallback
    };

    struct LoadedPreset
    {
        juce::String path;
        juce::int64 modificationTime = 0;
        juce::String name;
        juce::String missingPath;
        juce::String missingName;
    };

    //==============================================================================================
    // Parameter table
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                    juce::String name, juce::Atomic<float>& mirror,
                    float minimum, float maximum, float step, float skew, bool symmetricSkew,
                    ParameterTexts::ValueToText valueToText = ParameterTexts::plainNumber,
                    ParameterTexts::TextToValue textToValue = ParameterTexts::readNumber);

    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                    juce::String name, juce::Atomic<float>& mirror,
                    ParameterTexts::ValueToText valueToText,
                    ParameterTexts::TextToValue textToValue = ParameterTexts::readNumber);

    // Bus layouts
    juce::String getChannelFormatName() const;

    // Preset services
    static bool isNonPresetParameter (const juce::String& id);
    std::map<juce::String, float> snapshotParameterValues() const;
    q7384p::Preset capturePreset (const juce::String& name, const juce::String& note, int unused);
    q7384p::Preset captureSlotSnapshot();
    void applyParameterValues (const q7384p::Preset& preset);
    void applyPreset (const q7384p::Preset& preset, const juce::String& slotName);
    void applyDefaultPreset();
    void refreshPresetBaseline();
    int getChannelMode() const { return 0; }

    // EXTRA values: small per-instance settings kept as children of the parameter tree.
    juce::var getExtraValue (const juce::String& id, const juce::String& childType);
    void setExtraValue (const juce::var& value, const juce::String& id, const juce::String& childType);
    juce::String getExtraString (const juce::String& id);
    void applyPresetExtras (const q7384p::Preset& preset);

private:
    // Held only during destruction, once the message thread has answered; declared first so that
    // it is released last, after every other member is gone.
    juce::MessageManager::Lock messageManagerLock;

public:
    //==============================================================================================
    // Block timing and requests. Raised by any thread, consumed by the audio thread by exchange.
    std::atomic<int> engineResetRequest { 0 };
    int preparedBlockSize = 0;
    int hostBlockSamples = 0;
    bool hasTimeBase = false;
    double expectedBlockEndMs = 0.0;
    std::atomic<double> lastBlockEndMs { -1e12 };   // every test of running audio fails until a block arrived

    juce::CriticalSection stateLock;   // recursive; guards the loaded-preset record and the baseline

    LoadedPreset loadedPreset;         // guarded by stateLock
    std::atomic<int> stateLoadCounter { 0 };
    int restoredWindowWidth = 0;

    // Filled by the constructor; offered to the editor.
    juce::String defaultPresetProblem;
    juce::String wrapperName;
    juce::String osName;
    juce::String versionString;

    ParameterMirrors mirrors;

    // The value last published to the host's gain-reduction read-out; -1 until something is sent.
    std::atomic<float> hostGrValue { -1.0f };
    juce::RangedAudioParameter* hostGrParameter = nullptr;
    int hostGrSampleCounter = 0;
    int hostGrInterval = 1;

    juce::StringArray parameterIds;    // the mirrored parameters, table order; filled once
    juce::AudioProcessorValueTreeState parameters;
    juce::RangedAudioParameter* bypassParameter = nullptr;

    bool defaultPresetApplied = false;
    ABSlotManager slots;
    std::map<juce::String, float> presetBaseline;   // replaced under stateLock

    juce::AudioBuffer<double> doubleBuffer;

    // Engine objects, value members prepared by prepareToPlay.
    HalfBandOversampler mainOversampler;
    LoudnessMeter loudnessMeter;
    ReadoutMeter readoutMeter;
    static constexpr int numSmoothers = 9;
    SmootherSlot smoothers[numSmoothers];   // Gain, Trim, Composure, Grip, Energy, Foresight, Ceiling, Drive, Klev Trim
    ChannelDelay roadDelay;
    std::vector<int> allChannels;

    // 5.1 meter reference: the flags are read by the editor, the map and buffers by the audio thread.
    std::atomic<bool> meterReference51Active { false };
    std::atomic<bool> meterReference51Available { false };
    ChannelRoleMap roleMap;

    // Key Link
    std::shared_ptr<InstanceLinkBus> linkBus;
    int linkSlot = -1;
    std::atomic<bool> linkEnabled { false };         // switched on the message thread, read by the audio thread
    std::atomic<bool> latencyUpdatePending { false };
    std::atomic<bool> linkStateRestart { false };

    // Written on the audio thread, read by the editor's timers.
    std::atomic<float> grDisplayValue { 0.0f };
    std::atomic<float> grDisplayPeak { 0.0f };

    ChannelSplit channelSplit;   // written by prepareToPlay under the callback lock; read by the audio thread
    std::atomic<int> splitLfeCount { 0 };   // the split's LFE count, for the editor's format name

    // Requests between threads.
    std::atomic<bool> nonFiniteParameterSeen { false };   // raised by the listener, repaired by the timer
    std::atomic<bool> matchOffRequested { false };        // cleared by the editor, which turns Match off
    std::atomic<bool> klevMatchOffRequested { false };
    std::atomic<bool> readoutResetRequest { false };      // set by the editor, consumed by the audio thread
    std::atomic<bool> meterBankResetRequest { false };

    static constexpr int processorTimerId = 9;

private:
    void processInDouble (juce::AudioBuffer<double>& buffer) noexcept;
    void repairNonFiniteParameters();
    juce::RangedAudioParameter* parameterFor (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
