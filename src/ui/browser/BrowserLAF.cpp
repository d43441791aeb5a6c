/*
 * Gives the browser's buttons and toggles text that grows with their height, and its controls the
 * colours of the shared palette. applyColours copies the palette into JUCE's colour ids, and
 * drawToggleButton reads its text colour back through findColour. Because they are copies,
 * applyColours has to run again after the palette changes, or the controls keep the old colours.
 */
#include "BrowserLAF.h"

#include "ui/editor/KRBankPalette.h"

BrowserLAF::~BrowserLAF() = default;

juce::Font BrowserLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * 0.6f);
}

void BrowserLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                  bool highlighted, bool down)
{
    // JUCE caps this at 15 px, which leaves the browser's scaled toggles with tiny text.
    const auto fontSize = (float) button.getHeight() * 0.75f;
    // At a height of 40 the text is 30 px and the box 33 px, placed 3.5 px from the top. The box
    // starts at x 4 and ends at 37, and the text begins at 43.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (juce::Font (fontSize));
    // Must follow setColour, which would otherwise replace the reduced opacity with the colour's
    // own.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void BrowserLAF::applyColours()
{
    const auto& p = KRBankPalette::shared();

    setColour (juce::TextButton::buttonColourId, p.lafButtonFill);
    setColour (juce::TextButton::buttonOnColourId, p.lafButtonOnFill);
    setColour (juce::TextButton::textColourOffId, p.buttonText);
    setColour (juce::TextButton::textColourOnId, p.buttonText);
    setColour (juce::ComboBox::outlineColourId, p.outline);   // JUCE outlines text buttons with it
    setColour (juce::ToggleButton::textColourId, p.text);
    setColour (juce::ToggleButton::tickColourId, p.accentBright);
    setColour (juce::ToggleButton::tickDisabledColourId, p.outline);
    setColour (juce::TextEditor::backgroundColourId, p.listFill);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::outlineColourId, p.outline);
    setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.4f));
    setColour (juce::TextEditor::highlightedTextColourId, p.text);
    setColour (juce::CaretComponent::caretColourId, p.accentBright);
    setColour (juce::ScrollBar::thumbColourId, p.outline.brighter (0.15f));
    setColour (juce::ScrollBar::trackColourId, p.listFill.darker (0.25f));
    setColour (juce::ListBox::backgroundColourId, p.listFill);
    setColour (juce::ListBox::outlineColourId, p.outline);
}
