/*
 * Loads a VST3 bundle along two separate paths and feeds layouts and audio to whatever
 * AudioProcessor it is given. describe() finds the bundle's classes through JUCE's scanner, and
 * loadPlugin() builds on it to create an instance that the parameter, layout and block functions
 * can then work on. probeModule() goes past JUCE: it opens the shared object itself, calls its
 * exported entry points and talks to the factory, component and controller directly, in an order
 * that must be undone in reverse. Both paths locate the binary with moduleBinaryOf() and report
 * failure through a return value plus an error text. The functions share no state, so everything
 * they need comes in as arguments.
 */
#include "HostKit.h"

// The SDK's interface declarations only: their definitions are compiled once, by JUCE's VST3
// hosting code in this same library.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

// The warnings are silenced around this one SDK header only, so they stay active for the code
// below.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter")
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "MinimalHostApplication.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace HostKit
{

//==================================================================================================
juce::File moduleBinaryOf (const juce::File& bundle)
{
    // The VST3 module layout on Linux: Contents/<machine>-linux/<bundle name>.so
    struct utsname machine {};

    // Without a machine name no folder can be formed, so the empty File stands for "no module",
    // the same answer as for a missing binary.
    if (uname (&machine) != 0)
        return {};

    // On an x86_64 machine, Foo.vst3 leads to Foo.vst3/Contents/x86_64-linux/Foo.so. The bundle's
    // own file name decides the name of the .so, so a renamed bundle no longer matches its module.
    auto binary = bundle.getChildFile ("Contents")
                        .getChildFile (juce::String (machine.machine) + "-linux")
                        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    return binary.existsAsFile() ? binary : juce::File();
}

// Checks from the outside in: the directory, then the binary for this machine, then the classes,
// so that the error names the first thing that is missing. The error text is written only on
// failure; a caller that reuses the string must go by the return value.
bool describe (const juce::File& bundle, juce::OwnedArray<juce::PluginDescription>& types, juce::String& error)
{
    // The scanner adds to the array, so entries from an earlier bundle would otherwise stay in
    // front and getFirst() in loadPlugin() would pick the wrong one.
    types.clear();

    if (! bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return false;
    }

    // Checked before scanning, because the scan would merely return an empty list and a wrong
    // architecture would look like a bundle without effects.
    if (moduleBinaryOf (bundle) == juce::File())
    {
        error = "the bundle " + bundle.getFullPathName() + " holds no module for this machine";
        return false;
    }

    juce::VST3PluginFormat format;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "the bundle " + bundle.getFullPathName() + " offers no audio effect class";
        return false;
    }

    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;

    // describe() has already filled in the error. Once it returns true the list holds at least one
    // entry, which is what allows getFirst() to be dereferenced below.
    if (! describe (bundle, types, error))
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String creationError;
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, creationError);

    if (instance == nullptr)
    {
        // JUCE's own message is appended only when it gave one, so the text doesn't end in a bare
        // colon.
        error = "could not instantiate " + types.getFirst()->name
              + (creationError.isNotEmpty() ? ": " + creationError : juce::String());
        return nullptr;
    }

    return instance;
}

//==================================================================================================
juce::String vst3ParameterIdFor (const juce::String& parameterId)
{
    // Mirrors the client: hosts that read IDs as signed 32-bit numbers ignore negative ones, so
    // the client clears the top bit of the hash.
    const auto hash = static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
    // Clearing the top bit maps a hash of -1 (0xffffffff) to 2147483647. The value is unsigned
    // here, so the text never carries a minus sign.
    return juce::String (hash);
}

// Tries the hosted interface first, then the plain JUCE parameter with a string ID. A parameter of
// neither type yields an empty string, so an empty identifier doesn't single out one parameter.
juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;

    return {};
}

std::vector<ParameterInfo> listParameters (const juce::AudioProcessor& processor)
{
    std::vector<ParameterInfo> result;
    const auto& parameters = processor.getParameters();
    result.reserve ((size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        ParameterInfo info;
        info.index = parameter->getParameterIndex();
        info.id = parameterIdOf (*parameter);
        info.name = parameter->getName (1024);
        info.label = parameter->getLabel();
        info.defaultValue = parameter->getDefaultValue();
        info.numSteps = parameter->getNumSteps();
        info.discrete = parameter->isDiscrete();
        info.automatable = parameter->isAutomatable();
        info.meta = parameter->isMetaParameter();
        info.category = parameter->getCategory();
        // The texts for the default and both ends of the normalised range are asked for by passing
        // the value in, so the parameter's current value is not touched. The default must be read
        // before this line.
        info.defaultText = parameter->getText (info.defaultValue, 1024);
        info.minimumText = parameter->getText (0.0f, 1024);
        info.maximumText = parameter->getText (1.0f, 1024);
        result.push_back (info);
    }

    return result;
}

// Compares identifiers as parameterIdOf() gives them: for a plug-in loaded through the VST3 host
// that is the decimal VST3 ID, not the string ID used inside the plug-in. With duplicates the
// first in processor order wins. The pointer belongs to the processor and must not outlive it.
juce::AudioProcessorParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (parameterIdOf (*parameter) == id)
            return parameter;

    return nullptr;
}

//==================================================================================================
bool ControllerParameter::canAutomate() const noexcept { return (flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0; }
bool ControllerParameter::isReadOnly() const noexcept  { return (flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) != 0; }
bool ControllerParameter::isBypass() const noexcept    { return (flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0; }
bool ControllerParameter::isHidden() const noexcept    { return (flags & Steinberg::Vst::ParameterInfo::kIsHidden) != 0; }

namespace
{
    using namespace Steinberg;

    // The factory's text fields are fixed-size arrays. The search for the terminator stops at the
    // capacity, so a field filled to its last byte is still read only within its bounds.
    juce::String fromChars (const char8* text, size_t capacity)
    {
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + ::strnlen (text, capacity)));
    }

    juce::String fromString128 (const Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    juce::String hexOf (const TUID id)
    {
        juce::String text;

        // The cast through uint8 stops sign extension: where char is signed, the byte 0x84 would
        // become a negative int and print as ffffff84 instead of 84. Padding turns 0x05 into "05",
        // so the result has 32 digits for 16 bytes.
        for (int i = 0; i < 16; ++i)
            text << juce::String::toHexString ((int) (juce::uint8) id[i]).paddedLeft ('0', 2);

        return text.toUpperCase();
    }

    // FIDString is a plain character pointer, but createInstance() takes the 16 raw bytes of an ID
    // through it. They may contain zeros, so the result must not be handled as text.
    FIDString asFid (const TUID id) { return reinterpret_cast<FIDString> (id); }

    // Releases a COM object on every way out of the probe.
    template <typename Interface>
    struct Owned
    {
        Owned() = default;
        // A copy would hold the same pointer without a reference of its own, and the object would
        // be released twice.
        Owned (const Owned&) = delete;
        Owned& operator= (const Owned&) = delete;
        ~Owned() { reset(); }

        void reset() { if (object != nullptr) object->release(); object = nullptr; }
        // For calls that hand back an interface through a void** and give the caller a reference
        // to it. Whatever was held before is released first, since the call overwrites the
        // pointer.
        void** out() { reset(); return reinterpret_cast<void**> (&object); }
        Interface* operator->() const { return object; }
        explicit operator bool() const { return object != nullptr; }

        Interface* object = nullptr;
    };

    // Keeps the module entered for as long as the probe holds objects from it.
    struct EnteredModule
    {
        using Entry = bool (*) (void*);
        using Exit = bool (*)();

        // The exit function runs only after a successful entry, so returning early because
        // ModuleEntry failed doesn't leave a module that was never entered.
        ~EnteredModule()
        {
            if (entered && exit != nullptr)
                exit();
        }

        Exit exit = nullptr;
        bool entered = false;
    };
}

// Opens the module, enters it, reads the factory, creates and connects a component and a
// controller, queries them and takes everything down again. References, the module and the library
// are given back by destructors in reverse order of declaration, so the order of the locals
// matters. initialize(), terminate() and the connection are paired by hand, which each early
// return has to respect.
bool probeModule (const juce::File& bundle, ModuleProbe& result, juce::String& error)
{
    using namespace Steinberg;
    // Clears what a reused result still holds. After a later failure the fields read up to that
    // point stay filled: if the component can't be created, the vendor and class list are still
    // there.
    result = {};

    const auto binary = moduleBinaryOf (bundle);

    if (binary == juce::File())
    {
        error = "the bundle " + bundle.getFullPathName() + " holds no module for this machine";
        return false;
    }

    // Declared first so that it closes last, after every object below has been released.
    juce::DynamicLibrary library;

    if (! library.open (binary.getFullPathName()))
    {
        error = "could not open " + binary.getFullPathName();
        return false;
    }

    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    auto moduleEntry = reinterpret_cast<EnteredModule::Entry> (library.getFunction ("ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));

    EnteredModule module;
    module.exit = reinterpret_cast<EnteredModule::Exit> (library.getFunction ("ModuleExit"));

    // All three exports are checked before the first is called, so the module is not entered
    // unless it can also be left.
    if (moduleEntry == nullptr || module.exit == nullptr || getFactory == nullptr)
    {
        error = "the module does not export ModuleEntry, ModuleExit and GetPluginFactory";
        return false;
    }

    if (! moduleEntry (library.getNativeHandle()))
    {
        error = "ModuleEntry failed";
        return false;
    }

    // Set only now, and before the factory is fetched, so that every return from here on calls
    // ModuleExit. The factory is declared after the module and is therefore released before that
    // call.
    module.entered = true;

    Owned<IPluginFactory> factory;
    factory.object = getFactory();

    if (! factory)
    {
        error = "GetPluginFactory returned no factory";
        return false;
    }

    PFactoryInfo factoryInfo;

    if (factory->getFactoryInfo (&factoryInfo) != kResultOk)
    {
        error = "the factory gives no factory information";
        return false;
    }

    result.vendor = fromChars (factoryInfo.vendor, sizeof (factoryInfo.vendor));
    result.url = fromChars (factoryInfo.url, sizeof (factoryInfo.url));
    result.email = fromChars (factoryInfo.email, sizeof (factoryInfo.email));
    result.factoryFlags = (int) factoryInfo.flags;

    Owned<IPluginFactory2> factory2;
    // The order within the expression matters: factory2 is tested after queryInterface() has
    // filled it. A factory with only the first interface is accepted, and the fields taken from
    // PClassInfo2 then keep their defaults.
    const auto hasFactory2 = factory->queryInterface (IPluginFactory2_iid, factory2.out()) == kResultOk && factory2;

    TUID componentId {};
    bool foundComponent = false;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        // A class that gives no information is left out, so a position in result.classes need not
        // equal the factory's class index.
        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;

        FactoryClass entry;
        entry.classId = hexOf (info.cid);
        entry.category = fromChars (info.category, sizeof (info.category));
        entry.name = fromChars (info.name, sizeof (info.name));
        entry.cardinality = (int) info.cardinality;

        PClassInfo2 info2;

        if (hasFactory2 && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            entry.subCategories = fromChars (info2.subCategories, sizeof (info2.subCategories));
            entry.vendor = fromChars (info2.vendor, sizeof (info2.vendor));
            entry.version = fromChars (info2.version, sizeof (info2.version));
            entry.sdkVersion = fromChars (info2.sdkVersion, sizeof (info2.sdkVersion));
            entry.classFlags = info2.classFlags;
        }

        // The first audio effect class is probed, but the loop goes on so that the remaining
        // classes are listed too. The ID is kept as raw bytes, because createInstance() needs
        // those and not the hex text in the entry.
        if (! foundComponent && entry.category == kVstAudioEffectClass)
        {
            std::memcpy (componentId, info.cid, sizeof (TUID));
            foundComponent = true;
        }

        result.classes.push_back (entry);
    }

    if (! foundComponent)
    {
        error = "the factory offers no audio effect class";
        return false;
    }

    // A private component/controller pair, connected the way a host connects them.
    MinimalHostApplication host ("velloran-host");

    Owned<Vst::IComponent> component;

    if (factory->createInstance (asFid (componentId), asFid (Vst::IComponent_iid), component.out()) != kResultOk || ! component)
    {
        error = "the factory could not create the audio effect component";
        return false;
    }

    // The host object is declared before the component and controller, so it is still alive when
    // they are released. When initialize() fails, the component is only released, not terminated.
    if (component->initialize (&host) != kResultOk)
    {
        error = "the component refused to initialise";
        return false;
    }

    Owned<Vst::IEditController> controller;
    TUID controllerId {};

    // The result of createInstance() is not checked here: a failure leaves controller empty, and
    // the component itself is then asked for the controller interface. That covers plug-ins that
    // implement both in one object.
    if (component->getControllerClassId (controllerId) == kResultOk)
        factory->createInstance (asFid (controllerId), asFid (Vst::IEditController_iid), controller.out());

    if (! controller)
        component->queryInterface (Vst::IEditController_iid, controller.out());

    if (! controller)
    {
        // The component has been initialised by now, so it must be terminated before the return
        // releases it.
        component->terminate();
        error = "the module offers no edit controller";
        return false;
    }

    if (controller->initialize (&host) != kResultOk)
    {
        component->terminate();
        error = "the edit controller refused to initialise";
        return false;
    }

    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    component->queryInterface (Vst::IConnectionPoint_iid, componentPoint.out());
    controller->queryInterface (Vst::IConnectionPoint_iid, controllerPoint.out());
    // Connection points are optional. Messages need both ends, so the pair is connected only if
    // both exist, and the flag makes the teardown disconnect exactly what was connected.
    const auto connected = componentPoint && controllerPoint;

    if (connected)
    {
        componentPoint->connect (controllerPoint.object);
        controllerPoint->connect (componentPoint.object);
    }

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;

        ControllerParameter parameter;
        parameter.id = info.id;
        parameter.title = fromString128 (info.title);
        parameter.shortTitle = fromString128 (info.shortTitle);
        parameter.units = fromString128 (info.units);
        parameter.stepCount = (int) info.stepCount;
        parameter.defaultNormalised = info.defaultNormalizedValue;
        parameter.unitId = (int) info.unitId;
        // The bits are kept as the controller gave them; canAutomate(), isReadOnly(), isBypass()
        // and isHidden() each mask one of them.
        parameter.flags = (int) info.flags;
        result.parameters.push_back (parameter);
    }

    {
        // The scope releases this interface before the controller is terminated. The result code
        // and the returned pointer are recorded separately, since a controller could report
        // success without an object. The decibel value stays 0.0 if there is none, so check
        // gainReductionInterfaceReturned before reading it.
        Owned<Presonus::IGainReductionInfo> gainReduction;
        result.gainReductionQueryResult = (int) controller->queryInterface (Presonus::IGainReductionInfo_iid, gainReduction.out());
        result.gainReductionInterfaceReturned = (bool) gainReduction;

        if (gainReduction)
            result.gainReductionDecibels = gainReduction->getGainReductionValueInDb();
    }

    {
        // Made up for this probe; no SDK or vendor interface uses it.
        static const TUID unknownId = INLINE_UID (0x7384A11C, 0x0DD5B0B0, 0x5EEDFACE, 0x00C0FFEE);
        Owned<FUnknown> unknown;
        // This is the counter-test to the query above: a controller that answers yes to any
        // identifier shows up here, and its answer about gain reduction then means little.
        result.unknownQueryResult = (int) controller->queryInterface (unknownId, unknown.out());
        result.unknownInterfaceReturned = (bool) unknown;
    }

    if (connected)
    {
        controllerPoint->disconnect (componentPoint.object);
        componentPoint->disconnect (controllerPoint.object);
    }

    // Released by hand because the destructors would run only at the return, after terminate().
    // The controller, the component, the host, the factory, the module and the library follow in
    // that order when the function ends.
    controllerPoint.reset();
    componentPoint.reset();
    controller->terminate();
    component->terminate();
    return true;
}

//==================================================================================================
std::vector<NamedLayout> surroundLayouts()
{
    using Set = juce::AudioChannelSet;

    // describeLayout() searches this list as well, so an entry added or renamed here also changes
    // the names in reports.
    return { { "MONO",   Set::mono() },
             { "STEREO", Set::stereo() },
             { "LCR",    Set::createLCR() },
             { "QUAD",   Set::quadraphonic() },
             { "5.1",    Set::create5point1() },
             { "7.1",    Set::create7point1() },
             { "5.1.2",  Set::create5point1point2() },
             { "5.1.4",  Set::create5point1point4() },
             { "7.1.2",  Set::create7point1point2() },
             { "7.1.4",  Set::create7point1point4() },
             { "9.1.6",  Set::create9point1point6() } };
}

juce::AudioChannelSet sixteenChannelsWithLfeVariant()
{
    // Wide channels only travel through VST3 inside the 9.1.6 arrangement, so this variant is
    // built from channel types that have a speaker of their own.
    auto set = juce::AudioChannelSet::create7point1point4();

    // 7.1.4 has 12 channels and none of these four, which makes 16. A channel set holds each type
    // once, so adding one it already has would leave the count short.
    for (auto type : { juce::AudioChannelSet::leftCentre, juce::AudioChannelSet::rightCentre,
                       juce::AudioChannelSet::centreSurround, juce::AudioChannelSet::LFE2 })
        set.addChannel (type);

    return set;
}

juce::AudioChannelSet sixteenChannelsWithoutLfe()
{
    auto set = juce::AudioChannelSet::create7point0point4();

    // 7.0.4 has 11 channels, and five new types bring it to 16 without an LFE.
    for (auto type : { juce::AudioChannelSet::leftCentre, juce::AudioChannelSet::rightCentre,
                       juce::AudioChannelSet::centreSurround, juce::AudioChannelSet::topMiddle,
                       juce::AudioChannelSet::topFrontCentre })
        set.addChannel (type);

    return set;
}

juce::String describeLayout (const juce::AudioChannelSet& set)
{
    const auto channels = " (" + juce::String (set.size()) + "ch)";

    if (set.isDisabled())
        return "disabled";

    // Compares the sets themselves, not their sizes: the set from sixteenChannelsWithLfeVariant()
    // has as many channels as 9.1.6 but is a different set, so it falls through to JUCE's
    // description.
    for (const auto& layout : surroundLayouts())
        if (layout.set == set)
            return layout.name + channels;

    return set.getDescription() + channels;
}

bool supportsLayout (juce::AudioProcessor& processor,
                     const juce::AudioChannelSet& input,
                     const juce::AudioChannelSet& output)
{
    if (processor.getBusCount (true) < 1 || processor.getBusCount (false) < 1)
        return false;

    // Starts from the current layout so that further buses, such as a side-chain, keep their sets
    // and only the main pair changes. The final call just asks; the processor's own layout stays
    // as it is.
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = input;
    layout.getChannelSet (false, 0) = output;
    return processor.checkBusesLayoutSupported (layout);
}

bool applyLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& set)
{
    if (processor.getBusCount (true) < 1 || processor.getBusCount (false) < 1)
        return false;

    // As in supportsLayout(), only bus 0 on each side is replaced, but here the layout is actually
    // set on the processor.
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = set;
    layout.getChannelSet (false, 0) = set;
    return processor.setBusesLayout (layout);
}

//==================================================================================================
juce::AudioBuffer<float> makeProgramme (int numChannels, double sampleRate, int numSamples, juce::uint32 seed)
{
    juce::AudioBuffer<float> audio (juce::jmax (0, numChannels), juce::jmax (0, numSamples));
    // One generator serves the channels in turn, so each gets different noise, and the same
    // arguments give the same samples again.
    juce::Random random ((juce::int64) seed);

    struct Partial { double frequency, amplitude; };
    // The amplitudes add up to 0.89. With 0.025 of noise and envelope factors of at most 1, no
    // sample exceeds 0.915, so the programme can't clip. Raising a value here uses up that margin.
    static constexpr Partial partials[] { { 97.0, 0.40 }, { 440.0, 0.28 }, { 1230.0, 0.14 }, { 4100.0, 0.07 } };
    constexpr double noiseAmplitude = 0.025;
    constexpr double pulseRate = 4.0;               // envelope pulses per second
    const double length = juce::jmax (1, numSamples) / sampleRate;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        auto* samples = audio.getWritePointer (channel);
        // Gives each channel its own pitch and phase, so swapped or copied channels can be told
        // apart. On channel 2 the 440 Hz partial runs at 440 * 1.026 = 451.44 Hz and starts 1.4
        // radians in.
        const double detune = 1.0 + 0.013 * channel;
        const double phase = 0.7 * channel;

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / sampleRate;

            // From -24 dB up to full level over the first half, then held, pulsing throughout so
            // that a dynamics processor sees attacks and releases; 5 ms fade-in against a click.
            const double rise = juce::Decibels::decibelsToGain (-24.0 * juce::jmax (0.0, 1.0 - 2.0 * t / length));
            const double sincePulse = std::fmod (t * pulseRate, 1.0) / pulseRate;
            // At four pulses per second sincePulse runs from 0 to 0.25 s, so the factor jumps to
            // 1.0 at each pulse and decays to about 0.56 before the next.
            const double pulse = 0.55 + 0.45 * std::exp (-sincePulse * 14.0);
            const double fadeIn = juce::jmin (1.0, t / 0.005);

            double value = 0.0;

            for (const auto& partial : partials)
                value += partial.amplitude * std::sin (juce::MathConstants<double>::twoPi * partial.frequency * detune * t + phase);

            // The noise follows the fade-in but not the rise or the pulse, so its level stays
            // constant under the sines.
            value = value * rise * pulse * fadeIn
                  + noiseAmplitude * fadeIn * (2.0 * random.nextDouble() - 1.0);

            samples[i] = (float) value;
        }
    }

    return audio;
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    // processBlock() works in place, so the block must have room for the larger of the input and
    // output counts, even if the audio has fewer channels.
    const int needed = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int shared = juce::jmin (needed, audio.getNumChannels());
    // A block size of zero would never advance the loop below.
    blockSize = juce::jmax (1, blockSize);

    juce::AudioBuffer<float> block (juce::jmax (1, needed), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // 1000 samples in blocks of 512 give one block of 512 and one of 488. Shrinking for the
        // last one keeps the memory already allocated.
        const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
        block.setSize (block.getNumChannels(), n, false, false, true);
        // Processor channels without a counterpart in the audio get silence instead of the
        // previous block's output.
        block.clear();

        for (int channel = 0; channel < shared; ++channel)
            block.copyFrom (channel, 0, audio, channel, start, n);

        // The processor may have left events of its own in the buffer, and they must not come back
        // as input to the next block.
        midi.clear();
        processor.processBlock (block, midi);

        // Output lands where its input was read, so a processor's latency shows up as a delay
        // within the buffer. Audio channels beyond the processor's count keep their input.
        for (int channel = 0; channel < shared; ++channel)
            audio.copyFrom (channel, start, block, channel, 0, n);
    }
}

float peakDecibels (const juce::AudioBuffer<float>& audio, int channel)
{
    if (! juce::isPositiveAndBelow (channel, audio.getNumChannels()) || audio.getNumSamples() == 0)
        return -std::numeric_limits<float>::infinity();

    const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel), audio.getNumSamples());
    // Both ends are needed because the largest excursion may be negative: samples between -0.8 and
    // 0.5 peak at 0.8, which is about -1.9 dB.
    const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));

    return peak > 0.0f ? 20.0f * std::log10 (peak) : -std::numeric_limits<float>::infinity();
}

// Stops at the first NaN or infinity. A buffer without channels or samples counts as finite.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}

} // namespace HostKit
