/*
 * Draws a row of three choices and writes the clicked one to the parameter as an index from 0 to
 * 2. The selection is not stored here: a click goes out through the attachment, whose callback
 * repaints and reports the index, and paint reads the parameter again. Mouse positions reach the
 * design coordinates through toDesign, and paint applies the same offset the other way round, so
 * both work from one table of segments.
 */
#include "FlavorSelector.h"

#include "SpacedCaption.h"

#include "shared/HelpText.h"
#include "ui/theme/KlevDraw.h"

#include <cmath>

namespace
{
struct Segment
{
    const char* name;
    float left, right, centre;   // design x, the range half-open
    const juce::String* help;
};

// The position in this table is the parameter's index, so the order matters. Only the addresses of
// the help texts are taken, so the table does not need those strings to be constructed first.
const Segment segments[] {
    { "VINTAGE", 81.0f, 171.0f, 126.0f, &HelpText::klevFlavorVintage },
    { "MODERN", 191.0f, 281.0f, 236.0f, &HelpText::klevFlavorModern },
    { "SHARP", 301.0f, 391.0f, 346.0f, &HelpText::klevFlavorSharp } };

constexpr float rowTop = 396.0f, rowBottom = 435.0f;
constexpr float dotY = 408.0f, nameBaseline = 429.0f, nameSpacing = 2.0f;
constexpr float designOriginX = 16.0f, designOriginY = 380.0f;
} // namespace

FlavorSelector::FlavorSelector (PhosphorTheme& themeToUse, juce::RangedAudioParameter& parameterToUse)
    : theme (themeToUse),
      parameter (parameterToUse),
      attachment (parameterToUse, [this] (float value)
                  {
                      repaint();
                      if (onIndexChanged != nullptr)
                          onIndexChanged (indexForValue (value));
                  })
{
    theme.addListener (this);
    // On the message thread this runs the callback at once, while onIndexChanged is still empty,
    // so the owner has to read the first index from currentIndex.
    attachment.sendInitialUpdate();
}

FlavorSelector::~FlavorSelector()
{
    theme.removeListener (this);
}

int FlavorSelector::indexForValue (float value) noexcept
{
    // For example, 0.5 gives 1, and 2.6 rounds to 3 and is held at 2.
    return juce::jlimit (0, 2, (int) std::round (value));
}

int FlavorSelector::currentIndex() const
{
    return indexForValue (parameter.convertFrom0to1 (parameter.getValue()));
}

int FlavorSelector::segmentAt (juce::Point<float> p) noexcept
{
    if (p.y < rowTop || p.y >= rowBottom)
        return -1;

    // At y 400, x 170.9 gives 0, x 171 lies in the gap and gives -1, and x 191 gives 1.
    for (int i = 0; i < 3; ++i)
        if (p.x >= segments[i].left && p.x < segments[i].right)
            return i;

    return -1;
}

juce::Point<float> FlavorSelector::toDesign (juce::Point<float> local) const noexcept
{
    // With no shift, a local point (110, 20) becomes (126, 400), the middle of the first segment.
    return { local.x + designOriginX + originShiftX, local.y + designOriginY };
}

void FlavorSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto clicked = segmentAt (toDesign (e.getEventRelativeTo (this).position));
    const auto current = currentIndex();
    if (clicked < 0 || clicked == current)
        return;

    // Called before the write, while the parameter still holds the old index.
    if (onFlavorChanged != nullptr)
        onFlavorChanged (current, clicked);

    attachment.setValueAsCompleteGesture ((float) clicked);
}

void FlavorSelector::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText == nullptr)
        return;

    const auto segment = segmentAt (toDesign (e.getEventRelativeTo (this).position));
    onHoverText (segment < 0 ? juce::String() : *segments[segment].help);
}

void FlavorSelector::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void FlavorSelector::paint (juce::Graphics& g)
{
    // The inverse of toDesign, so what is drawn lies where segmentAt looks for it.
    g.addTransform (juce::AffineTransform::translation (-(designOriginX + originShiftX), -designOriginY));

    const auto current = currentIndex();
    for (int i = 0; i < 3; ++i)
        drawSegment (g, i, i == current);
}

void FlavorSelector::drawSegment (juce::Graphics& g, int index, bool current)
{
    const auto& segment = segments[index];
    const auto c = segment.centre;
    g.setFont (theme.getFont (13.0f));

    // Each segment has its own pair of glow caches; only the current one uses them.
    if (current)
    {
        KlevDraw::fillGlowCircleCached (g, dotGlow[(size_t) index], { c, dotY }, 6.0f, theme.phosphorColour (0.55f), 2);
        g.setColour (theme.phosphorColour (0.7f));
        g.drawEllipse (c - 6.0f, dotY - 6.0f, 12.0f, 12.0f, 1.0f);
        KlevDraw::drawGlowTextCached (g, nameGlow[(size_t) index], segment.name, c, nameBaseline, nameSpacing,
                                      theme.phosphorColour (0.7f), juce::Justification::horizontallyCentred, 1);
        return;
    }

    g.setColour (theme.phosphorColour (0.3f));
    g.drawEllipse (c - 6.0f, dotY - 6.0f, 12.0f, 12.0f, 1.2f);
    SpacedCaption::drawCentred (g, segment.name, c, nameBaseline, nameSpacing);
}

void FlavorSelector::themeChanged()
{
    repaint();
}
