#include "ProcessorFixture.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

#include <cmath>

// Every input the fuzz targets keep, the ones that once crashed or hung JUCE's parser among them,
// goes through both readers in the ordinary suite: each is refused or read, and what reaches the
// parameters is finite and in range.
namespace
{
juce::File corpus (const char* kind)
{
    return juce::File (juce::CharPointer_UTF8 (VELLORAN_FUZZ_CORPUS)).getChildFile (kind);
}

void expectEveryParameterInRange (PluginProcessor& processor, const juce::String& input)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << input << ": " << parameter->getName (64);
    }
}
} // namespace

TEST (FuzzCorpus, EveryKeptStateIsRefusedOrReadSafely)
{
    const auto files = corpus ("state").findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_FALSE (files.isEmpty());

    auto owned = makeVst3Processor();
    auto& processor = *owned;

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        expectEveryParameterInRange (processor, file.getFileName());

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());   // its own save reads back
        expectEveryParameterInRange (processor, file.getFileName() + " saved again");
    }
}

TEST (FuzzCorpus, EveryKeptPresetIsRefusedOrReadSafely)
{
    const auto files = corpus ("preset").findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_FALSE (files.isEmpty());

    auto owned = makeVst3Processor();
    auto& processor = *owned;

    for (const auto& file : files)
    {
        q7384p::Preset preset;
        if (! q7384p::KRBankStore::readPreset (file, preset))
            continue;
        for (const auto& [id, value] : preset.values)
            EXPECT_TRUE (std::isfinite (value)) << file.getFileName() << ": " << id;
        processor.applyPreset (preset, "corpus");
        expectEveryParameterInRange (processor, file.getFileName());
    }
}
