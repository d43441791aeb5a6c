#pragma once

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>

// Every name below a folder, at all depths, with its bytes: what "nothing on disk changed" means.
inline std::map<juce::String, juce::MemoryBlock> entriesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (bytes);
        entries[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }
    return entries;
}

// A folder of the test's own, emptied when the test ends, and the few file helpers the store
// tests share.
class ScratchFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Below the test home, which the environment has checked.
        const juce::File home (juce::String::fromUTF8 (std::getenv ("VELLORAN_STORE_TEST_HOME")));
        folder = juce::File (home.getFullPathName() + "/scratch")
                     .getNonexistentChildFile (juce::String (info->test_suite_name()) + "." + info->name(), {}, false);
        // Store suites run in parallel processes: another one may create the shared parent at the
        // same moment, which makes this attempt fail although the parent is then there.
        if (! folder.createDirectory().wasOk())
            folder.createDirectory();
        ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    }

    void TearDown() override
    {
        q7384p::KRBankStore::writeHooks() = {};
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    juce::File preset (const juce::String& name) const { return file (name + ProductStrings::presetExtension); }

    std::map<juce::String, juce::MemoryBlock> snapshot() const { return entriesBelow (folder); }

    juce::File folder;
};

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (data, size)) << file.getFullPathName();
}

inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    writeBytes (file, bytes.getData(), bytes.getSize());
}

// The preset wrapper around any bytes: "VC2!", their length, the bytes, a zero byte.
inline juce::MemoryBlock presetBlob (const void* text, size_t size)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock presetBlob (const juce::String& xmlText)
{
    return presetBlob (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}

inline void writePresetText (const juce::File& file, const juce::String& xmlText)
{
    writeBytes (file, presetBlob (xmlText));
}

inline juce::String textOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9)
                              : juce::String();
}

inline juce::int64 modifiedMs (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// A processor built as a VST3 host builds it, so it shows every parameter.
inline std::unique_ptr<PluginProcessor> makeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
