/*
 * Loads a VST3 module from its shared object, builds a connected component and edit controller
 * from its factory, and pushes audio blocks through them. Module keeps the library open and
 * Instance holds the objects made from it; Instance keeps no reference to its Module, so the
 * Module has to be destroyed last. After create(), start() activates the component, blocks go
 * through process() or processInPlace(), and stop() or the destructor winds it down. Parameter
 * changes travel both ways in ParameterChanges lists, which the plug-in reads and fills during the
 * process call.
 */
#include "RawVst3Host.h"

#include <HostKit.h>

#include <dlfcn.h>

#include <cstring>

namespace rawhost
{
// Parameter changes of one block, in either direction. Queues and points are kept when the
// changes are cleared, so a block whose changes fit the room already made allocates nothing.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    // The points of one parameter, kept in the order they were added; nothing here sorts them by
    // sample offset.
    class Queue final : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID parameterId) : id (parameterId) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            // A bad index leaves both output arguments untouched.
            if (index < 0 || index >= getPointCount())
                return kInvalidArgument;
            sampleOffset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
        {
            index = getPointCount();
            points.emplace_back (sampleOffset, value);
            return kResultOk;
        }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        // Reference counts are constant because the host owns these objects; a plug-in's release()
        // can never delete one.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };

    void reserve (size_t numQueues, size_t pointsPerQueue)
    {
        // Id 0 is only a placeholder here, since addParameterData writes the real id when it hands
        // a queue out.
        while (queues.size() < numQueues)
            queues.push_back (std::make_unique<Queue> (0));
        for (auto& queue : queues)
            queue->points.reserve (pointsPerQueue);
    }

    // Forgets the changes but keeps the queues and their point capacity; only the first `used`
    // queues can hold points.
    void clear()
    {
        for (size_t i = 0; i < used; ++i)
            queues[i]->points.clear();
        used = 0;
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) used; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    // Returns the queue already in use for this id, or takes the next free one. Adding ids 7, 3, 7
    // yields indices 0, 1, 0 and leaves `used` at 2, with both changes of 7 as points in one
    // queue.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < used; ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }

        // Growth moves only the unique_ptrs, so queue pointers handed out earlier stay valid.
        if (used == queues.size())
            queues.push_back (std::make_unique<Queue> (id));

        index = (int32) used;
        auto* queue = queues[used++].get();
        queue->id = id;
        queue->points.clear();
        return queue;
    }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    // As with the queues, lifetime rests with the owner: an Instance member or a local of
    // process().
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::unique_ptr<Queue>> queues;
    size_t used = 0;
};

//==================================================================================================
std::string hexOf (const char* id)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        // Without the unsigned cast a byte such as 0xAB could be negative and index outside the
        // digits; as it is, it gives 10 and 11, so "AB".
        const auto byte = (unsigned char) id[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}


//==================================================================================================
std::unique_ptr<Module> Module::open (const juce::File& bundle, std::string& error)
{
    const auto binary = HostKit::moduleBinaryOf (bundle);
    if (binary == juce::File())
    {
        error = "no module for this machine in " + bundle.getFullPathName().toStdString();
        return nullptr;
    }

    // The constructor is private, which rules out make_unique. From here each early return runs
    // ~Module, which closes whatever has been opened.
    std::unique_ptr<Module> module (new Module());
    // RTLD_NOW makes unresolved symbols fail here instead of at some later call, and RTLD_LOCAL
    // keeps the module's symbols from being used to resolve libraries loaded afterwards.
    module->handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr)
    {
        error = std::string ("dlopen failed: ") + dlerror();
        return nullptr;
    }

    auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module->handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module->handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module->handle, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        error = "the module does not export ModuleEntry, ModuleExit and GetPluginFactory";
        return nullptr;
    }

    if (! moduleEntry (module->handle))
    {
        error = "ModuleEntry failed";
        return nullptr;
    }

    // Stored only after ModuleEntry has succeeded, so the destructor never calls ModuleExit for a
    // module that was not entered.
    module->moduleExit = moduleExit;
    module->getFactory = getFactory;
    // Ref adopts the reference GetPluginFactory returns without adding one; ~Module gives it back.
    module->pluginFactory = Ref<IPluginFactory> (getFactory());

    if (! module->pluginFactory)
    {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }

    return module;
}

Module::~Module()
{
    // The order matters: releasing the factory runs code inside the library, so it must come
    // before ModuleExit, and both before dlclose unmaps that code.
    pluginFactory.reset();

    if (moduleExit != nullptr)
        moduleExit();

    if (handle != nullptr)
        dlclose (handle);
}

// The first class of the category wins. `info` is also the scratch space for the classes tried, so
// its content means something only when true is returned. A factory without IPluginFactory2 gives
// false.
bool Module::findClass (const std::string& category, PClassInfo2& info) const
{
    auto factory2 = query<IPluginFactory2> (factory(), IPluginFactory2_iid);

    for (int32 i = 0; factory2 && i < factory2->countClasses(); ++i)
        if (factory2->getClassInfo2 (i, &info) == kResultOk && category == info.category)
            return true;

    return false;
}

//==================================================================================================
std::unique_ptr<Instance> Instance::create (const Module& module, double sampleRate, int blockSize, std::string& error)
{
    // Precision, speakers and mode keep Setup's defaults.
    Setup setup;
    setup.sampleRate = sampleRate;
    setup.maximumBlock = blockSize;
    return create (module, setup, error);
}

std::unique_ptr<Instance> Instance::create (const Module& module, const Setup& hostSetup, std::string& error)
{
    // On failure the half-built instance is destroyed through ~Instance, which therefore has to
    // cope with any member still being empty.
    std::unique_ptr<Instance> instance (new Instance());
    instance->host = std::make_unique<HostKit::MinimalHostApplication> ("velloran raw host");
    instance->setup = hostSetup;
    instance->maximumBlock = hostSetup.maximumBlock;
    const auto blockSize = hostSetup.maximumBlock;

    PClassInfo2 componentClass;
    if (! module.findClass (kVstAudioEffectClass, componentClass))
    {
        error = "the factory offers no audio effect class";
        return nullptr;
    }

    auto* factory = module.factory();
    if (factory->createInstance (componentClass.cid, Vst::IComponent_iid, instance->component.out()) != kResultOk
        || ! instance->component || instance->component->initialize (instance->host.get()) != kResultOk)
    {
        error = "the component could not be created or initialised";
        // Dropped here so that ~Instance does not call terminate() on a component whose
        // initialize() did not succeed. The controller below is treated the same way.
        instance->component.reset();
        return nullptr;
    }

    TUID controllerId {};
    if (instance->component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController_iid, instance->editController.out()) != kResultOk
        || ! instance->editController || instance->editController->initialize (instance->host.get()) != kResultOk)
    {
        error = "the edit controller could not be created or initialised";
        instance->editController.reset();
        return nullptr;
    }

    instance->componentPoint = query<Vst::IConnectionPoint> (instance->component.get(), Vst::IConnectionPoint_iid);
    instance->controllerPoint = query<Vst::IConnectionPoint> (instance->editController.get(), Vst::IConnectionPoint_iid);
    // Connection points are optional: if either side lacks one, the pair simply stays unconnected.
    if (instance->componentPoint && instance->controllerPoint)
    {
        instance->componentPoint->connect (instance->controllerPoint.get());
        instance->controllerPoint->connect (instance->componentPoint.get());
    }

    instance->audioProcessor = query<Vst::IAudioProcessor> (instance->component.get(), Vst::IAudioProcessor_iid);
    if (! instance->audioProcessor)
    {
        error = "the component is no audio processor";
        return nullptr;
    }

    auto speakers = hostSetup.speakers;
    // Stereo is not negotiated; only another arrangement is requested, the same one for input and
    // output.
    if (speakers != Vst::SpeakerArr::kStereo
        && instance->audioProcessor->setBusArrangements (&speakers, 1, &speakers, 1) != kResultTrue)
    {
        error = "the component refused the bus arrangement";
        return nullptr;
    }

    const auto sampleSize = hostSetup.doublePrecision ? Vst::kSample64 : Vst::kSample32;
    Vst::ProcessSetup setup { hostSetup.mode, sampleSize, blockSize, hostSetup.sampleRate };

    if (instance->audioProcessor->setupProcessing (setup) != kResultOk)
    {
        error = "the component refused the processing set-up";
        return nullptr;
    }

    instance->inputChanges = std::make_unique<ParameterChanges>();
    instance->outputChanges = std::make_unique<ParameterChanges>();
    // Room for 8 queues of 64 points in and 32 queues of 4 points out. A ninth input parameter in
    // one block still works, but allocates a new queue.
    instance->inputChanges->reserve (8, 64);
    instance->outputChanges->reserve (32, 4);
    instance->context.sampleRate = hostSetup.sampleRate;
    // kContTimeValid tells the plug-in that the continuous sample count may be read;
    // processInPlace keeps it moving.
    instance->context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kContTimeValid;

    instance->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    instance->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // Buffers for process(). The clamp stops a negative block size from turning into a huge
    // size_t.
    instance->left.assign ((size_t) std::max (0, blockSize), 0.0f);
    instance->right.assign ((size_t) std::max (0, blockSize), 0.0f);
    return instance;
}

Instance::~Instance()
{
    // Teardown mirrors create(): stop, disconnect, release the extra interfaces, terminate, then
    // drop the last references. The host application is declared first in the class, so it is
    // destroyed after all of them.
    stop();

    if (componentPoint && controllerPoint)
    {
        controllerPoint->disconnect (componentPoint.get());
        componentPoint->disconnect (controllerPoint.get());
    }

    controllerPoint.reset();
    componentPoint.reset();
    audioProcessor.reset();

    if (editController)
        editController->terminate();
    if (component)
        component->terminate();

    editController.reset();
    component.reset();
}

bool Instance::start()
{
    // If setProcessing fails, `active` stays true, so a later stop() still deactivates the
    // component.
    active = component->setActive (true) == kResultOk;
    processing = active && audioProcessor->setProcessing (true) == kResultOk;
    return processing;
}

void Instance::stop()
{
    // The flags undo only what start() achieved, in reverse order, and make a second call
    // harmless, as when the destructor follows an explicit stop().
    if (processing)
        audioProcessor->setProcessing (false);
    if (active)
        component->setActive (false);
    processing = active = false;
}

bool Instance::process (const std::vector<float>& signal, const std::map<Vst::ParamID, double>& changes)
{
    // A signal longer than the announced maximum is cut: 600 samples with a maximum of 512 process
    // the first 512.
    const auto numSamples = std::min ((int) signal.size(), maximumBlock);
    std::copy (signal.begin(), signal.begin() + numSamples, left.begin());
    std::copy (signal.begin(), signal.begin() + numSamples, right.begin());

    float* channels[] { left.data(), right.data() };
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;   // processed in place, as many hosts do

    // These locals hide the members of the same name, so this path may allocate, unlike
    // processInPlace.
    ParameterChanges inputChanges, outputChanges;
    for (const auto& [id, value] : changes)
    {
        int32 index = 0, point = 0;
        inputChanges.addParameterData (id, index)->addPoint (0, value, point);
    }

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;

    if (audioProcessor->process (data) != kResultOk)
        return false;

    // Only the last point of each returned queue is kept. Parameters the plug-in does not report
    // in this block retain their value from earlier ones.
    for (size_t i = 0; i < outputChanges.used; ++i)
        if (const auto& queue = outputChanges.queues[i]; ! queue->points.empty())
            outputValues[queue->id] = queue->points.back().second;

    return true;
}

std::vector<Vst::ParamID> Instance::parameterIds() const
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < editController->getParameterCount(); ++i)
        if (Vst::ParameterInfo info {}; editController->getParameterInfo (i, info) == kResultOk)
            ids.push_back (info.id);
    return ids;
}

Vst::ParamID Instance::bypassId() const
{
    // The first parameter flagged as bypass is taken; kNoParamId means there is none.
    for (int32 i = 0; i < editController->getParameterCount(); ++i)
        if (Vst::ParameterInfo info {}; editController->getParameterInfo (i, info) == kResultOk
                                        && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    return Vst::kNoParamId;
}

int Instance::latencySamples() const
{
    return (int) audioProcessor->getLatencySamples();
}

bool Instance::processInPlace (void* const* channels, int numChannels, int numSamples, const Change* changes, int numChanges)
{
    // Empties both lists without freeing them; the previous block's output changes are lost here.
    inputChanges->clear();
    outputChanges->clear();

    for (int i = 0; i < numChanges; ++i)
    {
        int32 index = 0, point = 0;
        inputChanges->addParameterData (changes[i].id, index)->addPoint (changes[i].offset, changes[i].value, point);
    }

    Vst::AudioBusBuffers bus;
    bus.numChannels = numChannels;
    if (setup.doublePrecision)
        bus.channelBuffers64 = reinterpret_cast<Vst::Sample64**> (const_cast<void**> (channels));
    else
        bus.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (const_cast<void**> (channels));
    // Two separate structs over the same channel pointers: the audio is shared, while fields such
    // as the silence flags can differ between input and output.
    auto input = bus, output = bus;

    Vst::ProcessData data;
    data.processMode = setup.mode;
    data.symbolicSampleSize = setup.doublePrecision ? Vst::kSample64 : Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = inputChanges.get();
    data.outputParameterChanges = outputChanges.get();
    data.processContext = &context;

    const auto result = audioProcessor->process (data);
    // Advanced after the call, so the plug-in sees the position of the block's first sample:
    // blocks of 512 and 256 start at 0 and 512, and the next at 768. A failed block moves the
    // position too.
    context.projectTimeSamples += numSamples;
    context.continousTimeSamples += numSamples;
    return result == kResultOk;
}
}
