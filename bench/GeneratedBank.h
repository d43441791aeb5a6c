#pragma once

#include "shared/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <fstream>

// Banks for the benchmarks: many small presets written straight to disk (the safe writer would
// only slow the set-up down), in folders of a scratch folder that goes when the programme ends.
namespace generatedBank
{
// A new folder in the temporary folder. Kept for the programme's whole life and removed at exit;
// the folder object is never destroyed, since the clean-up runs after the statics are gone.
inline const juce::File& scratchFolder (const juce::String& name)
{
    auto* folder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile (name, {}, false));
    folder->createDirectory();

    static juce::Array<juce::File*> toRemove;   // constructed before the first atexit below
    toRemove.add (folder);
    if (toRemove.size() == 1)
        std::atexit ([] { for (auto* f : toRemove) f->deleteRecursively(); });
    return *folder;
}

// "Folder <f>/Preset <i>" for every f and i, each with a short description.
inline void write (const juce::File& root, int folderCount, int presetsPerFolder)
{
    juce::XmlElement document (ProductStrings::stateType);
    auto* note = document.createNewChildElement ("EXTRA");
    note->setAttribute ("id", "kr_q7384_presetnote");
    note->setAttribute ("value", "A preset with a short description");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);

    for (int f = 0; f < folderCount; ++f)
    {
        const auto dir = root.getChildFile ("Folder " + juce::String (f));
        dir.createDirectory();
        for (int i = 0; i < presetsPerFolder; ++i)
        {
            std::ofstream out (dir.getChildFile ("Preset " + juce::String (i) + ProductStrings::presetExtension)
                                   .getFullPathName().toStdString(), std::ios::binary);
            out.write (static_cast<const char*> (blob.getData()), (std::streamsize) blob.getSize());
        }
    }
}
} // namespace generatedBank
