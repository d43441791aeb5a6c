#include "PluginProcessor.h"

#include "shared/Identifiers.h"

#include <cmath>

// Runs on whatever thread changes a parameter, the audio thread included: no lock, no allocation,
// at most fifteen string comparisons and one exchange.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! std::isfinite (newValue))
    {
        nonFiniteParameterSeen = true;   // the timer puts the parameter back to its default
        return;
    }

    auto& m = mirrors;

    if (parameterID == ParamIDs::match)
    {
        if (newValue > 0.5f)
        {
            const auto captured = loudnessMeter.captureMatch();
            m.match.exchange (captured ? 1.0f : 0.0f);
            if (! captured)
                matchOffRequested = true;   // nothing to match yet: the editor turns the switch off
        }
        else
        {
            loudnessMeter.clearMatch();
            m.match.exchange (0.0f);
        }
        return;
    }

    if (parameterID == ParamIDs::klevMatch)
    {
        if (newValue > 0.5f)
        {
            const auto captured = readoutMeter.captureMatch();
            m.klevMatch.exchange (captured ? 1.0f : 0.0f);
            if (! captured)
                klevMatchOffRequested = true;
        }
        else
        {
            readoutMeter.clearMatch();
            m.klevMatch.exchange (0.0f);
        }
        return;
    }

    const std::pair<const juce::String*, juce::Atomic<float>*> plainMirrors[] {
        { &ParamIDs::gain, &m.gain },           { &ParamIDs::composure, &m.composure },
        { &ParamIDs::grip, &m.grip },           { &ParamIDs::energy, &m.energy },
        { &ParamIDs::foresight, &m.foresight }, { &ParamIDs::ceiling, &m.ceiling },
        { &ParamIDs::trim, &m.trim },           { &ParamIDs::drive, &m.drive },
        { &ParamIDs::flavor, &m.flavor },       { &ParamIDs::klevTrim, &m.klevTrim },
        { &ParamIDs::bypass, &m.bypass },       { &ParamIDs::q73In, &m.q73In },
        { &ParamIDs::q84In, &m.q84In } };

    for (const auto& [id, mirror] : plainMirrors)
    {
        if (parameterID == *id)
        {
            mirror->exchange (newValue);
            return;
        }
    }
    // Gain Reduction, InfoDump and unknown IDs change nothing.
}
