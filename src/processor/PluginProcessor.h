#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CeilingLimiter.h"
#include "engine/ChannelDelay.h"
#include "engine/HalfBandOversampler.h"
#include "engine/KlevClipper.h"
#include "engine/LookaheadDetector.h"
#include "engine/LoudnessMeter.h"
#include "engine/ReadoutMeter.h"
#include "engine/ReferenceFollower.h"
#include "engine/SkyReference.h"
#include "engine/CountdownRamp.h"
#include "engine/GainRamp.h"
#include "engine/SmootherBank.h"
#include "engine/StageSwitch.h"
#include "engine/TavrinStabiliser.h"
#include "engine/WanderModulator.h"
#include "engine/KeyLinkBlocks.h"
#include "engine/KeyLinkGroupLoudness.h"
#include "engine/KeyLinkLag.h"
#include "engine/KeyLinkPooling.h"
#include "processor/ChannelRoleMap.h"
#include "processor/ChannelSplit.h"
#include "processor/InstanceLinkBus.h"
#include "processor/ParameterTexts.h"
#include "processor/QelGainReductionExtension.h"
#include "shared/Identifiers.h"
#include "store/ABSlotManager.h"
#include "store/Preset.h"

#include <atomic>
#include <limits>
#include <map>
#include <memory>

// The object a host creates for each instance of the plug-in. Its member functions are spread over
// files by concern: construction and lifecycle here, the parameter table, the change handling, the
// bus layouts, the presets and the host state in files of their own beside it, the block entry in
// the engine folder.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::VST3ClientExtensions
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

    // JUCE 7's VST3 client finds a processor's extensions by casting the processor itself, so the
    // processor carries the mix-in and hands the edit controller's questions to its extension object.
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override;
    juce::VST3ClientExtensions* getVST3ClientExtensions() noexcept { return &gainReductionExtension; }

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

    // Services of the processor timer for the editor (message thread).
    struct GainReductionReading
    {
        float value = 0.0f;        // dB, positive = reduction
        float difference = 0.0f;   // value minus the largest reduction since the previous reading
    };
    GainReductionReading readGainReduction();
    void setKeyLinkEnabled (bool on);
    void checkAudioIdle();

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
    bool setMeterReference51 (bool requested);
    bool isFreshState();

    // Slot seeding after a host-state load.
    void handOverSlotSeeding (const juce::String& slotName, std::map<juce::String, float> baseline,
                              const std::map<juce::String, float>& valuesBefore);
    void reseedSlotsAfterLoad (const juce::String& slotName, std::map<juce::String, float>& baseline,
                               const std::map<juce::String, float>& valuesBefore);

    // Key Link lag and latency. The lag the prepared block size needs at least, and the larger of
    // minimum and the lags that linked, published peers at the own rate announce (each at most 64).
    int lookaheadBlocksForBlockSize() const noexcept;
    int maxLinkedBlockCount (int minimum) const noexcept;

private:
    // Held only during destruction, once the message thread has answered; declared first so that
    // it is released last, after every other member is gone.
    juce::MessageManager::Lock messageManagerLock;

public:
    //==============================================================================================
    // Block timing and requests. Raised by any thread, consumed by the audio thread by exchange.
    std::atomic<int> engineResetRequest { 0 };
    static constexpr int workingBlockSize = 1024;   // prepared for when a host announces no block size
    int preparedBlockSize = 0;
    // Host blocks are worked in pieces of at most this many samples, and the road's buffers are
    // sized for one. A piece's 8x road at 16 channels stays within a core's second-level cache;
    // longer pieces spill out of it and every stage then pays for the memory traffic.
    static constexpr int longestPiece = 512;
    int hostBlockSamples = 0;
    bool hasTimeBase = false;
    double expectedBlockEndMs = 0.0;
    std::atomic<double> lastBlockEndMs { -1e12 };   // every test of running audio fails until a block arrived

    juce::CriticalSection stateLock;   // recursive; guards the loaded-preset record and the baseline

    LoadedPreset loadedPreset;         // guarded by stateLock
    std::atomic<int> stateLoadCounter { 0 };
    std::atomic<int> restoredWindowWidth { 0 };   // written by state loads on any host thread, read by the editor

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

    // A state load on another thread leaves the slot seeding to the message thread; these carry it
    // over, under stateLock.
    juce::String pendingSlotName;
    std::map<juce::String, float> pendingBaseline, pendingValuesBefore;
    bool hasPendingValuesBefore = false;

    struct SlotSeeder : juce::AsyncUpdater
    {
        explicit SlotSeeder (PluginProcessor& processorToSeed) : owner (processorToSeed) {}
        void handleAsyncUpdate() override;
        PluginProcessor& owner;
    };
    SlotSeeder slotSeeder { *this };

    juce::AudioBuffer<double> doubleBuffer;

    //==============================================================================================
    // The audio road. Everything from here to the end of the group is audio-thread state, sized by
    // prepareToPlay under the callback lock, except where a comment says otherwise.
    HalfBandOversampler mainOversampler;
    TavrinStabiliser stabiliser;
    ReferenceFollower mainFollower;
    CeilingLimiter ceilingLimiter;
    LookaheadDetector lookahead;
    SkyReference sky;
    WanderModulator wander;
    LoudnessMeter loudnessMeter;
    KlevClipper clipper;
    ReadoutMeter readoutMeter;
    ChannelDelay lfeDelay;                 // LFE channels skip the 8x road and are delayed to match it
    StageSwitch stage1Switch, stage2Switch;
    int installedFlavour = 1;
    double engineMix = 1.0;                // 0 = the delayed dry input, 1 = the processed signal
    double engineStep = 1.0;
    bool rampSnapRequest = true;
    CountdownRamp gainRamp;
    std::vector<float> gainRampValues;
    GainRamp trimRamp, matchRamp, klevTrimRamp, klevMatchRamp, lfeDriveRamp;
    static constexpr int numSmoothers = SmootherBank::numSlots;
    SmootherBank smoothers;                // Gain, Trim, Composure, Grip, Energy, Foresight, Ceiling, Drive, Klev Trim
    ChannelDelay allChannelDelay;          // the input delayed by the reported latency: the bypass side
    std::vector<int> allChannelList;
    juce::AudioBuffer<double> delayedDry, stage1Dry, stage2Dry, stage2BaseDry, tapBuffer, lfeSaved;
    juce::AudioBuffer<double> inputFoldBuffer, tapFoldBuffer;
    std::vector<double> linkedPeak;        // per 8x sample: the largest |x| over the full-range channels, then, from the stabiliser on, the look-ahead envelope of it

    // The stage-1 control loop: a tick about once a millisecond steps the follower, whose output is
    // spread over the next tick and ridden on the full-range channels at 8x.
    std::vector<float> stabiliserCurve;    // the stabiliser's reduction per 8x sample of the call
    int tickInterval = 384;                // 8x samples per control tick
    int tickCounter = 0;
    float tickMaxGr = 0.0f, prevRide = 0.0f, curRide = 0.0f, appliedRide = 0.0f;
    juce::int64 nextBlockStart = std::numeric_limits<juce::int64>::min();
    float lookaheadLevels[256] {};         // per 512-sample block of the host timeline, for Key Link

    // The link delay: while one runs, stage 1's audio, ride and gain reduction are delayed by it so
    // that decisions pooled from other instances meet the audio they were made for. The rings are
    // sized at preparation for the longest delay; at that delay they are exactly full, so every
    // sample is read before its slot is written again.
    int linkDelay = 0;                     // host samples; set by the Key Link step of each call
    int delayGrowA = 0;                    // samples the engine mix stays dry after leaving bypass while the delay refills
    int delayGrowB = 0;                    // samples the stage-1 mix waits after Q73 In turned on under a link delay
    int delayFadePosition = 0;             // 8x samples since the delay restarted
    bool delayFadeActive = false;
    juce::AudioBuffer<double> inputDelayRing, outputDelayRing;
    std::vector<float> rideDelayRing, grDelayRing;
    int delayWritePosition = 0, grDelayWritePosition = 0;
    std::vector<double> gainAt8x;          // Trim or Drive per-sample gains spread to the 8x rate
    HalfBandOversampler tapOversampler;    // brings the stage-1 output down for the meters

    int chunkStart = 0;                    // offset of the current core call inside its host block
    bool audioActive = false;
    bool readoutsRanLastBlock = false;
    int stabiliserHold = 0, stabiliserHoldLength = 0;
    float stageOneLargestReductionDb = 0.0f;   // the stabiliser's deepest reduction of the call
    std::atomic<bool> stabiliserActive { false };           // read by the editor
    std::vector<double> inputAverageEnvelopes;
    double inputAverageCoefficient = 0.0;
    std::atomic<float> inputAverageDb[2] { { -140.0f }, { -140.0f } };   // read by the editor

    // Post-reset window and transport tracking.
    bool windowActive = false;
    int windowMode = 0;
    int windowElapsed = 0, windowLatency = 0, windowLength = 96;

    struct TransportTracking
    {
        bool transportValid = false, havePosition = false, lastContinuous = false, wasPlaying = false;
        juce::int64 lastStart = 0, expectedNext = 0;
    };
    TransportTracking transport;

    // Layout analysis.
    bool hasLfe = false, manyChannels = false, hasHeight = false;
    int firstLfe = -1;
    std::vector<int> clipGroup;
    std::vector<double> clipWeight;

    double currentSampleRate = 44100.0;    // the rate of the last preparation
    // The stage-2 readouts as the editor polls them: written once per core call on the audio
    // thread, read by the editor's timers; a reader may combine values of different blocks.
    struct PublishedReadouts
    {
        std::atomic<float> peakInHeldDb { -140.0f }, clipDepthHeldDb { 0.0f }, peakInDb { -140.0f }, clipDepthDb { 0.0f };
        std::atomic<float> clipPercent { 0.0f }, truePeakDb { -140.0f }, truePeakMaxDb { -140.0f };
        std::atomic<float> lufsIntegrated { -100.0f }, loudnessRange { 0.0f }, lfePeakDb { -140.0f };
        std::atomic<float> clipBalanceFront { 0.0f }, clipBalanceSurround { 0.0f }, clipBalanceHeight { 0.0f };
        std::atomic<bool> hasIntegrated { false };
    };
    PublishedReadouts readouts;

    std::atomic<int> audioBlockCounter { 0 };
    std::atomic<bool> fullMeterResetRequest { false };
    int lastSeenBlockCount = 0;            // the idle watch (message thread): the counter at the previous tick
    int idleTicks = 0;                     // and the ticks since it last moved
    std::atomic<int> linkedPeerCount { 0 };   // written on the audio thread, read by the editor

    // The gain reduction offered to hosts through the edit controller; the timer publishes it.
    QelGainReductionExtension gainReductionExtension;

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
    std::atomic<int> linkLagBlocks { 8 };             // in 512-sample blocks; set by state loads and Key Link

    // The link latency reported beside the oversampler's: computed under latencyLock by the
    // message thread or the preparing thread, read by the audio thread without it.
    std::atomic<int> linkPreparedBlockSize { 0 };    // the prepared block size, for the Key Link code
    std::atomic<int> linkLatency { 0 };
    std::atomic<int> linkLatencyCap { 16385 };
    juce::CriticalSection latencyLock;
    // The latency last reported to the host, for the audio thread: JUCE's own copy is a plain int
    // that the message thread writes.
    std::atomic<int> reportedLatency { 0 };

    // Pooling, lag adaptation and group loudness: audio-thread state, sized by prepareToPlay.
    KeyLinkPooling linkPool;
    KeyLinkLag linkLag;
    KeyLinkGroupLoudness groupLoudness;
    juce::int64 prevResetStart = std::numeric_limits<juce::int64>::min();
    bool prevHadPosition = false;

    // The group readouts, written on the audio thread and by the idle watch, read by the editor.
    std::atomic<float> groupLufs { -140.0f }, groupLra { 0.0f }, groupTruePeak { -140.0f };
    // The registry's group-reset counter as last seen; shared by the audio thread and the idle watch.
    std::atomic<int> counterSeen { 0 };
    std::atomic<bool> counterSeenValid { false };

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

    // Editor services. The editor raises stateChangedFlag after a change the host should save that
    // is no parameter (EXTRA values, Key Link, the window width); its timer tells the host. The
    // engine's indicators below are written on the audio thread and read by the editor's timers.
    std::atomic<bool> stateChangedFlag { false };
    std::atomic<bool> readoutActive { false };            // the stage-2 readouts measured the last block
    std::atomic<double> foresightMarker { 0.0 };          // the Foresight knob's marker; not above 0 = none
    std::atomic<bool> linkRateMismatch { false };         // linked peers run at another sample rate
    std::atomic<bool> linkPooling { false };              // this instance pools the linked detectors now
    std::atomic<bool> groupReadingsShown { false }, groupReadingsDimmed { false };
    bool browserShowsFavorites = false;                   // message thread: the last browser's view

    static constexpr int processorTimerId = 9;
    // A destructor that could not stop the message thread waits for a tick in progress and keeps
    // later ones out.
    std::atomic<int> timerTicksRunning { 0 };
    std::atomic<bool> timerRetired { false };

    //==============================================================================================
    // Block entry, the core and engine control (audio thread, under the callback lock).
    void processInDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) noexcept;
    void processSmoothedChunk (juce::AudioBuffer<double>& piece, int start, juce::MidiBuffer& midi) noexcept;
    static void sanitiseNonFinite (juce::AudioBuffer<double>& buffer) noexcept;
    void publishGainReductionToHost() noexcept;
    void resetEngines (bool clearAllChannelDelay) noexcept;
    void resetEngineState (bool clearAllChannelDelay) noexcept;
    void resetOnTransportJump() noexcept;
    void armPostResetWindow (int mode) noexcept;
    void advancePostResetWindow (int numSamples) noexcept;
    void updateTransportState (int numSamples) noexcept;
    void analyseChannelLayout (const juce::AudioChannelSet& layout);
    void buildClipGroups (const juce::AudioChannelSet& layout);
    float updateStageSwitch (StageSwitch& stage, bool enabled, int numSamples, void (PluginProcessor::*onReset)()) noexcept;
    static void crossfadeStage (juce::AudioBuffer<double>& processed, const juce::AudioBuffer<double>& dry,
                                int numSamples, int numChannels, float mixStart, float mixEnd) noexcept;
    void clampOutput (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept;
    void applyKlevTrim (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept;
    void applyKlevMatch (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept;
    void expandSmootherGains (const SmootherSlot& slot, int numPoints, int numValues, double* out) const noexcept;
    void measureInputAverage (const juce::AudioBuffer<double>& buffer, int numSamples, int numInputs) noexcept;
    void publishReadouts (const juce::AudioBuffer<double>& output, int numSamples) noexcept;
    void setOversamplerCoefficients (const double* coefficients) noexcept;
    void updateLatency();

    // Key Link steps of the block core (audio thread).
    void updateLinkPeers() noexcept;
    PoolResult poolLinkedDetectors (int numSamples) noexcept;
    void publishLinkDetector (int numSamples, bool active, const PoolResult& result, float loudnessDb,
                              float gainReductionDb, float composure, float ceilingDb) noexcept;
    void leaveLinkPooling() noexcept;
    void advancePooledFollower (const PooledBlock& block, juce::int64 blockIndex) noexcept;
    void holdPooledValue (juce::int64 blockIndex) noexcept;
    void writeControlTick (juce::int64 tick, float value) noexcept;
    float readControlTick (juce::int64 tick) const noexcept;
    int updateLinkLookahead (juce::int64 blockStart, int numSamples, double sampleRate) noexcept;
    void trackLatePeers (const PooledBlock& pooled, juce::int64 block, juce::int64 currentBlock, int lag, double sampleRate) noexcept;
    int applyLinkDelay() noexcept;
    void restartDelayFade (bool active) noexcept;
    void updateGroupLoudness (const PooledBlock& pooled, juce::int64 block) noexcept;
    void resetGroupLoudness() noexcept;
    void publishGroupLoudness() noexcept;
    void publishLinkLoudnessBlocks() noexcept;
    void prepareKeyLink (double sampleRate, int preparedBlock);
    void resetKeyLinkState() noexcept;
    void resetStageOne() noexcept;
    void resetControlState() noexcept;
    void resetStageTwo() noexcept;
    void switchStageOneIn() noexcept;
    bool applySmoothedGain (juce::AudioBuffer<double>& buffer, int numChannels, int numSamples, const SmootherSlot& slot,
                            GainRamp& ramp, double endGain) noexcept;

    void stampBlock (int numSamples) noexcept;
    bool beginHostBlock (int numSamples) noexcept;
    template <typename Sample> void processBypassed (juce::AudioBuffer<Sample>& buffer) noexcept;

    // The clock that stamps blocks, in milliseconds; tests replace it to step time.
    using ClockFunction = double (*)();
    static ClockFunction clock;

    // The stage slots of the road; each stage fills its own. Stage 1 not heard (switched fully
    // out) keeps every state it carries running but leaves the block as it was.
    void processStageOne (juce::AudioBuffer<double>& block8x, int numSamples8x,
                          const juce::AudioBuffer<double>& hostInput, bool havePosition, juce::int64 blockStart,
                          bool heard = true) noexcept;
    void runControlLoop (juce::AudioBuffer<double>& block8x, int numSamples8x, const juce::AudioBuffer<double>& hostInput,
                         bool havePosition, juce::int64 blockStart, float blockMaxGr, bool curvePassed, bool heard) noexcept;
    void setSkyTau (float seconds) noexcept;
    void restartLinkDelay() noexcept;
    void passThroughDelayRing (juce::AudioBuffer<double>& ring, const juce::AudioBuffer<double>& input,
                               juce::AudioBuffer<double>* output, int numSamples8x) const noexcept;
    void processStageTwo (juce::AudioBuffer<double>& block8x, int numSamples8x) noexcept;

private:
    void repairNonFiniteParameters();
    juce::RangedAudioParameter* parameterFor (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
