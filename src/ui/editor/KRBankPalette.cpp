/*
 * Derives a whole palette from one theme in two stages: opaque-looking fills, texts and outlines
 * first, then the tints made from them by setting an alpha.
 */
#include "KRBankPalette.h"

#include "ui/theme/PhosphorTheme.h"

KRBankPalette KRBankPalette::fromTheme (const PhosphorTheme& theme)
{
    KRBankPalette p;
    const auto bg = theme.getBackgroundColour();
    const auto p018 = theme.phosphorColour (0.18f), p03 = theme.phosphorColour (0.3f), p055 = theme.phosphorColour (0.55f),
               p07 = theme.phosphorColour (0.7f), p085 = theme.phosphorColour (0.85f);
    // t is the share of the 0.7 level: for opaque colours with a channel at 20 and 220, mix
    // (0.14f) gives about 48.
    const auto mix = [&] (float t) { return bg.interpolatedWith (p07, t); };

    p.panelFill = mix (0.08f);
    p.windowFill = mix (0.06f);
    p.listFill = mix (0.03f);
    p.buttonFill = mix (0.14f);
    p.barFill = bg;
    p.lafButtonFill = mix (0.14f);
    p.lafButtonOnFill = mix (0.22f);
    p.shade = juce::Colour (0xff000000);
    p.text = p07;
    p.textDim = p03;
    p.titleText = p07;
    p.buttonText = p07;
    p.accent = p055;
    p.accentBright = p085;
    p.outline = p018;
    p.barOutline = p018;

    // Derived from the members above, once those are final.
    p.menuFill = p.panelFill;
    p.fieldFill = p07.withAlpha (0.06f);
    p.disabledText = p.textDim.withAlpha (0.55f);
    p.placeholderText = p.textDim.withAlpha (0.8f);
    p.faintText = p07.withAlpha (0.55f);
    p.selectionFill = p.accent.withAlpha (0.22f);
    p.selectionEdge = p.accent.withAlpha (0.3f);
    // Assigned again because its default was copied from the fixed selectionFill when p was
    // constructed and does not follow later changes.
    p.menuHoverFill = p.selectionFill;
    p.outlineFaint = p.outline.withAlpha (0.45f);
    return p;
}
