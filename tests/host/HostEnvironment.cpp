// The hosting code needs a message thread: the test runner's main thread becomes it for the whole
// run, and every plug-in instance is gone before it shuts down.

#include "HostFixture.h"

namespace
{
    class JuceEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp() override    { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    [[maybe_unused]] ::testing::Environment* const juceEnvironment =
        ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}
