/*
 * Checks the parameter list a host is given and the conversion between values and text in both
 * directions. One static table holds the expected row for each parameter, and the first test walks
 * the processor's own list against it by index, so a changed order fails as surely as a changed
 * range. The text tests call the formatting functions directly, while typed text goes through the
 * parameters of a live processor. There the values set beforehand matter, because text that cannot
 * be read leaves a parameter at the value it has.
 */
#include "ProcessorFixture.h"
#include "processor/ParameterTexts.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Holds each id by address, so the string itself is read only when a test runs and not while this
// static table is being initialised.
struct Row
{
    const juce::String* id;
    const char* name;
    // In the parameter's own units, not the host's 0 to 1 scale.
    float minimum, maximum, defaultValue;
    float step;           // the range's interval; 0 for switches, which have two states
    bool automatable;
};

// The table in host order.
const Row table[] {
    { &ParamIDs::gain,          "Gain",           -12.0f,  12.0f,  0.0f,  0.1f, true },
    { &ParamIDs::composure,     "Composure",        0.0f, 100.0f, 50.0f, 0.1f, true },
    { &ParamIDs::grip,          "Grip",             0.0f, 100.0f, 50.0f, 0.1f, true },
    { &ParamIDs::energy,        "Energy",           0.0f, 100.0f, 50.0f, 0.1f, true },
    { &ParamIDs::foresight,     "Foresight",        0.0f, 100.0f, 50.0f, 0.1f, true },
    { &ParamIDs::ceiling,       "Ceiling",        -24.0f,   0.0f, -1.0f,  0.1f, true },
    { &ParamIDs::trim,          "Trim",           -12.0f,   6.0f,  0.0f,  0.1f, true },
    { &ParamIDs::match,         "Match",            0.0f,   1.0f,  0.0f,    0.0f, true },
    { &ParamIDs::drive,         "Drive",            0.0f,  18.0f,  0.0f,  0.1f, true },   // skew 0.465
    { &ParamIDs::flavor,        "Flavor",           0.0f,   2.0f,  1.0f,    1.0f, true },
    { &ParamIDs::klevTrim,      "Klev Trim",        0.0f,  30.0f,  0.0f,  0.1f, true },
    { &ParamIDs::klevMatch,     "Klev Match",       0.0f,   1.0f,  0.0f,    0.0f, true },
    { &ParamIDs::bypass,        "Bypass",           0.0f,   1.0f,  0.0f,    0.0f, true },
    { &ParamIDs::q73In,         "Q73 In",           0.0f,   1.0f,  1.0f,    0.0f, true },
    { &ParamIDs::q84In,         "Q84 In",           0.0f,   1.0f,  1.0f,    0.0f, true },
    { &ParamIDs::gainReduction, "Gain Reduction",   0.0f,   1.0f,  0.0f, 0.001f, false },
    { &ParamIDs::dumpInfo,      "InfoDump",         0.0f,   1.0f,  0.0f,    0.0f, false },
};
} // namespace

// A new parameter needs a table row at the same position and new counts here and in the tests that
// count preset values.
TEST (ParameterTable, Vst3HostSeesSeventeenParametersInTableOrder)
{
    auto processor = makeVst3Processor();
    const auto& parameters = processor->getParameters();
    // Must stop the test on a mismatch, since the loop indexes both the list and the table up to
    // 16.
    ASSERT_EQ (parameters.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        const auto& row = table[i];
        // The host list holds base-class pointers; id and range are only reachable through the
        // ranged type, which switches and choices share.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.name);
        EXPECT_EQ (parameter->getParameterID(), *row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.maximum);
        // The stored default is normalised, so it is converted back first: Ceiling's -1 in -24 to
        // 0 is kept as 23/24, about 0.958.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (parameter->isAutomatable(), row.automatable);
        // Rows with step 0 are the switches, where the number of states is checked instead of the
        // interval.
        if (row.step > 0.0f)
            EXPECT_FLOAT_EQ (parameter->getNormalisableRange().interval, row.step);
        else
            EXPECT_EQ (parameter->getNumSteps(), 2);
        // The value text already carries its unit, as in "4.1 dB" for Drive, so a label could make
        // a host show the unit twice.
        EXPECT_TRUE (parameter->getLabel().isEmpty());
    }

    // Index 15 is the gain-reduction row; the category is what lets a host recognise it as a meter
    // rather than a control.
    EXPECT_EQ (parameters[15]->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    EXPECT_EQ (parameters[0]->getCategory(), juce::AudioProcessorParameter::genericParameter);
    // Seventeen parameters less InfoDump, the only one left out of the id list.
    EXPECT_EQ (processor->parameterIds.size(), 16);
    EXPECT_FALSE (processor->parameterIds.contains (ParamIDs::dumpInfo));
}

// The read-out depends on the wrapper type at construction, so positions after it differ between
// the two kinds of instance.
TEST (ParameterTable, OutsideAPluginFormatThereIsNoGainReductionReadOut)
{
    // Built directly rather than through the fixture's helper, which would set the VST3 type
    // first.
    PluginProcessor processor;   // wrapper type Undefined
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 16);
    // InfoDump moves up from index 16 to 15 because the read-out before it is absent.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[15])->getParameterID(), ParamIDs::dumpInfo);
    // Sixteen parameters, again without InfoDump.
    EXPECT_EQ (processor.parameterIds.size(), 15);
}

// With skew 0.465 the value at half travel is 18 * 0.5^(1/0.465), about 4.05, which the 0.1 step
// turns into 4.1. In the other direction 6 dB lies at (6/18)^0.465, about 0.6.
TEST (ParameterTable, DriveSkewPutsFourDecibelsAtHalfTravel)
{
    auto processor = makeVst3Processor();
    auto& drive = parameterOf (*processor, ParamIDs::drive);
    // Takes a normalised position, not decibels.
    EXPECT_EQ (drive.getText (0.5f, 1024), "4.1 dB");
    EXPECT_NEAR (drive.convertTo0to1 (6.0f), 0.6f, 0.01f);
}

TEST (ParameterTexts, ValuesReadAsTheHostShowsThem)
{
    using namespace ParameterTexts;
    // Function pointers, so every formatter listed must take a float and a length. The values sit
    // on the edges: 0.5 still reads OFF, so a switch reads ON only above one half, and 1.9 loses
    // its fraction instead of rounding up.
    const struct { juce::String (*format) (float, int); float value; const char* text; } cases[] {
        { decibelsNearZeroAsZero, 0.0f, "0.0 dB" },
        { decibelsNearZeroAsZero, -1.0f, "-1.0 dB" },
        { decibelsNearZeroAsZero, 6.0f, "6.0 dB" },
        { decibelsNearZeroAsZero, -0.000001f, "0.0 dB" },   // a float near zero is zero, never -0.0
        { roundedInteger, 50.4f, "50" },
        { roundedInteger, 50.5f, "50" },                     // halves go to the even neighbour
        { roundedInteger, 51.5f, "52" },
        { decibels, 2.5f, "2.5 dB" },
        { integerPart, 1.9f, "1" },
        { negatedOneDecimal, 3.0f, "-3.0" },
        { negatedOneDecimal, 0.0f, "0.0" },
        { onOff, 0.6f, "ON" },
        { onOff, 0.5f, "OFF" },
        { inOut, 1.0f, "IN" },
        { inOut, 0.0f, "OUT" },
        { plainNumber, 0.0f, "0" },
        { plainNumber, 0.25f, "0.25" },
        { plainNumber, 1.0f / 3.0f, "0.333333" },
    };

    // The length passed is 4, yet longer texts such as "-1.0 dB" and "0.333333" are expected
    // whole: these formatters do not cut at it.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value, 4), c.text) << c.value;
}

// Unreadable text must never move a parameter, which matters most for Bypass, where a stray word
// would otherwise switch processing back in.
TEST (ParameterTexts, TypedTextsSetTheValuesTheTableGives)
{
    auto processor = makeVst3Processor();
    // Gain and Bypass are moved off their defaults, so "stays where it is" can be told from "goes
    // to the default" or "goes to zero".
    setPlainValue (*processor, ParamIDs::gain, 3.0f);
    setPlainValue (*processor, ParamIDs::bypass, 1.0f);

    // Klev Trim drops the sign of what is typed, since it is shown negated: "-3" and "3" both give
    // 3, and "-40" becomes 40 and is then clamped to 30.
    const struct { const juce::String* id; const char* typed; float expected; } cases[] {
        { &ParamIDs::gain, "-4.5", -4.5f },
        { &ParamIDs::gain, "inf", 3.0f },        // no finite number: stays where it is
        { &ParamIDs::gain, "nan", 3.0f },
        { &ParamIDs::gain, "abc", 3.0f },        // no number at all: stays too
        { &ParamIDs::gain, "40", 12.0f },        // clamped by the range
        { &ParamIDs::ceiling, "-3 dB", -3.0f },
        { &ParamIDs::klevTrim, "-3", 3.0f },
        { &ParamIDs::klevTrim, "3", 3.0f },
        { &ParamIDs::klevTrim, "-3.0", 3.0f },
        { &ParamIDs::klevTrim, "-40", 30.0f },
        { &ParamIDs::flavor, "2", 2.0f },        // the step's own text
        { &ParamIDs::flavor, "2.0", 2.0f },      // no step text: read as a number
        { &ParamIDs::flavor, "sharp", 1.0f },    // no number: Flavor stays at MODERN
        { &ParamIDs::match, "on", 1.0f },
        { &ParamIDs::match, " ON ", 1.0f },
        { &ParamIDs::match, "On", 1.0f },
        { &ParamIDs::match, "off", 0.0f },
        { &ParamIDs::match, "1", 1.0f },
        { &ParamIDs::match, "yes", 0.0f },       // neither the row's word nor a number: stays off
        { &ParamIDs::match, "true", 0.0f },
        { &ParamIDs::bypass, "yes", 1.0f },      // ... and stays on
        { &ParamIDs::bypass, "abc", 1.0f },
        { &ParamIDs::bypass, "", 1.0f },
        { &ParamIDs::bypass, "off", 0.0f },      // the words and numbers it knows still switch it
        { &ParamIDs::bypass, "0", 0.0f },
        { &ParamIDs::bypass, "0.0 dB", 0.0f },
        { &ParamIDs::q73In, "in", 1.0f },
        { &ParamIDs::q73In, "out", 0.0f },
        { &ParamIDs::q73In, "on", 1.0f },        // Q73 In's words are IN and OUT: it stays in
        { &ParamIDs::q84In, "off", 1.0f },
        { &ParamIDs::dumpInfo, "yes", 1.0f },    // the framework's own switch words
    };

    // Converting text does not set the parameter, so the rows do not affect each other: Gain is
    // still 3 for "inf" although "-4.5" was read before it.
    for (const auto& c : cases)
    {
        auto& parameter = parameterOf (*processor, *c.id);
        // The conversion returns a normalised value; "40" for Gain gives 1.0, which is 12 dB in
        // plain units.
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValueForText (c.typed)), c.expected)
            << c.id->toStdString() << " <- '" << c.typed << "'";
    }
}

// The last fallback: when neither the typed number nor the current value is finite, the result is
// zero, so NaN cannot get through.
TEST (ParameterTexts, FiniteOnlyFallsBackToZeroWhenTheMirrorIsNotFinite)
{
    juce::Atomic<float> mirror { std::numeric_limits<float>::quiet_NaN() };
    // Wraps a parser: a finite result passes unchanged, and only a non-finite one is replaced from
    // the mirror.
    const auto parse = ParameterTexts::finiteOnly (ParameterTexts::readNumber, mirror);
    EXPECT_EQ (parse ("inf"), 0.0f);
    EXPECT_EQ (parse ("7"), 7.0f);
}
