#pragma once

#include "processor/PluginCompatibilityInfo.h"

#include <atomic>

// The object a host gets when it creates the factory's compatibility class. The plug-in has no
// predecessor whose projects it takes over, so it declares no replaced classes: an empty list.
class PluginCompatibility final : public Steinberg::IPluginCompatibility
{
public:
    static constexpr const char* classCategory = "Plugin Compatibility Class";
    static constexpr const char* compatibilityJson = "[]";

    Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~PluginCompatibility() = default;   // only release deletes it
    std::atomic<Steinberg::uint32> references { 1 };
};
