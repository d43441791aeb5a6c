/*
 * Draws a rounded panel with a hexagonal badge, a block of text and a link. layoutFor turns the
 * size into places for all three, and resized and paint both ask it, so the link and the painted
 * parts stay in step. The painted colours are taken from the theme on each paint, but the link
 * stores its own, which themeChanged has to renew. A press off the link clears shown and hides the
 * window; a click on the link only calls onLinkClicked.
 */
#include "VersionWindowGui.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

#include <cmath>

VersionWindowGui::VersionWindowGui (PluginProcessor& processorToShow, PhosphorTheme& themeToUse)
    : buildDate (__DATE__),
      processor (processorToShow),
      theme (themeToUse)
{
    // An empty version string leaves the header's default in place.
    if (processor.versionString.isNotEmpty())
        version = processor.versionString;
    makerYear = buildDate.getLastCharacters (4);

    // This calls resized at once, so the link gets its bounds before it is added below.
    setSize (480, 250);
    link.setButtonText (siteText);
    link.onClick = [this]
    {
        if (onLinkClicked != nullptr)
            onLinkClicked();
    };
    link.setColour (juce::HyperlinkButton::textColourId, contrastColour (theme));
    link.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (link);
    theme.addListener (this);
}

VersionWindowGui::~VersionWindowGui()
{
    theme.removeListener (this);
}

void VersionWindowGui::themeChanged()
{
    link.setColour (juce::HyperlinkButton::textColourId, contrastColour (theme));
    repaint();
}

//==================================================================================================
double VersionWindowGui::relativeLuminance (juce::Colour colour) noexcept
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    // The channels are made linear first, so a grey of 128 comes to about 0.216, not 0.5. Alpha is
    // not looked at: a translucent colour must be laid over its ground before it is measured.
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double VersionWindowGui::contrastRatio (juce::Colour a, juce::Colour b) noexcept
{
    // The order of the two colours does not matter; equal ones give 1, black and white give 21.
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour VersionWindowGui::panelColour (const PhosphorTheme& theme) noexcept
{
    return theme.getBackgroundColour().withMultipliedAlpha (0.92f);
}

juce::Colour VersionWindowGui::contrastColour (const PhosphorTheme& theme) noexcept
{
    const auto panel = panelColour (theme);
    auto colour = theme.phosphorColour (0.7f);

    // From brightness 0.6 it takes about 40 steps to reach full, and a fully saturated colour then
    // about 50 more to turn white. If the ratio is still not met after the last step, the last
    // colour tried is returned.
    for (int step = 0; step < 200; ++step)
    {
        if (contrastRatio (panel.overlaidWith (colour), panel) >= wantedContrast)
            break;

        // Brighter first; a colour at full brightness can only gain contrast by losing its tint.
        if (const auto brightness = colour.getBrightness(); brightness < 1.0f)
            colour = colour.withBrightness (juce::jmin (1.0f, brightness + 0.01f));
        else
            colour = colour.withSaturation (juce::jmax (0.0f, colour.getSaturation() - 0.02f));
    }
    return colour;
}

VersionWindowGui::Layout VersionWindowGui::layoutFor (int width, int height) noexcept
{
    const auto w = (float) width, h = (float) height;
    const auto side = 0.3f * w;

    Layout layout;
    // A square window counts as tall. At 480 by 250 the badge is 144 wide, centred at (120, 125),
    // and the text takes the right half from x = 240.
    if (height < width)
    {
        layout.badge = juce::Rectangle<float> (side, side).withCentre ({ 0.25f * w, 0.5f * h });
        layout.textArea = { 0.5f * w, 0.0f, juce::jmin (w, 0.5f * w), h };
    }
    else
    {
        layout.badge = juce::Rectangle<float> (side, side).withCentre ({ 0.5f * w, 0.15f * h });
        const auto textHeight = juce::jmin (h, 0.8f * h);
        layout.textArea = { 0.0f, h - textHeight, w, textHeight };
    }

    // Placed by its centre, at half the width and 95 % of the height: at 480 by 250 it is 432 by
    // 15 with its corner at (24, 230).
    const auto linkWidth = (int) std::floor (0.9 * width), linkHeight = (int) std::floor (0.06 * height);
    layout.link = { (int) std::floor (0.5 * width) - linkWidth / 2, (int) std::floor (0.95 * height) - linkHeight / 2,
                    linkWidth, linkHeight };
    return layout;
}

juce::String VersionWindowGui::textBlock() const
{
    return ProductStrings::displayName + " v" + version + "\n\n"
         + "Build date: " + buildDate + "\n\n"
         + juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + makerYear + " " + makerName + "\n\n"
         + processor.wrapperName + " plug-in for " + processor.osName.substring (0, 7);
}

//==================================================================================================
void VersionWindowGui::resized()
{
    link.setBounds (layoutFor (getWidth(), getHeight()).link);
    // False stops the button from fitting the font to its height, so the link's text stays at 10
    // whatever the window's size.
    link.setFont (theme.getFont (10.0f), false, juce::Justification::centred);
}

void VersionWindowGui::mouseDown (const juce::MouseEvent& e)
{
    if (link.getBounds().contains (e.getPosition()))
        return;

    // Cleared before hiding: the editor hears of the hiding inside setVisible and must already
    // see the window as closed to bring its own children back.
    shown = 0;
    setVisible (false);
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto corner = 0.02f * w;

    g.setColour (panelColour (theme));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (theme.phosphorColour (0.18f));
    // Inset by one pixel so that the whole width of the stroke lies inside the bounds.
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner, 1.0f);

    const auto layout = layoutFor (getWidth(), getHeight());
    drawBadge (g, layout.badge);

    g.setColour (contrastColour (theme));
    // Scales with the height alone: 12 at the design height of 250, 18 at 375.
    g.setFont (theme.getFont (12.0f * h / (float) designHeight));
    g.drawFittedText (textBlock(), layout.textArea.toNearestInt(), juce::Justification::centred, 10, 1.0f);
}

void VersionWindowGui::drawBadge (juce::Graphics& g, juce::Rectangle<float> square) const
{
    const auto centre = square.getCentre();
    // Less than half the square, which leaves room for the stroke: a square of 144 gives 64.8 of
    // its 72.
    const auto radius = 0.45f * square.getWidth();

    const auto hexagon = [&] (float r)
    {
        juce::Path path;
        for (int corner = 0; corner < 6; ++corner)
        {
            // Starts at -90 degrees to put a corner at the top; as y grows downwards, the corners
            // then follow clockwise.
            const auto angle = juce::degreesToRadians (-90.0f + 60.0f * (float) corner);
            const juce::Point<float> p { centre.x + r * std::cos (angle), centre.y + r * std::sin (angle) };
            if (corner == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        path.closeSubPath();
        return path;
    };

    g.setColour (theme.phosphorColour (0.7f));
    g.strokePath (hexagon (radius), juce::PathStrokeType (1.5f));
    g.setColour (theme.phosphorColour (0.4f));
    g.strokePath (hexagon (0.78f * radius), juce::PathStrokeType (1.0f));

    g.setColour (theme.phosphorColour (0.85f));
    g.setFont (theme.getFont (0.36f * radius));
    g.drawText ("Q7384", juce::Rectangle<float> (centre.x - radius, centre.y - 0.4f * radius, 2.0f * radius, 0.8f * radius).toNearestInt(),
                juce::Justification::centred, false);

    g.setColour (theme.phosphorColour (0.3f));
    g.setFont (theme.getFont (0.13f * radius));
    // This box overlaps the one above, but both texts are centred in theirs: the large one reaches
    // about 0.18 radius below the centre, and this one sits around 0.4.
    g.drawText ("VELLORAN", juce::Rectangle<float> (centre.x - radius, centre.y + 0.25f * radius, 2.0f * radius, 0.3f * radius).toNearestInt(),
                juce::Justification::centred, false);
}
