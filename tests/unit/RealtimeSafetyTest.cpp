/*
 * Runs a prepared processor through blocks of each size from 1 up to the prepared size while its
 * parameters move, and expects no allocation on the calling thread inside processBlock. The
 * counter is read directly before and after that call, so whatever the parameter writes and the
 * buffer set-up allocate stays out of the sum. The test repeats this in float and double, on a
 * stereo and a twelve-channel layout.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
template <typename Sample>
long allocationsWhileProcessing (PluginProcessor& processor, int preparedSize, int channels)
{
    juce::AudioBuffer<Sample> block (channels, preparedSize);
    juce::MidiBuffer midi;
    juce::Random random (11);
    long allocations = 0;

    for (int size = 1; size <= preparedSize; ++size)
    {
        // Automation between blocks keeps the smoothers and the ramps moving.
        setPlainValue (processor, ParamIDs::gain, (float) (size % 24) - 12.0f);
        setPlainValue (processor, ParamIDs::drive, (float) (size % 18));
        setPlainValue (processor, ParamIDs::klevTrim, (float) (size % 7));
        // The two switches flip at different periods, so their on and off states overlap in
        // different ways. Bypass is on for sizes 97 to 193, and q73In is off for sizes 61 to 121.
        setPlainValue (processor, ParamIDs::bypass, (size / 97) % 2 == 1 ? 1.0f : 0.0f);
        setPlainValue (processor, ParamIDs::q73In, (size / 61) % 2 == 1 ? 0.0f : 1.0f);

        // The last argument keeps the memory allocated for preparedSize, so shrinking the block to
        // size changes only its length.
        block.setSize (channels, size, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                block.setSample (ch, i, (Sample) (random.nextFloat() - 0.5f));

        const auto before = allocationsOnThisThread();
        processor.processBlock (block, midi);
        allocations += allocationsOnThisThread() - before;
    }
    return allocations;
}
} // namespace

TEST (RealtimeSafety, ProcessingNeverAllocatesAfterPreparation)
{
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create7point1point4() })
    {
        auto processor = makePreparedProcessor (48000.0, 512, layout);

        const auto channels = layout.size();
        EXPECT_EQ (allocationsWhileProcessing<float> (*processor, 512, channels), 0) << layout.getDescription();
        EXPECT_EQ (allocationsWhileProcessing<double> (*processor, 512, channels), 0) << layout.getDescription();
    }
}
