/*
 * Lays out and wires a row of slot and parameter buttons, turning clicks into requests to the
 * owner. A click on the slot or copy button calls the owner's callback first and then refreshes
 * the display from the slot manager, so the buttons show the outcome and not the request. MATCH
 * instead works through its parameter attachment. The row also listens to its buttons' mouse
 * events to pass on help text, and those links are undone in the destructor.
 */
#include "TavrinUtilityRow.h"

#include "ControlGeometry.h"
#include "shared/Identifiers.h"
#include "store/ABSlotManager.h"

#include <cmath>

namespace
{
juce::Rectangle<int> inset (juce::Rectangle<int> r)
{
    // Trims one pixel from each side, so a 58 px slot holds a 56 px button; a slot under 2 px
    // gives zero and not a negative size.
    return { r.getX() + 1, r.getY() + 1, juce::jmax (0, r.getWidth() - 2), juce::jmax (0, r.getHeight() - 2) };
}

// Nearest integer, halves to even, as the editor's layout rounds.
int nearest (double v)
{
    // Under the default rounding mode 1.5 and 2.5 both become 2.
    return (int) std::nearbyint (v);
}
} // namespace

TavrinUtilityRow::TavrinUtilityRow (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state,
                                    ABSlotManager& slotManager)
    : theme (themeToUse), parameters (state), slots (slotManager),
      skyTauSlider (themeToUse, 1.0f),
      abButtonLaf (2, themeToUse),
      copyButtonLaf (1, themeToUse),
      copyButton (ControlGeometry::copyCaptionFor (0)),
      matchButtonLaf (1, themeToUse),
      bypassButtonLaf (1, themeToUse)
{
    theme.addListener (this);

    // The lambda looks up the row's callback when the fader moves, so the owner can assign it
    // after construction.
    skyTauSlider.onTauChanged = [this] (float seconds)
    {
        if (onSkyTauChanged != nullptr)
            onSkyTauChanged (seconds);
    };
    skyTauSlider.onHoverText = [this] (const juce::String& text)
    {
        if (onHoverText != nullptr)
            onHoverText (text);
    };

    abButton.setToggleState (true, juce::dontSendNotification);
    // The light has to follow the slot manager: if the owner declines a switch, the button must
    // not have flipped by itself.
    abButton.setClickingTogglesState (false);
    abButton.setLookAndFeel (&abButtonLaf);
    abButton.setWantsKeyboardFocus (false);
    abButton.onClick = [this]
    {
        // The callback gets the slot being asked for: 1 while slot 0 is current, otherwise 0.
        if (onSlotSelected != nullptr)
            onSlotSelected (slots.currentSlot == 0 ? 1 : 0);
        refreshSlotState();
    };
    addAndMakeVisible (abButton);

    copyButton.setLookAndFeel (&copyButtonLaf);
    copyButton.setWantsKeyboardFocus (false);
    copyButton.onClick = [this]
    {
        if (onCopy != nullptr)
            onCopy();
        refreshSlotState();
    };
    addAndMakeVisible (copyButton);

    refreshSlotState();

    matchButton.setClickingTogglesState (true);
    matchButton.setLookAndFeel (&matchButtonLaf);
    matchButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (matchButton);
    // The attachment keeps the button and parameter in step both ways, which relies on the button
    // toggling on a click as set above.
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParamIDs::match, matchButton);

    bypassButton.setLookAndFeel (&bypassButtonLaf);

    // Passing false limits the listening to the buttons themselves, not to children nested in
    // them.
    for (juce::Component* button : { (juce::Component*) &abButton, (juce::Component*) &copyButton,
                                      (juce::Component*) &matchButton, (juce::Component*) &bypassButton })
        button->addMouseListener (this, false);
}

TavrinUtilityRow::~TavrinUtilityRow()
{
    // The buttons borrow the look-and-feel objects and hold the row as a listener, so both links
    // are cut before the members are destroyed.
    for (juce::Component* button : { (juce::Component*) &abButton, (juce::Component*) &copyButton,
                                      (juce::Component*) &matchButton, (juce::Component*) &bypassButton })
    {
        button->removeMouseListener (this);
        button->setLookAndFeel (nullptr);
    }

    theme.removeListener (this);
    // The attachment refers to matchButton and has to be gone before the button is.
    matchAttachment.reset();
}

void TavrinUtilityRow::refreshSlotState()
{
    // Called every 100 ms: an editor that shows nothing new paints nothing.
    const auto onA = slots.currentSlot == 0;
    // The buttons themselves hold the last state shown, so the comparison needs no separate copy
    // of the slot index.
    const auto caption = ControlGeometry::copyCaptionFor (slots.currentSlot);
    if (abButton.getToggleState() == onA && copyButton.getButtonText() == caption)
        return;
    abButton.setToggleState (onA, juce::dontSendNotification);
    copyButton.setButtonText (caption);
    repaint();
}

void TavrinUtilityRow::setSkyTau (float seconds)
{
    skyTauSlider.setTau (seconds);
}

void TavrinUtilityRow::themeChanged()
{
    repaint();
}

void TavrinUtilityRow::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText == nullptr)
        return;

    // These events come from the buttons and from the row itself; entering the bare row matches
    // none of them and sends no text. The copy button's help depends on the current slot, as its
    // caption does.
    if (e.eventComponent == &abButton)
        onHoverText (HelpText::abSlots);
    else if (e.eventComponent == &copyButton)
        onHoverText (slots.currentSlot == 0 ? HelpText::copyToB : HelpText::copyToA);
    else if (e.eventComponent == &matchButton)
        onHoverText (HelpText::matchBypass);
    else if (e.eventComponent == &bypassButton)
        onHoverText (HelpText::powerToggle);
}

void TavrinUtilityRow::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void TavrinUtilityRow::resized()
{
    auto area = getLocalBounds();

    // The full layout takes 122 px from the left and 176 px from the right. Below 298 px MATCH
    // shrinks first, because its slot is cut last.
    if (! compact)
    {
        area.removeFromLeft (6);
        abButton.setBounds (inset (area.removeFromLeft (58)));
        area.removeFromLeft (2);
        copyButton.setBounds (inset (area.removeFromLeft (50)));
        area.removeFromLeft (6);
        bypassButton.setBounds (inset (area.removeFromRight (80)));
        area.removeFromRight (6);
        matchButton.setBounds (inset (area.removeFromRight (90)));
        return;
    }

    // The pair spans 110 px side by side at full size (58 + 2 + 50): the compact row scales that
    // pair to its own width, so both buttons keep their proportions in the header row.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto s = (double) w / 110.0;
    // At a width of 165 the scale is 1.5: pad 2, A/B slot 87, gap 3. The A/B button is then 83 px
    // wide and the copy button 71 px, starting 92 px in.
    const auto pad = juce::jmax (1, nearest (s));
    const auto a = nearest (58.0 * s);
    const auto gap = nearest (2.0 * s);

    abButton.setBounds (x + pad, y + pad, juce::jmax (0, a - 2 * pad), juce::jmax (0, h - 2 * pad));
    // This reads the button's new size, so it has to come after setBounds.
    abButtonLaf.setDesignSize ((float) abButton.getWidth(), (float) abButton.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);

    copyButton.setBounds (x + a + gap + pad, y + pad, juce::jmax (0, juce::jmax (0, w - a - gap) - 2 * pad),
                          juce::jmax (0, h - 2 * pad));
    copyButtonLaf.setDesignSize ((float) copyButton.getWidth(), (float) copyButton.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void TavrinUtilityRow::paint (juce::Graphics& g)
{
    g.fillAll (theme.getBackgroundColour());

    if (slots.slotsDiffer())
    {
        // In the full layout the dot spans x 117 to 121, inside the 6 px gap after the copy
        // button's slot.
        const auto copy = copyButton.getBounds();
        g.setColour (theme.phosphorColour (0.85f));
        g.fillEllipse ((float) (copy.getRight() + 2), (float) (copy.getY() + copy.getHeight() / 2 - 2), 4.0f, 4.0f);
    }
}
