// The browser's flat palette from both themes, and the registry that lets every editor's menus
// and panels paint in that editor's colours while several editors are open.

#include "ProcessorFixture.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"
#include "ui/editor/PluginEditor.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
// Compares six members as a fingerprint of a palette, so a match says nothing about the members
// left out.
bool samePalette (const KRBankPalette& a, const KRBankPalette& b)
{
    return a.panelFill == b.panelFill && a.text == b.text && a.accent == b.accent && a.outline == b.outline
        && a.selectionFill == b.selectionFill && a.barFill == b.barFill;
}
} // namespace

TEST (BankPalette, DefaultsStandUntilAThemeReplacesThemWithItsLevelsAndMixes)
{
    const KRBankPalette defaults;
    EXPECT_EQ (defaults.text.getARGB(), 0xffe4dccfu);
    EXPECT_EQ (defaults.outline.getARGB(), 0xff6b5a4bu);
    EXPECT_EQ (defaults.menuFill, defaults.panelFill);

    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        // Each pass starts from a new theme with a zero intensity offset, so nothing carries over
        // from the previous type and both sides of every comparison read the same levels.
        PhosphorTheme theme;
        theme.setTheme (type);
        theme.setIntensityOffset (0.0f);
        const auto p = KRBankPalette::fromTheme (theme);
        const auto bg = theme.getBackgroundColour();
        const auto level = [&] (float x) { return theme.phosphorColour (x); };
        // Blends from the background towards the 0.7 level: t = 0 would give the background
        // itself, and 0.08 moves 8 % of the way.
        const auto mix = [&] (float t) { return bg.interpolatedWith (level (0.7f), t); };

        // Each pair holds the palette's member first and the expected colour second. The last pair
        // compares two members of the palette with each other, because the hover fill has to equal
        // the selection fill, alpha included.
        const std::pair<juce::Colour, juce::Colour> expected[] {
            { p.panelFill, mix (0.08f) }, { p.windowFill, mix (0.06f) }, { p.listFill, mix (0.03f) },
            { p.menuFill, mix (0.08f) }, { p.buttonFill, mix (0.14f) }, { p.barFill, bg },
            { p.lafButtonFill, mix (0.14f) }, { p.lafButtonOnFill, mix (0.22f) }, { p.shade, juce::Colour (0xff000000) },
            { p.text, level (0.7f) }, { p.textDim, level (0.3f) }, { p.titleText, level (0.7f) },
            { p.buttonText, level (0.7f) }, { p.accent, level (0.55f) }, { p.accentBright, level (0.85f) },
            { p.outline, level (0.18f) }, { p.barOutline, level (0.18f) }, { p.menuHoverFill, p.selectionFill },
        };
        // The index in a failure message is the position in this table, counted from zero: member
        // 9 is the text colour.
        for (size_t i = 0; i < std::size (expected); ++i)
            EXPECT_EQ (expected[i].first, expected[i].second) << "member " << i;

        // The alphas: a x 255 to the nearest integer, halves to even (0.3 gives 76).
        EXPECT_EQ (p.selectionFill.getAlpha(), 0x38);
        // Setting the alpha to 255 leaves just the red, green and blue to compare, which shows
        // that the translucent fill is the accent colour itself.
        EXPECT_EQ (p.selectionFill.withAlpha ((juce::uint8) 255), p.accent);
        EXPECT_EQ (p.selectionEdge.getAlpha(), 0x4c);
        EXPECT_EQ (p.disabledText.getAlpha(), 0x8c);
        EXPECT_EQ (p.placeholderText.getAlpha(), 0xcc);
        EXPECT_EQ (p.outlineFaint.getAlpha(), 0x73);
        EXPECT_EQ (p.fieldFill.getAlpha(), 0x0f);
        EXPECT_EQ (p.faintText.withAlpha ((juce::uint8) 255), level (0.7f));
    }

    PhosphorTheme amber, green;
    green.setTheme (PhosphorThemeType::green);
    EXPECT_NE (KRBankPalette::fromTheme (amber).text, KRBankPalette::fromTheme (green).text);
}

TEST (BankThemeHook, EachEditorsComponentsPaintInItsOwnColoursAndTheNewestLiveEditorIsTheFallback)
{
    // The processors are declared before the editors that refer to them, so they are destroyed
    // after them even when the assertion below ends the test early.
    auto processorA = makeVst3Processor(), processorB = makeVst3Processor();
    auto amberEditor = std::make_unique<PluginEditor> (*processorA);
    amberEditor->setMainThemeType (PhosphorThemeType::amber);
    auto greenEditor = std::make_unique<PluginEditor> (*processorB);
    greenEditor->setMainThemeType (PhosphorThemeType::green);
    greenEditor->uiPreferences.setTheme (0);   // later editors of the suite open amber again
    // If the two palettes matched, the later checks would pass whichever editor had been applied,
    // so the test stops here.
    ASSERT_FALSE (samePalette (amberEditor->bankPalette, greenEditor->bankPalette));

    juce::Component outside;
    // This is a reference, not a copy, so each check below reads what the latest hook call left in
    // the shared palette.
    auto& shared = KRBankPalette::shared();
    // The second round applies amber straight after green, so switching is tested in both
    // directions.
    for (int round = 0; round < 2; ++round)   // whichever applied last
    {
        q7384p::krbankThemeHookApplyFor (&amberEditor->inlineMenu);
        EXPECT_TRUE (samePalette (shared, amberEditor->bankPalette));
        q7384p::krbankThemeHookApplyFor (&greenEditor->inlineMenu);
        EXPECT_TRUE (samePalette (shared, greenEditor->bankPalette));
    }
    // Amber is applied first so that the shared palette is not already green. The check then
    // passes only if the call for a component outside both editors really writes the newest
    // editor's colours.
    q7384p::krbankThemeHookApplyFor (&amberEditor->inlineMenu);
    q7384p::krbankThemeHookApplyFor (&outside);
    EXPECT_TRUE (samePalette (shared, greenEditor->bankPalette));

    // The newest closes: the older one is the fallback.
    const auto amberPalette = amberEditor->bankPalette;
    // The amber palette was copied beforehand because its editor is destroyed further down, while
    // the last check still needs the colours.
    greenEditor.reset();
    q7384p::krbankThemeHookApplyFor (&outside);
    EXPECT_TRUE (samePalette (shared, amberPalette));
    EXPECT_TRUE (q7384p::krbankThemeHookHasSelected());

    // The last one closes: nothing is selected and the shared palette stays as it was.
    amberEditor.reset();
    // With no editor left, applying for the outside component must change nothing, so the shared
    // palette still equals the copy taken while the amber editor was alive.
    EXPECT_FALSE (q7384p::krbankThemeHookHasSelected());
    q7384p::krbankThemeHookApplyFor (&outside);
    EXPECT_TRUE (samePalette (shared, amberPalette));
}
