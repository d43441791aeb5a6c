// The overlays that cover the whole editor (the version window and the mod-keys card): the
// blurred snapshot behind them, the hiding and restoring of the editor's other children, and the
// inline menu's placement services.

#include "PluginEditor.h"
#include "DesktopOpener.h"

#include "ui/theme/PhosphorGlow.h"

#include <cmath>

namespace
{
// The spread of the look the backdrop was designed with: a 7 x 7 Gaussian kernel of radius 3,
// cut off at three pixels, whose standard deviation is far below 3.
float backdropBlurSigma()
{
    static const auto sigma = []
    {
        double sum = 0.0, moment = 0.0;
        for (int d = -3; d <= 3; ++d)
        {
            const auto weight = std::exp (-(double) (d * d) / (2.0 * 3.0 * 3.0));
            sum += weight;
            moment += weight * d * d;
        }
        return (float) std::sqrt (moment / sum);
    }();
    return sigma;
}

// Each pixel the mean of a 2 x 2 block (an odd last row or column repeats itself).
juce::Image halved (const juce::Image& source)
{
    const auto image = source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
    const auto width = image.getWidth(), height = image.getHeight();
    juce::Image half (juce::Image::ARGB, (width + 1) / 2, (height + 1) / 2, false, juce::SoftwareImageType());

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (half, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < to.height; ++y)
    {
        const auto* upper = from.getLinePointer (2 * y);
        const auto* lower = from.getLinePointer (juce::jmin (2 * y + 1, height - 1));
        auto* out = to.getLinePointer (y);
        for (int x = 0; x < to.width; ++x)
        {
            const auto left = (size_t) (8 * x), right = (size_t) (4 * juce::jmin (2 * x + 1, width - 1));
            for (size_t c = 0; c < 4; ++c)
                out[4 * (size_t) x + c] = (juce::uint8) ((upper[left + c] + upper[right + c] + lower[left + c] + lower[right + c] + 2) / 4);
        }
    }
    return half;
}
} // namespace

// The look of the Gaussian at a small part of its cost: the halving, a box blur of half the spread
// at half size and the stretch back when painted add up to the same spread.
juce::Image PluginEditor::blurBackdrop (const juce::Image& snapshot)
{
    if (! snapshot.isValid())
        return {};
    auto half = halved (snapshot);
    PhosphorGlow::blurImage (half, 0.5f * backdropBlurSigma());
    return half;
}

void PluginEditor::makeBackdropSnapshot()
{
    const auto content = contentBounds();
    if (content.isEmpty())
    {
        backdropImage = {};
        return;
    }

    // Taken once per opening while the children still show; nothing is rendered again while the
    // overlay stays up.
    backdropImage = blurBackdrop (createComponentSnapshot (content, true, 1.0f));
}

void PluginEditor::hideChildrenForOverlay (bool restore)
{
    if (restore)
    {
        // Emptied first: the editor lays out and paints from the list's state while children
        // come back.
        auto hidden = std::move (hiddenByOverlay);
        hiddenByOverlay.clear();
        for (auto& child : hidden)
            if (auto* component = child.get())
                component->setVisible (true);
        return;
    }

    inlineMenu.close();

    // A second overlay over the first hides nothing more, so the first one's list stays whole.
    if (! hiddenByOverlay.empty())
        return;

    for (auto* child : getChildren())
    {
        if (! child->isVisible() || child == &versionWindow || child == &modKeysCard || child == &modKeysCard.backdrop
            || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        hiddenByOverlay.emplace_back (child);
    }
    for (auto& child : hiddenByOverlay)
        child->setVisible (false);
}

void PluginEditor::showVersionWindow()
{
    if (timedMessageUntil == 0 || nowMs() >= timedMessageUntil)
    {
        helpLineHovered = false;
        tooltipStrip.clear();
    }

    makeBackdropSnapshot();
    hideChildrenForOverlay (false);

    versionWindow.shown = 1;   // before it shows: its visibility change must not restore anything
    versionWindow.setVisible (true);
    versionWindow.toFront (true);
    repaint();
}

void PluginEditor::showModKeysCard()
{
    inlineMenu.close();
    if (timedMessageUntil == 0 || nowMs() >= timedMessageUntil)
    {
        helpLineHovered = false;
        tooltipStrip.clear();
    }

    makeBackdropSnapshot();
    hideChildrenForOverlay (false);

    resized();   // places the card for the current size
    modKeysCard.show();
    repaint();
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &versionWindow)
        return;

    if (versionWindow.shown == 0 && ! modKeysCard.isVisible() && ! hiddenByOverlay.empty())
    {
        hideChildrenForOverlay (true);
        repaint();
    }
}

void PluginEditor::openVersionLink()
{
    // Through the desktop opener, never JUCE's launcher, which hands the address to a shell.
    DesktopOpener::current().openUrl (VersionWindowGui::siteAddress);
}

//==================================================================================================
juce::Rectangle<int> PluginEditor::windowAreaUnder (const juce::AffineTransform& t) const
{
    // The editor's whole window in the coordinates of a child drawn under t: its four corners
    // mapped back, widened to whole units.
    const auto inverse = t.inverted();
    const auto local = getLocalBounds().toFloat();
    auto left = std::numeric_limits<float>::max(), top = left;
    auto right = std::numeric_limits<float>::lowest(), bottom = right;
    for (auto corner : { local.getTopLeft(), local.getTopRight(), local.getBottomLeft(), local.getBottomRight() })
    {
        corner.applyTransform (inverse);
        left = juce::jmin (left, corner.x);
        top = juce::jmin (top, corner.y);
        right = juce::jmax (right, corner.x);
        bottom = juce::jmax (bottom, corner.y);
    }
    return juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (left), (int) std::floor (top),
                                                     (int) std::ceil (right), (int) std::ceil (bottom));
}

void PluginEditor::layoutOverlays()
{
    inlineMenu.backdrop.setBounds (windowAreaUnder (inlineMenu.backdrop.getTransform()));
}

int PluginEditor::visibleDesignHeight() const
{
    const auto strip = getLocalArea (&tooltipStrip, tooltipStrip.getLocalBounds().toFloat());
    const auto s = editorScale > 0.0f ? editorScale : 1.0f;
    const auto top = std::floor (strip.getY()) - (float) contentBounds().getY();
    return juce::jlimit (1, designHeightUnits, (int) std::floor (top / s));
}
