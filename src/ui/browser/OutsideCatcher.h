#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KRBankBrowser;

// A transparent layer over the whole editor, just below the browser: a click outside the browser
// closes it. After that close it keeps catching for one double-click interval, so the second
// click of a double click never reaches the control that lay under the pointer. While one of the
// editor's menus is open, it lets every click through to the menu and its backdrop. Message
// thread only.
class OutsideCatcher : public juce::Component,
                       private juce::Timer
{
public:
    explicit OutsideCatcher (KRBankBrowser& browser);
    ~OutsideCatcher() override;

    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Keeps the catcher over the browser's parent while the browser is shown, and for the rest of
    // a live deadline after it closed; hidden otherwise.
    void place();

    KRBankBrowser* const owner;
    juce::uint32 deadline = 0;   // millisecond counter until which a closed browser still catches; 0 = none

    // The millisecond counter; tests step it.
    std::function<juce::uint32()> clockMs = [] { return juce::Time::getMillisecondCounter(); };

private:
    // A signed difference, so the counter's wrap after 49 days changes nothing.
    bool deadlineLive() const { return deadline != 0 && (juce::int32) (deadline - clockMs()) >= 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutsideCatcher)
};
