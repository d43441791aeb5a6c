/*
 * Drives a strip holding a brightness slider and a menu button, passing their changes, clicks and
 * hover texts on through callbacks that may be left empty. Either child can be moved to another
 * parent, so layout and painting first ask whether it still belongs to the strip. The slider's
 * mouse events keep reaching the strip even then, through a listener added in the constructor and
 * removed in the destructor. An empty hover text clears the previous one.
 */
#include "KlevTopStrip.h"

#include "shared/HelpText.h"
#include "ui/theme/SliderLAF.h"

#include <cmath>

void drawGearGlyph (juce::Graphics& g, const PhosphorTheme& theme, juce::Rectangle<float> slider)
{
    // For a slider at x = 100 the centre falls at 88.1, so the rays span about 82 to 94.3. The
    // frame starts at 72 and ends 2 px past the slider's right edge, enclosing both.
    const juce::Point<float> centre (slider.getX() - 11.9f, slider.getY() + slider.getHeight() / 2.0f);
    constexpr float stroke = 1.26f, ringRadius = 3.08f;

    g.setColour (theme.phosphorColour (0.3f));
    g.drawEllipse (centre.x - ringRadius, centre.y - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, stroke);

    // The ring's outer edge lies at 3.08 + 0.63 = 3.71, so rays starting at 4.06 leave a thin gap
    // around it.
    for (int i = 0; i < 8; ++i)
    {
        const auto a = juce::degreesToRadians (45.0f * (float) i);
        const juce::Point<float> direction (std::cos (a), std::sin (a));
        g.drawLine (juce::Line<float> (centre + direction * 4.06f, centre + direction * 6.16f), stroke);
    }

    g.setColour (theme.phosphorColour (0.18f));
    g.drawRoundedRectangle (slider.getX() - 28.0f, slider.getY() + 1.0f, slider.getWidth() + 30.0f,
                            juce::jmax (0.0f, slider.getHeight() - 2.0f), 3.0f, 1.0f);
}

//==================================================================================================
KlevTopStrip::IntensityLaf::IntensityLaf (PhosphorTheme& themeToUse) : theme (themeToUse) {}

KlevTopStrip::IntensityLaf::~IntensityLaf() = default;

// The 0.55f is defaultIntensity as a share of the 0 to 100 range. It is written out by hand, so a
// new default needs both numbers changed.
void KlevTopStrip::IntensityLaf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    // The fill grows from where the default of 55 sits, and the thumb has no grip.
    LAFs::SliderLAF::drawBipolarThinSlider (g, theme, (float) x, (float) y, (float) width, (float) height,
                                            sliderPos, 0.55f, false);
}

//==================================================================================================
KlevTopStrip::KlevTopStrip (PhosphorTheme& themeToUse) : theme (themeToUse), intensityLaf (themeToUse)
{
    theme.addListener (this);

    intensity.setSliderStyle (juce::Slider::LinearHorizontal);
    intensity.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    intensity.setRange (0.0, 100.0, 0.1);
    // The empty modifier set turns off JUCE's reset by modified single click and leaves only the
    // double click.
    intensity.setDoubleClickReturnValue (true, defaultIntensity, juce::ModifierKeys());
    // Set silently and before onValueChange is assigned, so construction reports no brightness
    // change.
    intensity.setValue (defaultIntensity, juce::dontSendNotification);
    intensity.setWantsKeyboardFocus (false);
    intensity.setMouseClickGrabsKeyboardFocus (false);
    intensity.setLookAndFeel (&intensityLaf);
    intensity.onValueChange = [this]
    {
        if (onIntensityChange != nullptr)
            onIntensityChange ((float) intensity.getValue());
    };
    // Still heard after the editor has moved the slider into its header row.
    intensity.addMouseListener (this, false);
    addAndMakeVisible (intensity);

    menuButton.onClick = [this]
    {
        if (onMenu != nullptr)
            onMenu();
    };
    menuButton.theme = &theme;
    menuButton.help = HelpText::klevHelpMenu;
    addAndMakeVisible (menuButton);
}

KlevTopStrip::~KlevTopStrip()
{
    theme.removeListener (this);
    intensity.removeMouseListener (this);
    // The slider does not own its look-and-feel, and JUCE expects none to be in use when it is
    // destroyed.
    intensity.setLookAndFeel (nullptr);
}

void KlevTopStrip::resized()
{
    // A child that has moved away is positioned by its new parent. layoutShiftX moves both
    // children left together: a shift of 20 gives 537 and 635, keeping the 7 px gap between them.
    if (intensity.getParentComponent() == this)
        intensity.setBounds (557 - layoutShiftX, 14, 91, 20);

    if (menuButton.getParentComponent() == this)
        menuButton.setBounds (655 - layoutShiftX, 12, 24, 24);

    // The lambda reads the strip's onHoverText when called, so that callback may be assigned or
    // replaced later.
    menuButton.onHoverText = [this] (const juce::String& text)
    {
        if (onHoverText != nullptr)
            onHoverText (text);
    };
}

void KlevTopStrip::paint (juce::Graphics& g)
{
    if (intensity.getParentComponent() == this)
        drawGearGlyph (g, theme, intensity.getBounds().toFloat());
}

void KlevTopStrip::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText == nullptr)
        return;

    // Relative to the strip: events from the slider come in the slider's own coordinates.
    const auto p = e.getEventRelativeTo (this).position;

    // The first test recognises the slider's own events wherever it now sits; its bounds mean
    // something here only while it is a child of the strip.
    if (e.eventComponent == &intensity || (intensity.getParentComponent() == this && intensity.getBounds().toFloat().contains (p)))
        onHoverText (HelpText::klevIntensity);
    else if (p.x >= 186.0f && p.x <= 275.0f && p.y >= 38.0f && p.y <= 53.0f)
        onHoverText (HelpText::klevChannelFormat);
    else
        onHoverText ({});
}

void KlevTopStrip::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void KlevTopStrip::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void KlevTopStrip::themeChanged()
{
    repaint();
}
