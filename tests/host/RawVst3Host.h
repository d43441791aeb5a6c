#pragma once

// A raw VST3 host of the project's own: it opens the module's shared object with dlopen, takes the
// factory from GetPluginFactory and talks to the factory, the component and the edit controller
// through the VST3 interfaces alone. JUCE's hosting layer shows a host only the component side and
// never asks for some classes and interfaces at all; this sees the module exactly as a DAW or
// Steinberg's validator does.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <MinimalHostApplication.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rawhost
{
    using namespace Steinberg;

    // The host's view of the compatibility class's interface, as the VST3 SDK publishes it (the
    // SDK copy that JUCE 7 carries is older than it).
    class IPluginCompatibility : public FUnknown
    {
    public:
        virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
    };

    inline const TUID IPluginCompatibility_iid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

    std::string hexOf (const char* id);

    // Holds one reference to a COM object and releases it on every way out.
    template <typename Interface>
    class Ref
    {
    public:
        Ref() = default;
        explicit Ref (Interface* adopted) : object (adopted) {}
        Ref (const Ref&) = delete;
        Ref& operator= (const Ref&) = delete;
        Ref (Ref&& other) noexcept : object (std::exchange (other.object, nullptr)) {}
        Ref& operator= (Ref&& other) noexcept { reset(); object = std::exchange (other.object, nullptr); return *this; }
        ~Ref() { reset(); }

        void reset() { if (object != nullptr) object->release(); object = nullptr; }
        void** out() { reset(); return reinterpret_cast<void**> (&object); }
        Interface* get() const { return object; }
        Interface* operator->() const { return object; }
        explicit operator bool() const { return object != nullptr; }

    private:
        Interface* object = nullptr;
    };

    // Asks any COM object for another of its interfaces.
    template <typename Wanted, typename Source>
    Ref<Wanted> query (Source* source, const TUID iid, tresult* result = nullptr)
    {
        Ref<Wanted> wanted;
        const auto answer = source != nullptr ? source->queryInterface (iid, wanted.out()) : kNoInterface;
        if (result != nullptr)
            *result = answer;
        return wanted;
    }

    //==============================================================================================
    // The module: opened, entered and its factory taken; left and closed in reverse.
    class Module
    {
    public:
        static std::unique_ptr<Module> open (const juce::File& bundle, std::string& error);
        ~Module();

        IPluginFactory* factory() const { return pluginFactory.get(); }

        // Calls the module's GetPluginFactory once more, as a second host component would.
        Ref<IPluginFactory> getPluginFactory() const { return Ref<IPluginFactory> (getFactory()); }

        // The factory's classes by category ("Audio Module Class", ...), as getClassInfo2 gives them.
        bool findClass (const std::string& category, PClassInfo2& info) const;

    private:
        Module() = default;

        void* handle = nullptr;
        bool (*moduleExit)() = nullptr;
        GetFactoryProc getFactory = nullptr;
        Ref<IPluginFactory> pluginFactory;
    };

    class ParameterChanges;

    //==============================================================================================
    // One instance as a host builds it: component and edit controller created from the factory,
    // initialised, connected, and the component set up for processing (stereo 32-bit unless the
    // set-up says otherwise).
    class Instance
    {
    public:
        struct Setup
        {
            double sampleRate = 48000.0;
            int maximumBlock = 512;              // what setupProcessing announces, 0 included
            bool doublePrecision = false;
            Vst::SpeakerArrangement speakers = Vst::SpeakerArr::kStereo;   // both main buses
            Vst::ProcessModes mode = Vst::kRealtime;
        };

        static std::unique_ptr<Instance> create (const Module& module, double sampleRate, int blockSize, std::string& error);
        static std::unique_ptr<Instance> create (const Module& module, const Setup& setup, std::string& error);
        ~Instance();

        Vst::IEditController& controller() const { return *editController.get(); }

        // Starts and stops processing (setActive and setProcessing, as a host's transport does).
        bool start();
        void stop();

        // One block of the same signal on both channels through process(); the parameter changes
        // are handed in at the block's first sample. The read-out values the plug-in sends back
        // are kept by parameter ID.
        bool process (const std::vector<float>& signal, const std::map<Vst::ParamID, double>& changes = {});
        const std::map<Vst::ParamID, double>& lastOutputValues() const { return outputValues; }

        // One block through process() over the host's own channels, processed in place: numChannels
        // buffers of float or double as the set-up says, numSamples long (a host may send more
        // than it announced). Each change is a point at its sample offset. The transport plays
        // on from block to block. The host side allocates nothing while a block's changes fit the
        // room made at creation (8 parameters of 64 points in, 32 parameters out), so a test can
        // count the plug-in's allocations around this call.
        struct Change { Vst::ParamID id; int32 offset; double value; };
        bool processInPlace (void* const* channels, int numChannels, int numSamples,
                             const Change* changes = nullptr, int numChanges = 0);

        // The controller's parameter IDs in its order, and the one flagged as Bypass.
        std::vector<Vst::ParamID> parameterIds() const;
        Vst::ParamID bypassId() const;

        int latencySamples() const;

    private:
        Instance() = default;

        std::unique_ptr<HostKit::MinimalHostApplication> host;
        Ref<Vst::IComponent> component;
        Ref<Vst::IAudioProcessor> audioProcessor;
        Ref<Vst::IEditController> editController;
        Ref<Vst::IConnectionPoint> componentPoint, controllerPoint;
        int maximumBlock = 0;
        bool active = false, processing = false;
        std::vector<float> left, right;
        std::map<Vst::ParamID, double> outputValues;
        Setup setup;
        std::unique_ptr<ParameterChanges> inputChanges, outputChanges;
        Vst::ProcessContext context {};
    };
}
