#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A value read-out that turns into a one-line typing field on a single click. Its owner formats
// the text, may hand over a different text to start typing from, and reads what was typed in its
// onTextChange. Tab and Shift+Tab commit the edit and then hand over to onTab / onShiftTab, which
// a ValueTabChain sets to open the neighbouring label.
class EditableValueLabel : public juce::Label
{
public:
    // Draws no outline around the typing field in any state: the field sits inside the read-out.
    class NoOutlineEditorLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    };

    // The typing field. Tab is consumed here; the step to the next field runs as a message of its
    // own, after the key event is over, so that the field being left is gone before the next opens.
    class TabAwareEditor : public juce::TextEditor
    {
    public:
        explicit TabAwareEditor (EditableValueLabel* ownerLabel) : owner (ownerLabel) {}

        bool keyPressed (const juce::KeyPress&) override;

    private:
        EditableValueLabel* owner = nullptr;
    };

    EditableValueLabel();
    ~EditableValueLabel() override;

    std::function<void()> onTab;
    std::function<void()> onShiftTab;
    std::function<juce::String()> getEditText;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;

private:
    void finishTabStep (bool shiftHeld);

    NoOutlineEditorLookAndFeel noOutlineLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditableValueLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableValueLabel)
};
