#include "PluginProcessor.h"

// JUCE's VST3 edit controller asks the processor for interfaces it does not serve itself; the
// gain-reduction extension answers them. The audio-processor side keeps JUCE's default.
int32_t PluginProcessor::queryIEditController (const Steinberg::TUID interfaceId, void** obj)
{
    return gainReductionExtension.queryIEditController (interfaceId, obj);
}
