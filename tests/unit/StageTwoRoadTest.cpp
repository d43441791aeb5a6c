#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (StageTwoRoad, DriveReachesEveryFullRangeChannelAndNeverRaisesAnLfe)
{
    juce::AudioChannelSet sixteen = juce::AudioChannelSet::create7point1point4();
    sixteen.addChannel (juce::AudioChannelSet::LFE2);
    sixteen.addChannel (juce::AudioChannelSet::wideLeft);
    sixteen.addChannel (juce::AudioChannelSet::wideRight);
    sixteen.addChannel (juce::AudioChannelSet::topMiddle);
    ASSERT_EQ (sixteen.size(), 16);

    for (const auto& layout : { juce::AudioChannelSet::create5point1(), sixteen })
    {
        auto processor = makePreparedProcessor (48000.0, 480, layout);
        setPlainValue (*processor, ParamIDs::q73In, 0.0f);    // stage 2 alone
        setPlainValue (*processor, ParamIDs::drive, 12.0f);

        const auto channels = layout.size();
        juce::AudioBuffer<double> block (channels, 480);
        juce::MidiBuffer midi;
        std::vector<double> peaks ((size_t) channels, 0.0);
        for (int round = 0; round < 100; ++round)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 480; ++i)
                    block.setSample (ch, i, 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (round * 480 + i) / 48000.0));
            processor->processBlock (block, midi);
            if (round > 50)
                for (int ch = 0; ch < channels; ++ch)
                    peaks[(size_t) ch] = std::max (peaks[(size_t) ch], (double) block.getMagnitude (ch, 0, 480));
        }

        const auto& lfe = processor->channelSplit.lfe;
        for (int ch = 0; ch < channels; ++ch)
        {
            SCOPED_TRACE (layout.getDescription() + " channel " + juce::String (ch));
            if (std::find (lfe.begin(), lfe.end(), ch) != lfe.end())
                EXPECT_LE (peaks[(size_t) ch], 0.25 + 1e-6);     // never driven, never raised
            else
                EXPECT_GT (peaks[(size_t) ch], 0.5);             // 12 dB of Drive reached it
        }
    }
}

TEST (StageTwoRoad, TheReadoutsMeasureWhatTheClipperDid)
{
    auto processor = makePreparedProcessor (48000.0, 480);
    setPlainValue (*processor, ParamIDs::q73In, 0.0f);
    setPlainValue (*processor, ParamIDs::drive, 12.0f);

    juce::AudioBuffer<double> block (2, 480);
    juce::MidiBuffer midi;
    for (int round = 0; round < 400; ++round)   // 4 s
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                block.setSample (ch, i, 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (round * 480 + i) / 48000.0));
        processor->processBlock (block, midi);
    }

    const auto& readout = processor->readoutMeter;
    EXPECT_GT (readout.getClipPercent(), 1.0f);
    EXPECT_GT (readout.getClipDepthHeld(), 1.0f);
    EXPECT_GT (readout.integratedLoudness(), -20.0f);
    EXPECT_LT (readout.integratedLoudness(), 0.0f);

    // What the editor polls follows the meter.
    const auto& published = processor->readouts;
    EXPECT_FLOAT_EQ (published.lufsIntegrated.load(), readout.integratedLoudness());
    EXPECT_FLOAT_EQ (published.clipPercent.load(), (float) readout.getClipPercent());
    EXPECT_TRUE (published.hasIntegrated.load());
    EXPECT_GT (published.truePeakMaxDb.load(), -6.0f);
    EXPECT_FLOAT_EQ (published.clipBalanceFront.load() + published.clipBalanceSurround.load() + published.clipBalanceHeight.load(),
                     readout.clipBalance (0) + readout.clipBalance (1) + readout.clipBalance (2));
}
