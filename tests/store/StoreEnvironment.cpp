#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The store's process-wide environment. The bank root follows XDG_DATA_HOME and is fixed at its
// first use, so a store test run outside CTest's test home would write into the developer's own
// bank: refuse to start unless every folder the store may touch lies below the test home.
namespace
{
bool below (const char* variable, const char* home)
{
    const auto* value = std::getenv (variable);
    return value != nullptr && std::strncmp (value, home, std::strlen (home)) == 0;
}

struct StoreEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        const auto* home = std::getenv ("VELLORAN_STORE_TEST_HOME");
        if (home == nullptr || *home != '/' || ! below ("HOME", home) || ! below ("XDG_DATA_HOME", home)
            || ! below ("XDG_CONFIG_HOME", home) || ! below ("XDG_DATA_DIRS", home))
        {
            std::fprintf (stderr, "Store tests run through ctest, which gives them a home of their own.\n");
            std::exit (2);
        }

        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { initialiser.reset(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new StoreEnvironment);
} // namespace
