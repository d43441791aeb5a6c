/*
 * Times three things with Google Benchmark: the editor's static blur on a synthetic image, a JUCE
 * convolution on the same kind of image, and a show and hide of a card in a real editor. The first
 * two need no editor, so they measure pixel work alone; the third builds a processor and an editor
 * once and reuses them for every iteration. Setup stays outside the timed loops.
 */
#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

// The blurred backdrop behind the editor's overlays, on the message thread once per opening: the
// blur alone at the design size and at the largest editor size, JUCE's 7 x 7 Gaussian it stands in
// for, and a whole opening and closing of the mod-keys card (snapshot, blur, hiding, restoring).
namespace
{
juce::Image busyImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Random random (7384);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // The fixed seed gives the same pixels on every run. Forcing alpha to 255 keeps the ARGB
    // premultiply from altering the random colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

void OverlayBackdropBlur (benchmark::State& state)
{
    const auto width = (int) state.range (0), height = (int) state.range (1);
    const auto snapshot = busyImage (width, height);

    for (auto _ : state)
    {
        const auto backdrop = PluginEditor::blurBackdrop (snapshot);   // the same work whatever the pixels
        // The result is half size, so a quarter of the original stays inside it: 1442 x 643 reads
        // pixel (360, 160) of about 721 x 321.
        benchmark::DoNotOptimize (backdrop.getPixelAt (width / 4, height / 4));
    }
    state.SetLabel ((juce::String (width) + "x" + juce::String (height) + " halved and box blurred").toRawUTF8());
}
BENCHMARK (OverlayBackdropBlur)->Args ({ 1442, 643 })->Args ({ 5768, 2572 })->Unit (benchmark::kMillisecond);

void OverlayBackdropJuceGaussian7x7 (benchmark::State& state)
{
    const auto source = busyImage (1442, 643);
    // A real copy, because assigning a juce::Image shares its pixels and the kernel would then
    // overwrite its own input.
    auto blurred = source.createCopy();
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);

    for (auto _ : state)
    {
        kernel.applyToImage (blurred, source, source.getBounds());
        benchmark::DoNotOptimize (blurred.getPixelAt (700, 300));
    }
    state.SetLabel ("1442x643, for comparison");
}
BENCHMARK (OverlayBackdropJuceGaussian7x7)->Iterations (3)->Unit (benchmark::kMillisecond);

void OverlayOpenAndCloseModKeysCard (benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the editor and processor.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto editor = std::make_unique<PluginEditor> (*processor);
    // Stopped so that their callbacks cannot add work to the timed iterations.
    for (auto id : { 100, 2, 5, 3, 4 })
        editor->stopTimer (id);

    const auto width = (int) state.range (0), height = (int) state.range (1);
    editor->setSize (width, height);

    for (auto _ : state)
    {
        editor->showModKeysCard();
        editor->modKeysCard.hide();
        benchmark::DoNotOptimize (editor->backdropImage.getWidth());
    }
    state.SetLabel ((juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + " snapshot, blur, hide, restore").toRawUTF8());
    editor.reset();
}
BENCHMARK (OverlayOpenAndCloseModKeysCard)->Args ({ 1442, 643 })->Args ({ 5768, 2572 })->Unit (benchmark::kMillisecond);
} // namespace
