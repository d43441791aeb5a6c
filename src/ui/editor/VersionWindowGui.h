#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

// The "About" window: a translucent panel with the model badge, the product and its version, the
// build date, the maker and the plug-in format, and the maker's web site at its foot. Its text
// and link are brightened until they stand out clearly from the panel whatever the theme. A click
// anywhere but on the link closes it. Message thread only.
class VersionWindowGui : public juce::Component,
                         public PhosphorTheme::Listener
{
public:
    VersionWindowGui (PluginProcessor&, PhosphorTheme&);
    ~VersionWindowGui() override;

    void themeChanged() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The maker's site. The link only reports its click; the editor opens the address with the
    // desktop's opener, which takes it as one argument.
    static constexpr const char* siteAddress = "https://korrindel.example/";
    static constexpr const char* siteText = "korrindel.example";
    static constexpr const char* makerName = "Korrindel";

    // Contrast after WCAG 2: (lighter + 0.05) / (darker + 0.05) of the relative luminances.
    static double relativeLuminance (juce::Colour) noexcept;
    static double contrastRatio (juce::Colour a, juce::Colour b) noexcept;
    static constexpr double wantedContrast = 4.65;

    // The panel's colour, and the phosphor colour brightened (then desaturated) until it reaches
    // the wanted contrast over the panel, in at most 200 steps.
    static juce::Colour panelColour (const PhosphorTheme&) noexcept;
    static juce::Colour contrastColour (const PhosphorTheme&) noexcept;

    struct Layout
    {
        juce::Rectangle<float> badge;      // the badge's square
        juce::Rectangle<float> textArea;
        juce::Rectangle<int> link;
    };
    static Layout layoutFor (int width, int height) noexcept;

    juce::String textBlock() const;

    // A click on the link, which leaves the window open.
    std::function<void()> onLinkClicked;

    juce::HyperlinkButton link;   // carries no URL: JUCE would open it through a shell
    juce::String version { "1.0.2" };
    juce::String buildDate;   // "Mmm dd yyyy", the day padded with a space
    juce::String makerYear;   // the last four characters of buildDate
    int shown = 0;            // set by the editor while it shows the window; cleared by a closing click
    int designHeight = 250;   // the height the text is designed for

private:
    void drawBadge (juce::Graphics&, juce::Rectangle<float> square) const;

    PluginProcessor& processor;
    PhosphorTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
