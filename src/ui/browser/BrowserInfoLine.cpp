// The browser window's painting and its information line: a status while one is live, else the
// hover help, else the selected preset's information. A click on a preset's information renames
// it, so the pointer shows a hand there.

#include "KRBankBrowser.h"
#include "ui/editor/KRBankPalette.h"

void KRBankBrowser::paint (juce::Graphics& g)
{
    runThemeHook();
    const auto& p = KRBankPalette::shared();
    const auto s = scale();

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.windowFill);
    g.fillRoundedRectangle (bounds, 8.0f * s);
    g.setColour (p.outline);
    g.drawRoundedRectangle (bounds, 8.0f * s, 1.4f * s);

    g.setColour (p.barFill);
    g.fillRoundedRectangle (infoLine.toFloat(), 4.0f * s);

    g.setColour (p.titleText);
    g.setFont (juce::Font (15.0f * s));
    g.drawFittedText (infoLineText(),
                      infoLine.reduced (juce::roundToInt (10.0f * s), juce::roundToInt (4.0f * s)),
                      juce::Justification::centredLeft, 2);
}

juce::String KRBankBrowser::infoLineText() const
{
    if (statusDeadline != 0 && statusText.isNotEmpty())
        return statusText;
    if (hoverText.isNotEmpty())
        return hoverText;
    if (selectionInfo.isNotEmpty())
        return selectionInfo;
    return defaultInfoText();
}

bool KRBankBrowser::isOverInfoLine (juce::Point<float> point) const
{
    return infoLine.toFloat().contains (point) && ! isPanelOpen()
        && ! (statusDeadline != 0 && statusText.isNotEmpty()) && hoverText.isEmpty()
        && files.getSelectedRow() >= 0;
}

// Events of the children the browser listens to arrive here too, in the child's coordinates.
void KRBankBrowser::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    setMouseCursor (isOverInfoLine (e.position) ? juce::MouseCursor::PointingHandCursor
                                                : juce::MouseCursor::NormalCursor);
}

void KRBankBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! isOverInfoLine (e.position))
        return;
    catsActive = false;
    doRename();
}
