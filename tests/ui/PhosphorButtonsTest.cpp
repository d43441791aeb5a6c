/*
 * Covers the look, hover text and parameter link of the two phosphor button types. The look tests
 * force a button state, paint it into an image and compare chosen pixels with colours the theme
 * gives for known levels, so they need no window or mouse. The hover test calls the mouse handlers
 * directly and collects what reaches the sinks. The last test clicks buttons attached to a real
 * processor and has to run the message queue before a click takes effect.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/PhosphorPillButton.h"
#include "ui/controls/PhosphorTextButton.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintAs (juce::Button& button, bool highlighted, bool down)
{
    // Down wins over highlighted. JUCE also reports a button that is down as being hovered, so
    // pressed images show the hover levels too.
    button.setState (down ? juce::Button::buttonDown : (highlighted ? juce::Button::buttonOver : juce::Button::buttonNormal));
    return button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
}

// The brightest pixel inside the frame: the text's colour where the text is drawn.
int inkInside (const juce::Image& image, juce::Colour colour)
{
    int matching = 0;
    // The 3-pixel margin keeps the frame out of the count. Only exact matches count, so blended
    // glyph edges are left out and the callers ask for just a few pixels.
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
            if (image.getPixelAt (x, y) == colour)
                ++matching;
    return matching;
}
} // namespace

TEST (PhosphorTextButtonLook, LitFillsAndInvertsTextWhilePressingShowsTheOtherState)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    PhosphorTextButton button ("Q73 IN", theme);
    button.setBounds (0, 0, 85, 25);
    const auto fill = theme.phosphorColour (0.85f);

    button.setToggleState (true, juce::dontSendNotification);
    auto image = paintAs (button, false, false);
    EXPECT_EQ (image.getPixelAt (2, 2), fill);
    EXPECT_EQ (image.getPixelAt (1, 12), fill);   // the 1 px frame at the inset edge
    // The area is the 85 by 25 button less 3 pixels on each side. Pixels unlike the fill can only
    // be the caption here.
    EXPECT_GT (uitest::countInk (image, { 3, 3, 79, 19 }, fill), 20);   // text in the background colour
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    image = paintAs (button, true, true);   // held down on a lit button: shown unlit
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 12), theme.phosphorColour (0.7f));

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (paintAs (button, true, true).getPixelAt (2, 2), fill);   // and an unlit one lit

    // At rest and unlit, the frame uses level 0.18 and the text 0.3; hovering lifts the text to
    // 0.7.
    image = paintAs (button, false, false);
    EXPECT_EQ (image.getPixelAt (1, 12), theme.phosphorColour (0.18f));
    EXPECT_GT (inkInside (image, theme.phosphorColour (0.3f)), 5);
    EXPECT_GT (inkInside (paintAs (button, true, false), theme.phosphorColour (0.7f)), 5);
}

TEST (PhosphorTextButtonLook, ADisabledUnlitButtonKeepsItsFrameAndDimsItsText)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    juce::Component parent;
    PhosphorTextButton button ("BYPASS", theme);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 85, 25);
    parent.setEnabled (false);   // disabled through its parent

    // The frame still answers to hovering while disabled, but the text stays at 0.18. That is why
    // no pixel inside may reach 0.7.
    for (const bool highlighted : { false, true })
    {
        const auto image = paintAs (button, highlighted, false);
        EXPECT_EQ (image.getPixelAt (1, 12), theme.phosphorColour (highlighted ? 0.7f : 0.18f));
        EXPECT_GT (inkInside (image, theme.phosphorColour (0.18f)), 5);
        EXPECT_EQ (inkInside (image, theme.phosphorColour (0.7f)), 0);
    }
}

TEST (PhosphorTextButtonLook, TheTextHeightFollowsTheButtonWithAFloorOfSix)
{
    PhosphorTheme theme;
    PhosphorTextButton button ("MATCH", theme);
    button.setSize (60, 10);
    EXPECT_FLOAT_EQ (button.textHeight(), 11.0f);
    // The text height is the button height times this ratio, but at least 6: 10 * 0.5 = 5 is
    // raised to 6, while 25 * 0.5 = 12.5 stands.
    button.fontHeightRatio = 0.5f;
    EXPECT_FLOAT_EQ (button.textHeight(), 6.0f);
    button.setSize (60, 25);
    EXPECT_FLOAT_EQ (button.textHeight(), 12.5f);

    button.setSize (1, 1);   // nothing left inside the inset: paints without failing
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_NO_THROW (paintAs (button, false, false));
}

TEST (PhosphorButtonsHover, EnteringSendsTheHelpEvenWhenEmptyAndLeavingSendsOneEmptyText)
{
    PhosphorTheme theme;
    PhosphorTextButton text ("Q84 IN", theme);
    PhosphorPillButton pill ("reset", theme);

    text.mouseEnter (uitest::mouseEvent (text, {}));   // no sink yet: silent
    juce::StringArray heard;
    for (auto* sink : { &text.onHoverText, &pill.onHoverText })
        *sink = [&] (const juce::String& t) { heard.add ("[" + t + "]"); };

    text.help = "lit when in";
    text.mouseEnter (uitest::mouseEvent (text, {}));
    text.mouseExit (uitest::mouseEvent (text, {}));
    pill.mouseEnter (uitest::mouseEvent (pill, {}));
    pill.mouseExit (uitest::mouseEvent (pill, {}));
    EXPECT_EQ (heard, uitest::texts ({ "[lit when in]", "[]", "[]", "[]" }));
}

TEST (PhosphorPillButtonLook, APillOutlineAndCaptionBrightenWithHoverAndPress)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    PhosphorPillButton pill ("reset", theme);
    pill.setBounds (0, 0, 44, 16);

    const struct { bool highlighted, down; float level; } states[] {
        { false, false, 0.4f }, { true, false, 0.7f }, { true, true, 0.85f } };

    for (const auto& state : states)
    {
        const auto image = paintAs (pill, state.highlighted, state.down);
        // The outline is sampled at the middle of the top edge. A small distance is allowed
        // because an antialiased stroke need not hit the exact colour.
        EXPECT_LE (uitest::channelDistance (image.getPixelAt (22, 1), theme.phosphorColour (state.level)), 3) << state.level;
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);   // rounded away at the corner
        EXPECT_GT (uitest::countInk (image, { 12, 4, 20, 8 }, juce::Colours::transparentBlack, 20), 5);
    }
}

TEST (EngineButtons, EachSwitchesItsParameterAsOneGestureAndShowsItsState)
{
    auto processor = makeVst3Processor();
    uitest::GestureRecorder gestures (*processor);
    PhosphorTheme theme;

    for (const auto* id : { &ParamIDs::bypass, &ParamIDs::q73In, &ParamIDs::q84In })
    {
        PhosphorTextButton button ("ENGINE", theme);
        // The attachment writes the button's toggle state to the parameter on a click, so the
        // click itself must flip that state first.
        button.setClickingTogglesState (true);
        // Creating the attachment already copies the parameter's value to the button. It is
        // declared after the button so that it is destroyed first, while the button still exists.
        juce::ButtonParameterAttachment attachment (parameterOf (*processor, *id), button);
        const auto before = uitest::plainValue (*processor, *id);
        EXPECT_EQ (button.getToggleState(), before > 0.5f) << *id;

        gestures.clear();
        button.triggerClick();
        // triggerClick() only posts a message; without running the queue neither the parameter nor
        // the button would have changed yet.
        uitest::runMessages();
        EXPECT_EQ (uitest::plainValue (*processor, *id) > 0.5f, before <= 0.5f) << *id;
        EXPECT_EQ (button.getToggleState(), before <= 0.5f) << *id;
        EXPECT_EQ (gestures.of (*processor, *id).begins, 1) << *id;
        EXPECT_EQ (gestures.of (*processor, *id).ends, 1) << *id;

        // No queue run is needed in this direction: a JUCE attachment updates its control at once
        // when the change arrives on the message thread.
        setPlainValue (*processor, *id, before);   // the host moves it back: the button follows
        EXPECT_EQ (button.getToggleState(), before > 0.5f) << *id;
    }
}
