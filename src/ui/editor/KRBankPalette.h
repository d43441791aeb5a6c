#pragma once

#include <juce_graphics/juce_graphics.h>

class PhosphorTheme;

// The flat colour set of the bank browser, its menus and the modifier-keys card. A default
// palette holds the fixed colours below; the editor replaces the shared one when its theme changes.
struct KRBankPalette
{
    juce::Colour panelFill       { 0xff342b25 };
    juce::Colour windowFill      { 0xff2e2620 };
    juce::Colour listFill        { 0xff3f352c };
    juce::Colour menuFill        { panelFill };
    juce::Colour buttonFill      { 0xff453a31 };
    juce::Colour barFill         { 0xff16160f };
    juce::Colour fieldFill       { 0x0fffffff };
    juce::Colour lafButtonFill   { 0xff453a31 };
    juce::Colour lafButtonOnFill { 0xff54473c };
    juce::Colour shade           { 0xff000000 };
    juce::Colour text            { 0xffe4dccf };
    juce::Colour textDim         { 0xffa2968a };
    juce::Colour disabledText    { 0x8ca2968a };
    juce::Colour placeholderText { 0xcca2968a };
    juce::Colour titleText       { 0xffd9b36a };
    juce::Colour buttonText      { 0xffe4dccf };
    juce::Colour faintText       { 0x8cffffff };
    juce::Colour accent          { 0xffa05a14 };
    juce::Colour accentBright    { 0xffe8a83c };
    juce::Colour selectionFill   { 0x38a05a14 };
    juce::Colour selectionEdge   { 0x4ca05a14 };
    juce::Colour menuHoverFill   { selectionFill };
    juce::Colour outline         { 0xff6b5a4b };
    juce::Colour outlineFaint    { 0x736b5a4b };
    juce::Colour barOutline      { 0xff655547 };

    // The palette of a theme: flat mixes of its background towards its phosphor, and its levels.
    static KRBankPalette fromTheme (const PhosphorTheme& theme);

    // The one process-wide palette that drawing code reads; built on first use, never destroyed,
    // so it outlives every editor and may be fetched during static initialisation.
    static KRBankPalette& shared()
    {
        static auto* palette = new KRBankPalette();
        return *palette;
    }
};
