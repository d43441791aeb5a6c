#pragma once

#include "FineTuneSlider.h"
#include "ui/theme/PhosphorTheme.h"
#include "ui/theme/SliderLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The top strip of the stage-1 column: the product title, the channel format, the display
// brightness slider, the GREEN/AMBER switch, the KEY LINK box and a menu zone. Every size follows
// the bar's height through the unit u = H - 12; the width only places the right-hand group.
class HeaderBar : public juce::Component,
                  public PhosphorTheme::Listener
{
public:
    HeaderBar (PhosphorTheme& theme, std::function<void (PhosphorThemeType)> onThemeChange,
               std::function<void (float)> onBrightnessChange);
    ~HeaderBar() override;

    std::function<void (const juce::String&)> onHoverText;
    std::function<void()> onMenu;
    std::function<void()> onKeyLink;

    // The clock of the Key Link box's breathing, in milliseconds.
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // The editor switches the menu zone off: the bar then neither draws it nor answers clicks
    // there, though hovering still explains it.
    bool menuZoneEnabled = true;

    struct Zones
    {
        juce::Rectangle<int> titleDrawn, formatDrawn, titleHover, formatHover;
        juce::Rectangle<int> brightness, themeSwitch, keyLink, menu;
        float titleFontSize = 6.0f, smallFontSize = 6.0f;
    };
    static Zones zonesFor (int width, int height) noexcept;
    Zones zones() const noexcept { return zonesFor (getWidth(), getHeight()); }

    juce::Rectangle<int> themeSwitchBounds() const noexcept { return zones().themeSwitch; }
    juce::Rectangle<int> keyLinkBounds() const noexcept     { return zones().keyLink; }

    void setBrightness (float offset);
    void setChannelFormat (const juce::String& text);
    void setKeyLinkState (bool linked, int count, bool rateMismatch, bool pooling);

    // The help text the KEY LINK box gives in its present state.
    juce::String keyLinkHelpText() const;
    // The alpha factor of the pooling fill at a clock reading: one breath a second, 0.4 to 1.
    static float breathingAlpha (double milliseconds) noexcept;

    bool isKeyLinkHovered() const noexcept { return keyLinkHovered; }
    const juce::String& getChannelFormat() const noexcept { return channelFormat; }
    FineTuneSlider& getBrightnessSlider() noexcept { return brightness; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    void repaintKeyLink();
    void setKeyLinkHovered (bool hovered);
    juce::String hoverTextAt (juce::Point<int>) const;

    void drawSunIcon (juce::Graphics&, const Zones&) const;
    void drawThemeSwitch (juce::Graphics&, const Zones&) const;
    void drawKeyLink (juce::Graphics&, const Zones&) const;
    void drawMenuZone (juce::Graphics&, const Zones&) const;

    bool keyLinkOn = false;
    int linkedCount = 0;
    bool rateMismatch = false;
    bool pooling = false;
    bool keyLinkHovered = false;
    PhosphorTheme& theme;
    LAFs::SliderLAF sliderLaf;
    FineTuneSlider brightness;
    std::function<void (PhosphorThemeType)> onThemeChange;
    std::function<void (float)> onBrightnessChange;
    juce::String channelFormat { "STEREO" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
