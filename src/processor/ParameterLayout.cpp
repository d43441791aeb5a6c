/*
 * Builds the parameter set from which the value-tree state is constructed, so it runs in the
 * constructor's initialiser list, before the constructor's body. It reads the mirrors and fills
 * parameterIds, so both must stay declared ahead of parameters in the class. The table rows pass
 * through one of two addToTree overloads, which wrap the text functions in parsers that fall back
 * on the mirror when a typed text is unusable. The constructor and destructor later walk
 * parameterIds to attach and detach the listener.
 */
#include "PluginProcessor.h"

#include "shared/Identifiers.h"

using namespace ParameterTexts;

// The table of the 17 parameters, in the order the host sees them. Defaults come from the mirrors,
// so a mirror's start value is the default a host shows.
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto& m = mirrors;

    addToTree (layout, ParamIDs::gain,      "Gain",      m.gain,      -12.0f, 12.0f, 0.1f, 1.0f, false, decibelsNearZeroAsZero);
    addToTree (layout, ParamIDs::composure, "Composure", m.composure,   0.0f, 100.0f, 0.1f, 1.0f, false, roundedInteger);
    addToTree (layout, ParamIDs::grip,      "Grip",      m.grip,        0.0f, 100.0f, 0.1f, 1.0f, false, roundedInteger);
    addToTree (layout, ParamIDs::energy,    "Energy",    m.energy,      0.0f, 100.0f, 0.1f, 1.0f, false, roundedInteger);
    addToTree (layout, ParamIDs::foresight, "Foresight", m.foresight,   0.0f, 100.0f, 0.1f, 1.0f, false, roundedInteger);
    addToTree (layout, ParamIDs::ceiling,   "Ceiling",   m.ceiling,   -24.0f, 0.0f, 0.1f, 1.0f, false, decibelsNearZeroAsZero);
    addToTree (layout, ParamIDs::trim,      "Trim",      m.trim,      -12.0f, 6.0f, 0.1f, 1.0f, false, decibelsNearZeroAsZero);
    addToTree (layout, ParamIDs::match,     "Match",     m.match,     onOff);
    // A skew below 1 gives low values more of the travel: the middle position is 18 * 0.5^(1 /
    // 0.465), about 4 dB instead of 9.
    addToTree (layout, ParamIDs::drive,     "Drive",     m.drive,       0.0f, 18.0f, 0.1f, 0.465f, false, decibels);
    addToTree (layout, ParamIDs::flavor,    "Flavor",    m.flavor,      0.0f, 2.0f, 1.0f, 1.0f, false, integerPart);
    // Held as a positive amount but shown negated: 6 reads "-6.0". The absolute reading takes "-6"
    // and "6" alike back to 6, where a plain one would give -6, outside the range.
    addToTree (layout, ParamIDs::klevTrim,  "Klev Trim", m.klevTrim,    0.0f, 30.0f, 0.1f, 1.0f, false, negatedOneDecimal, readAbsoluteNumber);
    addToTree (layout, ParamIDs::klevMatch, "Klev Match", m.klevMatch, onOff);
    addToTree (layout, ParamIDs::bypass,    "Bypass",    m.bypass,    onOff);
    addToTree (layout, ParamIDs::q73In,     "Q73 In",    m.q73In,     inOut);
    addToTree (layout, ParamIDs::q84In,     "Q84 In",    m.q84In,     inOut);

    // The gain-reduction read-out exists only for formats whose hosts can show it.
    const juce::String wrapper { getWrapperTypeDescription (wrapperType) };
    if (wrapper == "AAX" || wrapper == "VST3" || wrapper == "AU" || wrapper == "AUv3")
        addToTree (layout, ParamIDs::gainReduction, "Gain Reduction", m.gainReduction, 0.0f, 1.0f, 0.001f, 1.0f, false);

    // Added directly, so its ID stays out of parameterIds: it has no mirror, and the constructor
    // attaches no listener to it.
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIDs::dumpInfo, 2 }, "InfoDump", false,
        juce::AudioParameterBoolAttributes().withAutomatable (false)));

    return layout;
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                                 juce::String name, juce::Atomic<float>& mirror,
                                 float minimum, float maximum, float step, float skew, bool symmetricSkew,
                                 ValueToText valueToText, TextToValue textToValue)
{
    parameterIds.add (id);

    auto parse = std::move (textToValue);
    // Flavor has 2 / 1 = 2 steps and gets the step parser; Ceiling has 24 / 0.1 = 240 and keeps
    // its own. Testing step first keeps a zero step out of the division.
    if (step > 0.0f && (maximum - minimum) / step <= 64.0f)
        parse = stepTextParser (valueToText, std::move (parse), minimum, maximum, step);

    // The parser holds a reference to the mirror, so "abc" gives the value current at the time of
    // typing, not the default. The mirror must therefore outlive the parameter.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction (valueToText)
                          .withValueFromStringFunction (finiteOnly (std::move (parse), mirror));

    if (id == ParamIDs::gainReduction)
        attributes = attributes.withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)
                               .withAutomatable (false);

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, juce::translate (name),
        juce::NormalisableRange<float> (minimum, maximum, step, skew, symmetricSkew),
        mirror.get(), attributes));
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                                 juce::String name, juce::Atomic<float>& mirror,
                                 ValueToText valueToText, TextToValue textToValue)
{
    // Both words are made once here, so displaying the switch calls no formatter. switchParser
    // answers 1 or 0, which the 0.5 test turns into a bool.
    const auto attributes = juce::AudioParameterBoolAttributes()
                                .withStringFromValueFunction ([onText = valueToText (1.0f, 1024),
                                                               offText = valueToText (0.0f, 1024)] (bool on, int)
                                                              { return on ? onText : offText; })
                                .withValueFromStringFunction ([parse = switchParser (valueToText, std::move (textToValue), mirror)]
                                                              (const juce::String& text) { return parse (text) > 0.5f; });

    parameterIds.add (id);

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, 1 }, juce::translate (name), mirror.get() != 0.0f, attributes));
}
