#include "ParameterTexts.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace ParameterTexts
{
juce::String decibelsNearZeroAsZero (float value, int)
{
    auto x = (double) value;
    if (x > -0.00001 && x < 0.000001)
        x = 0.0;   // a float a hair below zero must not read "-0.0 dB"
    return juce::String (x, 1) + " dB";
}

juce::String roundedInteger (float value, int)
{
    // nearbyint in the default rounding mode sends exact halves to the even neighbour
    return juce::String ((juce::int64) std::nearbyint ((double) value));
}

juce::String decibels (float value, int)
{
    return juce::String ((double) value, 1) + " dB";
}

juce::String integerPart (float value, int)
{
    return juce::String ((int) value);
}

juce::String negatedOneDecimal (float value, int)
{
    const float negated = 0.0f - value;   // 0 - 0 is +0, so zero never reads "-0.0"
    return juce::String ((double) negated, 1);
}

juce::String onOff (float value, int)
{
    return value > 0.5f ? "ON" : "OFF";
}

juce::String inOut (float value, int)
{
    return value > 0.5f ? "IN" : "OUT";
}

juce::String plainNumber (float value, int)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;
    return juce::String (stream.str());
}

float readNumber (const juce::String& text)
{
    return text.getFloatValue();
}

float readAbsoluteNumber (const juce::String& text)
{
    return std::abs (readNumber (text));
}

juce::String normaliseTypedText (const juce::String& text)
{
    return text.removeCharacters (" ").toLowerCase();
}

bool holdsNumber (const juce::String& text)
{
    // Mirrors the framework's reading: white space, then an optional sign, then a digit, a point
    // followed by a digit, or one of the words the reading accepts for infinity and NaN.
    auto p = text.trimStart();
    if (p.startsWithChar ('+') || p.startsWithChar ('-'))
        p = p.substring (1);

    if (p.isEmpty())
        return false;

    const auto first = p[0];
    if (juce::CharacterFunctions::isDigit (first))
        return true;
    if (first == '.' && juce::CharacterFunctions::isDigit (p[1]))
        return true;

    const auto lower = p.toLowerCase();
    return lower.startsWith ("inf") || lower.startsWith ("nan");
}

TextToValue stepTextParser (ValueToText valueToText, TextToValue parse,
                            float minimum, float maximum, float step)
{
    return [valueToText = std::move (valueToText), parse = std::move (parse), minimum, maximum, step]
           (const juce::String& text)
    {
        const auto steps = (int) std::nearbyint ((maximum - minimum) / step);
        const auto typed = normaliseTypedText (text);

        int matches = 0;
        float matched = 0.0f;

        for (int i = 0; i <= steps; ++i)
        {
            const auto value = std::fmin (minimum + (float) i * step, maximum);
            if (normaliseTypedText (valueToText (value, 1024)) == typed)
            {
                ++matches;
                matched = value;
            }
        }

        return matches == 1 ? matched : parse (text);
    };
}

TextToValue switchParser (ValueToText valueToText, TextToValue parse, const juce::Atomic<float>& mirror)
{
    return [valueToText = std::move (valueToText), parse = std::move (parse), &mirror] (const juce::String& text)
    {
        const auto typed = normaliseTypedText (text);
        const auto on = normaliseTypedText (valueToText (1.0f, 1024));
        const auto off = normaliseTypedText (valueToText (0.0f, 1024));

        if (on != off)
        {
            if (typed == on)  return 1.0f;
            if (typed == off) return 0.0f;
        }

        // "yes" or "abc" would read as 0: a word the switch does not know is no request for off.
        if (! holdsNumber (text))
            return mirror.get() > 0.5f ? 1.0f : 0.0f;

        const auto result = parse (text);
        return (result != 0.0f || std::isnan (result)) ? 1.0f : 0.0f;
    };
}

TextToValue finiteOnly (TextToValue parse, const juce::Atomic<float>& mirror)
{
    return [parse = std::move (parse), &mirror] (const juce::String& text)
    {
        const auto result = parse (text);

        // A text with no number at all ("abc") would read as 0 and throw the parameter to 0;
        // like inf or nan, it leaves the parameter where it is.
        if (std::isfinite (result) && holdsNumber (text))
            return result;

        const auto present = mirror.get();
        return std::isfinite (present) ? present : 0.0f;
    };
}
} // namespace ParameterTexts
