#pragma once

#include <juce_core/juce_core.h>

// The SDK's interface headers, as JUCE carries them; they do not build clean under our warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>

// The factory that the module hands to hosts. JUCE's VST3 client builds the processor and the
// controller classes; this factory answers for those through the client's own factory and adds
// the plug-in compatibility class, which JUCE 7's client does not offer. Every index and every
// argument is checked here, so a host asking past the last class gets an error, never a read
// beyond the client's list.
class ModuleFactory final : public Steinberg::IPluginFactory3
{
public:
    using ClientFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();

    // The module's one factory: created on the first call, shared (one more reference) after it.
    static Steinberg::IPluginFactory* acquire (ClientFactoryFunction makeClientFactory);

    // Takes over one reference to the client's factory.
    explicit ModuleFactory (Steinberg::IPluginFactory* clientFactory);

    // Bytes 0-3 shared by every class of the plug-in, 4-7 naming this class, then the
    // manufacturer and plug-in codes.
    static void compatibilityClassId (Steinberg::TUID id) noexcept;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString interfaceId, void** obj) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~ModuleFactory();   // only release deletes it

    Steinberg::int32 clientClassCount();
    bool isCompatibilityIndex (Steinberg::int32 index) { return index == clientClassCount(); }
    bool isClientIndex (Steinberg::int32 index) { return index >= 0 && index < clientClassCount(); }

    Steinberg::IPluginFactory* client = nullptr;
    Steinberg::IPluginFactory2* client2 = nullptr;
    Steinberg::IPluginFactory3* client3 = nullptr;
    Steinberg::PClassInfo2 compatibilityClass;
    std::atomic<Steinberg::uint32> references { 1 };

    static ModuleFactory* instance;
};
