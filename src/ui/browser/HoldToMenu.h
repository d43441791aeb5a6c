#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Turns a left press held still for a second into a right click, so the lists' context menus open
// without a right button (a touch screen, a one-button trackpad). Attach it to a list with
// addMouseListener (&hold, true) to hear the presses of the list and of all its rows.
class HoldToMenu : public juce::MouseListener,
                   public juce::Timer
{
public:
    HoldToMenu() = default;
    ~HoldToMenu() override;

    static constexpr int kHoldMs = 1000;
    static constexpr int kHoldSlopPx = 6;   // a shaky press still holds; a real drag does not

    // Receives the held press replayed with the right-button flag added; empty = a hold does nothing.
    std::function<void (const juce::MouseEvent&)> onHold;

    std::optional<juce::MouseEvent> heldPress;   // the left press being timed; empty when idle
    // Owners compare an event's mouseDownTime with firedPressTime to drop the release and the
    // click of a press whose hold already opened a menu.
    bool fired = false;                           // set by the first hold that fires, never cleared
    juce::Time firedPressTime;                    // mouseDownTime of the press that fired last

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    void cancel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoldToMenu)
};
