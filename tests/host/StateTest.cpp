// A host's saved project: what one instance saves, a new instance restores completely, and bytes
// that are no state of ours change nothing.

#include "HostFixture.h"

namespace
{
    using hosttest::blockSize;
    using hosttest::sampleRate;

    class HostState : public hosttest::HostedPlugin
    {
    protected:
        static juce::MemoryBlock saveOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            return state;
        }
    };

    TEST_F (HostState, ANewInstanceRestoresTheWholeState)
    {
        const std::pair<int, float> settings[] { { 0, 0.625f }, { 5, 0.5f }, { 8, 0.6f }, { 9, 0.0f }, { 10, 0.1f }, { 14, 0.0f } };
        for (const auto& [index, position] : settings)
            parameter (index).setValue (position);
        prepare();
        runSilentBlock();

        const auto saved = saveOf (*plugin);
        ASSERT_GT (saved.getSize(), 0u);

        auto restored = load();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        // Every parameter, EXTRA value, the loaded-preset record and the baseline come back: the
        // restored instance saves exactly what the first one saves once it has taken the same
        // state (a load records the Key Link switch, which a fresh instance had not written yet).
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveOf (*restored), saveOf (*plugin));
        for (const auto& [index, position] : settings)
            EXPECT_NEAR (restored->getParameters()[index]->getValue(), position, 1e-4f) << index;
    }

    TEST_F (HostState, BytesThatAreNoStateOfOursChangeNothing)
    {
        parameter (0).setValue (0.25f);
        const auto before = saveOf (*plugin);

        juce::Random random (99);
        for (int round = 0; round < 50; ++round)
        {
            juce::MemoryBlock garbage ((size_t) random.nextInt (4096) + 1);
            for (size_t i = 0; i < garbage.getSize(); ++i)
                garbage[i] = (char) random.nextInt (256);
            plugin->setStateInformation (garbage.getData(), (int) garbage.getSize());
        }

        EXPECT_EQ (saveOf (*plugin), before);
    }
}
