/*
 * Shows one help text at a time and fades from one to the next. setText records the wanted text
 * and starts the fade, or shows the text at once when the strip is empty; timerCallback moves
 * alpha and swaps the texts while nothing is visible, and paint draws the state it finds. The font
 * height is worked out apart from this by fitFont, which measures the help texts at the present
 * width and so has to run again when the width, the base height or the theme changes.
 */
#include "TooltipStrip.h"

#include "MainMenuHelp.h"
#include "shared/HelpText.h"

#include <cmath>

TooltipStrip::TooltipStrip (PhosphorTheme& themeToUse)
    : theme (themeToUse), helpTexts (allHelpTexts())
{
    theme.addListener (this);
    setInterceptsMouseClicks (false, false);
}

TooltipStrip::~TooltipStrip()
{
    theme.removeListener (this);
}

juce::StringArray TooltipStrip::allHelpTexts()
{
    juce::StringArray texts;
    for (const auto* text : HelpText::all)
        texts.add (*text);
    for (const auto& entry : MainMenuHelp::entries)
        texts.addIfNotAlreadyThere (entry.text);
    texts.addIfNotAlreadyThere (MainMenuHelp::firstPageAgain);
    texts.addIfNotAlreadyThere (MainMenuHelp::guidesPage);
    texts.removeEmptyStrings (false);
    return texts;
}

//==================================================================================================
void TooltipStrip::setText (const juce::String& text)
{
    if (text == pendingText)
        return;
    // During a fade-out this is all that changes: with A on its way out for B, a call for C lets A
    // go on fading and C comes in, while B is never drawn.
    pendingText = text;

    if (! fadingOut)
    {
        if (currentText.isNotEmpty())
        {
            fadingOut = true;
            // Without this the first tick would count the idle time since the last fade and jump
            // up to 20 steps. Alpha is left alone, so a text still fading in turns back from where
            // it is.
            lastTickMs = clockMs();
            startTimer (fadeTimer, 10);
        }
        else
        {
            currentText = text;
            alpha = 1.0f;
            stopTimer (fadeTimer);
            repaint();
        }
    }
    else if (text == currentText)
    {
        fadingOut = false;   // the running timer brings the current text back from where it is
    }
}

void TooltipStrip::clear()
{
    // With the current text empty, the next setText shows its text at once instead of fading.
    currentText.clear();
    pendingText.clear();
    fadingOut = false;
    alpha = 1.0f;
    stopTimer (fadeTimer);
    repaint();
}

void TooltipStrip::timerCallback (int)
{
    const auto now = clockMs();
    const auto elapsed = now - lastTickMs;
    lastTickMs = now;
    // A late tick catches up, but never by more than 20 steps.
    const auto steps = juce::jlimit (1, 20, (int) std::lround (elapsed / 10.0));

    // Steps follow the time passed, not the number of ticks: 34 ms make three steps. The timer is
    // asked each round because a fade-in can finish partway through a late tick.
    for (int i = 0; i < steps && isTimerRunning (fadeTimer); ++i)
    {
        if (fadingOut)
        {
            alpha -= 0.1f;
            if (alpha <= 0.0f)
            {
                alpha = 0.0f;
                // Swapped only at zero alpha, so the change is not seen; the timer runs on and the
                // next step starts the fade-in, about 180 ms after roughly 100 ms of fading out.
                currentText = pendingText;
                fadingOut = false;
            }
        }
        else
        {
            alpha += 1.0f / 18.0f;
            if (alpha >= 1.0f)
            {
                alpha = 1.0f;
                stopTimer (fadeTimer);
            }
        }
    }
    repaint();
}

//==================================================================================================
juce::TextLayout TooltipStrip::layoutAt (const juce::String& text, float height) const
{
    // Measuring and drawing both come through here, so a text breaks into the same lines in both.
    const auto typeface = theme.getTypeface();
    const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);

    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setLineSpacing (0.0f);
    attributed.append (text, font);

    juce::TextLayout layout;
    layout.createLayout (attributed, maxTextWidth());
    return layout;
}

bool TooltipStrip::heightFitsAll (float height) const
{
    const auto maxWidth = maxTextWidth();
    // The top pixel row belongs to the separator, so a base height of 22 leaves 21 for text. The
    // 0.01 below absorbs float rounding.
    const auto maxHeight = (float) juce::jmax (0, baseHeight - 1);
    for (const auto& text : helpTexts)
    {
        const auto layout = layoutAt (text, height);
        if (layout.getNumLines() > 2 || layout.getHeight() > maxHeight + 0.01f || layout.getWidth() > maxWidth + 0.01f)
            return false;
    }
    return true;
}

void TooltipStrip::fitFont()
{
    if (getWidth() <= 0)
        return;

    const auto maxHeight = (float) juce::jmax (0, baseHeight - 1);
    if (heightFitsAll (maxHeight))
    {
        fontHeight = maxHeight;
    }
    else
    {
        // Halves the range until it is narrow enough: from 1 to 21 that takes nine rounds. lo
        // moves only to heights that passed, which is why it, not hi, is the result.
        float lo = 1.0f, hi = maxHeight;
        for (int i = 0; i < 24 && hi - lo > 0.05f; ++i)
        {
            const auto mid = 0.5f * (lo + hi);
            (heightFitsAll (mid) ? lo : hi) = mid;
        }
        fontHeight = lo;
    }
    lastWidth = getWidth();
}

int TooltipStrip::preferredHeight (int base)
{
    if (base != baseHeight)
    {
        baseHeight = base;
        fitFont();
    }

    // Starting from base - 1 keeps the result from falling below base. With base 22 and a tallest
    // layout of 25.3, the answer is 22 + ceil (4.3) = 27.
    auto tallest = (float) (base - 1);
    for (const auto& text : helpTexts)
        tallest = juce::jmax (tallest, layoutAt (text, fontHeight).getHeight());
    return juce::jmax (base, base + (int) std::ceil (tallest + 1.0f - (float) base));
}

bool TooltipStrip::fitsText (const juce::String& text) const
{
    // Tests against the strip's actual height, which may have grown, while heightFitsAll uses the
    // base height.
    const auto layout = layoutAt (text, fontHeight);
    return layout.getHeight() <= (float) juce::jmax (0, getHeight() - 1) + 0.01f
        && layout.getWidth() <= maxTextWidth() + 0.01f;
}

void TooltipStrip::resized()
{
    // A change of height alone keeps the font, so growing to preferredHeight starts no new search.
    if (getWidth() != lastWidth)
        fitFont();
}

void TooltipStrip::themeChanged()
{
    const auto before = fontHeight;
    fitFont();
    // preferredHeight depends on the font height, so the owner has to hear of a change to lay the
    // strip out again.
    if (fontHeight != before && onHeightChanged != nullptr)
        onHeightChanged();
    repaint();
}

// The current text, or as many of its first words as fit the strip's height followed by "...".
juce::String TooltipStrip::textToDraw() const
{
    const auto maxHeight = (float) juce::jmax (0, getHeight() - 1) + 0.01f;
    if (layoutAt (currentText, fontHeight).getHeight() <= maxHeight)
        return currentText;

    auto words = juce::StringArray::fromTokens (currentText, " ", "");
    juce::String shortened = currentText;
    // At least one word stays, even if it is still too tall.
    while (words.size() > 1)
    {
        words.remove (words.size() - 1);
        shortened = words.joinIntoString (" ") + "...";
        if (layoutAt (shortened, fontHeight).getHeight() <= maxHeight)
            break;
    }
    return shortened;
}

//==================================================================================================
void TooltipStrip::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (h > baseHeight)
        g.fillAll (theme.getBackgroundColour());   // grown over the row above: cover it

    g.setColour (theme.phosphorColour (0.18f));
    g.fillRect (0, 0, w, 1);

    const auto a = alpha;
    const auto colour = theme.phosphorColour (0.3f);
    // Eases both ends of the fade: alpha 0.1 gives 0.028, 0.5 stays 0.5 and 0.9 gives 0.972.
    const auto textColour = colour.withMultipliedAlpha ((3.0f - 2.0f * a) * a * a);

    auto layout = layoutAt (textToDraw(), fontHeight);
    // The layout carries no colour of its own: recolour its runs for this frame's fade.
    for (auto& line : layout)
        for (auto* run : line.runs)
            run->colour = textColour;

    const auto layoutHeight = layout.getHeight();
    // Centred below the separator: a layout 13 high in a strip of 22 starts at 5 and ends at 18,
    // with 4 free on either side.
    layout.draw (g, { 8.0f, 1.0f + 0.5f * (float) juce::jmax (0, h - 1) - 0.5f * layoutHeight,
                      (float) juce::jmax (0, w - 8), layoutHeight });
}
