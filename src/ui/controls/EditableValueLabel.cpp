/*
 * Builds the typing field a label opens for editing, styled like the label itself, and turns Tab
 * in that field into a commit followed by a step to a neighbour. The field starts with the text
 * from getEditText when that is set. A Tab press travels from the field through the message queue
 * to finishTabStep on the label, which closes the field before it calls onTab or onShiftTab.
 */
#include "EditableValueLabel.h"

EditableValueLabel::EditableValueLabel() : juce::Label ({}, {})
{
}

EditableValueLabel::~EditableValueLabel()
{
    // A field still open would outlive the look-and-feel it draws with by a few lines of the base
    // destructor.
    if (auto* field = getCurrentTextEditor())
        field->setLookAndFeel (nullptr);
}

juce::TextEditor* EditableValueLabel::createEditorComponent()
{
    auto* field = new TabAwareEditor (this);
    field->setName ({});
    field->setMultiLine (false);
    field->setJustification (getJustificationType());
    field->setBorder (getBorderSize());
    field->applyFontToAllText (getFont());
    // Copied first, so that the colours set below win where the label carries the same ids.
    copyAllExplicitColoursTo (*field);
    field->setIndents (0, 0);
    field->setLookAndFeel (&noOutlineLookAndFeel);

    const auto text = findColour (juce::Label::textWhenEditingColourId);
    const auto background = findColour (juce::Label::backgroundWhenEditingColourId);
    field->setColour (juce::TextEditor::textColourId, text);
    field->setColour (juce::TextEditor::backgroundColourId, background);
    field->setColour (juce::TextEditor::highlightedTextColourId, text);
    field->setColour (juce::TextEditor::highlightColourId, text.withAlpha (0.3f));
    field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field->setColour (juce::CaretComponent::caretColourId, text);
    field->applyColourToAllText (text, true);
    return field;
}

void EditableValueLabel::editorShown (juce::TextEditor* field)
{
    juce::Label::editorShown (field);

    if (getEditText != nullptr && field != nullptr)
    {
        // The false keeps this replacement from being reported as a typed change.
        field->setText (getEditText(), false);
        field->moveCaretToEnd();
    }
}

bool EditableValueLabel::TabAwareEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return juce::TextEditor::keyPressed (key);

    const auto shiftHeld = key.getModifiers().isShiftDown();
    // Empties itself if the label is deleted while the message waits, and the step is then
    // dropped.
    juce::WeakReference<EditableValueLabel> label (owner);

    juce::MessageManager::callAsync ([label, shiftHeld]
    {
        if (auto* l = label.get())
            l->finishTabStep (shiftHeld);
    });

    return true;
}

void EditableValueLabel::finishTabStep (bool shiftHeld)
{
    juce::WeakReference<EditableValueLabel> self (this);
    // False keeps the typed text. Change callbacks run inside this call and may delete the label,
    // hence the check after it.
    hideEditor (false);

    if (self == nullptr)
        return;

    // A copy, so the function outlives its own run even if it replaces the member or deletes the
    // label.
    const auto step = shiftHeld ? onShiftTab : onTab;
    if (step != nullptr)
        step();
}
