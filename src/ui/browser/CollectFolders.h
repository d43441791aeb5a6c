#pragma once

#include <juce_core/juce_core.h>

// Appends every sub-folder of a folder, depth first (each folder before its own sub-folders), in
// the order the file system lists them. Links and names beginning with "." are skipped, so a
// link can never lead the walk out of the bank or round in a circle. A missing folder adds nothing.
void collectFolders (const juce::File& folder, juce::Array<juce::File>& out);
