/*
 * Runs a row of utility buttons: a two-slot toggle, a copy button and a match toggle tied to a
 * host parameter. The row never changes the slots itself: clicks go out through callbacks, and
 * refreshSlotState() then rereads the slot manager, so the display follows what really happened.
 * The theme, parameter state and slot manager are held by reference and must outlive the row.
 */
#include "KlevUtilityRow.h"

#include "ControlGeometry.h"
#include "shared/Identifiers.h"
#include "store/ABSlotManager.h"

KlevUtilityRow::KlevUtilityRow (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state,
                                ABSlotManager& slotManager)
    : theme (themeToUse), parameters (state), slots (slotManager),
      abButton ("AB", themeToUse),
      copyButton ({}, themeToUse),
      matchButton ("MATCH", themeToUse),
      bypassButton ("BYPASS", themeToUse)
{
    theme.addListener (this);

    abButton.onClick = [this]
    {
        // Slot 0 asks for 1, and any other value asks for 0.
        if (onSlotSelected != nullptr)
            onSlotSelected (slots.currentSlot == 0 ? 1 : 0);
        refreshSlotState();
    };
    abButton.help = HelpText::klevAbSlots;
    addAndMakeVisible (abButton);

    copyButton.onClick = [this]
    {
        if (onCopy != nullptr)
            onCopy();
        refreshSlotState();
    };
    copyButton.help = HelpText::klevCopy;
    addAndMakeVisible (copyButton);

    // Gives the copy button its first caption and brings the toggle into line with the current
    // slot.
    refreshSlotState();

    matchButton.setClickingTogglesState (true);
    matchButton.help = HelpText::klevMatch;
    addAndMakeVisible (matchButton);
    // The attachment takes the button's state from the parameter and sends each new toggle state
    // back, which is why click-toggling is switched on first.
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParamIDs::klevMatch, matchButton);

    const auto forward = [this] (const juce::String& text)
    {
        if (onHoverText != nullptr)
            onHoverText (text);
    };
    abButton.onHoverText = forward;
    copyButton.onHoverText = forward;
    matchButton.onHoverText = forward;
    bypassButton.onHoverText = forward;
}

KlevUtilityRow::~KlevUtilityRow()
{
    theme.removeListener (this);
    // The attachment refers to matchButton, so it goes while the button still exists.
    matchAttachment.reset();
    bypassAttachment.reset();
}

void KlevUtilityRow::refreshSlotState()
{
    // Called every 100 ms: an editor that shows nothing new paints nothing.
    const auto onA = slots.currentSlot == 0;
    const auto caption = ControlGeometry::copyCaptionFor (slots.currentSlot);
    if (abButton.slotAActive == onA && copyButton.getButtonText() == caption)
        return;

    if (abButton.slotAActive != onA)
    {
        abButton.slotAActive = onA;
        abButton.repaint();
    }

    copyButton.setButtonText (caption);
    repaint();
}

void KlevUtilityRow::themeChanged()
{
    repaint();
}

void KlevUtilityRow::resized()
{
    // At a width of 300 the match button covers 134 to 214 and the bypass button 220 to 300. In
    // compact mode the match button keeps the bounds it already has.
    const auto w = getWidth();
    abButton.setBounds (0, 0, 58, 24);
    copyButton.setBounds (62, 0, 50, 24);
    bypassButton.setBounds (w - 80, 0, 80, 24);

    if (! compact)
        matchButton.setBounds (w - 166, 0, 80, 24);
}

void KlevUtilityRow::paint (juce::Graphics& g)
{
    // With the copy button ending at x = 112, the 4 px dot covers 114 to 118 at mid-height.
    if (slots.slotsDiffer())
    {
        const auto copy = copyButton.getBounds().toFloat();
        g.setColour (theme.phosphorColour (0.85f));
        g.fillEllipse (copy.getRight() + 2.0f, copy.getY() + 0.5f * copy.getHeight() - 2.0f, 4.0f, 4.0f);
    }
}

void KlevUtilityRow::ABToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Both halves meet at m, where the dividing line is drawn. A stays on the left and B on the
    // right; a slot change swaps only which half is filled. The active letter takes the background
    // colour so that it stands out from the bright fill.
    const auto r = ControlGeometry::insetByOnePixel (getLocalBounds().toFloat());
    const auto m = r.getX() + 0.5f * r.getWidth();
    const juce::Rectangle<float> left { r.getX(), r.getY(), m - r.getX(), r.getHeight() };
    const juce::Rectangle<float> right { m, r.getY(), r.getRight() - m, r.getHeight() };
    const auto& active = slotAActive ? left : right;
    const auto& other = slotAActive ? right : left;

    g.setFont (theme->getFont (11.0f));

    g.setColour (theme->phosphorColour (0.85f));
    g.fillRect (active);
    g.setColour (theme->getBackgroundColour());
    g.drawText (slotAActive ? "A" : "B", active, juce::Justification::centred, false);

    g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.3f));
    g.drawText (slotAActive ? "B" : "A", other, juce::Justification::centred, false);

    g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.18f));
    g.drawRect (r, 1.0f);
    g.drawLine (m, r.getY(), m, r.getBottom(), 1.0f);
}

void KlevUtilityRow::ABToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText (help);
    // The base class updates its hover state here, and that state supplies the highlighted flag
    // for paintButton().
    juce::Button::mouseEnter (e);
}

void KlevUtilityRow::ABToggleButton::mouseExit (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText ({});
    juce::Button::mouseExit (e);
}
