// The browser window's layout: a search row on top, the two lists, the information line and the
// row of six buttons, all on a 720-unit-wide design.

#include "KRBankBrowser.h"

#include <cmath>

void KRBankBrowser::resized()
{
    const auto s = scale();
    const auto px = [s] (float designSize) { return juce::roundToInt (designSize * s); };
    const auto m = px (10.0f);

    auto inner = getLocalBounds().reduced (m);
    auto top = inner.removeFromTop (px (22.0f));
    inner.removeFromTop (px (6.0f));

    countLabel.setBounds (top.removeFromRight (px (90.0f)));
    top.removeFromRight (px (8.0f));
    starToggle.setBounds (top.removeFromRight (top.getHeight()));
    top.removeFromRight (px (8.0f));
    tagsButton.setBounds (top.removeFromRight (px (90.0f)));
    top.removeFromRight (px (8.0f));
    search.setBounds (top);

    // Set here rather than in paint: the box keeps its text centred at every size.
    const juce::Font searchFont (15.0f * s);
    search.setFont (searchFont);
    search.applyFontToAllText (searchFont);
    const auto border = search.getBorder();
    const auto textHeight = (int) std::ceil (searchFont.getHeight());
    const auto boxHeight = search.getHeight();
    const auto topIndent = 4 + textHeight + border.getTop() <= boxHeight - border.getBottom()
                               ? 4
                               : juce::jmax (0, (boxHeight - border.getTop() - border.getBottom() - textHeight) / 2);
    search.setIndents (search.getLeftIndent(), topIndent);

    countLabel.setFont (juce::Font (10.0f * s));

    auto buttonRow = inner.removeFromBottom (px (24.0f));
    inner.removeFromBottom (px (6.0f));
    infoLine = inner.removeFromBottom (px (38.0f));
    inner.removeFromBottom (px (6.0f));

    cats.setBounds (inner.removeFromLeft (px (190.0f)));
    inner.removeFromLeft (px (8.0f));
    files.setBounds (inner);
    for (auto* list : { (juce::ListBox*) &cats, (juce::ListBox*) &files })
        list->setRowHeight (px (24.0f));

    const auto gap = px (6.0f);
    const auto buttonWidth = (buttonRow.getWidth() - 5 * gap) / 6;
    for (auto* button : bottomButtons())
    {
        button->setBounds (buttonRow.removeFromLeft (juce::jmin (buttonWidth, buttonRow.getWidth())));
        buttonRow.removeFromLeft (gap);
    }

    layOutPanels();
}
