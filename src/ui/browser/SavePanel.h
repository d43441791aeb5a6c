#pragma once

#include "EdgeButtonLAF.h"
#include "PanelKeyButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's one inline form: NEW FOLDER, RENAME FOLDER, SAVE, SAVE AS, RENAME and EDIT
// DESCRIPTION AND TAGS all fill, caption and lock its fields and set its OK action. The panel
// itself only lays out, draws and counts; the form's OK action checks the input and reports
// through the browser's status line, which the panel copies into its note. Message thread only.
class SavePanel : public juce::Component
{
public:
    SavePanel();
    ~SavePanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void broughtToFront() override;

    void setHint (const juce::String& text);
    void updateDescriptionCounter();
    void updateTagsCounter();

    // Where the hint is drawn: one line above the buttons, two when it does not fit in one.
    juce::Rectangle<int> hintArea() const;
    // Between the lowest visible field and the hint; empty when too low for a line.
    juce::Rectangle<int> noteArea() const;

    // The panel is laid out on a 480-unit-wide design.
    float scale() const noexcept { return (float) getWidth() / 480.0f; }

    EdgeButtonLAF cancelLaf, okLaf;
    juce::Label nameCaption { {}, "NAME" };
    juce::Label descriptionCaption { {}, "DESCRIPTION" };
    juce::Label tagsCaption { {}, "TAGS (comma separated)" };
    juce::TextEditor nameField, descriptionField, tagsField;
    PanelKeyButton<juce::ToggleButton> modeToggle { "apply this instance's mode" };
    PanelKeyButton<juce::TextButton> okButton { "OK" }, cancelButton { "CANCEL" };
    juce::String hint;
    juce::Rectangle<int> lockArea;   // right end of the name row: the padlock while the name is fixed
    juce::Label descriptionCounter;  // characters left of the description
    juce::Label tagsCounter;         // tags used of the most a preset may carry
    juce::String note;               // the hovered field's help, or a copy of the browser's status
    std::function<void (bool)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

private:
    void drawPadlock (juce::Graphics&, float s) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePanel)
};
