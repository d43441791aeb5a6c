// The tool that makes the README's pictures, run once on the built bundle under Xvfb: it writes the
// whole editor at the design size, lit, in the theme it was asked for (green, which a fresh editor
// does not open in), and leaves no trace in the home or the temporary folder it was started with.

#include <HostKit.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File fromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::File (juce::CharPointer_UTF8 (value)) : juce::File();
}

// Every file and folder below a folder, with its modification time.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getModificationTime().toMilliseconds()));
    entries.sort (false);
    return entries;
}

struct Tally
{
    int lit = 0, greenish = 0, reddish = 0;
};

// Lit: brighter than the dark backgrounds of both themes. Green and red lean apart clearly in the
// two phosphors, while the drive dial's yellow, the same in both, leans to neither.
Tally tally (const juce::Image& image)
{
    Tally result;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            const int red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();
            result.lit += juce::jmax (red, green, blue) > 60 ? 1 : 0;
            result.greenish += green > red + 40 ? 1 : 0;
            result.reddish += red > green + 40 ? 1 : 0;
        }

    return result;
}
} // namespace

TEST (SnapshotTool, WritesTheWholeEditorLitInTheAskedThemeAndLeavesNoTrace)
{
    const auto home = fromEnvironment ("HOME"), temporary = fromEnvironment ("TMPDIR");
    ASSERT_TRUE (home.isDirectory() && temporary.isDirectory()) << "the test's CMake entry sets HOME and TMPDIR";
    const auto homeBefore = listing (home), temporaryBefore = listing (temporary);

    const auto picture = juce::File (juce::CharPointer_UTF8 (VELLORAN_PICTURES_DIR)).getChildFile ("snapshot-green.png");
    picture.deleteFile();

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { VELLORAN_SNAPSHOT_TOOL, VELLORAN_BUNDLE_PATH, "--theme", "green",
                                                 "--seconds", "2", "--output", picture.getFullPathName() }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (60000));
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid()) << output;
    EXPECT_EQ (image.getWidth(), 1442);
    EXPECT_EQ (image.getHeight(), 643);

    const auto counts = tally (image);
    const int area = image.getWidth() * image.getHeight();
    EXPECT_GT (counts.lit, area / 20) << "the editor drew little or nothing";
    EXPECT_GT (counts.greenish, area / 50) << "no green phosphor";
    EXPECT_LT (counts.reddish, counts.greenish / 10) << "the amber phosphor, not the green one asked for";

    // The tool's scratch home is gone and the home it was started with was never written to.
    EXPECT_EQ (listing (temporary), temporaryBefore);
    EXPECT_EQ (listing (home), homeBefore);
}
