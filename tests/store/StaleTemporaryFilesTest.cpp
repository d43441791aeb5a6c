#include "StoreTestSupport.h"
#include "store/StaleTemporaryFiles.h"

#include <unistd.h>

// What a save killed before its rename leaves behind, and everything that merely looks like it.

using q7384p::StaleTemporaryFiles;

namespace
{
class StaleTemporaryFilesSweep : public ScratchFolder
{
protected:
    juce::File make (const juce::String& relativePath, juce::int64 ageMs)
    {
        const auto f = file (relativePath);
        writeBytes (f, "x", 1);
        EXPECT_TRUE (f.setLastModificationTime (juce::Time (now - ageMs)));
        return f;
    }

    const juce::int64 now = juce::Time::currentTimeMillis();
};

constexpr juce::int64 minute = 60 * 1000;
} // namespace

TEST_F (StaleTemporaryFilesSweep, DeletesOnlyOldFilesOfTheSavesOwnForm)
{
    const struct { const char* path; juce::int64 ageMs; bool deleted; } cases[] {
        { "Kick_temp1a2b3c4d.Q7384Preset",        10 * minute, true },
        { "Drums/Deep/Pad_tempf.Q7384Preset",     10 * minute, true },     // at any depth
        { "Kick_temp9.Q7384Preset",               6 * minute,  true },
        { "Snare_temp1a2b.Q7384Preset",           1 * minute,  false },    // a save may still be writing it
        { "Kick.Q7384Preset",                     60 * minute, false },
        { "Kick_temp1A2B.Q7384Preset",            60 * minute, false },    // upper-case hex is a name of its own
        { "Kick_temp123456789.Q7384Preset",       60 * minute, false },    // nine digits
        { "Kick_temp.Q7384Preset",                60 * minute, false },
        { "_temp1a2b.Q7384Preset",                60 * minute, false },
        { "Kick_temp1a2b.q7384preset",            60 * minute, false },
        { "Kick_temp1a2b.Q7384Preset.bak",        60 * minute, false },
        { "Kick_temp1a2b.txt",                    60 * minute, false },
        { "Kick_temp1a2bx.Q7384Preset",           60 * minute, false },
    };

    for (const auto& c : cases)
        make (c.path, c.ageMs);

    // A link of the saves' form is not a save's file, and nothing is reached through a linked folder.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velloran-sweep", {}, false);
    ASSERT_TRUE (outside.createDirectory().wasOk());
    const auto reachable = outside.getChildFile ("Far_temp1a.Q7384Preset");
    writeBytes (reachable, "x", 1);
    ASSERT_TRUE (reachable.setLastModificationTime (juce::Time (now - 60 * minute)));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), file ("Linked").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (reachable.getFullPathName().toRawUTF8(), file ("Link_temp1a.Q7384Preset").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (StaleTemporaryFiles::sweep (folder, now), 3);

    for (const auto& c : cases)
        EXPECT_EQ (! file (c.path).existsAsFile(), c.deleted) << c.path;
    EXPECT_TRUE (reachable.existsAsFile());
    EXPECT_TRUE (file ("Link_temp1a.Q7384Preset").isSymbolicLink());
    EXPECT_TRUE (file ("Drums/Deep").isDirectory());   // folders stay, even when emptied

    outside.deleteRecursively();
}

TEST_F (StaleTemporaryFilesSweep, AMissingBankIsNothingToSweep)
{
    EXPECT_EQ (StaleTemporaryFiles::sweep (file ("Nowhere"), now), 0);
}
