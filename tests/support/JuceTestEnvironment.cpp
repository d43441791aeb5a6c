#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The test process's main thread is JUCE's message thread, as it is in a host, so a state load
// seeds the A/B slots at once instead of deferring them to a message nobody dispatches.
namespace
{
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override    { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
