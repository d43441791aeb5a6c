/*
 * Covers the small text conversions behind a preset file: joining and parsing tags, adding and
 * removing channel mode marks, and turning parameter values into decimal text. All of them are
 * called without a file. The value tests build a parameter for each range, so the expected text
 * follows from start, end and interval alone and no plug-in processor is needed.
 */
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (PresetText, TagListsAreTrimmedAndJoinedWithCommaSpace)
{
    const struct { juce::StringArray tags; juce::String stored; } cases[] {
        { { "warm", "dark" },        "warm, dark" },
        { { " a", "", "b ,c", " " }, "a, b, c" },            // a tag holding a comma becomes two
        { {},                        "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::joinTags (c.tags), c.stored);

    // Blank entries vanish while parsing, so parsing a list and joining it again gives its tidy
    // form.
    EXPECT_EQ (KRBankStore::parseTagList (", a,,b ,"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (KRBankStore::joinTags (KRBankStore::parseTagList (", a,,b ,")), "a, b");
}

TEST (PresetText, ChannelModeMarksAreStrippedAndAppended)
{
    // The mark is an em dash with a blank on each side. The store's constant is compared with it
    // because the expected results are built from this copy.
    const auto dash = utf8 (" \xe2\x80\x94 ");
    EXPECT_EQ (KRBankStore::modeSeparator, dash);

    // Existing marks are removed until none is left, and only then is a new one added, so "Bright"
    // with MID and L behind it and mode 2 ends as SIDE alone. A mode number without a name, such
    // as 7, gives NONE.
    const struct { juce::String name; bool append; int mode; juce::String result; } names[] {
        { "A" + dash + "R",                 false, 0, "A" },
        { "Bright" + dash + "MID" + dash + "L  ", false, 0, "Bright" },
        { "Bright" + dash + "MID" + dash + "L", true, 2, "Bright" + dash + "SIDE" },
        { "  Pad  ",                        true,  3, "Pad" + dash + "L" },
        { dash + "R",                       true,  1, "" },            // nothing left to mark
        { "Odd",                            true,  7, "Odd" + dash + "NONE" },
        { "Keep - MID",                     false, 0, "Keep - MID" },  // a plain hyphen is no mark
    };
    for (const auto& c : names)
        EXPECT_EQ (KRBankStore::applyModeSuffix (c.name, c.append, c.mode), c.result) << c.name;

    // In a note the mark is a leading sentence. Repeated ones are all removed before the new one
    // goes in front, so changing the mode again and again does not pile them up.
    const struct { juce::String note; bool append; int mode; juce::String result; } notes[] {
        { "Saved in L mode. Saved in R mode. x", true,  1, "Saved in MID mode. x" },
        { "Saved in MID mode. warm pad",         false, 0, "warm pad" },
        { "  ",                                  true,  4, "Saved in R mode." },
        { "x Saved in L mode.",                  false, 0, "x Saved in L mode." },   // only a prefix is a mark
    };
    for (const auto& c : notes)
        EXPECT_EQ (KRBankStore::applyModeNote (c.note, c.append, c.mode), c.result) << c.note;
}

TEST (PresetText, ValuesAreWrittenSnappedWithTheDecimalsOfTheirRange)
{
    // The grid starts at the range's start, not at zero. From -12.5 in steps of 1, the value 0
    // lies 12.5 steps up, rounds to 13 and gives 0.5. Likewise 37.26 in steps of 0.5 is 74.52
    // steps, rounds to 75 and gives 37.5.
    const struct { float start, end, interval; float value; const char* text; } cases[] {
        { -24.0f, 24.0f, 0.1f,   1.25f,     "1.3" },
        { -24.0f, 24.0f, 0.1f,   -0.04f,    "0.0" },       // never a minus sign on zero
        { -60.0f, 0.0f,  0.5f,   -0.2f,     "0.0" },
        { 0.0f,   100.0f, 0.5f,  37.26f,    "37.5" },
        { 0.0f,   10.0f, 1.0f,   3.4f,      "3" },
        { -1.0f,  1.0f,  0.01f,  0.123f,    "0.12" },
        { 0.0f,   1.0f,  1.0e-7f, 0.1234567f, "0.123457" },  // no decimals up to 6 fit: the fallback
        { 0.0f,   18.0f, 0.1f,   99.0f,     "18.0" },      // clamped to the end
        { 0.0f,   1.0f,  0.0f,   0.5f,      "0.5" },       // no interval: the fallback
        { -12.5f, 12.5f, 1.0f,   0.0f,      "0.5" },       // the start's decimals count too
    };

    for (const auto& c : cases)
    {
        juce::AudioParameterFloat parameter ({ "p", 1 }, "p", { c.start, c.end, c.interval }, c.start);
        EXPECT_EQ (KRBankStore::parameterValueText (parameter, c.value), c.text)
            << c.start << ".." << c.end << " step " << c.interval << " value " << c.value;
    }

    // A range with its own snapping decides the grid itself.
    juce::NormalisableRange<float> thirds (0.0f, 1.0f, [] (float s, float e, float x) { return s + (e - s) * x; },
                                           [] (float s, float e, float x) { return (x - s) / (e - s); },
                                           [] (float, float, float x) { return std::round (x * 3.0f) / 3.0f; });
    // The interval still decides the number of decimals, two for 0.25, but not the grid: 0.4 * 3 =
    // 1.2 rounds to 1, and a third prints as 0.33. Snapping to the interval would have given 0.50.
    thirds.interval = 0.25f;
    juce::AudioParameterFloat snapping ({ "s", 1 }, "s", thirds, 0.0f);
    EXPECT_EQ (KRBankStore::parameterValueText (snapping, 0.4f), "0.33");
}

TEST (PresetText, FallbackTextHasAtMostSixDecimalsAndNoTrailingZeros)
{
    // Rounding comes before the sign is settled, so -0.0000001 becomes a plain 0 without a minus.
    const struct { double value; const char* text; } cases[] {
        { 0.5, "0.5" }, { 2.0, "2" }, { -0.0000001, "0" }, { 1.23456789, "1.234568" }, { -3.25, "-3.25" }, { 1200.0, "1200" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::fallbackValueText (c.value), c.text) << c.value;
}
