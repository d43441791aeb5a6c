// The built module's editor as a DAW sees it: opened through JUCE's VST3 hosting in a window of an
// X server with a 1920 x 1080 screen, at host scales 1 and 2, read back from the server as a
// picture, and opened and closed fifty times while another thread keeps processing audio.

#include "XScreen.h"

#include <HostEditorWindow.h>
#include <HostKit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File bundle() { return juce::File (juce::CharPointer_UTF8 (VELLORAN_BUNDLE_PATH)); }
juce::File picturesFolder() { return juce::File (juce::CharPointer_UTF8 (VELLORAN_PICTURES_DIR)); }

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The plug-in keeps processing on its own thread, as a host's audio thread would.
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& instance) : plugin (instance)
    {
        worker = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            while (! stop.load())
            {
                for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, (float) (0.3 * std::sin (phase)));
                {
                    // As JUCE's own players do: the processor's callback lock around each block.
                    const juce::ScopedLock lock (plugin.getCallbackLock());
                    plugin.processBlock (buffer, midi);
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            nonFinite = true;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AudioThread()
    {
        stop = true;
        worker.join();
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::thread worker;
};

// Pixels brighter than the dark theme background: frames, captions, buttons.
int countLit (const std::vector<std::uint32_t>& pixels)
{
    int lit = 0;
    for (auto p : pixels)
        if (((p >> 16) & 0xff) > 60 || ((p >> 8) & 0xff) > 60 || (p & 0xff) > 60)
            ++lit;
    return lit;
}

void savePicture (const std::vector<std::uint32_t>& pixels, int width, int height, const juce::String& name)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) width + (size_t) x]));
    auto file = picturesFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostKit::loadPlugin (bundle(), sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error.toStdString();
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedEditor, OpensAtHostScalesOneAndTwoWithinTheScreenAndDraws)
{
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "needs an X display (run under xvfb-run)";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        editor->setScaleFactor (scale);

        {
            HostKit::HostEditorWindow window (editor);
            pump (1500);

            // The editor keeps the design aspect and stays within 90 % of the screen.
            const auto bounds = editor->getScreenBounds();
            EXPECT_GT (bounds.getWidth(), 700);
            EXPECT_LE (bounds.getWidth(), juce::roundToInt (0.9 * screen.getWidth()) + 1);
            EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1442.0 / 643.0, 0.01);
            if (scale == 1.0f)
                EXPECT_EQ (bounds.getWidth(), 1442);   // a new instance opens at the design width

            std::vector<std::uint32_t> pixels;
            ASSERT_TRUE (xscreen::grab (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), pixels));
            savePicture (pixels, bounds.getWidth(), bounds.getHeight(),
                         "hosted-editor-scale-" + juce::String ((int) scale) + ".png");
            EXPECT_GT (countLit (pixels), bounds.getWidth() * 4) << "the hosted editor drew nothing";
        }
        pump (50);
    }
}

TEST_F (HostedEditor, SurvivesFiftyOpenCloseCyclesWhileAudioRuns)
{
    AudioThread audio (*plugin);

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << "cycle " << cycle;
        {
            HostKit::HostEditorWindow window (editor);
            pump (cycle % 10 == 0 ? 120 : 25);
            EXPECT_GT (window.editor().getWidth(), 0);
        }
        pump (5);
    }

    pump (100);
    EXPECT_GT (audio.blocks.load(), 50);
    EXPECT_FALSE (audio.nonFinite.load());
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        xscreen::installQuietErrorHandler();
        juce::ScopedJuceInitialiser_GUI gui;
        xscreen::installQuietErrorHandler();   // after JUCE's own set-up, before the first window
        result = RUN_ALL_TESTS();
    }
    return result;
}
