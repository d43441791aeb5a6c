/*
 * Draws the preset strip and turns presses on its three areas into callbacks. resized() computes
 * those areas, and both mouseDown() and paint() read them, so what is drawn and what reacts stay
 * the same. Everything scales with the component's height. The setters and the one-second file
 * check repaint only when their value has changed, and a missing file changes the name's text,
 * font style and opacity.
 */
#include "KRBankBar.h"

#include "processor/PluginProcessor.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"

#include <cmath>

namespace
{
int nearest (float v) { return juce::roundToInt (v); }

bool isExistingFile (const juce::String& path)
{
    const juce::File file (path);
    return file.existsAsFile();   // false for a folder
}
} // namespace

KRBankBar::KRBankBar (PluginProcessor& processorToRead, KRBankBrowser* browserOfEditor)
    : processor (processorToRead), browser (browserOfEditor)
{
    juce::ignoreUnused (browser);
    // Pressing the strip leaves the keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
    startTimer (1000);
    timerCallback();   // a file gone before the editor opened shows from the first paint
}

KRBankBar::~KRBankBar()
{
    stopTimer();
}

void KRBankBar::setPresetName (const juce::String& name)
{
    if (name == presetName)
        return;
    presetName = name;
    repaint();
}

void KRBankBar::setModified (bool isModified)
{
    if (isModified == modified)
        return;
    modified = isModified;
    repaint();
}

void KRBankBar::timerCallback()
{
    juce::String path, alternative;
    {
        // Copied out in one section; the file system is asked after the lock is released, so a
        // slow disk never holds up a host's state call.
        const juce::ScopedLock lock (processor.stateLock);
        path = processor.loadedPreset.path;
        if (processor.loadedPreset.name == processor.loadedPreset.missingName)
            alternative = processor.loadedPreset.missingPath;
    }

    // A loaded path decides alone. Without one, the missing path counts, and it was copied only if
    // the loaded name still equals the missing preset's name. With both empty nothing is marked as
    // gone.
    const bool gone = path.isNotEmpty() ? ! isExistingFile (path)
                                        : (alternative.isNotEmpty() && ! isExistingFile (alternative));
    if (gone != presetGone)
    {
        presetGone = gone;
        repaint();
    }
}

void KRBankBar::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A right press on the name does nothing here, while the arrows step with either button.
    if (e.mods.isRightButtonDown() && nameArea.contains (p))
        return;

    if (leftArrowArea.contains (p))
    {
        if (onStep)
            onStep (-1);
    }
    else if (rightArrowArea.contains (p))
    {
        if (onStep)
            onStep (+1);
    }
    else if (nameArea.contains (p))
    {
        if (onOpen)
            onOpen();
    }
}

void KRBankBar::resized()
{
    const auto s = scale();
    auto rest = getLocalBounds();
    const auto a = nearest (20.0f * s);

    // Each cut is limited to the width that is left, so a very narrow strip gives empty areas
    // instead of negative ones. At 200 by 21 the arrows take 20 at each end and the name gets 22
    // to 178.
    leftArrowArea = rest.removeFromLeft (juce::jmin (a, rest.getWidth()));
    rightArrowArea = rest.removeFromRight (juce::jmin (a, rest.getWidth()));
    const auto inset = nearest (2.0f * s);
    nameArea = rest.withTrimmedLeft (juce::jmin (inset, rest.getWidth()))
                   .withTrimmedRight (juce::jmin (inset, juce::jmax (0, rest.getWidth() - inset)));
}

// Measures the name together with the mark and drops characters from the end of the name until the
// whole text fits. If even the dots and the mark are too wide, that text is returned anyway and
// drawText() in paint() has to shorten it.
juce::String KRBankBar::nameText (const juce::String& name, bool gone, const juce::Font& font, int width)
{
    if (! gone)
        return name;

    const auto widthOf = [&font] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };

    auto text = name + goneMark;
    if (widthOf (text) <= (float) width)
        return text;

    auto shortened = name;
    while (shortened.isNotEmpty())
    {
        // One character goes before the first measurement, because the dots would only make the
        // full name wider.
        shortened = shortened.dropLastCharacters (1);
        text = shortened + "..." + goneMark;
        if (widthOf (text) <= (float) width)
            break;
    }
    return text;
}

void KRBankBar::paint (juce::Graphics& g)
{
    q7384p::krbankThemeHookApplyFor (this);
    const auto& p = KRBankPalette::shared();
    const auto s = scale();
    const auto h = (float) getHeight();

    for (const auto& [zone, pointsLeft] : { std::pair { leftArrowArea, true }, std::pair { rightArrowArea, false } })
    {
        if (zone.getWidth() < 1 || zone.getHeight() < 1)
            continue;

        const auto f = zone.toFloat();
        const juce::Rectangle<float> r (f.getX() + s, f.getY() + s,
                                        juce::jmax (0.0f, f.getWidth() - 2.0f * s), juce::jmax (0.0f, f.getHeight() - 2.0f * s));
        g.setColour (p.lafButtonFill);
        g.fillRoundedRectangle (r, 3.0f * s);
        g.setColour (p.barOutline);
        g.drawRoundedRectangle (r, 3.0f * s, s);

        const auto c = f.getCentre();
        // The base lies on the back side of the centre and the tip opposite, so changing the sign
        // mirrors the triangle.
        const auto back = pointsLeft ? 3.0f * s : -3.0f * s;
        juce::Path triangle;
        triangle.addTriangle (c.x + back, c.y - 4.5f * s, c.x + back, c.y + 4.5f * s, c.x - back, c.y);
        g.setColour (p.buttonText);
        g.fillPath (triangle);
    }

    const auto name = nameArea.toFloat();
    g.setColour (p.barFill);
    g.fillRoundedRectangle (name, 3.0f * s);
    g.setColour (p.outline);
    g.drawRoundedRectangle (name, 3.0f * s, s);

    const juce::Font font (0.68f * h, presetGone ? juce::Font::bold | juce::Font::italic : juce::Font::bold);
    // The margin on both sides of the text leaves room for the modified dot. At height 21 the
    // margin is 16, and the dot covers 7.5 to 13.5 from the left edge of the name.
    const auto q = nearest (0.76f * h);
    const auto textArea = nameArea.withTrimmedLeft (juce::jmin (q, nameArea.getWidth()))
                                  .withTrimmedRight (juce::jmin (q, juce::jmax (0, nameArea.getWidth() - q)));

    g.setFont (font);
    g.setColour (presetGone ? p.titleText.withAlpha (0.78f) : p.titleText);
    g.drawText (nameText (presetName, presetGone, font, textArea.getWidth()), textArea, juce::Justification::centred, true);

    if (modified)
    {
        const auto d = 6.0f * s;
        g.setColour (p.titleText.withBrightness (juce::jmin (1.0f, p.titleText.getBrightness() * 1.1f)));
        g.fillEllipse ((float) nameArea.getX() + ((float) nameArea.getHeight() - d) / 2.0f,
                       (float) nameArea.getCentreY() - d / 2.0f, d, d);
    }
}
