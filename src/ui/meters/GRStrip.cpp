/*
 * Records one gain reduction sample per tick in a ring buffer and draws it as a filled curve that
 * scrolls left, with grid, range buttons and markers on top. tick is the one writer of the ring:
 * it stores the provider's sample, ages the markers and decides whether a repaint is worth it;
 * paint reads the ring back through sampleAtColumn. Drawing and clicking share geometry, so a
 * button is hit where it is drawn. A marker stores the column it was set on and its age, and
 * column minus age gives where it stands now.
 */
#include "GRStrip.h"

#include "shared/HelpText.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };

// The strip's lines are all one pixel wide and run along an axis: filled as rectangles they
// look the same as stroked lines and cost a fraction (a stroked dash is a path of its own).
void fillDashedLine (juce::Graphics& g, float x0, float y0, float x1, float y1)
{
    // One dash every 8 pixels, the last cut at the end: over 18 pixels they cover 0 to 3, 8 to 11
    // and 16 to 18. The start must lie before the end, or nothing is drawn.
    constexpr float dash = 3.0f, gap = 5.0f;
    const auto horizontal = y0 == y1;
    const auto from = horizontal ? x0 : y0, to = horizontal ? x1 : y1;
    for (auto p = from; p < to; p += dash + gap)
    {
        const auto length = juce::jmin (dash, to - p);
        if (horizontal)
            g.fillRect (p, y0 - 0.5f, length, 1.0f);
        else
            g.fillRect (x0 - 0.5f, p, 1.0f, length);
    }
}

void fillVerticalLine (juce::Graphics& g, float x, float ya, float yb)
{
    g.fillRect (x - 0.5f, juce::jmin (ya, yb), 1.0f, std::abs (yb - ya));
}
} // namespace

GRStrip::GRStrip (PhosphorTheme& themeToUse) : theme (themeToUse)
{
    theme.addListener (this);
    // An opaque component must cover all of its area itself, which is why paint fills the
    // background before anything else, even ahead of its early return.
    setOpaque (true);
    markers.reserve (maxMarkers);
    startTimerHz (30);
}

GRStrip::~GRStrip()
{
    stopTimer();
    theme.removeListener (this);
}

void GRStrip::setMaxRangeDb (int db)
{
    // The strict comparison keeps the earlier entry on a tie: -5 is as far from -4 as from -6 and
    // gives -4, and -10 gives -8. onRangeChanged is left alone here; a click on a button is what
    // calls it.
    int best = 0;
    for (int i = 1; i < (int) rangeTableDb.size(); ++i)
        if (std::abs (rangeTableDb[(size_t) i] - db) < std::abs (rangeTableDb[(size_t) best] - db))
            best = i;
    if (best != rangeIndex)
    {
        rangeIndex = best;
        repaint();
    }
}

void GRStrip::setPaused (bool shouldPause)
{
    if (shouldPause == paused)
        return;
    paused = shouldPause;
    // tick goes on recording while paused, so the picture is out of date by the time painting
    // resumes.
    if (! paused)
        repaint();
}

GRStrip::Sample GRStrip::sampleAtColumn (int column) const noexcept
{
    // writeIndex is the slot to be overwritten next, hence the oldest sample. With writeIndex at
    // 5, column 0 reads slot 5 and column 179 reads slot 184 % 180 = 4, the one written last. The
    // column must not be negative.
    return history[(size_t) ((writeIndex + column) % historyLength)];
}

//==================================================================================================
GRStrip::Geometry GRStrip::geometry() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    Geometry g;
    g.plot = juce::Rectangle<float>::leftTopRightBottom (30.0f, 25.0f, w - 10.0f, h - 5.0f);
    g.minusButton = { w - 124.0f, 5.5f, 14.0f, 14.0f };
    g.rangeBox = { w - 106.0f, 5.5f, 28.0f, 14.0f };
    g.plusButton = { w - 74.0f, 5.5f, 14.0f, 14.0f };
    return g;
}

float GRStrip::Geometry::yFor (float db, float range) const noexcept
{
    // Both values are normally negative, so their ratio is positive: -3 dB on a -12 range lies a
    // quarter of the way down. A value above 0 dB or deeper than the range sticks to an edge.
    return plot.getY() + juce::jlimit (0.0f, 1.0f, db / range) * plot.getHeight();
}

float GRStrip::Geometry::xForColumn (int column) const noexcept
{
    // Divides by 179 since 180 columns have 179 gaps; column 179 then lands on the right edge.
    return plot.getX() + (float) column * plot.getWidth() / (float) (historyLength - 1);
}

//==================================================================================================
bool GRStrip::tick()
{
    // Recorded before the pause check below, so no gap opens in the history while painting is off.
    // Without a provider the sample is 0 dB.
    const auto s = provider ? provider() : Sample {};
    history[(size_t) writeIndex] = s;
    writeIndex = (writeIndex + 1) % historyLength;

    // A NaN never equals, so it counts as a change.
    const auto same = s.gainReductionDb == lastSample.gainReductionDb && s.peakGainReductionDb == lastSample.peakGainReductionDb;
    // Counts ticks since the last change and stops at 181, so it cannot overflow. A change has to
    // scroll across all 180 columns before the picture is steady, so painting goes on until the
    // count passes historyLength.
    unchangedTicks = same ? juce::jmin (unchangedTicks + 1, historyLength + 1) : 0;
    lastSample = s;

    // Read before the removal, so the tick that drops the last marker still repaints and wipes it
    // off.
    const auto hadMarkers = ! markers.empty();
    for (auto& marker : markers)
        ++marker.age;
    // A marker lives until its age exceeds its column: one set at 179 goes on the 180th tick, one
    // set at column 0 on the next.
    markers.erase (std::remove_if (markers.begin(), markers.end(), [] (const Marker& m) { return m.column < m.age; }), markers.end());

    if (paused || ! (hadMarkers || unchangedTicks <= historyLength))
        return false;
    repaint();
    return true;
}

//==================================================================================================
void GRStrip::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto& plot = geo.plot;
    const auto range = (float) getRangeDb();
    const auto level = [this] (float l) { return theme.phosphorColour (l); };

    g.fillAll (theme.getBackgroundColour());
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;   // narrower or lower than its margins: nothing fits

    g.setColour (level (0.3f));
    g.setFont (theme.getFont (10.0f));
    g.drawText ("GAIN REDUCTION", juce::Rectangle<float> (plot.getX(), 0.0f, 200.0f, 25.0f), juce::Justification::centredLeft, false);
    g.setFont (theme.getFont (9.0f));
    g.drawText ("-3s", juce::Rectangle<float> (plot.getX() + plot.getWidth() / 2.0f - 10.0f, 0.0f, 30.0f, 25.0f), juce::Justification::bottomRight, false);
    g.drawText ("NOW", juce::Rectangle<float> (plot.getRight() - 30.0f, 0.0f, 30.0f, 25.0f), juce::Justification::bottomRight, false);

    const auto drawButton = [&] (juce::Rectangle<float> box, const juce::String& text, bool enabled, bool hovered)
    {
        const auto outline = ! enabled ? 0.18f : hovered ? 0.7f : 0.18f;
        const auto ink = ! enabled ? 0.18f : hovered ? 0.7f : 0.3f;
        g.setColour (level (outline));
        g.drawRect (box, 1.0f);
        g.setColour (level (ink));
        g.setFont (theme.getFont (10.0f));
        g.drawText (text, box.toNearestInt(), juce::Justification::centred, false);
    };
    // The minus button moves towards the deeper ranges, the plus button towards -4; the two
    // conditions mirror those in mouseDown.
    drawButton (geo.minusButton, minusSign, rangeIndex <= 2, hoveredButton == 1);
    drawButton (geo.plusButton, "+", rangeIndex > 0, hoveredButton == 2);
    g.setColour (level (0.7f));
    g.setFont (theme.getFont (10.0f));
    g.drawText (juce::String (getRangeDb()), geo.rangeBox.toNearestInt(), juce::Justification::centred, false);

    // Grid: about four steps of whole decibels over the range.
    {
        const auto r = std::abs (getRangeDb());
        // Rounded up so that no range gets more than four steps: 12 gives 3, 8 and 6 give 2, 4
        // gives 1.
        const auto step = juce::jmax (1, (r + 3) / 4);
        g.setFont (theme.getFont (9.0f));
        for (int i = 0; i <= r / step; ++i)
        {
            const auto v = -i * step;
            const auto y = geo.yFor ((float) v, range);
            g.setColour (level (v == 0 ? 0.3f : 0.18f));
            fillDashedLine (g, plot.getX(), y, plot.getRight(), y);
            g.setColour (level (0.4f));
            g.drawText (juce::String (v), juce::Rectangle<float> (0.0f, y - 6.0f, 27.0f, 12.0f), juce::Justification::centredRight, false);
        }
    }

    // History, oldest on the left.
    {
        juce::Path area;
        area.startNewSubPath (plot.getX(), plot.getY());
        for (int j = 0; j < historyLength; ++j)
            area.lineTo (geo.xForColumn (j), geo.yFor (sampleAtColumn (j).gainReductionDb, range));
        area.lineTo (plot.getRight(), plot.getY());
        area.closeSubPath();
        g.setColour (level (0.55f).withAlpha (0.4f));
        g.fillPath (area);

        g.setColour (level (0.85f));
        for (int j = 0; j < historyLength; ++j)
            if (const auto s = sampleAtColumn (j); s.peakGainReductionDb < s.gainReductionDb)
            {
                const auto x = geo.xForColumn (j);
                fillVerticalLine (g, x, geo.yFor (s.gainReductionDb, range), geo.yFor (s.peakGainReductionDb, range));
            }
    }

    g.setColour (level (0.3f));
    fillDashedLine (g, plot.getRight(), plot.getY(), plot.getRight(), plot.getBottom());

    // Markers, their labels stacked so that none covers another.
    const auto font = theme.getFont (10.0f);
    g.setFont (font);
    std::array<juce::Rectangle<float>, maxMarkers> placed;
    int numPlaced = 0;
    for (const auto& marker : markers)
    {
        const auto d = marker.column - marker.age;
        if (d < 0 || d >= historyLength)
            continue;
        const auto x = geo.xForColumn (d);
        g.setColour (level (0.7f).withAlpha (0.7f));
        fillVerticalLine (g, x, plot.getY(), plot.getBottom());

        const auto text = juce::String (marker.valueDb, 1) + " dB";
        const auto width = font.getStringWidthFloat (text) + 10.0f, height = font.getHeight() + 4.0f;
        auto left = juce::jmin (juce::jmax (x - width / 2.0f, plot.getX()), plot.getRight() - width);
        auto top = juce::jmin (juce::jmax ((float) marker.y + 6.0f, plot.getY()), plot.getBottom() - height);
        juce::Rectangle<float> box (left, top, width, height);

        // Markers are walked from oldest to newest, so an older label keeps its place and a newer
        // one gives way.
        box = stackBelow (box, placed.data(), numPlaced, plot.getBottom());

        g.setColour (theme.getBackgroundColour().withAlpha (0.92f));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (level (0.7f));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
        g.setColour (level (0.85f));
        g.drawText (text, box.toNearestInt(), juce::Justification::centred, false);
        if (numPlaced < maxMarkers)
            placed[(size_t) numPlaced++] = box;
    }
}

juce::Rectangle<float> GRStrip::stackBelow (juce::Rectangle<float> box, const juce::Rectangle<float>* placed,
                                            int numPlaced, float plotBottom) noexcept
{
    // Bounded: a box only ever moves down, past at most every placed box once per pass.
    for (int pass = 0; pass < numPlaced + 4; ++pass)
    {
        bool moved = false;
        // Moving below one label can run into another already checked, so passes repeat until one
        // moves nothing.
        for (int i = 0; i < numPlaced; ++i)
            if (! box.isEmpty() && ! placed[i].isEmpty() && box.intersects (placed[i]))
            {
                box.setY (placed[i].getBottom() + 2.0f);
                moved = true;
                // Out of room: the box goes to the bottom edge and may overlap there, since
                // staying inside the plot comes first.
                if (box.getBottom() > plotBottom)
                    return box.withY (plotBottom - box.getHeight());
            }
        if (! moved)
            break;
    }
    return box;
}

//==================================================================================================
void GRStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    const auto p = e.position;

    if (geo.minusButton.contains (p) || geo.plusButton.contains (p))
    {
        const auto wider = geo.minusButton.contains (p);
        if (wider ? rangeIndex > 2 : rangeIndex <= 0)
            return;
        rangeIndex += wider ? 1 : -1;
        if (onRangeChanged)
            onRangeChanged (getRangeDb());
        repaint();
        return;
    }

    const auto x = (float) e.getPosition().x;
    const auto& plot = geo.plot;
    if (x < plot.getX() || x > plot.getRight() || plot.getWidth() <= 0.0f)
        return;   // a plot narrower than its margins takes no markers

    // The nearest column; the value is copied into the marker, so it stays fixed as the history
    // moves on. The click's height is not tested, as paint brings the label inside the plot.
    const auto column = juce::jlimit (0, historyLength - 1, juce::roundToInt ((x - plot.getX()) / plot.getWidth() * (float) (historyLength - 1)));
    if ((int) markers.size() >= maxMarkers)
        markers.erase (markers.begin());
    markers.push_back ({ column, 0, sampleAtColumn (column).peakGainReductionDb, e.getPosition().y });
    repaint();
}

void GRStrip::mouseMove (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    const auto button = geo.minusButton.contains (e.position) ? 1 : geo.plusButton.contains (e.position) ? 2 : 0;
    if (button != hoveredButton)
    {
        hoveredButton = button;
        repaint();
    }
}

void GRStrip::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText (HelpText::grHistory);
}

void GRStrip::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
    if (hoveredButton != 0)
    {
        hoveredButton = 0;
        repaint();
    }
}
