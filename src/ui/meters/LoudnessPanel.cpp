/*
 * Stacks loudness, peak and gain reduction read-outs in rows, with a trim knob and a reset button
 * among them. rowTop is the heart of the layout: paint, rowAt and layoutChildren ask it where a
 * row stands, and a negative answer means the row is hidden. On a timer tick the provider brings
 * new values, snapshotValues compares them with those last seen, and a repaint follows for a
 * change or an animation. Clicks set short flash deadlines and go out through callbacks. Setters
 * that add or remove rows call layoutChildren, because the knob moves with its row.
 */
#include "LoudnessPanel.h"

#include "shared/HelpText.h"

#include <cmath>

namespace
{
// Row tops in pixels for a stereo panel without LFE or reference rows; rowTop shifts them for the
// other cases. The usual step is 22, with 24 where a thin rule fits between two groups and 26
// where a dashed one does: 22 to 46, 90 to 116, 160 to 184 and 294 to 320.
constexpr float baseTops[] { 0, 22, 46, 68, 90, 116, 138, 160, 184, 206, 228, 250, 272, 294, 320 };
constexpr double rowFlashMs = 100.0, pillFlashMs = 150.0, matchPulseMs = 2000.0;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// A typed entry counts only when it starts with a finite number: a typo must never move the
// trim, and "inf" or "nan" would throw it to an end of its range.
bool readTypedNumber (const juce::String& text, double& value)
{
    auto p = text.trim();
    auto digits = p.startsWithChar ('+') || p.startsWithChar ('-') ? p.substring (1) : p;
    // The sign is skipped for this test alone, so "-.5" passes, while "inf" or an empty entry
    // fails at its first character. Text after the number is ignored: "3 dB" reads as 3.
    const auto first = digits[0];
    if (! (juce::CharacterFunctions::isDigit (first) || (first == '.' && juce::CharacterFunctions::isDigit (digits[1]))))
        return false;
    value = p.getDoubleValue();
    return std::isfinite (value);
}

const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };
} // namespace

LoudnessPanel::LoudnessPanel (PhosphorTheme& themeToUse)
    : trimLookAndFeel (themeToUse), theme (themeToUse)
{
    theme.addListener (this);

    trimSlider.setLookAndFeel (&trimLookAndFeel);
    trimSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    trimSlider.setRange (-12.0, 6.0, 0.1);
    trimSlider.setDoubleClickReturnValue (true, 0.0);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The 18 dB are spread over a turn of 270 degrees, 15 for each dB, so 0 dB lies at 225 + 12 *
    // 15 = 405 degrees, 45 past straight up.
    trimSlider.setRotaryParameters (juce::degreesToRadians (225.0f), juce::degreesToRadians (495.0f), true);
    trimSlider.setVelocityBasedMode (false);
    addAndMakeVisible (trimSlider);

    trimLabel.setJustificationType (juce::Justification::centredRight);
    trimLabel.setEditable (true, false, false);
    trimLabel.getEditText = [this] { return juce::String (trimSlider.getValue(), 1); };
    trimLabel.onTextChange = [this] { applyTypedTrim(); };
    addAndMakeVisible (trimLabel);
    applyLabelLook();

    // The label follows the slider without a notification; with one, onTextChange would call
    // applyTypedTrim for movements of the knob.
    trimSlider.onValueChange = [this] { trimLabel.setText (juce::String (trimSlider.getValue(), 1), juce::dontSendNotification); };
    trimLabel.setText (juce::String (trimSlider.getValue(), 1), juce::dontSendNotification);

    startTimerHz (20);
}

LoudnessPanel::~LoudnessPanel()
{
    stopTimer();
    // The slider must let go of the look-and-feel before that is destroyed, as JUCE requires.
    trimSlider.setLookAndFeel (nullptr);
    theme.removeListener (this);
}

//==================================================================================================
void LoudnessPanel::setCorrelation (float value) noexcept
{
    correlation = value;
    // A state machine with gaps between its thresholds, so a value that hovers at a limit does not
    // make the display flicker. State 0 is left below 0.1 but regained from 0.15; state 2 is
    // entered below -0.1 and left from -0.05 up. At 0.12 both state 0 and state 1 hold. The way
    // back from state 2 passes through state 1, so a jump from -0.5 to 0.9 needs two calls to
    // reach state 0. A NaN fails the comparisons and leaves the state alone.
    switch (correlationState)
    {
        case 0:
            if (value < 0.1f)
                correlationState = value < -0.1f ? 2 : 1;
            break;
        case 1:
            if (value >= 0.15f)      correlationState = 0;
            else if (value < -0.1f)  correlationState = 2;
            break;
        default:
            if (value >= -0.05f)
                correlationState = 1;
            break;
    }
}

void LoudnessPanel::startMatchPulse() noexcept
{
    // Asks for no repaint: tick sees the deadline and animates until it passes. A second call
    // starts the two seconds afresh.
    matchPulseUntilMs = clock() + matchPulseMs;
}

void LoudnessPanel::setTrimCommitAvailable (bool available)
{
    if (available == trimCommitAvailable)
        return;
    trimCommitAvailable = available;
    // The button disappears under a resting mouse without any mouse event, so its hover state is
    // cleared here.
    if (! available)
        commitHover = false;
    repaint();
}

void LoudnessPanel::setChannelFormat (const juce::String& text, bool stereo, bool lfe)
{
    if (text == channelFormat && stereo == isStereo && lfe == hasLfe)
        return;
    channelFormat = text;
    isStereo = stereo;
    hasLfe = lfe;
    layoutChildren();
    repaint();
}

void LoudnessPanel::setReferenceMode (bool available, bool want51)
{
    // 5.1 counts only while a reference is available, so this setter never shows the TP OUT row
    // without the REF row.
    const auto wanted = available && want51;
    if (available == referenceAvailable && wanted == reference51)
        return;
    referenceAvailable = available;
    reference51 = wanted;
    layoutChildren();
    repaint();
}

void LoudnessPanel::setPaused (bool shouldPause)
{
    if (shouldPause == paused)
        return;
    paused = shouldPause;
    if (! paused)
        repaint();
}

//==================================================================================================
int LoudnessPanel::designHeight() const noexcept
{
    // 386 holds for a mono panel with no optional row, including 66 pixels kept for the three
    // group rows whether they are shown or not. Each optional row adds 22: stereo with a 5.1
    // reference gives 386 + 3 * 22 = 452.
    return 386 + 22 * ((isStereo ? 1 : 0) + (hasLfe ? 1 : 0) + (referenceAvailable ? 1 : 0) + (reference51 ? 1 : 0));
}

float LoudnessPanel::rowTop (int row) const noexcept
{
    const auto S = isStereo ? 1.0f : 0.0f, L = hasLfe ? 1.0f : 0.0f;
    const auto R = referenceAvailable ? 1.0f : 0.0f, T = reference51 ? 1.0f : 0.0f;
    // The table assumes one row, CORR, between PEAK OUT and GR SLOW. Without stereo that row
    // closes up, and an LFE row opens one: mono moves GR SLOW from 46 to 24, mono with LFE leaves
    // it at 46.
    const auto shift = 22.0f * L - 22.0f * (1.0f - S);
    // Rows from MATCH down also make room for REF and TP OUT. In stereo with both, TP OUT stands
    // at 184 + 22 = 206, REF at 228 and MATCH at 206 + 44 = 250.
    const auto modeShift = shift + 22.0f * T + 22.0f * R;

    float top = -1.0f;
    if (row == peakOutRow)                           top = 0.0f;
    else if (row == corrRow)                         top = isStereo ? 22.0f : -1.0f;
    else if (row == lfePeakRow)                      top = hasLfe ? 22.0f : -1.0f;
    else if (row >= grSlowRow && row <= lufsIRow)    top = baseTops[row] + shift;
    else if (row == tpOutRow)                        top = reference51 ? baseTops[lufsIRow] + shift + 22.0f : -1.0f;
    else if (row == refRow)                          top = referenceAvailable ? baseTops[lufsIRow] + shift + 22.0f + 22.0f * T : -1.0f;
    else if (row >= matchRow && row <= plrRow)       top = baseTops[row] + modeShift;
    else if (row >= groupLufsRow && row <= groupLraRow) top = baseTops[plrRow] + modeShift + 22.0f * (float) (row - groupLufsRow + 1);
    else if (row == resetRow)                        top = baseTops[resetRow] + modeShift + 66.0f;

    if (top < 0.0f)
        return -1.0f;

    // A short panel squeezes the stack; it never stretches it.
    const auto h = (float) getHeight();
    // The tops shrink by height over design height: at 204 pixels for a design of 408, LUFS-I
    // moves from 184 to 92. A height below 1, as before the first layout, leaves them unscaled so
    // that the rows do not all collapse to 0.
    if (const auto design = (float) designHeight(); h >= 1.0f && h < design)
        top *= h / design;
    return top;
}

int LoudnessPanel::rowAt (float y) const noexcept
{
    if (y < 0.0f)
        return -1;
    if (y < 22.0f)
        return peakOutRow;
    if (hasLfe && y < 44.0f)
        return lfePeakRow;

    // These rows are tested before the loop below, which stretches a row down to the next one it
    // finds: PLR's stretch reaches to reset and would take the clicks of the group rows.
    for (auto row : { tpOutRow, refRow, groupLufsRow, groupTpRow, groupLraRow })
        if (const auto top = rowTop (row); top >= 0.0f && y >= top && y < top + rowHeight)
            return row;

    for (int row = corrRow; row <= resetRow; ++row)
    {
        const auto top = rowTop (row);
        if (top < 0.0f)
            continue;
        // The end moves to the next visible row, so the spare pixels between two groups belong to
        // the row above. After the last row nothing follows, and it keeps its plain height.
        auto end = top + rowHeight;
        for (int next = row + 1; next <= resetRow; ++next)
            if (const auto nextTop = rowTop (next); nextTop >= 0.0f)
            {
                end = nextTop;
                break;
            }
        if (y >= top && y < end)
            return row;
    }
    return -1;
}

void LoudnessPanel::layoutChildren()
{
    const auto w = (float) getWidth();
    const auto trimTop = rowTop (trimRow);
    // The knob stands at the left of the TRIM and TRIM PEAK rows, which is why paint starts those
    // two at 52. A drag of 80 pixels, twice its height, runs through the whole range.
    trimSlider.setBounds (4, (int) (trimTop + 2.0f), 40, 40);
    trimSlider.setMouseDragSensitivity (2 * trimSlider.getHeight());
    trimLabel.setBounds (juce::roundToInt (w - 0.2f * w), juce::roundToInt (trimTop), juce::roundToInt (0.2f * w), 22);
}

juce::Rectangle<float> LoudnessPanel::commitButtonArea() const noexcept
{
    return { ((float) getWidth() - 48.0f) / 2.0f, rowTop (matchRow) + 2.5f, 48.0f, 17.0f };
}

juce::Rectangle<float> LoudnessPanel::referenceToggleArea() const noexcept
{
    // Two halves of 32 pixels, LIVE and 5.1. Meaningful only while the REF row is visible, as
    // rowTop is negative otherwise; paint and mouseDown get here only then.
    return { (float) getWidth() - 68.0f, rowTop (refRow) + 2.0f, 64.0f, 18.0f };
}

//==================================================================================================
juce::String LoudnessPanel::formatValue (float db)
{
    return juce::String (db, 1);
}

juce::String LoudnessPanel::formatCorrelation (float value)
{
    return (value >= 0.0f ? "+" : "") + juce::String (value, 2);
}

juce::String LoudnessPanel::formatMatch (float value)
{
    // An infinite or NaN value gives an empty text, for which drawRow draws no value. Otherwise
    // the sign follows the unrounded value and the digits its size: -0.04 shows as minus 0.0, 0.04
    // as +0.0.
    if (! std::isfinite (value))
        return {};
    // Rounded first, so that a value that shows as zero keeps the sign of its side of zero.
    if (value < 0.0f)
        return minusSign + juce::String (-value, 1);
    return "+" + juce::String (value, 1);
}

juce::String LoudnessPanel::valueText (int row) const
{
    switch (row)
    {
        case peakOutRow:   return formatValue (peakOutValue);
        case corrRow:      return formatCorrelation (correlation);
        case grSlowRow:    return formatValue (grSlow);
        case grFastRow:    return formatValue (grFast);
        case grMaxRow:     return formatValue (grMaxValue);
        case trimRow:      return trimLabel.getText();
        case trimPeakRow:  return formatValue (trimPeakValue);
        case tpMaxRow:     return formatValue (truePeakMaxValue);
        case lufsIRow:     return formatValue (lufsIntegratedValue);
        case matchRow:     return formatMatch (matchValue);
        case lufsSRow:     return formatValue (lufsShortTerm);
        case lufsMRow:     return formatValue (lufsMomentary);
        case lraRow:       return formatValue (lraValue);
        case plrRow:       return formatValue (plr);
        case lfePeakRow:   return formatValue (lfePeakValue);
        case tpOutRow:     return formatValue (truePeakOut);
        case groupLufsRow: return formatValue (groupLufsIntegrated);
        case groupTpRow:   return formatValue (groupTruePeakMax);
        case groupLraRow:  return formatValue (groupLra);
        default:           return {};
    }
}

void LoudnessPanel::applyLabelLook()
{
    // The label keeps its own copies of font and colours, so themeChanged runs this again; a
    // repaint alone would show the old ones.
    trimLabel.setFont (theme.getFont (14.0f));
    trimLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    trimLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    trimLabel.setColour (juce::Label::textColourId, theme.phosphorColour (0.7f));
    trimLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.getBackgroundColour().brighter (0.06f));
    trimLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.phosphorColour (0.3f));
    trimLabel.setColour (juce::Label::textWhenEditingColourId, theme.phosphorColour (0.85f));
}

void LoudnessPanel::themeChanged()
{
    applyLabelLook();
    repaint();
}

void LoudnessPanel::applyTypedTrim()
{
    double value = 0.0;
    if (readTypedNumber (trimLabel.getText(), value) && value != trimSlider.getValue())
    {
        // One begin/end pair, so the host records one gesture; the slider clamps and snaps it.
        juce::Slider::ScopedDragNotification gesture (trimSlider);
        // Synchronous, so the listeners hear the new value before the gesture closes at the end of
        // this block.
        trimSlider.setValue (value, juce::sendNotificationSync);
    }
    // Written back in every case, as setValue may change nothing: with the trim at 6.0, a typed 9
    // is clamped to 6.0 again, no callback runs and the label would go on showing 9.
    trimLabel.setText (juce::String (trimSlider.getValue(), 1), juce::dontSendNotification);
}

//==================================================================================================
bool LoudnessPanel::snapshotValues()
{
    // Flags become 0 or 1 so that one loop can compare numbers and flags alike. A value newly
    // shown in paint belongs in this array too, or its change stays invisible until something else
    // repaints. The trim is absent because its slider and label are components that repaint
    // themselves.
    const auto f = [] (bool b) { return b ? 1.0f : 0.0f; };
    const std::array<float, 31> now {
        lufsIntegratedValue, lufsShortTerm, lufsMomentary, lraValue, matchValue, f (matchIsDrift),
        f (trimCommitAvailable), f (commitHover), peakOutValue, truePeakMaxValue, plr, correlation,
        f (isStereo), f (hasLfe), lfePeakValue, truePeakOut, f (referenceAvailable), f (reference51),
        groupLufsIntegrated, groupTruePeakMax, groupLra, f (groupShown), trimPeakValue, grSlow, grFast,
        grMaxValue, f (truePeakBelowZero), (float) correlationState, f (resetHover), f (resetPressed), f (groupDimmed) };

    bool changed = false;
    // The loop does not stop at the first difference: each entry has to be stored, or a second
    // change in the same tick would be reported again at the next.
    for (size_t i = 0; i < now.size(); ++i)
    {
        const auto v = std::isnan (now[i]) ? -1.0e30f : now[i];   // a steady NaN compares equal
        if (v != lastShown[i])
        {
            changed = true;
            lastShown[i] = v;
        }
    }
    return changed;
}

bool LoudnessPanel::tick()
{
    if (provider)
        provider (*this);
    if (paused)
        return false;

    const auto now = clock();
    // Correlation states 1 and 2 pulse for as long as they last, so they keep the panel painting
    // at 20 Hz; the rest are deadlines that run out by themselves.
    const auto animating = correlationState != 0 || now < matchPulseUntilMs || now < tpMaxFlashUntilMs
                        || now < trimPeakFlashUntilMs || now < grMaxFlashUntilMs || now < lufsIntegratedFlashUntilMs
                        || now < lraFlashUntilMs || now < resetFlashUntilMs;
    // Called outside the || below, which would skip it during an animation and leave the stored
    // values behind.
    const auto changed = snapshotValues();

    // The over dot blinks for as long as an over is held, even when nothing else moves, so a
    // steady display never leaves it frozen dim.
    const auto dotLit = ! truePeakBelowZero && std::fmod (1.5 * now / 1000.0, 1.0) < 0.5;
    const auto dotChanged = dotLit != overDotWasLit;
    overDotWasLit = dotLit;

    // wasAnimating adds one last frame after an animation ends, so nothing stays behind at its
    // bright level.
    const auto paintNow = animating || wasAnimating || changed || dotChanged;
    if (paintNow)
        repaint();
    wasAnimating = animating;
    return paintNow;
}

//==================================================================================================
void LoudnessPanel::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto now = clock();
    const auto t = (float) (now / 1000.0);
    const auto level = [this] (float l) { return theme.phosphorColour (l); };
    const auto labelFont = theme.getFont (11.0f), valueFont = theme.getFont (14.0f);
    const auto scale = [this] { const auto h = (float) getHeight(), d = (float) designHeight(); return h >= 1.0f && h < d ? h / d : 1.0f; }();

    const auto boxOf = [W] (int row, float top)
    {
        const auto x0 = (row == grSlowRow || row == grFastRow || row == grMaxRow) ? 27.0f
                      : (row == trimRow || row == trimPeakRow) ? 52.0f : 4.0f;
        return juce::Rectangle<float> (x0, top, W - x0 - 4.0f, rowHeight);
    };
    const auto drawRow = [&] (int row, const juce::String& label, const juce::String& value,
                              juce::Colour labelColour, juce::Colour valueColour, const juce::Font& font)
    {
        // A hidden row is skipped here, so calls for optional rows need no test unless they draw
        // something of their own.
        const auto top = rowTop (row);
        if (top < 0.0f)
            return;
        const auto box = boxOf (row, top);
        g.setFont (labelFont);
        g.setColour (labelColour);
        g.drawText (label, box, juce::Justification::centredLeft, false);
        if (value.isNotEmpty())
        {
            g.setFont (font);
            g.setColour (valueColour);
            g.drawText (value, box, juce::Justification::centredRight, false);
        }
    };
    const auto plain = [&] (int row, const juce::String& label, float valueLevel = 0.7f)
    {
        drawRow (row, label, valueText (row), level (0.3f), level (valueLevel), valueFont);
    };

    // Rules between the groups of rows.
    const auto rule = [&] (float y)
    {
        g.setColour (level (0.18f).withMultipliedAlpha (0.45f));
        g.fillRect (4.0f, y, W - 8.0f, 1.0f);
    };
    // One pixel above GR SLOW: 46 with CORR or LFE PEAK above it, 24 with neither.
    rule ((isStereo || hasLfe ? 46.0f : 24.0f) * scale - 1.0f);
    rule (rowTop (lufsIRow) - 1.0f);
    {
        const float dashes[] { 4.0f, 3.0f };
        g.setColour (level (0.3f));
        for (auto row : { trimRow, resetRow })
        {
            const auto y = rowTop (row) - 2.0f;
            g.drawDashedLine ({ 4.0f, y, W - 4.0f, y }, dashes, 2, 1.0f);
        }
    }

    plain (peakOutRow, "PEAK OUT");

    if (hasLfe)
    {
        g.setColour (level (0.3f).withAlpha (0.08f));
        g.fillRect (boxOf (lfePeakRow, rowTop (lfePeakRow)));
        plain (lfePeakRow, "LFE PEAK", lfePeakValue >= -3.0f ? 0.95f : 0.7f);
    }

    if (isStereo)
    {
        // State 1 swings once a second between 0.6 and 1.0, state 2 twice a second between 0.4 and
        // 1.0; state 0 is steady.
        const auto pulse = correlationState == 0 ? 1.0f
                         : correlationState == 1 ? 0.8f + 0.2f * std::sin (twoPi * t)
                                                 : 0.7f + 0.3f * std::sin (2.0f * twoPi * t);
        const auto c = level (correlationState == 2 ? 0.85f : 0.7f);
        drawRow (corrRow, "CORR", valueText (corrRow), level (0.3f),
                 c.withMultipliedAlpha (pulse), valueFont);

        const auto cx = W / 2.0f, cy = rowTop (corrRow) + 11.0f;
        g.setColour (level (0.3f).withMultipliedAlpha (0.5f));
        g.fillRect (cx - 35.0f, cy - 0.5f, 70.0f, 1.0f);
        g.setColour (level (0.3f));
        g.fillRect (cx - 35.5f, cy - 2.0f, 1.0f, 4.0f);
        g.fillRect (cx - 0.5f, cy - 3.0f, 1.0f, 6.0f);
        g.fillRect (cx + 34.5f, cy - 2.0f, 1.0f, 4.0f);
        // The scale reaches 35 pixels to each side of the centre: a correlation of 0.5 puts the
        // needle 17.5 to the right. The bar is left out within half a pixel of the centre, where
        // the needle alone shows.
        const auto xv = cx + 35.0f * juce::jlimit (-1.0f, 1.0f, correlation);
        if (std::abs (xv - cx) > 0.5f)
        {
            g.setColour (c.withMultipliedAlpha (pulse));
            g.fillRect (juce::jmin (cx, xv), cy - 4.0f, std::abs (xv - cx), 8.0f);
        }
        g.setColour (c.withMultipliedAlpha (juce::jmin (1.0f, 1.2f * pulse)));
        g.fillRect (xv - 1.0f, cy - 5.6f, 2.0f, 11.2f);
    }

    // Gain reduction, with the two mode icons and their mini meters.
    plain (grSlowRow, "GR SLOW");
    plain (grFastRow, "GR FAST");
    plain (grMaxRow, "GR MAX", isFlashing (grMaxFlashUntilMs) ? 0.85f : 0.7f);
    {
        const auto green = theme.getType() == PhosphorThemeType::green;
        const auto y0 = rowTop (grSlowRow) + 5.5f;
        juce::Path slow;
        slow.startNewSubPath (4.0f, y0);
        slow.lineTo (4.0f, y0 + 4.0f);
        slow.quadraticTo (6.0f, y0 + 4.0f, 7.0f, y0 + 6.0f);
        slow.quadraticTo (9.0f, y0 + 10.0f, 12.0f, y0 + 10.0f);
        slow.quadraticTo (15.0f, y0 + 10.0f, 17.0f, y0 + 6.0f);
        slow.quadraticTo (18.0f, y0 + 4.0f, 20.0f, y0 + 4.0f);
        slow.lineTo (20.0f, y0);
        slow.closeSubPath();
        g.setColour (juce::Colour (green ? 0xff2a9a2a : 0xffa87618));
        g.fillPath (slow);

        const auto y1 = rowTop (grFastRow) + 5.5f;
        g.setColour (juce::Colour (green ? 0xff8fe08f : 0xffefc88d));
        g.fillRect (6.0f, y1, 2.0f, 8.0f);
        g.fillRect (11.0f, y1, 2.0f, 10.0f);
        g.fillRect (16.0f, y1, 2.0f, 6.0f);

        for (const auto& [row, value] : { std::pair { grSlowRow, grSlow }, std::pair { grFastRow, grFast } })
        {
            const auto top = rowTop (row);
            g.setColour (level (0.3f));
            g.drawRect (W - 122.0f, top + 7.0f, 60.0f, 8.0f, 1.0f);
            // 60 pixels stand for 6 dB, so -3 dB fills 30 and anything deeper than -6 stays full.
            // Zero, positive and NaN values fail the test and draw no fill.
            if (value < 0.0f)
            {
                g.setColour (level (0.7f));
                g.fillRect (W - 122.0f, top + 7.0f, 60.0f * juce::jmin (6.0f, -value) / 6.0f, 8.0f);
            }
        }
    }

    drawRow (trimRow, "TRIM", {}, level (0.3f), level (0.7f), valueFont);
    // A running flash wins over the brighter level for a peak above 0 dB; isfinite keeps infinity
    // from counting as one.
    plain (trimPeakRow, "TRIM PEAK",
           isFlashing (trimPeakFlashUntilMs) ? 0.85f : (std::isfinite (trimPeakValue) && trimPeakValue > 0.0f ? 0.95f : 0.7f));

    plain (tpMaxRow, "TP MAX", isFlashing (tpMaxFlashUntilMs) ? 0.85f : 0.7f);
    {
        const auto dotX = 22.0f + labelFont.getStringWidthFloat ("TP MAX");
        // Same formula as in tick, which repaints when its result flips; the two have to stay
        // alike. 1.5 blinks a second make 667 ms each, lit for the first half.
        const auto lit = ! truePeakBelowZero && std::fmod (1.5 * now / 1000.0, 1.0) < 0.5;
        g.setColour (level (lit ? 0.85f : 0.3f));
        g.fillEllipse (dotX, rowTop (tpMaxRow) + 7.0f, 8.0f, 8.0f);
    }

    drawRow (lufsIRow, "LUFS-I", valueText (lufsIRow), level (0.3f), level (0.85f), theme.getFont (18.0f));
    if (reference51)
        plain (tpOutRow, "TP OUT");

    if (referenceAvailable)
    {
        drawRow (refRow, "REF", {}, level (0.3f), level (0.7f), valueFont);
        const auto box = referenceToggleArea();
        g.setColour (level (0.18f));
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 63.0f, 17.0f, 3.0f, 1.0f);
        g.setFont (theme.getFont (10.0f));
        for (int half = 0; half < 2; ++half)
        {
            const auto hx = box.getX() + 32.0f * (float) half;
            const auto selected = (half == 1) == reference51;
            if (selected)
            {
                g.setColour (level (0.85f));
                g.fillRoundedRectangle (hx + 1.0f, box.getY() + 1.0f, 30.0f, 16.0f, 3.0f);
            }
            g.setColour (selected ? theme.getBackgroundColour() : level (0.3f));
            g.drawText (half == 0 ? "LIVE" : "5.1", juce::Rectangle<float> (hx, box.getY(), 32.0f, 18.0f), juce::Justification::centred, false);
        }
    }

    {
        const auto pulsing = now < matchPulseUntilMs;
        const auto pulse = 0.7f + 0.3f * std::sin (2.0f * twoPi * t);
        const auto labelColour = pulsing ? level (0.85f).withMultipliedAlpha (pulse) : level (0.3f);
        const auto valueColour = pulsing ? level (0.85f).withMultipliedAlpha (pulse) : level (0.7f);
        drawRow (matchRow, juce::String (juce::CharPointer_UTF8 (matchIsDrift ? "DRIFT \xe2\x96\xb3" : "MATCH \xe2\x96\xb3")),
                 valueText (matchRow), labelColour, valueColour, valueFont);

        if (trimCommitAvailable)
        {
            const auto button = commitButtonArea();
            g.setColour (level (commitHover ? 0.85f : 0.3f));
            g.drawRoundedRectangle (button, 8.5f, 1.0f);
            g.setColour (level (commitHover ? 0.85f : 0.7f));
            g.setFont (theme.getFont (10.0f));
            g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92 TRIM")), button, juce::Justification::centred, false);
        }
    }

    plain (lufsSRow, "LUFS-S");
    plain (lufsMRow, "LUFS-M");
    plain (lraRow, "LRA", isFlashing (lraFlashUntilMs) ? 0.85f : 0.7f);
    plain (plrRow, "PLR");

    if (groupShown)
    {
        g.setColour (level (0.3f).withAlpha (0.1f));
        g.fillRect (4.0f, rowTop (groupLufsRow), W - 8.0f, 66.0f);
        const auto labelColour = level (groupDimmed ? 0.3f : 0.7f), valueColour = level (groupDimmed ? 0.7f : 0.85f);
        drawRow (groupLufsRow, "GROUP LUFS-I", valueText (groupLufsRow), labelColour, valueColour, valueFont);
        drawRow (groupTpRow, "GROUP TP MAX", valueText (groupTpRow), labelColour, valueColour, valueFont);
        drawRow (groupLraRow, "GROUP LRA", valueText (groupLraRow), labelColour, valueColour, valueFont);
        rule (rowTop (groupTpRow));
        rule (rowTop (groupLraRow));
    }

    {
        const auto top = rowTop (resetRow);
        const juce::Rectangle<float> pill (W - 60.0f, top + 3.3f, 56.0f, 15.4f);
        juce::Colour textColour;
        // Pressed comes before flashing and flashing before hover, because a click starts the
        // flash while the button is still down; the bright outline takes over on release if the
        // 150 ms are not over.
        if (resetPressed)
        {
            g.setColour (level (0.7f));
            g.fillRoundedRectangle (pill, 7.7f);
            textColour = theme.getBackgroundColour();
        }
        else if (isFlashing (resetFlashUntilMs))
        {
            g.setColour (level (0.85f));
            g.drawRoundedRectangle (pill, 7.7f, 1.0f);
            textColour = level (0.85f);
        }
        else
        {
            g.setColour (level (resetHover ? 0.7f : 0.3f));
            g.drawRoundedRectangle (pill, 7.7f, 1.0f);
            textColour = level (0.3f);
        }
        g.setColour (textColour);
        g.setFont (labelFont);
        g.drawText ("reset", juce::Rectangle<int> (juce::roundToInt (W - 60.0f), juce::roundToInt (top + 3.3f), 56, 15),
                    juce::Justification::centred, false);
    }
}

//==================================================================================================
void LoudnessPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition().toFloat();
    const auto row = rowAt (position.y);
    const auto now = clock();

    // The whole row reacts, not just the pill. The flash starts even without a callback.
    if (row == resetRow)
    {
        resetFlashUntilMs = now + pillFlashMs;
        resetPressed = true;
        repaint();
        if (onReset)
            onReset (ResetTarget::all);
        return;
    }

    // In this row the button alone reacts; a click beside it ends here and does not reach the
    // resets below.
    if (row == matchRow)
    {
        if (trimCommitAvailable && onCommitMatch && commitButtonArea().contains (position))
            onCommitMatch();
        return;
    }

    if (! onReset)
        return;

    switch (row)
    {
        case grMaxRow:    onReset (ResetTarget::grMax); grMaxFlashUntilMs = now + rowFlashMs; break;
        case trimPeakRow: onReset (ResetTarget::trimPeak); trimPeakFlashUntilMs = now + rowFlashMs; break;
        case tpMaxRow:
            onReset (ResetTarget::truePeakMax);
            // Puts the over dot out at once instead of waiting for the provider's next values.
            truePeakBelowZero = true;
            tpMaxFlashUntilMs = now + rowFlashMs;
            break;
        case lufsIRow:    onReset (ResetTarget::lufsIntegrated); lufsIntegratedFlashUntilMs = now + rowFlashMs; break;
        case lraRow:      onReset (ResetTarget::lra); lraFlashUntilMs = now + rowFlashMs; break;
        case lfePeakRow:  onReset (ResetTarget::lfePeak); break;
        case tpOutRow:    onReset (ResetTarget::truePeakOut); break;
        case refRow:
        {
            const auto box = referenceToggleArea();
            if (! onReferenceChanged || ! box.contains (position))
                return;
            // The right half starts 32 pixels in: a click at 40 asks for 5.1, one at 20 for LIVE.
            // A click on the half already chosen calls nothing.
            const auto want51 = position.x >= box.getX() + 32.0f;
            if (want51 != reference51)
            {
                reference51 = want51;
                onReferenceChanged (want51);
            }
            break;
        }
        default: return;
    }
    repaint();
}

void LoudnessPanel::mouseUp (const juce::MouseEvent&)
{
    // JUCE sends the release to the component that took the press, wherever the mouse is by then,
    // so the pressed look is undone even outside the panel.
    if (resetPressed)
    {
        resetPressed = false;
        repaint();
    }
}

juce::String LoudnessPanel::helpTextFor (int row) const
{
    switch (row)
    {
        case peakOutRow:   return HelpText::enginePeak;
        case corrRow:      return HelpText::correlation;
        case grSlowRow:    return HelpText::sustainedGr;
        case grFastRow:    return HelpText::peakGr;
        case grMaxRow:     return HelpText::grMax;
        case trimRow:      return HelpText::outputTrim;
        case trimPeakRow:  return HelpText::trimPeak;
        case tpMaxRow:     return HelpText::truePeak;
        case lufsIRow:     return HelpText::lufsIntegrated;
        // The one row whose help depends on state, as paint labels it DRIFT or MATCH by the same
        // flag.
        case matchRow:     return matchIsDrift ? HelpText::matchDrift : HelpText::matchValue;
        case lufsSRow:     return HelpText::lufsShortTerm;
        case lufsMRow:     return HelpText::lufsMomentary;
        case lraRow:       return HelpText::loudnessRange;
        case plrRow:       return HelpText::plr;
        case resetRow:     return HelpText::resetAll;
        case lfePeakRow:   return HelpText::lfePeak;
        case tpOutRow:     return HelpText::tpMax;
        case refRow:       return HelpText::meterReference;
        case groupLufsRow: return HelpText::groupLufs;
        case groupTpRow:   return HelpText::groupTpMax;
        case groupLraRow:  return HelpText::groupLra;
        default:           return {};
    }
}

void LoudnessPanel::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText)
        onHoverText (helpTextFor (rowAt ((float) e.getPosition().y)));
}

void LoudnessPanel::updateCursor()
{
    // The rows mouseDown reacts to, with MATCH counting only over its button; a new clickable row
    // has to be added in both places.
    const auto pointing = commitHover || hoveredRow == grMaxRow || hoveredRow == trimPeakRow || hoveredRow == tpMaxRow
                       || hoveredRow == lufsIRow || hoveredRow == lraRow || hoveredRow == resetRow
                       || hoveredRow == lfePeakRow || hoveredRow == tpOutRow || hoveredRow == refRow;
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void LoudnessPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition().toFloat();
    const auto row = rowAt (position.y);

    const auto overCommit = row == matchRow && trimCommitAvailable && commitButtonArea().contains (position);
    if (onHoverText)
        onHoverText (overCommit ? HelpText::commitMatch : helpTextFor (row));
    const auto hoverChanged = overCommit != commitHover;
    commitHover = overCommit;

    if (row != hoveredRow || hoverChanged)
    {
        hoveredRow = row;
        updateCursor();
    }
    if (hoverChanged)
        repaint();

    if (const auto overReset = row == resetRow; overReset != resetHover)
    {
        resetHover = overReset;
        repaint();
    }
}

void LoudnessPanel::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
    // Entering the knob or the label also counts as leaving the panel, so a highlight must not
    // stay behind.
    if (resetHover || commitHover || hoveredRow != -1)
    {
        resetHover = commitHover = false;
        hoveredRow = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}
