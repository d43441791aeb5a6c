// The editor's layout on its design grid and its painting.

#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "ui/browser/KRBankBrowser.h"

// Fits the largest rectangle of the design's aspect into the area and centres it. With an aspect
// of 2, an area of 1000 by 400 gives hFromW 500 and wFromH 800, so the content is 800 by 400 and
// starts 100 pixels in. An empty area comes back as it is.
juce::Rectangle<int> PluginEditor::contentBoundsWithin (juce::Rectangle<int> area) noexcept
{
    const auto w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return area;

    const auto hFromW = nearest (w / designAspect);
    const auto wFromH = nearest (h * designAspect);
    // A mismatch of one pixel is only rounding: the whole area is used, so no hairline bar
    // appears.
    if (std::abs (wFromH - w) <= 1 || std::abs (hFromW - h) <= 1)
        return area;

    const auto cw = juce::jmin (wFromH, w);
    const auto ch = (hFromW < h && wFromH >= w) ? hFromW : h;
    return { area.getX() + w / 2 - cw / 2, area.getY() + h / 2 - ch / 2, cw, ch };
}

// Maps design units to editor pixels. One scale, taken from the content's width, serves both axes;
// the shift is in pixels and so has to follow the scaling.
juce::AffineTransform PluginEditor::designTransform() const noexcept
{
    const auto content = contentBounds();
    const auto s = (float) content.getWidth() / (float) designWidth;
    return juce::AffineTransform::scale (s).translated ((float) content.getX(), (float) content.getY());
}

// Saves the content's width without any side bars, under the lock that guards the processor's
// state.
void PluginEditor::storeWindowWidth()
{
    const juce::ScopedLock lock (processor.stateLock);
    processor.parameters.state.setProperty (StateKeys::windowWidth, contentBounds().getWidth(), nullptr);
}

bool PluginEditor::overlayIsUp() const noexcept
{
    return versionWindow.shown != 0 || modKeysCard.isVisible();
}

juce::Rectangle<int> PluginEditor::designToEditor (juce::Rectangle<int> designArea) const
{
    return designArea.toFloat().transformedBy (designTransform()).getSmallestIntegerContainer();
}

//==================================================================================================
void PluginEditor::resized()
{
    // An empty window has no usable scale, and going on would store its zero width.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // A window wider than its display allows (a host that ignores the limits on a scaled display)
    // is brought back at once; the nested call lays it out.
    if (! inResizeGuard && editorScreenScale() > 1.01f)
    {
        const auto maxW = maxWidthForDisplay();
        if (maxW < getWidth())
        {
            // setSize() calls resized() again from inside; the guard makes that nested call skip
            // this check and do the whole layout.
            const juce::ScopedValueSetter<bool> guard (inResizeGuard, true);
            setSize (maxW, nearest ((double) maxW * designHeightUnits / designWidth));
            return;
        }
    }

    const auto content = contentBounds();
    const auto s = (float) content.getWidth() / (float) designWidth;
    editorScale = s;
    const auto t = juce::AffineTransform::scale (s).translated ((float) content.getX(), (float) content.getY());

    if (inlineMenu.isVisible())
    {
        inlineMenu.setTransform (t);
        inlineMenu.backdrop.setTransform (t);
        layoutOverlays();
    }

    // The keys card is centred on the design grid; its backdrop covers the whole window,
    // whatever the letterbox.
    modKeysCard.setTransform (juce::AffineTransform());
    modKeysCard.backdrop.setTransform (juce::AffineTransform());
    modKeysCard.placeIn ({ 0, 0, designWidth, designHeightUnits });
    modKeysCard.setTransform (t);
    modKeysCard.backdrop.setTransform (t);
    modKeysCard.backdrop.setBounds (windowAreaUnder (t));

    storeWindowWidth();
    // Has to run before the rest: it sets tavrinSlotY, which the engine buttons hang from, and
    // places headerBar, whose mapped bounds layoutHeaderRow() measures.
    layoutStageOne (t);

    // The second stage has a grid of its own, scaled by klevPanelScale on top of s. Its origin,
    // 780 design units across, is added after that scaling and therefore takes s alone.
    const auto t2 = juce::AffineTransform::scale (s * klevPanelScale)
                        .translated ((float) content.getX() + 780.0f * s, (float) content.getY());
    const std::pair<juce::Component*, juce::Rectangle<int>> stageTwo[] {
        { &klevTopStrip, { 0, 0, 533, 80 } }, { &driveDial, { 16, 80, 300, 300 } },
        { &flavorSelector, { 16, 380, 300, 55 } }, { &readoutPanel, { 332, 80, 185, 370 } } };
    for (const auto& [panel, area] : stageTwo)
    {
        panel->setTransform (juce::AffineTransform());
        panel->setBounds (area);
        panel->setTransform (t2);
    }

    // Engine buttons, in editor pixels under the help line's slot.
    {
        // At a scale of 1, n is 25, o is 85 and g is 6: the first two buttons lie 6 pixels either
        // side of the centre, and bypass starts 161 pixels right of it.
        const auto n = nearest (25.0 * s);
        const auto o = nearest (3.4 * n);
        const auto g = nearest (0.5 * n) / 2;
        const auto cx = content.getX() + content.getWidth() / 2;
        const auto y = content.getY() + nearest (tavrinSlotY * s) + juce::jmax (0, (nearest (30.0 * s) - n) / 2);
        q73InButton.setBounds (cx - g - o, y, o, n);
        q84InButton.setBounds (cx + g, y, o, n);
        bypassButton.setBounds (cx + g + o + nearest (2.8 * n), y, o, n);
        if (hiddenByOverlay.empty())   // an overlay brings them back itself
            for (auto* button : { &q73InButton, &q84InButton, &bypassButton })
            {
                button->setVisible (true);
                button->toFront (false);
            }
    }

    versionWindow.setTransform (juce::AffineTransform());
    versionWindow.setBounds (448, (designHeight - 284) / 2, 546, 284);
    versionWindow.setTransform (t);

    layoutHeaderRow (content, s);
}

// Stacks the first stage from both ends: the header from the top, then help line, utility slot and
// controls upwards from the bottom. The meters take what is left.
void PluginEditor::layoutStageOne (const juce::AffineTransform& t)
{
    const int top = 8, bottom = 8 + (designHeight - 14);   // 8 units of top margin, 6 of bottom

    const juce::Rectangle<int> header { 10, top, 760, 37 };
    const auto columnTop = header.getBottom() + 4;

    // The help line keeps its place and grows upwards with its text beyond 28 units.
    const auto stripHeight = tooltipStrip.preferredHeight (22);
    // Up to 28 units the top stays at bottom - 22. A strip of 44 starts 16 units higher and still
    // ends at designHeight, and everything placed from stripTop moves up with it.
    const auto stripTop = (bottom - 22) - juce::jmax (0, stripHeight - 28);
    const juce::Rectangle<int> strip { 341, stripTop, 760, stripHeight };

    const juce::Rectangle<int> utilitySlot { 10, stripTop - 32, 760, 30 };
    tavrinSlotY = utilitySlot.getY();
    const juce::Rectangle<int> controls { 10, utilitySlot.getY() - 4 - 84, 760, 84 };
    // A tall help line can use up the meters' room; their height then stops at zero instead of
    // going negative.
    const juce::Rectangle<int> meters { 10, columnTop, 760, juce::jmax (0, controls.getY() - 4 - columnTop) };

    const std::pair<juce::Component*, juce::Rectangle<int>> stageOne[] {
        { &headerBar, header }, { &tooltipStrip, strip }, { &tavrinUtilityRow, utilitySlot },
        { &controlsRow, controls }, { &meteringRegion, meters } };
    for (const auto& [panel, area] : stageOne)
    {
        panel->setTransform (juce::AffineTransform());
        panel->setBounds (area);
        panel->setTransform (t);
    }
}

// Places the header controls in editor pixels. Most sizes are multiples of h, the theme switch's
// height in pixels, so headerBar must already have its bounds and transform.
void PluginEditor::layoutHeaderRow (juce::Rectangle<int> content, float s)
{
    const auto mapped = [this] (juce::Rectangle<int> area)
    {
        return getLocalArea (&headerBar, area.toFloat()).toNearestInt();
    };
    const auto toEditor = [this] (juce::Component& c, juce::Rectangle<int> area)
    {
        // Clears the design transform that tavrinUtilityRow still carries from layoutStageOne();
        // with it the pixel bounds would be scaled twice.
        c.setTransform (juce::AffineTransform());
        c.setBounds (area);
    };

    const auto a = mapped (headerBar.themeSwitchBounds());
    const auto b = mapped (headerBar.keyLinkBounds());
    const auto h = a.getHeight();

    // The gap leaves room for tavrinMatchButton: with h at 20 it is 100 pixels, and the 48-pixel
    // button ends 10 pixels before the bar.
    const auto barX = b.getRight() + 2 * nearest (1.3 * h) + nearest (2.4 * h);
    const juce::Rectangle<int> bar { barX, a.getY(), nearest (h * 10.761905), h };
    if (bankBar != nullptr)
    {
        toEditor (*bankBar, bar);
        bankBar->toFront (false);
    }

    if (bankBrowser != nullptr)
    {
        const auto m = nearest (0.4 * h);
        // The browser lines up with the bar's left edge but slides left to keep the right margin.
        // With h at 20, content from 0 to 1000 and the bar at 400, the width is 686 and x becomes
        // 306.
        const auto width = juce::jmin (nearest (34.285713 * h), content.getWidth() - 2 * m);
        const auto x = juce::jmax (content.getX() + m, juce::jmin (bar.getX(), content.getRight() - m - width));
        const auto y = a.getY() + h + nearest (0.25 * h);
        const auto height = juce::jmin (nearest (17.52381 * h), content.getBottom() - a.getY() - h);
        bankBrowser->setBounds (x, y, width, height);
        bankBrowser->toFront (false);
    }

    toEditor (tavrinUtilityRow, { bar.getRight() + nearest (0.5 * h), a.getY(), nearest (4.6 * h), h });

    // The menu button, the slider and klevMatchButton are placed leftwards from the content's
    // right edge, each measured from the one before.
    const juce::Rectangle<int> menu { content.getRight() - nearest (8.0 * s) - h, a.getY(), h, h };
    toEditor (klevMenuButton, menu);
    klevMenuButton.toFront (false);

    const auto sliderWidth = nearest (74.0 * s);
    const juce::Rectangle<int> slider { menu.getX() - nearest (8.0 * s) - sliderWidth, a.getY(), sliderWidth, h };
    toEditor (klevIntensity, slider);
    klevIntensity.toFront (false);

    const auto matchWidth = nearest (2.4 * h);
    toEditor (klevMatchButton, { slider.getX() - nearest (29.0 * s) - nearest (8.0 * s) - matchWidth, a.getY(), matchWidth, h });
    toEditor (tavrinMatchButton, { bar.getX() - nearest (0.5 * h) - matchWidth, a.getY(), matchWidth, h });
    tavrinMatchButton.toFront (false);

    // The controls just brought forward would otherwise lie above the catcher of clicks outside
    // an open browser, and take those clicks without closing it.
    if (bankBrowser != nullptr)
        bankBrowser->keepAboveEditor();

    if (inlineMenu.isVisible())
        inlineMenu.toFront (false);
}

//==================================================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    const auto content = contentBounds();

    // Under an overlay the editor shows only its blurred, dimmed snapshot (its children are hidden).
    if (overlayIsUp())
    {
        if (backdropImage.isValid())
        {
            g.drawImage (backdropImage, content.toFloat());
            g.fillAll (juce::Colour (0x23, 0x23, 0x23).withAlpha (0.2f));
        }
        else
        {
            g.fillAll (mainTheme.getBackgroundColour());
        }

        // The bars go on last, since the fills above cover the whole window and would otherwise
        // tint or hide them.
        if (content != getLocalBounds())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (content);
            g.fillAll (juce::Colours::black);
        }
        return;
    }

    g.fillAll (mainTheme.getBackgroundColour());

    if (content != getLocalBounds())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (content);
        g.fillAll (juce::Colours::black);
    }

    // The INTENSITY slider's glyph and frame, in design units around where the slider now sits.
    if (klevIntensity.getParentComponent() == this && editorScale > 0.0f)
    {
        // The slider's bounds are pixels and the design transform scales what is drawn, so offset
        // and scale are taken out first: at a scale of 1.5 with content starting at 50, x 650
        // becomes 400 units.
        const auto s = editorScale;
        const auto slider = klevIntensity.getBounds();
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (designTransform());
        drawGearGlyph (g, klevTheme, { (float) (slider.getX() - content.getX()) / s, (float) (slider.getY() - content.getY()) / s,
                                       (float) slider.getWidth() / s, (float) slider.getHeight() / s });
    }
}

void PluginEditor::paintOverChildren (juce::Graphics& g)
{
    // Veils the area between header and help line for a stage that is switched out; bypass counts
    // as both out. It runs after the children have painted, so the veil lies over them.
    const auto bypassed = processor.mirrors.bypass.get() > 0.5f;
    const auto live1 = ! bypassed && processor.mirrors.q73In.get() > 0.5f;
    const auto live2 = ! bypassed && processor.mirrors.q84In.get() > 0.5f;
    if ((live1 && live2) || overlayIsUp())
        return;

    const auto s = editorScale;
    // Both panels keep their bounds in design units, with the scale in their transform, so s is
    // applied here; the content's offset is added when filling.
    const auto top = nearest ((headerBar.getY() + headerBar.getHeight()) * s);
    const auto bottom = nearest (tooltipStrip.getY() * s);
    if (top >= bottom)
        return;

    juce::Graphics::ScopedSaveState state (g);
    if (bankBrowser != nullptr && bankBrowser->isVisible())
        g.excludeClipRegion (bankBrowser->getBounds());
    // The menu is placed through a transform, so its bounds have to be mapped; the browser's and
    // the buttons' are already editor pixels.
    if (inlineMenu.isVisible())
        g.excludeClipRegion (getLocalArea (&inlineMenu, inlineMenu.getLocalBounds()));
    for (auto* button : { &q73InButton, &q84InButton, &bypassButton })
        g.excludeClipRegion (button->getBounds());

    const auto content = contentBounds();
    // The same 780-unit boundary that stage two's transform starts from, so each veil ends where
    // the other stage begins.
    const auto split = nearest (780.0 * s);
    if (! live1)
    {
        g.setColour (mainTheme.getBackgroundColour().withAlpha (0.62f));
        g.fillRect (content.getX(), content.getY() + top, split, bottom - top);
    }
    if (! live2)
    {
        g.setColour (klevTheme.getBackgroundColour().withAlpha (0.62f));
        g.fillRect (content.getX() + split, content.getY() + top, content.getWidth() - split, bottom - top);
    }
}
