/*
 * Lays out, paints and handles the mouse for a header strip with a title, a channel format, a
 * brightness slider, a theme switch, a key link box and a menu zone. Only the slider is a child
 * component; the rest are rectangles from zonesFor, which painting, hover texts and clicks share
 * so that they agree on where things are. Clicks leave through callbacks, and the bar keeps
 * showing the old state until the owner feeds the new one back through the setters or the theme.
 */
#include "HeaderBar.h"

#include "shared/HelpText.h"

#include <cmath>

namespace
{
const juce::String title { "Q7384 Velloran" };
constexpr int brightnessStyle = 1;
} // namespace

HeaderBar::HeaderBar (PhosphorTheme& themeToUse, std::function<void (PhosphorThemeType)> themeChange,
                      std::function<void (float)> brightnessChange)
    : theme (themeToUse),
      sliderLaf (brightnessStyle, themeToUse),
      onThemeChange (std::move (themeChange)),
      onBrightnessChange (std::move (brightnessChange))
{
    // The theme is held by reference, so the destructor has to unregister the bar or the theme
    // would keep a dangling listener.
    theme.addListener (this);

    brightness.setSliderStyle (juce::Slider::LinearHorizontal);
    brightness.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    brightness.setRange (-1.0, 1.0, 0.01);
    brightness.setValue (0.0, juce::dontSendNotification);
    // The empty modifier set turns off JUCE's reset by a modified single click and leaves the
    // reset to the double-click.
    brightness.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys());
    brightness.setMouseClickGrabsKeyboardFocus (false);
    brightness.onValueChange = [this]
    {
        if (onBrightnessChange != nullptr)
            onBrightnessChange ((float) brightness.getValue());
    };
    brightness.setLookAndFeel (&sliderLaf);
    addAndMakeVisible (brightness);
    // The slider covers its part of the bar and takes the mouse there; listening to it keeps the
    // hover text working over that part.
    brightness.addMouseListener (this, false);
}

HeaderBar::~HeaderBar()
{
    theme.removeListener (this);
    brightness.removeMouseListener (this);
    // The slider has to let go of sliderLaf before the members are destroyed.
    brightness.setLookAndFeel (nullptr);
}

HeaderBar::Zones HeaderBar::zonesFor (int w, int h) noexcept
{
    // The row keeps 6 pixels free above and below. R scales lengths given for a row of 22: a bar
    // 34 high has u = 22 and keeps them as they are, while one 23 high has u = 11 and turns 150
    // into 75. Numbers outside R stay in pixels at every height.
    const auto u = h - 12;
    const auto R = [u] (int k) { return juce::roundToInt ((float) k * (float) u / 22.0f); };

    Zones z;
    z.titleDrawn = { 8, 0, R (150), h };
    z.formatDrawn = { 8 + R (150) + R (8), 0, 80, h };
    z.titleHover = { 3, 0, 220, h };
    z.formatHover = { 228, 0, 80, h };

    // Placed from the right edge inwards. At 900 by 34 the menu starts at 866, the theme switch at
    // 866 - 8 - 64 - 6 - 86 - 98 = 604, the brightness slider at 522 and the key link box at 698.
    const auto menuX = w - R (8) - R (26);
    const auto switchX = menuX - R (8) - R (64) - R (6) - R (86) - 98;
    z.themeSwitch = { switchX, 6, R (86), u };
    z.brightness = { switchX - R (8) - R (74), 6, R (74), u };

    // The box stays at least 14 high and is centred: a bar 20 high has u = 8, so k = 14 and the
    // top lies at 3. The menu does the same with 12.
    const auto k = juce::jmax (u, 14);
    z.keyLink = { menuX - 168, (h - k) / 2, 64, k };

    const auto n = juce::jmax (u, 12);
    z.menu = { menuX, (h - n) / 2, R (26), n };

    z.titleFontSize = juce::jmax (6.0f, (float) u * 13.0f / 22.0f);
    z.smallFontSize = juce::jmax (6.0f, (float) u * 10.0f / 22.0f);
    return z;
}

void HeaderBar::setBrightness (float offset)
{
    // Sends no notification, so a value set by the owner does not come back through
    // onBrightnessChange.
    brightness.setValue (offset, juce::dontSendNotification);
}

void HeaderBar::setChannelFormat (const juce::String& text)
{
    if (text == channelFormat)
        return;

    channelFormat = text;
    repaint();
}

void HeaderBar::setKeyLinkState (bool linked, int count, bool mismatch, bool isPooling)
{
    // Compared before the fields are overwritten; afterwards no change could be seen.
    const auto changed = linked != keyLinkOn || count != linkedCount || mismatch != rateMismatch || isPooling != pooling;
    keyLinkOn = linked;
    linkedCount = count;
    rateMismatch = mismatch;
    pooling = isPooling;

    // While pooling the box breathes, and these calls are its frames.
    if (changed || (keyLinkOn && pooling && ! rateMismatch))
        repaintKeyLink();
}

juce::String HeaderBar::keyLinkHelpText() const
{
    // The order sets the priority: a rate mismatch hides the pooling text, just as it overrides
    // the pooling colour in drawKeyLink. The number shown is one less than linkedCount, so 3 reads
    // as 2, and the pooling text never goes below 1.
    if (! keyLinkOn)
        return HelpText::keyLinkOff;
    if (rateMismatch)
        return HelpText::keyLinkRateMismatch;
    if (pooling)
        return HelpText::keyLinkOnPrefix + juce::String (juce::jmax (1, linkedCount - 1)) + HelpText::keyLinkOnSuffix;
    if (linkedCount > 1)
        return HelpText::keyLinkNotPoolingPrefix + juce::String (linkedCount - 1) + HelpText::keyLinkNotPoolingSuffix;
    return HelpText::keyLinkAlone;
}

float HeaderBar::breathingAlpha (double milliseconds) noexcept
{
    // One breath lasts 1000 ms between 0.4 and 1.0: 0 ms gives 0.7, 250 ms gives 1.0 and 750 ms
    // gives 0.4.
    return 0.7f + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (milliseconds / 1000.0));
}

void HeaderBar::repaintKeyLink()
{
    const auto box = keyLinkBounds();
    // Two pixels of margin on each side, so 68 is the 64 of the key link zone plus 4.
    repaint (box.getX() - 2, box.getY() - 2, 68, box.getHeight() + 4);
}

void HeaderBar::setKeyLinkHovered (bool hovered)
{
    if (hovered == keyLinkHovered)
        return;

    keyLinkHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaintKeyLink();
}

//==================================================================================================
juce::String HeaderBar::hoverTextAt (juce::Point<int> p) const
{
    // The first match wins, which matters where a narrow bar lets the fixed title area reach the
    // zones placed from the right. The format area answers only while a format is shown.
    const auto z = zones();

    if (z.titleHover.contains (p))    return HelpText::headerTitle;
    if (z.keyLink.contains (p))       return keyLinkHelpText();
    if (z.menu.contains (p))          return HelpText::helpMenu;
    if (z.themeSwitch.contains (p))   return HelpText::themeSwitch;
    if (z.brightness.contains (p))    return HelpText::displayBrightness;
    if (channelFormat.isNotEmpty() && z.formatHover.contains (p))
        return HelpText::channelLayout;
    return {};
}

// The bar also hears the brightness slider's events, which JUCE hands over in the slider's own
// coordinates: every lookup takes the event in the bar's.
void HeaderBar::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText == nullptr)
        return;

    const auto p = e.getEventRelativeTo (this).getPosition();
    setKeyLinkHovered (keyLinkBounds().contains (p));
    onHoverText (hoverTextAt (p));
}

void HeaderBar::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void HeaderBar::mouseExit (const juce::MouseEvent&)
{
    // This also runs when the mouse passes between the bar and the slider; the enter event that
    // follows sets the text again.
    setKeyLinkHovered (false);

    if (onHoverText != nullptr)
        onHoverText ({});
}

void HeaderBar::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto z = zones();

    if (menuZoneEnabled && z.menu.contains (p))
    {
        if (onMenu != nullptr)
            onMenu();
        return;
    }

    if (z.keyLink.contains (p))
    {
        if (onKeyLink != nullptr)
            onKeyLink();
        repaintKeyLink();   // the new state arrives with the editor's next feed
        return;
    }

    if (z.themeSwitch.contains (p))
    {
        // The middle belongs to amber: with the switch at 604 and 86 wide, x 646 picks green and x
        // 647 amber. A click on the theme already in use does nothing.
        const auto clicked = p.x < z.themeSwitch.getX() + z.themeSwitch.getWidth() / 2 ? PhosphorThemeType::green
                                                                                        : PhosphorThemeType::amber;
        if (clicked != theme.getType() && onThemeChange != nullptr)
            onThemeChange (clicked);
    }
}

//==================================================================================================
void HeaderBar::resized()
{
    const auto z = zones();
    brightness.setBounds (z.brightness);
    // The look-and-feel draws to a design size, so it has to follow the slider's bounds on each
    // resize.
    sliderLaf.setDesignSize ((float) z.brightness.getWidth(), (float) z.brightness.getHeight(), -1.0f, -1.0f, -1.0f, -1.0f);
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto z = zones();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Fills the whole bar, so it has to come before the other drawing.
    g.fillAll (theme.getBackgroundColour());

    g.setColour (theme.phosphorColour (0.85f));
    g.setFont (theme.getFont (z.titleFontSize));
    g.drawText (title, z.titleDrawn, juce::Justification::centredLeft, false);

    if (channelFormat.isNotEmpty())
    {
        g.setColour (theme.phosphorColour (0.3f));
        g.setFont (theme.getFont (z.smallFontSize));
        g.drawText (channelFormat, z.formatDrawn, juce::Justification::centredLeft, false);
    }

    drawSunIcon (g, z);

    g.setColour (theme.phosphorColour (0.18f));
    // The frame takes in the sun icon as well: it starts 34 pixels left of the slider and ends 2
    // past its right edge.
    g.drawRoundedRectangle ((float) z.brightness.getX() - 34.0f, (float) z.brightness.getY() + 1.0f,
                            (float) z.brightness.getWidth() + 36.0f, (float) juce::jmax (0, z.brightness.getHeight() - 2), 3.0f, 1.0f);

    drawThemeSwitch (g, z);
    drawKeyLink (g, z);

    if (menuZoneEnabled)
        drawMenuZone (g, z);

    g.setColour (theme.phosphorColour (0.18f));
    // Half a pixel up, so the line one pixel thick fills exactly the bottom row.
    g.drawLine (0.0f, h - 0.5f, w, h - 0.5f, 1.0f);
}

void HeaderBar::drawSunIcon (juce::Graphics& g, const Zones& z) const
{
    // All the icon's lengths are shares of f, so it grows with the bar. The rays run from 0.29 to
    // 0.44 of f, clear of the ring at 0.22, and the stroke never gets thinner than one pixel.
    const auto f = 0.52f * (float) getHeight();
    const juce::Point<float> centre ((float) z.brightness.getX() - 0.65f * f, 0.5f * (float) getHeight());
    const auto t = juce::jmax (1.0f, 0.09f * f);
    const auto radius = 0.22f * f;

    g.setColour (theme.phosphorColour (0.3f));
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, t);

    for (int i = 0; i < 8; ++i)
    {
        const auto a = juce::degreesToRadians (45.0f * (float) i);
        const juce::Point<float> direction (std::cos (a), std::sin (a));
        g.drawLine (juce::Line<float> (centre + direction * (0.29f * f), centre + direction * (0.44f * f)), t);
    }
}

void HeaderBar::drawThemeSwitch (juce::Graphics& g, const Zones& z) const
{
    const auto x = (float) z.themeSwitch.getX();
    const auto s = (float) z.themeSwitch.getWidth();
    const auto u = (float) z.themeSwitch.getHeight();
    const auto half = s / 2.0f;
    const auto innerHeight = juce::jmax (0.0f, u - 2.0f);

    g.setColour (theme.phosphorColour (0.18f));
    g.drawRoundedRectangle (x + 1.0f, 7.0f, juce::jmax (0.0f, s - 2.0f), innerHeight, 3.0f, 1.0f);

    // Only the half of the current theme is filled. With the switch at 604 and 86 wide, green
    // fills 605 to 646 and amber 648 to 689.
    const auto greenCurrent = theme.getType() == PhosphorThemeType::green;
    g.setColour (theme.phosphorColour (0.85f));
    if (greenCurrent)
        g.fillRoundedRectangle (x + 1.0f, 7.0f, juce::jmax (0.0f, half - 2.0f), innerHeight, 3.0f);
    else
        g.fillRoundedRectangle (x + half + 1.0f, 7.0f, juce::jmax (0.0f, s - half - 2.0f), innerHeight, 3.0f);

    g.setFont (theme.getFont (z.smallFontSize));
    const auto word = [&] (const char* text, float left, float width, bool filled)
    {
        // The word on the filled half takes the background colour, since a phosphor colour would
        // hardly show on the bright fill.
        g.setColour (filled ? theme.getBackgroundColour() : theme.phosphorColour (0.3f));
        g.drawText (text, juce::Rectangle<float> (left, 6.0f, width, u).toNearestInt(), juce::Justification::centred, false);
    };
    word ("GREEN", x, half, greenCurrent);
    word ("AMBER", x + half, s - half, ! greenCurrent);
}

void HeaderBar::drawKeyLink (juce::Graphics& g, const Zones& z) const
{
    const auto box = z.keyLink.toFloat();
    const juce::Rectangle<float> inner (box.getX() + 1.0f, box.getY() + 1.0f, 62.0f, juce::jmax (0.0f, box.getHeight() - 2.0f));

    g.setColour (theme.phosphorColour (0.18f));
    g.drawRoundedRectangle (inner, 3.0f, 1.0f);

    if (keyLinkOn)
    {
        // Without a clock the time stays at 0, so the pooling fill holds a steady 0.7 of its
        // alpha.
        auto fill = rateMismatch ? theme.phosphorColour (0.3f)
                  : pooling      ? theme.phosphorColour (0.85f).withMultipliedAlpha (breathingAlpha (clockMs != nullptr ? clockMs() : 0.0))
                                 : theme.phosphorColour (0.7f);
        g.setColour (fill);
        g.fillRoundedRectangle (inner, 3.0f);
        g.setColour (theme.getBackgroundColour());
    }
    else
    {
        // Hovering brightens the word only while the link is off; when it is on, the word is cut
        // out of the fill in the background colour.
        g.setColour (theme.phosphorColour (keyLinkHovered ? 0.7f : 0.3f));
    }

    g.setFont (theme.getFont (z.smallFontSize));
    g.drawText ("KEY LINK", z.keyLink, juce::Justification::centred, false);
}

void HeaderBar::drawMenuZone (juce::Graphics& g, const Zones& z) const
{
    const auto zone = z.menu.toFloat();
    const auto n = zone.getHeight();

    g.setColour (theme.phosphorColour (0.18f));
    g.drawRoundedRectangle (zone.getX() + 0.5f, zone.getY() + 0.5f, juce::jmax (0.0f, zone.getWidth() - 1.0f),
                            juce::jmax (0.0f, n - 1.0f), 3.0f, 1.0f);

    g.setColour (theme.phosphorColour (0.3f));
    const auto c = zone.getCentre();
    // A quarter of the width to either side of the centre, so a zone 26 wide gets bars 13 long.
    const auto half = (float) z.menu.getWidth() / 4.0f;
    for (const auto offset : { -0.18f * n, 0.0f, 0.18f * n })
        g.drawLine (c.x - half, c.y + offset, c.x + half, c.y + offset, 1.5f);
}

void HeaderBar::themeChanged()
{
    repaint();
}
