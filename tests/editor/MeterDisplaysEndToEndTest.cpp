// The meters mounted in the editor on a real processor that plays a programme: what the panels
// show after the editor's own timers have run is what the meter bank holds, in the panels' formats.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "shared/Identifiers.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Pink noise by Paul Kellet's economy filter over white noise, about -20 dBFS RMS per channel.
struct PinkNoise
{
    explicit PinkNoise (juce::int64 seed) : random (seed) {}
    juce::Random random;
    float b0 = 0, b1 = 0, b2 = 0;
    float next()
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        return 0.05f * (b0 + b1 + b2 + white * 0.1848f);
    }
};

struct MetersPlaying : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makePreparedProcessor (sampleRate, blockSize);
    std::unique_ptr<PluginEditor> editor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;
    PinkNoise pink[2] { PinkNoise (7384), PinkNoise (1442) };

    MetersPlaying()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
        editor->setVisible (true);
        // An editor on no window counts as hidden, and a hidden window's meters pause: the watch
        // of the host window has its own tests on an X server.
        editor->stopTimer (PluginEditor::hostWindowTimer);
    }

    ~MetersPlaying() override { editor.reset(); }

    // Plays the seconds of programme in blocks, letting the editor's timers run in between as
    // they would beside a host's audio thread.
    void play (double seconds, bool sine)
    {
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                if (sine)
                {
                    const auto v = (float) (0.1 * std::sin (phase));   // -20 dBFS peak
                    phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                else
                {
                    buffer.setSample (0, i, pink[0].next());
                    buffer.setSample (1, i, pink[1].next());
                }
            }
            processor->processBlock (buffer, midi);
            if (b % 8 == 7)
                uitest::runMessages (5);
        }
        // The audio stops here, the meter bank holds still, and the displays catch up within
        // the quarter second in which the values still count as live.
        uitest::runMessages (120);
    }

    void expectPanelsShowTheMeterBank()
    {
        auto& meter = processor->loudnessMeter;
        const auto& panel = editor->meteringRegion.loudnessPanel;
        const auto& input = editor->meteringRegion.inputMeter;
        using P = LoudnessPanel;
        const std::pair<int, juce::String> rows[] {
            { P::peakOutRow, P::formatValue (meter.peakOutDb.load()) },
            { P::corrRow, P::formatCorrelation (meter.correlation.load()) },
            { P::grSlowRow, P::formatValue (-meter.grSlow.load()) },
            { P::grFastRow, P::formatValue (-meter.grFast.load()) },
            { P::grMaxRow, P::formatValue (-meter.grMax.load()) },
            { P::trimPeakRow, P::formatValue (meter.trimPeakDb.load()) },
            { P::tpMaxRow, P::formatValue (meter.truePeakMaxDb.load()) },
            { P::lufsIRow, P::formatValue (meter.lufsIntegrated.load()) },
            { P::matchRow, P::formatMatch (meter.getMatchOffset()) },
            { P::lufsSRow, P::formatValue (meter.lufsShortTerm.load()) },
            { P::lufsMRow, P::formatValue (meter.lufsMomentary.load()) },
            { P::lraRow, P::formatValue (meter.loudnessRange.load()) },
            { P::plrRow, P::formatValue (meter.getPeakToLoudness()) } };
        for (const auto& [row, text] : rows)
            EXPECT_EQ (panel.valueText (row), text) << "row " << row;
        EXPECT_EQ (input.shownPeakText (false), InputMeter::peakText (meter.inputPeakDb[0].load()));
        EXPECT_EQ (input.shownPeakText (true), InputMeter::peakText (meter.inputPeakDb[1].load()));
    }
};
} // namespace

TEST_F (MetersPlaying, TheDisplaysShowTheMeterValuesOfASineAndThenPinkNoise)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    auto& panel = editor->meteringRegion.loudnessPanel;

    play (3.0, true);
    expectPanelsShowTheMeterBank();
    EXPECT_EQ (editor->meteringRegion.inputMeter.shownPeakText (false), minus + "20.0");
    EXPECT_EQ (panel.valueText (LoudnessPanel::corrRow), "+1.00");   // both channels alike
    const auto sineMomentary = processor->loudnessMeter.lufsMomentary.load();
    EXPECT_GT (sineMomentary, -30.0f);   // live, not the floor
    EXPECT_LT (sineMomentary, -10.0f);

    // Louder pink noise, independent per channel, pushed into the ceiling.
    setPlainValue (*processor, ParamIDs::gain, 12.0f);
    play (3.0, false);
    expectPanelsShowTheMeterBank();
    EXPECT_NE (processor->loudnessMeter.lufsMomentary.load(), sineMomentary);
    EXPECT_LT (processor->loudnessMeter.correlation.load(), 0.5f);

    const auto& strip = editor->meteringRegion.grStrip;
    float deepest = 0.0f;
    for (int j = 0; j < GRStrip::historyLength; ++j)
        deepest = juce::jmin (deepest, strip.sampleAtColumn (j).gainReductionDb);
    EXPECT_LT (deepest, 0.0f);   // the strip drew the ride

    // The stage-2 readouts show what the readout meter published.
    const auto& shown = editor->readoutPanel.getReadings();
    const auto& published = processor->readouts;
    EXPECT_EQ (ReadoutPanel::formatDb3 (shown.truePeakMax), ReadoutPanel::formatDb3 (published.truePeakMaxDb.load()));
    EXPECT_EQ (juce::String (shown.lufsIntegrated, 1), juce::String (published.lufsIntegrated.load(), 1));
    EXPECT_GT (shown.lufsIntegrated, -40.0f);
    EXPECT_EQ (ReadoutPanel::formatDb1 (shown.peakIn), ReadoutPanel::formatDb1 (published.peakInHeldDb.load()));

    uitest::savePicture (uitest::snapshot (*editor), "editor-meters-amber.png");
    editor->mainTheme.setTheme (PhosphorThemeType::green);
    uitest::savePicture (uitest::snapshot (*editor), "editor-meters-green.png");

    // The offered match commits into TRIM once, and the knob and its text follow.
    ASSERT_TRUE (panel.isTrimCommitAvailable());
    const auto expected = PluginEditor::trimCommitCut (processor->loudnessMeter.getMatchOffset());
    const auto button = panel.commitButtonArea();
    panel.mouseDown (uitest::mouseEvent (panel, button.getCentre()));
    uitest::runMessages (60);
    const auto trim = uitest::plainValue (*processor, ParamIDs::trim);
    EXPECT_NEAR (trim, expected, 0.051f);
    EXPECT_EQ (panel.trimLabel.getText(), juce::String (panel.trimSlider.getValue(), 1));
    EXPECT_NEAR (panel.trimSlider.getValue(), trim, 1.0e-4);
}

TEST_F (MetersPlaying, ClicksOnTheMetersReachTheMeterBankAndTheStoredRange)
{
    play (1.0, true);
    auto& meter = processor->loudnessMeter;
    auto& region = editor->meteringRegion;
    auto& panel = region.loudnessPanel;
    ASSERT_GT (meter.truePeakMaxDb.load(), -30.0f);
    ASSERT_GT (meter.inputPeakDb[1].load(), -30.0f);

    // TP MAX and the right input bar reset their holds at once.
    const auto tpY = panel.rowTop (LoudnessPanel::tpMaxRow) + 11.0f;
    panel.mouseDown (uitest::mouseEvent (panel, { 100.0f, tpY }));
    panel.mouseUp (uitest::mouseEvent (panel, { 100.0f, tpY }));
    EXPECT_LE (meter.truePeakMaxDb.load(), -139.0f);
    region.inputMeter.mouseDown (uitest::mouseEvent (region.inputMeter, { 60.0f, 100.0f }));
    EXPECT_LE (meter.inputPeakDb[1].load(), -139.0f);
    EXPECT_GT (meter.inputPeakDb[0].load(), -30.0f);

    // The pill asks the audio thread for the full reset.
    const auto resetY = panel.rowTop (LoudnessPanel::resetRow) + 11.0f;
    panel.mouseDown (uitest::mouseEvent (panel, { 170.0f, resetY }));
    panel.mouseUp (uitest::mouseEvent (panel, { 170.0f, resetY }));
    EXPECT_TRUE (processor->meterBankResetRequest.load());

    // A range button stores the range as EXTRA and tells the host there is state to save.
    processor->stateChangedFlag = false;
    auto& strip = region.grStrip;
    strip.mouseDown (uitest::mouseEvent (strip, { (float) strip.getWidth() - 117.0f, 12.0f }));
    EXPECT_EQ (processor->getExtraString (StateKeys::grStripMaxRange), "-6");
    EXPECT_TRUE (processor->stateChangedFlag.load());
}

TEST (MeterDisplaysOpening, AStoredRangeOpensAsTheNearestRangeTheStripOffers)
{
    const struct { const char* stored; int shown; } cases[] { { "-7", -6 }, { "-100", -12 }, { "abc", -4 }, { "-12", -12 } };
    for (const auto& c : cases)
    {
        auto processor = makeVst3Processor();
        processor->setExtraValue (juce::String (c.stored), StateKeys::grStripMaxRange, StateKeys::extra);
        PluginEditor editor (*processor);
        EXPECT_EQ (editor.meteringRegion.grStrip.getRangeDb(), c.shown) << c.stored;
    }
}
