#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// The texts a host shows for parameter values and the readings of typed texts. Each is a plain
// function so the exact rules can be checked without a processor.
namespace ParameterTexts
{
    using ValueToText = std::function<juce::String (float, int)>;
    using TextToValue = std::function<float (const juce::String&)>;

    juce::String decibelsNearZeroAsZero (float value, int maximumLength);   // Gain, Ceiling, Trim
    juce::String roundedInteger (float value, int maximumLength);           // the four positions
    juce::String decibels (float value, int maximumLength);                 // Drive
    juce::String integerPart (float value, int maximumLength);              // Flavor
    juce::String negatedOneDecimal (float value, int maximumLength);        // Klev Trim
    juce::String onOff (float value, int maximumLength);
    juce::String inOut (float value, int maximumLength);
    juce::String plainNumber (float value, int maximumLength);              // Gain Reduction

    // The framework's reading: leading white space skipped, the longest number at the start,
    // 0 when there is none. Infinities and NaN are numbers to it.
    float readNumber (const juce::String& text);
    float readAbsoluteNumber (const juce::String& text);

    // Typed texts are compared without spaces and letter case.
    juce::String normaliseTypedText (const juce::String& text);

    // True when the text holds a number at all ("abc" and "" hold none).
    bool holdsNumber (const juce::String& text);

    // For ranges of at most 64 steps: a text equal to one step's own text selects that step;
    // anything else goes to the given parser.
    TextToValue stepTextParser (ValueToText valueToText, TextToValue parse,
                                float minimum, float maximum, float step);

    // A switch takes its own on and off words, then any number: non-zero (or NaN) is on. A text
    // that is neither leaves the switch as its mirror holds it, as the numeric parsers do.
    TextToValue switchParser (ValueToText valueToText, TextToValue parse, const juce::Atomic<float>& mirror);

    // Keeps a continuous parameter where it is when a text gives no finite number: the result
    // is then the mirror's present value (0 if that is not finite either).
    TextToValue finiteOnly (TextToValue parse, const juce::Atomic<float>& mirror);
} // namespace ParameterTexts
