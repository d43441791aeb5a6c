#include "PluginProcessor.h"

#include "store/XmlSafety.h"

#include <cmath>

namespace
{
constexpr int maxStateNesting = 64;   // the writer produces 3 levels
}

// The host state: the parameter tree as XML in JUCE's binary wrapper. Restoring takes only the
// PARAM values whose ids name a parameter; anything else in the document is left alone.
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    // Refused before parsing: declarations JUCE would expand, and nesting it would recurse into.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, sizeInBytes - 8);
    if (! XmlSafety::isSafeToParse (text, maxStateNesting))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    const juce::ScopedLock lock (stateLock);
    for (const auto* child : xml->getChildWithTagNameIterator (StateKeys::param))
    {
        const auto value = (float) child->getDoubleAttribute ("value", std::nan (""));
        if (auto* parameter = parameterFor (child->getStringAttribute ("id")); parameter != nullptr && std::isfinite (value))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
