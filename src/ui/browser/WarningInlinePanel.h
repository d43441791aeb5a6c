#pragma once

#include "EdgeButtonLAF.h"
#include "PanelKeyButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's inline question before a destructive step (deleting a preset or a folder): a
// message, OK and CANCEL. It sits inside the browser over a scrim instead of in a window of its
// own, which some hosts' windows do not survive. Return and Escape reach OK and CANCEL through
// the browser's keys. Message thread only.
class WarningInlinePanel : public juce::Component
{
public:
    WarningInlinePanel();
    ~WarningInlinePanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void broughtToFront() override;

    // What the two buttons do, also reached from the browser's Return and Escape.
    void runOk();
    void runCancel();

    EdgeButtonLAF cancelLaf, okLaf;
    PanelKeyButton<juce::TextButton> okButton { "OK" }, cancelButton { "CANCEL" };
    std::function<void()> onOk;       // empty: OK does nothing
    std::function<void()> onCancel;   // empty: CANCEL just hides the panel
    juce::String message;
    std::function<void (bool)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

    // The panel is laid out on a 576-unit-wide design.
    float scale() const noexcept { return (float) getWidth() / 576.0f; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarningInlinePanel)
};
