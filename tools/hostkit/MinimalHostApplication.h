#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <utility>

namespace HostKit
{
    // The host context that a host hands to a component and an edit controller when it initialises
    // them: a name, and no objects of its own to create. It outlives everything it is handed to,
    // so its reference count only has to be honest, never to delete it.
    class MinimalHostApplication final : public Steinberg::Vst::IHostApplication
    {
    public:
        explicit MinimalHostApplication (juce::String hostName) : name (std::move (hostName)) {}

        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 text) override
        {
            name.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text), sizeof (Steinberg::Vst::String128));
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNotImplemented;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
        {
            using namespace Steinberg;

            if (FUnknownPrivate::iidEqual (wanted, FUnknown_iid) || FUnknownPrivate::iidEqual (wanted, Vst::IHostApplication_iid))
            {
                addRef();
                *object = static_cast<Vst::IHostApplication*> (this);
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override  { return (Steinberg::uint32) ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    private:
        const juce::String name;
        std::atomic<int> references { 1 };
    };
} // namespace HostKit
