/*
 * Paints buttons in one of several styles, chosen by the number given at construction. The
 * background pass either fills and frames the button, hands over to drawSlotToggle, or falls back
 * to JUCE; the text pass then adds a label where the style has one. Sizes come from the button's
 * current bounds, and colours are asked of the theme on each draw, so the theme must outlive this
 * object.
 */
#include "ButtonLAF.h"

#include "PhosphorTheme.h"

namespace
{
// One pixel in from each edge; the clamp keeps a button under two pixels wide or high from
// yielding a negative size.
juce::Rectangle<float> insetBounds (const juce::Component& button)
{
    const auto bounds = button.getLocalBounds().toFloat();
    return { bounds.getX() + 1.0f, bounds.getY() + 1.0f,
             juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f) };
}

constexpr float textHeightPerButtonHeight = 0.4545f;
} // namespace

namespace LAFs
{
ButtonLAF::ButtonLAF (int styleToUse, PhosphorTheme& themeToUse)
    : style (styleToUse), theme (&themeToUse)
{
}

ButtonLAF::~ButtonLAF() = default;

// Zeros select the defaults: 100 by 40 followed by four zeros stores a 100 by 40 reference and the
// centre (50, 20).
void ButtonLAF::setDesignSize (float width, float height, float refWidth, float refHeight, float midX, float midY)
{
    designSize.set (width, height, refWidth, refHeight, midX, midY);
}

void ButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                      bool highlighted, bool down)
{
    if (style == 2)
    {
        drawSlotToggle (g, button, highlighted);
        return;
    }

    if (style != 1)
    {
        juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    const auto b = insetBounds (button);
    // Exclusive or: an off button lights while pressed and an on button goes dark. drawButtonText
    // repeats this test and must stay in step, because lit text takes the background colour and
    // would be lost on an unlit button.
    const auto lit = button.getToggleState() != down;

    if (lit)
    {
        g.setColour (theme->phosphorColour (0.85f));
        g.fillRect (b);
        g.drawRect (b, 1.0f);
        return;
    }

    g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.18f));
    g.drawRect (b, 1.0f);
}

void ButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (style == 0)
    {
        juce::LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
        return;
    }

    // Style 2 already has its letters from the background pass, so text here would print over
    // them.
    if (style != 1)
        return;

    const auto lit = button.getToggleState() != down;
    g.setColour (lit ? theme->getBackgroundColour() : theme->phosphorColour (highlighted ? 0.7f : 0.3f));
    g.setFont (theme->getFont (textHeightPerButtonHeight * (float) button.getHeight()));
    g.drawText (button.getButtonText(), insetBounds (button), juce::Justification::centred, false);
}

void ButtonLAF::drawSlotToggle (juce::Graphics& g, juce::Button& button, bool highlighted)
{
    const auto b = insetBounds (button);
    const auto mx = b.getX() + b.getWidth() * 0.5f;
    const juce::Rectangle<float> halves[] { { b.getX(), b.getY(), mx - b.getX(), b.getHeight() },
                                            { mx, b.getY(), b.getRight() - mx, b.getHeight() } };
    // On lights A and off lights B, so exactly one half is lit. The pressed state isn't passed in,
    // so holding the mouse down doesn't swap them.
    const auto on = button.getToggleState();
    const bool lit[] { on, ! on };
    const char* letters[] { "A", "B" };

    g.setFont (theme->getFont (textHeightPerButtonHeight * (float) button.getHeight()));

    for (int i = 0; i < 2; ++i)
    {
        if (lit[i])
        {
            g.setColour (theme->phosphorColour (0.85f));
            g.fillRect (halves[i]);
            g.setColour (theme->getBackgroundColour());
        }
        else
        {
            g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.3f));
        }

        g.drawText (letters[i], halves[i], juce::Justification::centred, false);
    }

    // Drawn last so that the lit half's fill can't cover the frame or the divider.
    g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.18f));
    g.drawRect (b, 1.0f);
    g.drawLine (mx, b.getY(), mx, b.getBottom(), 1.0f);
}
}
