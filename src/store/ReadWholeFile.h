#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

// Reads the whole of a regular file of at most maxBytes. The descriptor is opened non-blocking,
// so a named pipe or a device in the file's place can neither stall the caller nor feed it without
// end. True when the file was regular, within the limit and read to its last byte (a file that
// shrinks while it is read fails); status is what fstat said of the descriptor the bytes came from.
bool readWholeFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, struct stat& status);
