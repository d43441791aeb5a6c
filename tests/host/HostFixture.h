#pragma once

// Shared set-up of the host-path tests: the built bundle, the message thread, and a fixture that
// loads a fresh instance of the plug-in for every test.

#include <HostKit.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace hosttest
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    inline juce::File bundle()
    {
        return juce::File (juce::CharPointer_UTF8 (VELLORAN_BUNDLE_PATH));
    }

    inline std::string text (const juce::String& s) { return s.toStdString(); }

    class HostedPlugin : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            plugin = load();
            ASSERT_NE (plugin, nullptr);
        }

        void TearDown() override
        {
            plugin.reset();
        }

        static std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto instance = HostKit::loadPlugin (bundle(), sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << text (error);
            return instance;
        }

        juce::AudioProcessorParameter& parameter (int index) const
        {
            const auto& parameters = plugin->getParameters();

            if (! juce::isPositiveAndBelow (index, parameters.size()))
                throw std::out_of_range ("the plug-in has no parameter " + std::to_string (index));

            return *parameters[index];
        }

        void prepare (double rate = sampleRate, int block = blockSize)
        {
            plugin->setNonRealtime (true);
            plugin->prepareToPlay (rate, block);
        }

        // One block of silence: parameter changes a host makes between blocks reach the
        // processor with the next block.
        void runSilentBlock()
        {
            juce::AudioBuffer<float> silence (juce::jmax (1, plugin->getTotalNumOutputChannels()), blockSize);
            silence.clear();
            HostKit::processInBlocks (*plugin, silence, blockSize);
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}
