#include "KnownParserFaults.h"
#include "ScratchFolder.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

// libFuzzer target for the host-state reader: every input is a block a host might hand to
// setStateInformation. One processor, built as a VST3 host builds it, reads every input; each
// input starts from the state the processor had when it was new, so a finding reproduces from
// its input alone. Besides crashes, a parameter that leaves [0, 1] (a NaN above all) after a
// load, or after reading back its own save, stops the run.

namespace
{
struct Harness
{
    Harness()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->getStateInformation (newState);
    }

    juce::ScopedJuceInitialiser_GUI juce;   // first: alive before the processor and after it
    std::unique_ptr<PluginProcessor> processor;
    juce::MemoryBlock newState;
};

Harness& harness()
{
    // Never destroyed: libFuzzer leaves through exit(), and shutting JUCE down from a static
    // destructor races its own singletons. The calling thread becomes JUCE's message thread, as a
    // host's would be, so a load seeds the A/B slots at once.
    static auto* const instance = new Harness();
    return *instance;
}

void expectParametersInRange (PluginProcessor& processor, const char* when)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (! (value >= 0.0f && value <= 1.0f))
        {
            std::fprintf (stderr, "%s: parameter \"%s\" holds %g\n", when,
                          parameter->getName (64).toRawUTF8(), (double) value);
            std::abort();
        }
    }
}

void load (PluginProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, (int) size);
}
} // namespace

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    useScratchHome();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A host hands the block's size as an int; nothing larger reaches the reader.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    if (KnownParserFaults::skipping() && KnownParserFaults::matches (data, size))
        return 0;

    auto& h = harness();
    auto& processor = *h.processor;
    load (processor, h.newState.getData(), h.newState.getSize());

    load (processor, data, size);
    expectParametersInRange (processor, "after the load");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    load (processor, saved.getData(), saved.getSize());
    expectParametersInRange (processor, "after reading its own save");
    return 0;
}
