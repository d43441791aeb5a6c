#pragma once

#include <juce_core/juce_core.h>

// The SDK's interface headers, as JUCE carries them; they do not build clean under our warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The gain-reduction interface that some hosts ask a VST3 edit controller for, so that they can show
// how much a dynamics processor is reducing in their own mixer. One call: the current reduction as
// 0 or a negative number of decibels; hosts may make it from any thread.
namespace Presonus
{
class IGainReductionInfo : public Steinberg::FUnknown
{
public:
    virtual double PLUGIN_API getGainReductionValueInDecibels() = 0;
};

static const Steinberg::TUID IGainReductionInfo_iid = INLINE_UID (0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
} // namespace Presonus
