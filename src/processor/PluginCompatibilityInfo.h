#pragma once

#include <juce_core/juce_core.h>

// The SDK's interface headers, as JUCE carries them; they do not build clean under our warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The interface behind a factory's "Plugin Compatibility Class": a host creates that class and asks
// it which earlier class IDs the module's classes replace, as UTF-8 JSON written into the stream
// (an array of { "New": class ID, "Old": [ class IDs ] } objects). The SDK that JUCE 7 carries
// predates it, so it is declared here with its published identifier and its one call.
namespace Steinberg
{
class IPluginCompatibility : public FUnknown
{
public:
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
};

static const TUID IPluginCompatibility_iid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
} // namespace Steinberg
