#pragma once

#include <juce_core/juce_core.h>

namespace q7384p
{
// A save writes its preset to a temporary file beside the target ("<name>_temp<hex>" with the
// preset extension) and renames it into place; a save killed in between leaves that file behind,
// where the bank never shows it. The sweep deletes such files below the bank root, at every depth
// but never through a linked folder, once they are older than a save could take; any other file,
// a link with such a name included, is left alone. Returns how many it deleted.
struct StaleTemporaryFiles
{
    static constexpr juce::int64 minimumAgeMs = 5 * 60 * 1000;

    static int sweep (const juce::File& bankRoot);
    static int sweep (const juce::File& bankRoot, juce::int64 nowMs);
};
} // namespace q7384p
