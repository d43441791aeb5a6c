#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The unit-test process's main thread is JUCE's message thread, as it is in a host.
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
