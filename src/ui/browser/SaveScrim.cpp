/*
 * Turns the browser into a small blurred image and later draws that image stretched over the
 * layer. blurredPictureOf stores nothing: the caller puts its result in snapshot. paint lays down
 * the picture, the dimming and the panel's shadow in that order, so the shadow is not dimmed. Both
 * fields are plain data, so changing them does not trigger a repaint.
 */
#include "SaveScrim.h"

#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"

#include <algorithm>

juce::Image SaveScrim::blurredPictureOf (juce::Component& browser, std::initializer_list<const juce::Component*> leftOut)
{
    // An image needs at least one pixel each way, even for a browser without a size.
    const auto width = juce::jmax (1, browser.getWidth());
    const auto height = juce::jmax (1, browser.getHeight());

    juce::Image full (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (full);
        browser.paint (g);

        for (auto* child : browser.getChildren())
        {
            if (! child->isVisible() || std::find (leftOut.begin(), leftOut.end(), child) != leftOut.end())
                continue;

            // Origin and clip add up, so each child's must be undone before the next.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (child->getBounds());
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, true);
        }

        browser.paintOverChildren (g);
    }

    // 1000 x 600 becomes 250 x 150, where the blur's sigma of 2 equals 8 full-size pixels.
    const auto small = full.rescaled (juce::jmax (1, width / 4), juce::jmax (1, height / 4), juce::Graphics::highResamplingQuality);

    juce::Image blurred (juce::Image::ARGB, small.getWidth(), small.getHeight(), true);
    juce::ImageConvolutionKernel kernel (5);
    kernel.createGaussianBlur (2.0f);
    kernel.applyToImage (blurred, small, blurred.getBounds());
    return blurred;
}

void SaveScrim::paint (juce::Graphics& g)
{
    q7384p::krbankThemeHookApplyFor (this);
    const auto& palette = KRBankPalette::shared();

    if (snapshot.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (snapshot, getLocalBounds().toFloat());
    }

    g.fillAll (palette.shade.withAlpha (0.45f));

    if (panelArea.getWidth() >= 1 && panelArea.getHeight() >= 1)
    {
        const juce::DropShadow shadow (palette.shade.withAlpha (0.85f), juce::jmax (6, panelArea.getWidth() / 30), {});
        shadow.drawForRectangle (g, panelArea);
    }
}
