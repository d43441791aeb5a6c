/*
 * Drives a ring of three value labels as a user would, by opening a field, typing and pressing a
 * key, then checks what was committed and which field is open. The fixture chains the labels and
 * gathers their commits in one list. typeAndPress runs the message loop after the key, so a step
 * that the key only posted is done before openField looks. Within a test, a field left open by one
 * step is the one the next step types into, so the order of steps matters. The last test uses a
 * lone label and looks at its field's text, selection, colours and corner pixels.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "ui/controls/EditableValueLabel.h"
#include "ui/controls/ValueTabChain.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// Three value labels on a panel, chained in order; each records what reached its owner.
struct Chain : ::testing::Test
{
    Chain()
    {
        chain.wrap = true;
        panel.setBounds (0, 0, 300, 40);
        panel.setVisible (true);   // as an open editor is

        for (int i = 0; i < 3; ++i)
        {
            auto& label = labels[(size_t) i];
            label.setEditable (true, false, false);
            // Set without notification, so that the setup itself leaves nothing in committed.
            label.setText ("v" + juce::String (i), juce::dontSendNotification);
            // Differs from the shown text "v0", "v1", "v2", so a test can tell which of the two
            // filled the field.
            label.getEditText = [i] { return "edit" + juce::String (i); };
            label.onTextChange = [this, i] { committed.add (juce::String (i) + "=" + labels[(size_t) i].getText()); };
            label.setBounds (i * 100, 0, 100, 40);
            panel.addAndMakeVisible (label);
            chain.addStop (&label);
        }
    }

    ~Chain() override
    {
        // Closes with the typed text discarded while the members still exist: committed is
        // declared after labels and so is destroyed before them, though their callbacks write to
        // it.
        for (auto& label : labels)
            label.hideEditor (true);
    }

    // Types into the label's open field and presses the key there.
    void typeAndPress (int index, const juce::String& text, const juce::KeyPress& key)
    {
        auto& label = labels[(size_t) index];
        // A field that an earlier Tab opened is used as it is; only a closed label is opened here.
        if (label.getCurrentTextEditor() == nullptr)
            label.showEditor();
        auto* field = label.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        field->keyPressed (key);
        uitest::runMessages();
    }

    int openField() const
    {
        int open = -1;
        // Gives -1 for no open field and the index for exactly one. With 0 and 2 open, the value
        // goes from -1 to 0 to 99, which matches no expected index.
        for (int i = 0; i < 3; ++i)
            if (labels[(size_t) i].getCurrentTextEditor() != nullptr)
                open = open == -1 ? i : 99;   // two open fields would be a fault of its own
        return open;
    }

    static juce::KeyPress tab (juce::ModifierKeys mods = {}) { return juce::KeyPress (juce::KeyPress::tabKey, mods, 0); }

    juce::Component panel;
    // The chain is handed pointers to these labels, so they must stay at fixed addresses, as the
    // elements of an array member do.
    std::array<EditableValueLabel, 3> labels;
    ValueTabChain chain;
    juce::StringArray committed;
};
} // namespace

TEST_F (Chain, TabCommitsTheEditAndOpensTheNextFieldWithItsEditTextAndTheCaretAtTheEnd)
{
    typeAndPress (0, "1.5", tab());
    // Exactly one entry: opening label 1 and filling its field must not commit anything.
    EXPECT_EQ (committed, uitest::texts ({ "0=1.5" }));
    ASSERT_EQ (openField(), 1);

    auto* field = labels[1].getCurrentTextEditor();
    EXPECT_EQ (field->getText(), "edit1");
    // "edit1" has five characters, so 5 is the place after the last one.
    EXPECT_EQ (field->getCaretPosition(), 5);
    EXPECT_TRUE (field->getHighlightedRegion().isEmpty());
}

TEST_F (Chain, TabAndShiftTabWrapAroundAndCtrlOrAltCountAsNothing)
{
    // After the first row, each row starts at the label where the one before it ended, so it types
    // into the field that Tab opened.
    const struct { int from; juce::ModifierKeys mods; int to; } steps[] {
        { 2, {}, 0 },
        { 0, juce::ModifierKeys::shiftModifier, 2 },
        { 2, juce::ModifierKeys::ctrlModifier, 0 },
        { 0, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 2 },
        { 2, juce::ModifierKeys::altModifier, 0 },
        { 0, {}, 1 } };

    for (const auto& step : steps)
    {
        typeAndPress (step.from, "x", tab (step.mods));
        EXPECT_EQ (openField(), step.to) << step.from << " mods " << step.mods.getRawFlags();
    }
}

TEST_F (Chain, WithoutWrapTheEndsCommitAndOpenNothing)
{
    chain.wrap = false;

    typeAndPress (2, "7", tab());
    EXPECT_EQ (openField(), -1);
    typeAndPress (0, "8", tab (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (openField(), -1);
    // The text is committed even where the step finds no next stop.
    EXPECT_EQ (committed, uitest::texts ({ "2=7", "0=8" }));
}

TEST_F (Chain, HiddenOrDisabledStopsArePassedOverAndAnAllHiddenRingOpensNothing)
{
    labels[1].setVisible (false);
    typeAndPress (0, "a", tab());
    EXPECT_EQ (openField(), 2);

    // Label 1 is visible again but disabled, so Shift+Tab from 2 must still pass over it and reach
    // 0.
    labels[1].setVisible (true);
    labels[1].setEnabled (false);
    typeAndPress (2, "b", tab (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (openField(), 0);

    labels[2].setVisible (false);
    typeAndPress (0, "c", tab());
    EXPECT_EQ (openField(), 0);   // the only stop that takes typing is the one being left
    labels[0].hideEditor (true);

    panel.setVisible (false);     // a hidden panel hides every stop in it
    labels[0].showEditor();
    // Label 0 is itself still visible and enabled, so it would reopen as in the step before if the
    // hidden parent were not taken into account.
    typeAndPress (0, "d", tab());
    EXPECT_EQ (openField(), -1);
}

TEST_F (Chain, EscapeAbandonsTheTypedTextAndOpensNothing)
{
    typeAndPress (1, "999", juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (openField(), -1);
    EXPECT_TRUE (committed.isEmpty());
    EXPECT_EQ (labels[1].getText(), "v1");
}

TEST_F (Chain, ALabelGoneBeforeTheTabStepRunsIsLeftAlone)
{
    // Held by pointer so that it can be destroyed between the key press and the message loop.
    auto doomed = std::make_unique<EditableValueLabel>();
    doomed->setEditable (true, false, false);
    bool stepped = false;
    doomed->onTab = [&] { stepped = true; };
    panel.addAndMakeVisible (*doomed);
    doomed->showEditor();
    doomed->getCurrentTextEditor()->keyPressed (tab());
    doomed.reset();
    // Delivers what the key press posted. The label is gone by now, so its onTab must not run.
    uitest::runMessages();
    EXPECT_FALSE (stepped);
}

TEST (ValueLabelField, WithoutEditTextTheShownTextIsSelectedAndTheFieldDrawsNoOutline)
{
    uitest::ProductFontsInstalled fonts;
    EditableValueLabel label;
    label.setEditable (true, false, false);
    label.setBounds (0, 0, 120, 30);
    label.setText ("-3.0 dB", juce::dontSendNotification);
    const auto text = juce::Colour (0xffffcc66), background = juce::Colour (0xff202010);
    label.setColour (juce::Label::textWhenEditingColourId, text);
    label.setColour (juce::Label::backgroundWhenEditingColourId, background);
    // A colour that would stand out at the corners if the label's outline setting got through to
    // the field.
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::red);

    label.showEditor();
    auto* field = label.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "-3.0 dB");
    // The end is exclusive: "-3.0 dB" has seven characters, so 0 to 7 selects the whole text.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 7));
    EXPECT_EQ (field->findColour (juce::TextEditor::highlightColourId), text.withAlpha (0.3f));
    EXPECT_EQ (field->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (field->findColour (juce::CaretComponent::caretColourId), text);

    // Not even the label's own editing outline colour reaches the field's frame.
    field->setBounds (label.getLocalBounds());
    const auto image = uitest::snapshot (*field);
    // The field is 120 by 30, so its last column is 119 and its last row 29.
    for (const auto& corner : { juce::Point<int> (0, 0), { 119, 0 }, { 0, 29 }, { 119, 29 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), background) << corner.toString();
    label.hideEditor (true);
}
