/*
 * Guards the shared strings and switches against accidental changes. It checks that the parameter
 * identifiers are distinct and share a prefix, that the two switches have their expected start
 * values, and that the help texts keep their number, special characters and spacing.
 */
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <set>

TEST (SharedIdentifiers, ParameterIdsAreDistinctWholeStrings)
{
    const juce::String* ids[] { &ParamIDs::bypass, &ParamIDs::q73In, &ParamIDs::q84In, &ParamIDs::gain,
                                &ParamIDs::composure, &ParamIDs::grip, &ParamIDs::energy, &ParamIDs::foresight,
                                &ParamIDs::ceiling, &ParamIDs::trim, &ParamIDs::match, &ParamIDs::gainReduction,
                                &ParamIDs::dumpInfo, &ParamIDs::drive, &ParamIDs::flavor, &ParamIDs::klevTrim,
                                &ParamIDs::klevMatch };
    // The set drops duplicates, so its size equals the array's only if no two identifiers hold the
    // same text.
    std::set<juce::String> distinct;
    for (const auto* id : ids)
    {
        EXPECT_TRUE (id->startsWith ("kr_q")) << *id;
        distinct.insert (*id);
    }
    EXPECT_EQ (distinct.size(), std::size (ids));
    EXPECT_NE (ParamIDs::trim, ParamIDs::klevTrim);
}

TEST (SharedIdentifiers, SwitchesStartWithHelpOffAndWheelOn)
{
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 0);
    EXPECT_EQ (SharedFlags::wheelOn.load(), 1);
}

TEST (HelpText, EightyNineTextsKeepTheirCharactersAndSpacing)
{
    ASSERT_EQ (HelpText::count, 89);

    // This set compares addresses, not texts. It therefore finds an object listed twice but
    // accepts two objects with equal text.
    std::set<const juce::String*> objects (std::begin (HelpText::all), std::end (HelpText::all));
    EXPECT_EQ (objects.size(), (size_t) 89);
    for (const auto* text : HelpText::all)
        EXPECT_TRUE (text->isNotEmpty());

    // Two objects hold the same text.
    EXPECT_EQ (HelpText::helpMenu, HelpText::klevHelpMenu);
    EXPECT_NE (&HelpText::helpMenu, &HelpText::klevHelpMenu);

    // The bytes are passed as UTF-8 explicitly because a juce::String built from a plain char
    // pointer expects ASCII.
    const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    const juce::String middleDot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    EXPECT_TRUE (HelpText::keyLinkAlone.contains (emDash));
    EXPECT_TRUE (HelpText::headerTitle.contains (middleDot));
    EXPECT_TRUE (HelpText::correlation.endsWith (minus + "1.0 out of phase"));
    EXPECT_TRUE (HelpText::klevZeroLine.contains ("klev  anything"));   // two spaces part the clauses

    // The number of instances is inserted between prefix and suffix, so the spaces around it have
    // to come from those two texts.
    EXPECT_EQ (HelpText::keyLinkOnPrefix + juce::String (1) + HelpText::keyLinkOnSuffix,
               "Key Link: detectors linked with 1 other instance(s). One stabilization decision; "
               "each bus keeps its own ceiling. Click to turn off.");
}
