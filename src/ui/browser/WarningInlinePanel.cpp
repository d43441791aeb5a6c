/*
 * Wires two buttons to replaceable actions and draws the message above them. Clicks go through
 * runOk and runCancel, which the owner can call directly for the same effect. Visibility and
 * z-order changes are passed on through optional hooks. Layout and painting derive their sizes
 * from the same width-based scale, so text and buttons keep their proportions.
 */
#include "WarningInlinePanel.h"

#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"

WarningInlinePanel::WarningInlinePanel()
{
    okLaf.solidFill = true;
    cancelLaf.solidFill = false;

    for (auto* button : { &okButton, &cancelButton })
    {
        addAndMakeVisible (*button);
        // Neither Tab nor a click may move the focus from the panel to a button.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }
    okButton.setLookAndFeel (&okLaf);
    cancelButton.setLookAndFeel (&cancelLaf);

    okButton.onClick = [this] { runOk(); };
    cancelButton.onClick = [this] { runCancel(); };

    // Open, it holds the focus, so keys reach the browser's panel keys and not a list behind it.
    setWantsKeyboardFocus (true);
    setVisible (false);
}

WarningInlinePanel::~WarningInlinePanel()
{
    // Detached while buttons and looks are both alive, so no button still refers to a look during
    // member destruction.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

// The panel stays open unless the action itself hides it.
void WarningInlinePanel::runOk()
{
    // A copy: the action may replace onOk, or open the next question, while it runs.
    if (auto action = onOk)
        action();
}

void WarningInlinePanel::runCancel()
{
    // With an action set, hiding the panel is that action's job.
    if (auto action = onCancel)
        action();
    else
        setVisible (false);
}

void WarningInlinePanel::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void WarningInlinePanel::broughtToFront()
{
    if (onBroughtToFront)
        onBroughtToFront();
}

void WarningInlinePanel::resized()
{
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    // Cut from the right: at width 576, OK spans x 470 to 560 and CANCEL 372 to 462.
    auto inner = getLocalBounds().reduced (u (16.0f), u (12.0f));
    auto strip = inner.removeFromBottom (juce::jmin (u (24.0f), inner.getHeight()));
    okButton.setBounds (strip.removeFromRight (juce::jmin (u (90.0f), strip.getWidth())));
    strip.removeFromRight (juce::jmin (u (8.0f), strip.getWidth()));
    cancelButton.setBounds (strip.removeFromRight (juce::jmin (u (90.0f), strip.getWidth())));
}

void WarningInlinePanel::paint (juce::Graphics& g)
{
    q7384p::krbankThemeHookApplyFor (this);
    const auto& palette = KRBankPalette::shared();
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.panelFill);
    g.fillRoundedRectangle (bounds, 6.0f * s);
    g.setColour (palette.outline);
    g.drawRoundedRectangle (bounds, 6.0f * s, 1.4f * s);

    auto textArea = getLocalBounds().reduced (u (16.0f), u (12.0f));
    // The 32 units are the 24 of the button strip plus a gap of 8, so the text ends above the
    // buttons.
    textArea.setHeight (juce::jmax (0, textArea.getHeight() - u (32.0f)));
    g.setColour (palette.text);
    g.setFont (juce::Font (12.0f * s));
    g.drawFittedText (message, textArea, juce::Justification::centredTop, 4);
}
