#pragma once

// A small headless VST3 host: it loads a bundle the way a DAW does (through JUCE's VST3 hosting
// code), reads what a host can see of the plug-in, negotiates bus layouts and pushes audio
// through it. The command-line tool and the host-path tests share it, so both look at the
// plug-in through exactly the same code.
//
// Everything here runs on the message thread: create a juce::ScopedJuceInitialiser_GUI on the
// calling thread before using it, and destroy every plug-in instance before that initialiser.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace HostKit
{
    //==============================================================================================
    // Loading and identity

    /** The shared object inside a VST3 bundle for this machine's architecture (an empty File when
        the bundle has none). */
    juce::File moduleBinaryOf (const juce::File& bundle);

    /** Every audio-effect class the bundle offers, described as JUCE's VST3 scanner reports it
        (name, vendor, version, sub-categories as the category, unique ID, file). */
    bool describe (const juce::File& bundle, juce::OwnedArray<juce::PluginDescription>& types,
                   juce::String& error);

    /** Instantiates the bundle's first audio-effect class. The instance is not prepared: layouts
        can still be negotiated; call prepareToPlay (or prepare()) before processing. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                           double sampleRate,
                                                           int blockSize,
                                                           juce::String& error);

    //==============================================================================================
    // Parameters as the hosting wrapper shows them (normalised values)

    /** The VST3 parameter ID that JUCE's VST3 client derives from a parameter's string ID: the
        string's hash with the sign bit cleared, as decimal text. Hosts store automation by it. */
    juce::String vst3ParameterIdFor (const juce::String& parameterId);

    /** The identifier a host keeps for a parameter: the VST3 ID for a hosted parameter, the string
        ID for a plain JUCE parameter. */
    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter);

    struct ParameterInfo
    {
        int index = -1;
        juce::String id, name, label;
        float defaultValue = 0.0f;          // normalised
        int numSteps = 0;
        bool discrete = false, automatable = false, meta = false;
        juce::AudioProcessorParameter::Category category = juce::AudioProcessorParameter::genericParameter;
        juce::String defaultText, minimumText, maximumText;
    };

    std::vector<ParameterInfo> listParameters (const juce::AudioProcessor& processor);

    /** Looks a parameter up by the identifier parameterIdOf() gives. */
    juce::AudioProcessorParameter* findParameter (const juce::AudioProcessor& processor,
                                                  const juce::String& id);

    //==============================================================================================
    // The module as seen below JUCE's wrapper: the factory and the edit controller themselves.
    // This opens a second, private component/controller pair, so it never disturbs an instance
    // loaded with loadPlugin().

    struct FactoryClass
    {
        juce::String classId;               // 32 upper-case hex digits, bytes in memory order
        juce::String category, name, subCategories, vendor, version, sdkVersion;
        int cardinality = 0;
        juce::uint32 classFlags = 0;
    };

    struct ControllerParameter
    {
        juce::uint32 id = 0;
        juce::String title, shortTitle, units;
        int stepCount = 0;
        double defaultNormalised = 0.0;
        int unitId = 0;
        int flags = 0;

        bool canAutomate() const noexcept;
        bool isReadOnly() const noexcept;
        bool isBypass() const noexcept;
        bool isHidden() const noexcept;
    };

    struct ModuleProbe
    {
        juce::String vendor, url, email;
        int factoryFlags = 0;
        std::vector<FactoryClass> classes;
        std::vector<ControllerParameter> parameters;

        // The PreSonus gain-reduction interface asked of the edit controller.
        int gainReductionQueryResult = -1;
        bool gainReductionInterfaceReturned = false;
        double gainReductionDecibels = 0.0;

        // An interface identifier nobody implements, asked of the same controller.
        int unknownQueryResult = 0;
        bool unknownInterfaceReturned = false;
    };

    bool probeModule (const juce::File& bundle, ModuleProbe& result, juce::String& error);

    //==============================================================================================
    // Bus layouts

    struct NamedLayout
    {
        juce::String name;
        juce::AudioChannelSet set;
    };

    /** The layouts a surround processor is expected to take on equal input and output buses, from
        mono to a 16-channel set with LFE (9.1.6). */
    std::vector<NamedLayout> surroundLayouts();

    /** A 16-channel set with LFE built differently from 9.1.6 (7.1.4, wides, LFE 2 and centre
        surround), to show that any such set is taken. */
    juce::AudioChannelSet sixteenChannelsWithLfeVariant();

    /** The 9.1.6 set with its LFE replaced by centre surround: 16 channels, no LFE. */
    juce::AudioChannelSet sixteenChannelsWithoutLfe();

    /** Short description of a set for reports, e.g. "7.1.4 (12ch)". */
    juce::String describeLayout (const juce::AudioChannelSet& set);

    /** Asks the plug-in whether it takes this main-bus pair (the instance must not be active). */
    bool supportsLayout (juce::AudioProcessor& processor,
                         const juce::AudioChannelSet& input,
                         const juce::AudioChannelSet& output);

    /** Switches both main buses to the set; false when the plug-in refuses it. */
    bool applyLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& set);

    //==============================================================================================
    // Audio

    /** A deterministic test programme: per channel a mix of sines under a rising, pulsing envelope
        plus a little noise, peaking close to full scale. */
    juce::AudioBuffer<float> makeProgramme (int numChannels, double sampleRate, int numSamples,
                                            juce::uint32 seed = 7384);

    /** Runs the buffer through processBlock in place, blockSize samples at a time (the last block
        may be shorter). The buffer needs the processor's channel count. */
    void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize);

    /** Peak of one channel in dBFS; -inf for silence. */
    float peakDecibels (const juce::AudioBuffer<float>& audio, int channel);

    bool allFinite (const juce::AudioBuffer<float>& audio);
}
