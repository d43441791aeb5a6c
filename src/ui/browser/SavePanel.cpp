/*
 * Lays out and paints a form whose measures are multiplied by a scale taken from its width. Edits
 * in the description and tags fields refresh their counters, while a changed hint triggers a new
 * layout, because the hint's height decides how tall the description may be. Painting reuses the
 * same geometry: the hint and note boxes are recomputed from the current state, but the padlock's
 * place is the one stored by the last layout. Visibility and z-order changes are passed on through
 * optional callbacks.
 */
#include "SavePanel.h"

#include "store/KRBankStore.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"

namespace
{
float textWidth (const juce::Font& font, const juce::String& text)
{
    // The -1 takes in all glyphs and the true counts whitespace too, so trailing spaces widen the
    // result.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

SavePanel::SavePanel()
{
    okLaf.solidFill = true;
    cancelLaf.solidFill = false;

    for (auto* caption : { &nameCaption, &descriptionCaption, &tagsCaption })
        caption->setFont (juce::Font (10.0f));

    descriptionField.setMultiLine (true, true);
    // A Return that reaches this editor becomes a line break in the text.
    descriptionField.setReturnKeyStartsNewLine (true);

    // Escape and Return belong to the browser, which closes the form or runs its OK.
    for (auto* field : { &nameField, &descriptionField, &tagsField })
        field->setEscapeAndReturnKeysConsumed (false);
    nameField.setSelectAllWhenFocused (true);

    descriptionField.onTextChange = [this] { updateDescriptionCounter(); };
    tagsField.onTextChange = [this] { updateTagsCounter(); };

    for (auto* counter : { &descriptionCounter, &tagsCounter })
    {
        counter->setJustificationType (juce::Justification::centredRight);
        counter->setFont (juce::Font (10.0f));
        counter->setInterceptsMouseClicks (false, false);
    }

    for (auto* child : std::initializer_list<juce::Component*> { &nameCaption, &descriptionCaption, &descriptionCounter,
                                                                 &tagsCaption, &tagsCounter, &nameField, &descriptionField,
                                                                 &tagsField, &okButton, &cancelButton })
        addAndMakeVisible (*child);
    addChildComponent (modeToggle);   // only SAVE and SAVE AS show it, and only for a channel mode

    okButton.setLookAndFeel (&okLaf);
    cancelButton.setLookAndFeel (&cancelLaf);
    // A click on one of these leaves the keyboard focus in the field being edited.
    for (juce::Button* button : { (juce::Button*) &modeToggle, (juce::Button*) &okButton, (juce::Button*) &cancelButton })
    {
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setWantsKeyboardFocus (false);
    }

    // No text change has fired yet, so the counters would stay blank until the first edit.
    updateDescriptionCounter();
    updateTagsCounter();
    setVisible (false);
}

SavePanel::~SavePanel()
{
    // The buttons don't own their look, so they are detached before the members are destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SavePanel::visibilityChanged()
{
    // Reports the panel's own flag; a hidden parent doesn't alter it.
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void SavePanel::broughtToFront()
{
    if (onBroughtToFront)
        onBroughtToFront();
}

void SavePanel::setHint (const juce::String& text)
{
    if (text == hint)
        return;

    hint = text;
    // Before the panel has a size there is nothing to lay out; the first setBounds does it with
    // the hint already stored.
    if (! getLocalBounds().isEmpty())
        resized();   // a second hint line moves the description field
    repaint();
}

void SavePanel::updateDescriptionCounter()
{
    // Surrounding whitespace is not counted. Text over the limit is still accepted here: three
    // characters too many show as -3 in the accent colour, while exactly at the limit shows a dim
    // 0.
    const auto used = descriptionField.getText().trim().length();
    const auto& palette = KRBankPalette::shared();
    descriptionCounter.setText (juce::String (q7384p::KRBankStore::maxNoteLength - used), juce::dontSendNotification);
    descriptionCounter.setColour (juce::Label::textColourId,
                                  used > q7384p::KRBankStore::maxNoteLength ? palette.accent : palette.textDim);
}

void SavePanel::updateTagsCounter()
{
    // Counts what the store's parser makes of the text rather than the commas, so the number
    // agrees with the parsed list.
    const auto used = q7384p::KRBankStore::parseTagList (tagsField.getText()).size();
    const auto& palette = KRBankPalette::shared();
    tagsCounter.setText (juce::String (used) + " / " + juce::String (q7384p::KRBankStore::maxTagCount), juce::dontSendNotification);
    tagsCounter.setColour (juce::Label::textColourId, used > q7384p::KRBankStore::maxTagCount ? palette.accent : palette.textDim);
}

juce::Rectangle<int> SavePanel::hintArea() const
{
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    // Depends only on the panel's size and the hint, never on child bounds, so resized() can call
    // it halfway through its work.
    juce::Rectangle<int> area (u (12.0f), getHeight() - u (52.0f), juce::jmax (0, getWidth() - 2 * u (12.0f)), u (16.0f));
    // The bottom edge stays put and the box grows upwards, from 16 to 31 units.
    if (textWidth (juce::Font (12.0f * s), hint) > (float) area.getWidth())
        area = area.withTop (area.getY() - u (15.0f));
    return area;
}

juce::Rectangle<int> SavePanel::noteArea() const
{
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    // The tests run from the bottom of the form upwards, so the first visible one is the lowest;
    // the name field is the fallback.
    const juce::Component* lowest = &nameField;
    if (modeToggle.isVisible())
        lowest = &modeToggle;
    else if (tagsField.isVisible())
        lowest = &tagsField;
    else if (descriptionField.isVisible())
        lowest = &descriptionField;

    const auto top = lowest->getBottom() + u (4.0f);
    // At scale 1, a field ending at 200 and a hint starting at 248 leave 248 - 2 - 204 = 42.
    const auto height = hintArea().getY() - u (2.0f) - top;
    if (height < u (10.0f))
        return {};
    return { u (12.0f), top, getWidth() - 2 * u (12.0f), height };
}

void SavePanel::resized()
{
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    for (auto* label : { &nameCaption, &descriptionCaption, &tagsCaption, &descriptionCounter, &tagsCounter })
        label->setFont (juce::Font (10.0f * s));
    for (auto* field : { &nameField, &descriptionField, &tagsField })
    {
        field->setFont (juce::Font (14.0f * s));
        // setFont alone affects only text typed later; this rescales what is already in the field.
        field->applyFontToAllText (juce::Font (14.0f * s));
    }

    const auto whole = getLocalBounds().reduced (u (12.0f), u (10.0f));
    auto inner = whole;

    nameCaption.setBounds (inner.removeFromTop (u (14.0f)));

    auto nameRow = inner.removeFromTop (u (22.0f));
    // Reserved even while the name can be edited, so locking it doesn't change the field's width.
    lockArea = nameRow.removeFromRight (u (26.0f));
    nameField.setBounds (nameRow);

    inner.removeFromTop (u (6.0f));
    auto descriptionRow = inner.removeFromTop (u (14.0f));
    descriptionCounter.setBounds (descriptionRow.removeFromRight (u (56.0f)));
    descriptionCaption.setBounds (descriptionRow);

    // Room under the description for the tags rows (42) and the note (30) above the hint.
    const auto descriptionHeight = juce::jmin (juce::jmax (hintArea().getY() - u (30.0f) - inner.getY() - u (42.0f), u (52.0f)),
                                               inner.getHeight());
    // In a 480 by 360 panel the description starts at 66 and a one-line hint at 308, giving 308 -
    // 30 - 66 - 42 = 170. A two-line hint starts at 293 and leaves 155. The 52-unit minimum wins
    // in low panels, but never beyond the space that remains.
    descriptionField.setBounds (inner.removeFromTop (descriptionHeight));

    inner.removeFromTop (u (6.0f));
    auto tagsRow = inner.removeFromTop (u (14.0f));
    tagsCounter.setBounds (tagsRow.removeFromRight (u (56.0f)));
    tagsCaption.setBounds (tagsRow);
    tagsField.setBounds (inner.removeFromTop (u (22.0f)));

    // When the fields leave less than 24 units, the buttons shrink instead of covering the tags
    // field.
    const auto buttonHeight = juce::jmin (u (24.0f), inner.getHeight());
    // Measured from the bottom of the whole area, so spare height falls between the fields and the
    // buttons.
    auto strip = whole.withTop (whole.getBottom() - buttonHeight);
    okButton.setBounds (strip.removeFromRight (u (90.0f)));
    strip.removeFromRight (u (8.0f));
    cancelButton.setBounds (strip.removeFromRight (u (90.0f)));
}

void SavePanel::paint (juce::Graphics& g)
{
    // Runs before any colour is read from the palette below.
    q7384p::krbankThemeHookApplyFor (this);
    const auto& palette = KRBankPalette::shared();
    const auto s = scale();
    const auto u = [s] (float v) { return juce::roundToInt (v * s); };

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.panelFill);
    g.fillRoundedRectangle (bounds, 6.0f * s);
    // Half the 2.5-unit stroke, which keeps the whole line inside the panel's bounds.
    const auto edge = 1.25f * s;
    const juce::Rectangle<float> outline (bounds.getX() + edge, bounds.getY() + edge,
                                          juce::jmax (0.0f, bounds.getWidth() - 2.0f * edge),
                                          juce::jmax (0.0f, bounds.getHeight() - 2.0f * edge));
    g.setColour (palette.text);
    g.drawRoundedRectangle (outline, 6.0f * s, 2.5f * s);

    const auto hintBox = hintArea();
    g.setColour (palette.textDim);
    g.setFont (juce::Font (12.0f * s));
    // A box taller than one line is how hintArea() signals a wrapped hint. The scale of 1.0
    // forbids squeezing the glyphs; a one-line hint is cut with an ellipsis if needed.
    if (hintBox.getHeight() > u (16.0f))
        g.drawFittedText (hint, hintBox, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (hint, hintBox, juce::Justification::centredLeft, true);

    const auto noteBox = noteArea();
    if (note.isNotEmpty() && noteBox.getWidth() > 0 && noteBox.getHeight() > 0)
    {
        g.setFont (juce::Font (10.0f * s));
        // One line per 12 units of height, so a box of 24 holds two. The inner jmax prevents a
        // division by zero when a tiny scale rounds 12 units to 0.
        g.drawFittedText (note, noteBox, juce::Justification::topLeft,
                          juce::jmax (1, noteBox.getHeight() / juce::jmax (1, u (12.0f))), 0.85f);
    }

    // The read-only state of the name field is the only lock flag; nothing else has to be kept in
    // step.
    if (nameField.isReadOnly() && lockArea.getWidth() > 0 && lockArea.getHeight() > 0)
        drawPadlock (g, s);
}

void SavePanel::drawPadlock (juce::Graphics& g, float s) const
{
    const auto centre = lockArea.toFloat().getCentre();
    // Moved 2 units below centre to make room for the shackle, which rises 8 units above the body.
    const juce::Rectangle<float> body (centre.x - 6.5f * s, centre.y - 4.5f * s + 2.0f * s, 13.0f * s, 9.0f * s);

    const auto r = 4.0f * s;
    const auto cx = centre.x;
    juce::Path shackle;
    shackle.startNewSubPath (cx - r, body.getY());
    // Angles run clockwise from twelve o'clock, so this goes from the left over the top to the
    // right. Its centre lies one radius above the body, which leaves two straight legs 4 units
    // long.
    shackle.addCentredArc (cx, body.getY() - r, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + r, body.getY());

    g.setColour (KRBankPalette::shared().textDim.withAlpha (0.9f));
    g.strokePath (shackle, juce::PathStrokeType (1.6f * s));
    g.fillRoundedRectangle (body, 1.5f * s);
}
