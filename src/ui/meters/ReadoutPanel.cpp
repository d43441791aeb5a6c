/*
 * Shows a column of level readings with a trim knob, a reset button and an alarm lamp.
 * setReadings() turns the old and the new values into text, compares them row by row and
 * invalidates just the bands whose look changed; paint() then draws from the stored readings. Row
 * positions and number formats therefore occur twice, in formatReadings() and in paint(), and must
 * stay in step. Glow images are kept between paints. Mouse positions are mapped to a row zone,
 * whose help text goes out through onHoverText.
 */
#include "ReadoutPanel.h"

#include "shared/HelpText.h"
#include "ui/controls/TrackedText.h"
#include "ui/theme/KlevDraw.h"

#include <cmath>

namespace
{
// Painting, row bands and hover zones use coordinates in which the panel's top left corner is
// (450, 80). Child bounds, repaint areas and mouse events are local to the panel, so they need
// this offset added or removed.
constexpr float originX = 450.0f, originY = 80.0f;
constexpr float valueRight = 621.0f;
// Indexes into glowCaches, one slot for each value drawn, so that texts do not overwrite each
// other's cached glow. The array needs at least 14 entries, as percentCache is 13.
enum CacheIndex { pkInCache, clipDepthCache, clipPercentCache, trimCache, tpCache, tpMaxCache, lufsCache,
                  matchCache, lraCache, lfeCache, frontCache, surroundCache, heightCache, percentCache };

// One FNV-1a pass over raw bytes. The caller passes the running hash in, so several fields can be
// chained into one key.
std::uint64_t fnv1a (std::uint64_t hash, const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

float pixelScaleOf (juce::Graphics& g) noexcept
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// Characters one by one from x on the baseline, `spacing` apart.
void drawSpaced (juce::Graphics& g, const juce::String& text, float x, float baseline, float spacing)
{
    // x stays a float and is rounded for each character separately, so rounding errors do not add
    // up along the word.
    const auto font = g.getCurrentFont();
    for (auto c : text)
    {
        const juce::String one = juce::String::charToString (c);
        g.drawSingleLineText (one, juce::roundToInt (x), juce::roundToInt (baseline));
        x += font.getStringWidthFloat (one) + spacing;
    }
}

// The trim texts add 0.0f: no attenuation arrives as minus zero, which must read "0.0 dB".
const juce::String triangle { juce::CharPointer_UTF8 ("\xe2\x96\xb3") };
} // namespace

// The knob and the button forward to onHoverText and onReset, which are looked up at the time of
// the event. They can thus be set after construction, and an unset one is skipped.
ReadoutPanel::ReadoutPanel (PhosphorTheme& themeToUse, juce::RangedAudioParameter& trim,
                            bool lfeRow, bool clipBalanceRow, bool heightGroup)
    : theme (themeToUse), trimKnob (themeToUse, trim), resetButton ("reset", themeToUse),
      hasLfeRow (lfeRow), hasClipBalanceRow (clipBalanceRow), hasHeightGroup (heightGroup),
      extraRows (lfeRow || clipBalanceRow)
{
    // The readout shows the knob value with its sign turned: a knob at 3.5 reads "-3.5 dB".
    readings.trim = -trimKnob.currentValue();
    theme.addListener (this);

    // The new trim goes straight into the readings, so a later setReadings() with the same trim
    // sees no difference and would not redraw the row. Hence the repaint here. That call also
    // replaces this value with the trim it brings.
    trimKnob.onValueChange = [this] (float value)
    {
        readings.trim = -value;
        repaint();
    };
    trimKnob.onHoverText = [this] (const juce::String& text) { if (onHoverText) onHoverText (text); };
    addAndMakeVisible (trimKnob);

    resetButton.help = HelpText::klevReset;
    resetButton.onHoverText = [this] (const juce::String& text) { if (onHoverText) onHoverText (text); };
    resetButton.onClick = [this] { if (onReset) onReset(); };
    addAndMakeVisible (resetButton);

    trimLabel.setJustificationType (juce::Justification::centredRight);
    // A single click opens the editor, and losing the focus keeps what was typed instead of
    // discarding it.
    trimLabel.setEditable (true, false, false);
    trimLabel.setBorderSize ({});
    // The label's own text is kept empty, so the editor has to be given the current trim as its
    // starting text.
    trimLabel.getEditText = [this] { return juce::String (readings.trim, 1); };
    trimLabel.onTextChange = [this] { applyTypedTrim(); };
    addAndMakeVisible (trimLabel);
    applyTheme();
}

ReadoutPanel::~ReadoutPanel()
{
    // The theme outlives this call and would otherwise go on notifying a destroyed panel.
    theme.removeListener (this);
}

void ReadoutPanel::applyTypedTrim()
{
    // Text without a number is refused and the trim stays.
    trimKnob.setFromTypedText (trimLabel.getText().trim());
    // Emptied again because paint() draws the number. A notification here would run
    // applyTypedTrim() a second time, with empty text.
    trimLabel.setText ({}, juce::dontSendNotification);
}

void ReadoutPanel::applyTheme()
{
    trimLabel.setFont (theme.getFont (13.0f));
    // Transparent at rest, so the label is only a click target above the painted row; the colours
    // for editing are the visible ones.
    trimLabel.setColour (juce::Label::textColourId, juce::Colour (0x00000000));
    trimLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    trimLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    trimLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.getBackgroundColour().brighter (0.06f));
    trimLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.phosphorColour (0.3f));
    trimLabel.setColour (juce::Label::textWhenEditingColourId, theme.phosphorColour (0.85f));
}

void ReadoutPanel::themeChanged()
{
    applyTheme();
    repaint();
}

void ReadoutPanel::resized()
{
    // Local coordinates: the label's y of 124 is 204 in the drawing, around the TRIM baseline at
    // 216. The button moves down by 48 when extra rows exist, to 410 in the drawing, below their
    // last baseline at 399.
    trimKnob.setBounds (-4, 113, 56, 56);
    trimLabel.setBounds (101, 124, 52, 15);
    resetButton.setBounds (122, extraRows ? 330 : 282, 52, 20);
}

//==================================================================================================
juce::String ReadoutPanel::formatDb1 (float db)
{
    // -120 dB and below counts as no signal. From zero upwards a plus sign is added by hand, since
    // juce::String writes only the minus: 0 gives "+0.0 dB".
    if (db <= -120.0f)
        return "-- dB";
    return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String ReadoutPanel::formatDb3 (float db)
{
    if (db <= -120.0f)
        return "-- dB";
    return (db >= 0.0f ? "+" : "") + juce::String (db, 3) + " dB";
}

// The limits are exclusive: a clip depth of exactly 3.0 dB or a loudness of exactly -8.0 raises no
// alarm. Inactive readings never do, whatever values they hold.
bool ReadoutPanel::isAlarm (const Readings& r, AlarmRow row) noexcept
{
    if (! r.active)
        return false;
    switch (row)
    {
        case clipDepthAlarm:   return r.clipDepth > 3.0f;
        case truePeakMaxAlarm: return r.truePeakMax > 0.0f;
        case lufsAlarm:        return r.lufsIntegrated > -8.0f;
    }
    return false;
}

bool ReadoutPanel::lampLit (const Readings& r) noexcept
{
    return isAlarm (r, clipDepthAlarm) || isAlarm (r, truePeakMaxAlarm) || isAlarm (r, lufsAlarm);
}

// The area to invalidate for one text row, with 14 units to spare above and below. For baseline
// 135 and font height 13 it runs from 108 to 154. That is taller than the row spacing, so
// neighbouring bands overlap and one change can redraw the rows beside it. drawReadoutRow()
// computes the same band for its clip test; change both together.
juce::Rectangle<int> ReadoutPanel::rowBand (float baseline, float fontHeight, int width) noexcept
{
    const auto top = (int) std::floor (baseline - fontHeight - 14.0f);
    const auto bottom = (int) std::ceil (baseline + 0.35f * fontHeight + 14.0f);
    return { (int) originX, top, width, bottom - top };
}

// Returns the items in a fixed order, because setReadings() compares two of these lists by
// position. A key must contain everything that alters the look of its row, otherwise a change
// stays undrawn.
std::vector<ReadoutPanel::Item> ReadoutPanel::formatReadings (const Readings& r) const
{
    const auto h13 = theme.getFont (13.0f).getHeight(), h18 = theme.getBoldFont (18.0f).getHeight();
    const auto h11 = theme.getFont (11.0f).getHeight();
    const auto w = getWidth();
    // The alarm state belongs in the key since it can flip while the text stays the same: a true
    // peak maximum going from 0 to 0.0004 reads "+0.000 dB" both times, but only the second is
    // drawn brighter.
    const auto alarmKey = [&] (const juce::String& text, AlarmRow row) { return text + (isAlarm (r, row) ? "|alarm" : "|ok"); };

    // The baselines are those of the values in paint(), so LUFS-I uses 309 and not its label's
    // 301. The match key starts with D or M because the row's label changes too, and its last
    // field marks it as animated. The lamp area leaves 2 units around the 32-unit glow image.
    std::vector<Item> items {
        { formatDb1 (r.peakIn), rowBand (135, h13, w) },
        { alarmKey (juce::String (r.clipDepth, 1) + " dB", clipDepthAlarm), rowBand (156, h13, w) },
        { juce::String (r.clipPercent, 1) + " %", rowBand (177, h13, w) },
        { juce::String (r.trim + 0.0f, 1) + " dB", rowBand (216, h13, w) },
        { formatDb3 (r.truePeak), rowBand (238, h13, w) },
        { alarmKey (formatDb3 (r.truePeakMax), truePeakMaxAlarm), rowBand (263, h13, w) },
        { alarmKey (juce::String (r.lufsIntegrated, 1), lufsAlarm), rowBand (309, h18, w) },
        { (r.drift ? "D" : "M") + (r.matchValid ? (r.matchValue >= 0.0f ? "+" : "") + juce::String (r.matchValue, 1) : juce::String()),
          rowBand (326, h13, w), true },
        { juce::String (r.lra, 1) + " LU", rowBand (343, h13, w) },
        { juce::String (r.lfePeak, 1) + " dB", rowBand (377, h13, w) },
        { juce::String (r.clipBalanceFront, 1) + "/" + juce::String (r.clipBalanceSurround, 1) + "/" + juce::String (r.clipBalanceHeight, 1),
          rowBand (399, h11, w) },
        { lampLit (r) ? "on" : "off", { 477, 79, 36, 36 } } };
    return items;
}

void ReadoutPanel::setReadings (const Readings& next)
{
    const auto now = clock();
    const auto pulsing = now < matchPulseUntilMs;
    const auto same = [] (float a, float b) { return a == b; };   // a NaN never equals
    const auto& r = readings;
    // A quick test that avoids building strings when nothing moved. With a NaN it fails on every
    // call, and the text comparison below then decides, which still finds no change if the text is
    // equal.
    const auto unchanged = same (r.peakIn, next.peakIn) && same (r.clipDepth, next.clipDepth) && same (r.clipPercent, next.clipPercent)
                        && same (r.trim, next.trim) && same (r.truePeak, next.truePeak) && same (r.truePeakMax, next.truePeakMax)
                        && same (r.lufsIntegrated, next.lufsIntegrated) && same (r.lra, next.lra) && same (r.lfePeak, next.lfePeak)
                        && same (r.clipBalanceFront, next.clipBalanceFront) && same (r.clipBalanceSurround, next.clipBalanceSurround)
                        && same (r.clipBalanceHeight, next.clipBalanceHeight) && same (r.matchValue, next.matchValue)
                        && r.drift == next.drift && r.matchValid == next.matchValid && r.active == next.active;
    // Cleared before the early return, so the list describes the latest call only and is empty
    // when that call invalidated nothing.
    lastRepaints.clear();
    // wasPulsing allows one more pass after the pulse has ended. Without it the match row could
    // stay frozen in its last pulse colour.
    if (! pulsing && ! wasPulsing && unchanged)
        return;

    // The old texts must be built before readings is overwritten. Going from -3.21 to -3.24 stores
    // the new value but repaints nothing, as both read "-3.2 dB".
    const auto before = formatReadings (readings);
    const auto after = formatReadings (next);
    readings = next;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].key != before[i].key || (after[i].animated && (pulsing || wasPulsing)))
        {
            // From drawing to local coordinates: a band starting at y 108 is invalidated from y
            // 28.
            const auto area = after[i].area.translated (-(int) originX, -(int) originY);
            lastRepaints.push_back (area);
            repaint (area);
        }
    wasPulsing = pulsing;
}

void ReadoutPanel::startMatchPulse()
{
    // The pulse lasts two seconds. This repaint shows its first frame; the following ones come
    // from setReadings(), which invalidates the match row on each call while the pulse runs, so
    // their rate is the caller's.
    matchPulseUntilMs = clock() + 2000.0;
    repaint();
}

//==================================================================================================
void ReadoutPanel::drawValue (juce::Graphics& g, int cache, const juce::String& text, float x, float baseline,
                              juce::Colour colour, juce::Justification justification, const juce::Font& font)
{
    g.setFont (font);
    KlevDraw::drawGlowTextCached (g, glowCaches[(size_t) cache], text, x, baseline, 0.0f, colour, justification, 1);
}

// Label and value have separate baselines because the large LUFS-I number sits lower than its
// label.
void ReadoutPanel::drawReadoutRow (juce::Graphics& g, int cache, const juce::String& label, float labelX, float baseline,
                                   const juce::String& value, float valueBaseline, bool alarm, bool bold)
{
    const auto valueFont = bold ? theme.getBoldFont (18.0f) : theme.getFont (13.0f);
    const auto h = valueFont.getHeight();
    // Rows outside the area being repainted are skipped before any text work, which keeps a
    // one-row update cheap.
    const juce::Rectangle<float> band ((float) originX, std::floor (valueBaseline - h - 14.0f), (float) getWidth(),
                                       std::ceil (valueBaseline + 0.35f * h + 14.0f) - std::floor (valueBaseline - h - 14.0f));
    if (! g.clipRegionIntersects (band.toNearestInt()))
        return;

    g.setFont (theme.getFont (11.0f));
    g.setColour (theme.phosphorColour (0.4f));
    drawSpaced (g, label, labelX, baseline, 1.0f);
    drawValue (g, cache, value, valueRight, valueBaseline, theme.phosphorColour (alarm ? 0.95f : 0.7f), juce::Justification::right, valueFont);
}

// Unlit, the lamp is a plain dim dot. Lit, it is a sharp dot over a blurred bitmap that is built
// once and reused.
void ReadoutPanel::drawLamp (juce::Graphics& g)
{
    if (! lampLit (readings))
    {
        g.setColour (theme.phosphorColour (0.3f));
        g.fillEllipse (491.0f, 93.0f, 8.0f, 8.0f);
        return;
    }

    const auto colour = theme.phosphorColour (0.7f);
    const auto scale = pixelScaleOf (g);
    // The bitmap depends on the colour and the pixel scale, so both go into the key: a theme
    // change or a move to a display with another scale rebuilds it. The null test covers the first
    // use.
    auto key = fnv1a (14695981039346656037ull, &colour, sizeof (colour));
    key = fnv1a (key, &scale, sizeof (scale));
    if (lampGlow.key != key || lampGlow.composite.isNull())
    {
        // Rendered in physical pixels to stay crisp: 32 units at scale 2 make a 64-pixel image,
        // with the dot 16 pixels wide from pixel 24. At least one pixel is kept, as an image needs
        // a size.
        const auto size = juce::jmax (1, juce::roundToInt (32.0f * scale));
        const auto dot = [&] (float alpha, float sigma)
        {
            juce::Image image (juce::Image::ARGB, size, size, true);
            {
                // The inner block destroys the Graphics before the blur works on the same image,
                // so that drawing has finished by then.
                juce::Graphics ig (image);
                ig.setColour (colour.withAlpha (alpha));
                ig.fillEllipse ((16.0f - 4.0f) * scale, (16.0f - 4.0f) * scale, 8.0f * scale, 8.0f * scale);
            }
            PhosphorGlow::blurImage (image, sigma * scale);
            return image;
        };
        // Two layers: the wide, fainter blur is the base and the tighter, stronger one is drawn
        // over it.
        lampGlow.composite = dot (0.65f, 4.5f);
        {
            juce::Graphics cg (lampGlow.composite);
            cg.drawImageAt (dot (0.8f, 1.5f), 0, 0);
        }
        lampGlow.key = key;
        lampGlow.scale = scale;
    }
    // The image is centred on (495, 97), the centre of the dot drawn next and of the lamp's hover
    // circle.
    g.drawImage (lampGlow.composite, { 479.0f, 81.0f, 32.0f, 32.0f });
    g.setColour (colour);
    g.fillEllipse (491.0f, 93.0f, 8.0f, 8.0f);
}

void ReadoutPanel::paint (juce::Graphics& g)
{
    // Everything below is drawn in the shared coordinates; the transform brings (450, 80) to the
    // panel's corner.
    g.addTransform (juce::AffineTransform::translation (-originX, -originY));
    const auto now = clock();
    const auto t = (float) (now / 1000.0);
    const auto& r = readings;

    {
        const auto font = theme.getFont (10.0f);
        g.setFont (font);
        g.setColour (theme.phosphorColour (0.4f));
        const auto width = TrackedText::width ("READOUT", font, 3.0f);
        drawSpaced (g, "READOUT", 535.0f - width / 2.0f, 100.0f, 3.0f);
    }
    drawLamp (g);

    // Each text and value baseline here has its twin in formatReadings(). A row moved only here
    // would be invalidated at its old place.
    drawReadoutRow (g, pkInCache, "PK IN", 455, 135, formatDb1 (r.peakIn), 135, false);
    drawReadoutRow (g, clipDepthCache, "CLIP DEPTH", 455, 156, juce::String (r.clipDepth, 1) + " dB", 156, isAlarm (r, clipDepthAlarm));
    drawReadoutRow (g, clipPercentCache, "CLIP %", 455, 177, juce::String (r.clipPercent, 1) + " %", 177, false);

    const float dashes[] { 3.0f, 3.0f };
    g.setColour (theme.phosphorColour (0.18f));
    g.drawDashedLine ({ 450.0f, 187.0f, 635.0f, 187.0f }, dashes, 2, 0.8f);

    drawReadoutRow (g, trimCache, "TRIM", 504, 216, juce::String (r.trim + 0.0f, 1) + " dB", 216, false);
    drawReadoutRow (g, tpCache, "TP", 504, 238, formatDb3 (r.truePeak), 238, false);
    drawReadoutRow (g, tpMaxCache, "TP MAX", 455, 263, formatDb3 (r.truePeakMax), 263, isAlarm (r, truePeakMaxAlarm));

    g.setColour (theme.phosphorColour (0.18f));
    g.drawDashedLine ({ 450.0f, 277.0f, 635.0f, 277.0f }, dashes, 2, 0.8f);

    drawReadoutRow (g, lufsCache, "LUFS-I", 455, 301, juce::String (r.lufsIntegrated, 1), 309, isAlarm (r, lufsAlarm), true);

    {
        const auto pulsing = now < matchPulseUntilMs;
        // Two cycles a second, between 0.4 and 1.0: at t = 0.125 the sine is 1 and the factor 1.0,
        // at t = 0.375 it is -1 and the factor 0.4. Label and value share the factor and so pulse
        // together.
        const auto pulse = 0.7f + 0.3f * std::sin (4.0f * juce::MathConstants<float>::pi * t);
        const auto labelColour = pulsing ? theme.phosphorColour (0.85f).withMultipliedAlpha (pulse) : theme.phosphorColour (0.4f);
        const auto valueColour = pulsing ? theme.phosphorColour (0.85f).withMultipliedAlpha (pulse) : theme.phosphorColour (0.7f);
        g.setFont (theme.getFont (11.0f));
        g.setColour (labelColour);
        drawSpaced (g, (r.drift ? "DRIFT " : "MATCH ") + triangle, 455.0f, 326.0f, 1.0f);
        // Without a valid match the label stands alone; the key in formatReadings() likewise
        // leaves the number out.
        if (r.matchValid)
            drawValue (g, matchCache, (r.matchValue >= 0.0f ? "+" : "") + juce::String (r.matchValue, 1), valueRight, 326.0f,
                       valueColour, juce::Justification::right, theme.getFont (13.0f));
    }

    drawReadoutRow (g, lraCache, "LRA", 455, 343, juce::String (r.lra, 1) + " LU", 343, false);

    if (extraRows)
    {
        g.setColour (theme.phosphorColour (0.18f));
        g.drawLine (450.0f, 359.0f, 635.0f, 359.0f, 0.5f);
        if (hasLfeRow)
        {
            drawReadoutRow (g, lfeCache, "LFE PEAK", 455, 377, juce::String (r.lfePeak, 1) + " dB", 377, false);
            KlevDraw::fillGlowCircleCached (g, lfeDotGlow, { 516.0f, 373.0f }, 3.0f, theme.phosphorColour (0.95f), 1);
        }
        if (hasClipBalanceRow)
        {
            const auto small = theme.getFont (11.0f);
            g.setFont (small);
            g.setColour (theme.phosphorColour (0.4f));
            drawSpaced (g, "CLIP BAL", 455.0f, 399.0f, 1.0f);
            // Draws a letter with its value 10 units to the right. The groups start 33 units
            // apart, and a single "%" at the right edge serves them all.
            const auto group = [&] (const char* letter, float x, int cache, float value)
            {
                g.setFont (small);
                g.setColour (theme.phosphorColour (0.3f));
                g.drawSingleLineText (letter, juce::roundToInt (x), 399);
                drawValue (g, cache, juce::String (value, 1), x + 10.0f, 399.0f, theme.phosphorColour (0.7f), juce::Justification::left, small);
            };
            group ("F", 516.0f, frontCache, r.clipBalanceFront);
            group ("S", 549.0f, surroundCache, r.clipBalanceSurround);
            if (hasHeightGroup)
                group ("H", 582.0f, heightCache, r.clipBalanceHeight);
            drawValue (g, percentCache, "%", valueRight, 399.0f, theme.phosphorColour (0.7f), juce::Justification::right, small);
        }
    }
}

//==================================================================================================
ReadoutPanel::Zone ReadoutPanel::hoverZoneAt (juce::Point<float> p) const noexcept
{
    // Takes a point in drawing coordinates. The lamp comes first because its circle, y 89 to 105,
    // lies inside the title's band; the other zones ignore x. Gaps between bands, such as y = 141,
    // give noZone.
    const auto y = p.y;
    if (p.getDistanceFrom ({ 495.0f, 97.0f }) <= 8.0f) return lampZone;
    if (y > 88 && y < 108)   return titleZone;
    if (y > 121 && y < 140)  return pkInZone;
    if (y > 142 && y < 161)  return clipDepthZone;
    if (y > 163 && y < 182)  return clipPercentZone;
    if (y > 202 && y < 221)  return trimZone;
    if (y > 224 && y < 243)  return tpZone;
    if (y > 249 && y < 268)  return tpMaxZone;
    if (y > 285 && y < 315)  return lufsZone;
    // The lower bound is inclusive where zones touch, so y = 315 belongs to the match row and no
    // point between the two is lost.
    if (y >= 315 && y < 331) return matchZone;
    if (y >= 331 && y < 348) return lraZone;
    if (extraRows && hasLfeRow && y > 363 && y < 382) return lfeZone;
    if (extraRows && hasClipBalanceRow && y > 385 && y < 404 && (! hasLfeRow || y >= 382)) return clipBalanceZone;
    return noZone;
}

juce::String ReadoutPanel::helpTextForZone (Zone zone) const
{
    const auto& r = readings;
    // Rows in alarm explain the alarm instead of the reading. The state is read at the moment of
    // the call, so a text already shown changes only with the next mouse move.
    switch (zone)
    {
        case lampZone:        return lampLit (r) ? HelpText::klevAlarmActive : HelpText::klevAlarm;
        case titleZone:       return HelpText::klevReadout;
        case pkInZone:        return HelpText::klevPkIn;
        case clipDepthZone:   return isAlarm (r, clipDepthAlarm) ? HelpText::klevAlarmClipDepth : HelpText::klevClipDepth;
        case clipPercentZone: return HelpText::klevClipPercent;
        case trimZone:        return HelpText::klevTrimReadout;
        case tpZone:          return HelpText::klevTp;
        case tpMaxZone:       return isAlarm (r, truePeakMaxAlarm) ? HelpText::klevAlarmTpMax : HelpText::klevTpMax;
        case lufsZone:        return isAlarm (r, lufsAlarm) ? HelpText::klevAlarmLufs : HelpText::klevLufsI;
        case matchZone:       return r.drift ? HelpText::klevDrift : HelpText::klevMatchValue;
        case lraZone:         return HelpText::klevLra;
        case lfeZone:         return HelpText::klevLfePeak;
        case clipBalanceZone: return HelpText::klevClipBalance;
        case noZone:          break;
    }
    return {};
}

void ReadoutPanel::mouseMove (const juce::MouseEvent& e)
{
    // The event is local, so the origin is added before the lookup: (45, 17) becomes (495, 97),
    // the middle of the lamp. Over a gap the text is empty, which replaces the previous row's
    // help.
    if (onHoverText)
        onHoverText (helpTextForZone (hoverZoneAt (e.position + juce::Point<float> (originX, originY))));
}

void ReadoutPanel::mouseExit (const juce::MouseEvent&)
{
    // An empty text on leaving, so that the last row's help does not linger.
    if (onHoverText)
        onHoverText ({});
}
