#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KRBankBrowser;
class PluginProcessor;

// The preset strip of the editor: a left arrow, the loaded preset's name and a right arrow. It
// only reports presses; the editor decides what stepping and opening mean. What it watches by
// itself is whether the loaded preset's file is still there, once a second.
class KRBankBar : public juce::Component,
                  private juce::Timer
{
public:
    KRBankBar (PluginProcessor& processorToRead, KRBankBrowser* browserOfEditor);
    ~KRBankBar() override;

    std::function<void (int)> onStep;   // -1 left arrow, +1 right arrow
    std::function<void()> onOpen;       // a press on the name

    void setPresetName (const juce::String& name);
    void setModified (bool isModified);

    // Public so that whoever removed the loaded preset's file can have the mark shown at once.
    void timerCallback() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The text drawn on the name: with the gone mark, a name too wide for width is shortened so
    // that the mark stays whole.
    static juce::String nameText (const juce::String& name, bool gone, const juce::Font& font, int width);

    static inline const juce::String goneMark { " (deleted)" };

private:
    float scale() const noexcept { return (float) getHeight() / 21.0f; }

    PluginProcessor& processor;
    KRBankBrowser* browser;              // the editor's; kept for the editor, used by nothing here

public:
    juce::String presetName { "INIT" };  // the editor reads it when it closes, for the A/B slot
    bool modified = false;
    bool presetGone = false;             // decided by the timer alone

    juce::Rectangle<int> leftArrowArea, nameArea, rightArrowArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KRBankBar)
};
