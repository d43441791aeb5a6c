#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

// The layer behind an open inline panel of the browser: a blurred, dimmed picture of the browser
// with a shadow around the panel. It swallows every click that misses the panel, so the lists and
// buttons behind cannot be worked while a question or a form is open. Message thread only.
class SaveScrim : public juce::Component
{
public:
    SaveScrim() = default;
    ~SaveScrim() override = default;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    // The browser as it looks without the components left out, painted at a quarter of its size
    // and blurred: the blur of a quarter-size picture costs a sixteenth of a full-size one.
    static juce::Image blurredPictureOf (juce::Component& browser, std::initializer_list<const juce::Component*> leftOut);

    juce::Image snapshot;              // null when none
    juce::Rectangle<int> panelArea;    // the open panel's bounds in the browser

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveScrim)
};
