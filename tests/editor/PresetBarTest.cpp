// The preset bar: its three zones and what a press in each does, the mark of a loaded preset whose
// file has gone, and the bar in the editor stepping through the bank with its arrows.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBar.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

// Gives the tests references to the browser's own file list and warning panel. Through them a test
// reads the row that selectFileRow has just chosen and answers the question doDelete raises, with
// no real click.
struct BrowserLoadingTestAccess
{
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static WarningInlinePanel& question (KRBankBrowser& b) { return b.warning; }
};

using R = juce::Rectangle<int>;

namespace
{
// A bar on its own, with no editor around it. Nothing here waits for the bar's timer: a test that
// wants a tick calls timerCallback itself, so the bar sees a changed record or file exactly when
// the test says so.
struct PresetBar : ::testing::Test
{
    // The press points of the arrow test rely on this size: at 210 by 21 the left arrow covers x 0
    // to 20, the name 22 to 188 and the right arrow 190 to 210.
    PresetBar() { bar.setSize (210, 21); }

    // Writes all four fields under the processor's state lock. The defaults matter: leaving out
    // the missing pair empties it, so nothing stays over from an earlier record. The bar is not
    // told and picks the record up on its next tick.
    void setRecord (const juce::String& path, const juce::String& name, const juce::String& missingPath = {},
                    const juce::String& missingName = {})
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset.path = path;
        processor->loadedPreset.name = name;
        processor->loadedPreset.missingPath = missingPath;
        processor->loadedPreset.missingName = missingName;
    }

    // Each call makes a folder with a random number in its name, so runs do not meet each other's
    // files. The content is no real preset, as only the file's presence counts here. The caller
    // deletes the parent folder.
    juce::File scratchPreset (const juce::String& name) const
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("velloran-preset-bar-" + juce::String (juce::Random::getSystemRandom().nextInt64()))
                        .getChildFile (name + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        return file;
    }

    // Must stay above the bar: members are built in order, and the bar's initialiser dereferences
    // this pointer. It is also destroyed after the bar.
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    KRBankBar bar { *processor, nullptr };
};
} // namespace

// The arrows and gaps scale with the height: 21 high gives arrows of 20 and gaps of 2, so the name
// keeps 210 - 2 * 20 - 2 * 2 = 166. When the width runs short the left arrow is served first. At
// 30 it takes 20, the right arrow gets the remaining 10 and the name is empty; at 12 the left
// arrow takes it all.
TEST_F (PresetBar, ZonesFollowTheHeightAndANarrowBarGivesTheLeftArrowWhatThereIs)
{
    struct Case { int width, height; R left, name, right; };
    const std::vector<Case> cases {
        { 210, 21, { 0, 0, 20, 21 }, { 22, 0, 166, 21 }, { 190, 0, 20, 21 } },
        { 420, 42, { 0, 0, 40, 42 }, { 44, 0, 332, 42 }, { 380, 0, 40, 42 } },
        { 30, 21, { 0, 0, 20, 21 }, { 20, 0, 0, 21 }, { 20, 0, 10, 21 } },
        { 12, 21, { 0, 0, 12, 21 }, { 12, 0, 0, 21 }, { 12, 0, 0, 21 } },
    };
    for (const auto& c : cases)
    {
        bar.setSize (c.width, c.height);
        EXPECT_EQ (bar.leftArrowArea, c.left) << c.width;
        EXPECT_EQ (bar.nameArea, c.name) << c.width;
        EXPECT_EQ (bar.rightArrowArea, c.right) << c.width;
        // Painting has to cope with empty zones too, which the two narrow cases produce.
        EXPECT_NO_THROW (uitest::snapshot (bar));
    }
}

TEST_F (PresetBar, ArrowsStepWithEitherButtonAndTheNameOpensOnlyOnALeftPress)
{
    juce::Array<int> steps;
    int opens = 0;
    bar.onStep = [&steps] (int delta) { steps.add (delta); };
    bar.onOpen = [&opens] { ++opens; };

    const auto right = juce::ModifierKeys::rightButtonModifier, left = juce::ModifierKeys::leftButtonModifier;
    // A step of 0 stands for onStep not being called, and opened counts the calls of onOpen.
    struct Case { juce::Point<float> at; juce::ModifierKeys mods; int step; int opened; };
    const std::vector<Case> cases {
        { { 5, 10 }, left, -1, 0 },
        { { 205, 10 }, left, +1, 0 },
        { { 100, 10 }, left, 0, 1 },
        { { 100, 10 }, right, 0, 0 },   // the name's right press is left to a menu
        { { 5, 10 }, right, -1, 0 },
        { { 205, 10 }, right, +1, 0 },
    };
    for (const auto& c : cases)
    {
        steps.clear();
        opens = 0;
        bar.mouseDown (uitest::mouseEvent (bar, c.at, c.mods));
        EXPECT_EQ (steps.isEmpty() ? 0 : steps[0], c.step) << c.at.toString();
        EXPECT_EQ (opens, c.opened) << c.at.toString();
    }
    // A press on the bar must leave the keyboard focus where it was.
    EXPECT_FALSE (bar.getMouseClickGrabsKeyboardFocus());
}

TEST_F (PresetBar, TheGoneMarkFollowsTheLoadedFileAndTheMissingPairOnEveryTick)
{
    // With no record set, the bar shows the INIT name and neither mark.
    EXPECT_EQ (bar.presetName, "INIT");
    EXPECT_FALSE (bar.modified);
    EXPECT_FALSE (bar.presetGone);

    const auto file = scratchPreset ("Bar Gone");
    const auto path = file.getFullPathName();
    const auto folder = file.getParentDirectory().getFullPathName();

    // The cases share one file and run in order, each setting both the file and the record before
    // its tick. A folder at the loaded path counts as gone although something exists there. With
    // the loaded path empty, the missing pair decides, but only if its name equals the preset's
    // name: "Other" leaves the mark off even with the file gone.
    struct Case { const char* what; juce::String path, name, missingPath, missingName; bool fileThere; bool gone; };
    const std::vector<Case> cases {
        { "loaded file there", path, "Bar Gone", {}, {}, true, false },
        { "loaded file removed", path, "Bar Gone", {}, {}, false, true },
        { "loaded file back", path, "Bar Gone", {}, {}, true, false },
        { "a folder at the path", folder, "Bar Gone", {}, {}, true, true },
        { "missing pair, file there", {}, "Bar Gone", path, "Bar Gone", true, false },
        { "missing pair, file gone", {}, "Bar Gone", path, "Bar Gone", false, true },
        { "missing pair of another name", {}, "Bar Gone", path, "Other", false, false },
        { "nothing recorded", {}, {}, {}, {}, false, false },
    };
    for (const auto& c : cases)
    {
        if (c.fileThere)
            file.replaceWithText ("x");
        else
            file.deleteFile();
        setRecord (c.path, c.name, c.missingPath, c.missingName);
        bar.timerCallback();
        EXPECT_EQ (bar.presetGone, c.gone) << c.what;
    }
    file.getParentDirectory().deleteRecursively();
}

TEST_F (PresetBar, ALongGoneNameIsCutSoThatTheMarkStaysWhole)
{
    const juce::Font font (14.0f, juce::Font::bold);
    // Measures with the same font that nameText is given, trailing spaces included, so the width
    // limit and the result are compared on one scale.
    const auto widthOf = [&font] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };

    const juce::String name ("A Very Long Preset Name For The Drum Bus");
    // Room for the mark and about eleven characters: enough for the whole of "Short (deleted)",
    // too little for the long name, which must give up characters to the ellipsis as well.
    const auto width = juce::roundToInt (widthOf ("A Very Long (deleted)"));

    const auto shown = KRBankBar::nameText (name, true, font, width);
    EXPECT_TRUE (shown.endsWith ("... (deleted)")) << shown;
    // With the ellipsis and mark taken off, what remains must be an unchanged beginning of the
    // name, so the cut falls in the name and not in the mark.
    EXPECT_TRUE (name.startsWith (shown.dropLastCharacters (juce::String ("... (deleted)").length()))) << shown;
    EXPECT_LE (widthOf (shown), (float) width);
    EXPECT_EQ (KRBankBar::nameText ("Short", true, font, width), "Short (deleted)");
    EXPECT_EQ (KRBankBar::nameText (name, false, font, width), name);   // JUCE's ellipsis cuts it instead
}

//==================================================================================================
// The bar where the editor mounts it.
namespace
{
// The bar as part of a whole editor, over a bank that holds at least two presets. They are written
// before the editor is built, so its browser can find them from the start.
struct PresetBarInEditor : ::testing::Test
{
    PresetBarInEditor()
    {
        const auto root = KRBankStore::presetBankRoot();
        for (const auto* name : { "Bar Alpha", "Bar Beta" })
        {
            q7384p::Preset record;
            record.note = "A preset of the bar's own.";
            EXPECT_TRUE (KRBankStore::writePreset (root.getChildFile (juce::String (name) + ProductStrings::presetExtension),
                                                   record, nullptr, false));
        }
        SharedFlags::tooltipsOn = 0;
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
        editor->setVisible (true);
    }
    // The editor works on the processor and has to be gone before it.
    ~PresetBarInEditor() override { editor.reset(); }

    // The returned string is made while the lock is still held, so the path cannot change halfway
    // through the read.
    juce::String loadedPath() const
    {
        const juce::ScopedLock lock (processor->stateLock);
        return processor->loadedPreset.path;
    }

    // Takes a zone in the bar's own coordinates and presses its centre. The handler runs directly,
    // so its effects can be checked on return.
    void press (juce::Rectangle<int> zone)
    {
        editor->bankBar->mouseDown (uitest::mouseEvent (*editor->bankBar, zone.getCentre().toFloat()));
    }

    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};
} // namespace

TEST_F (PresetBarInEditor, TheArrowsStepTheBankAndTheNameShowsTheLoadedPresetAndItsGoneMark)
{
    auto& bar = *editor->bankBar;
    auto& browser = *editor->bankBrowser;
    const auto alpha = KRBankStore::presetBankRoot().getChildFile ("Bar Alpha" + ProductStrings::presetExtension);

    // From Bar Alpha, the right arrow reaches what follows it in the bank and the left comes back.
    ASSERT_TRUE (browser.showFolderOf (alpha));
    // The expected neighbour comes from the bank's own order, not from the two names, because
    // other presets may lie between or after them.
    const auto walk = browser.allBankPresets();
    const auto at = walk.indexOf (alpha);
    ASSERT_GE (at, 0);
    // The row exists only once the folder is showing, hence the order: show the folder, select the
    // file, load the selected row.
    ASSERT_TRUE (browser.selectFileRow (alpha));
    browser.loadPresetAtRow (BrowserLoadingTestAccess::files (browser).getSelectedRow(), false);
    ASSERT_EQ (loadedPath(), alpha.getFullPathName());
    EXPECT_EQ (bar.presetName, "Bar Alpha");

    press (bar.rightArrowArea);
    // The walk wraps round: if Bar Alpha were the last of 5, at index 4, the next would be (4 + 1)
    // % 5 = 0, the first.
    const auto next = walk[(at + 1) % walk.size()];
    EXPECT_EQ (loadedPath(), next.getFullPathName());
    EXPECT_EQ (bar.presetName, next.getFileNameWithoutExtension());
    EXPECT_FALSE (bar.modified);

    press (bar.leftArrowArea);
    EXPECT_EQ (loadedPath(), alpha.getFullPathName());
    EXPECT_FALSE (browser.isVisible());

    // A change of a sound parameter lights the dot; the name opens the browser and closes it again.
    auto& drive = parameterOf (*processor, ParamIDs::drive);
    // Jumps to the far side of the range, so the value moves by at least 0.4 wherever it starts:
    // 0.5 goes to 0.9 and 0.7 to 0.1.
    drive.setValueNotifyingHost (drive.getValue() > 0.5f ? 0.1f : 0.9f);
    editor->refreshModifiedState();
    EXPECT_TRUE (bar.modified);
    press (bar.nameArea);
    EXPECT_TRUE (browser.isVisible());
    press (bar.nameArea);
    EXPECT_FALSE (browser.isVisible());

    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        editor->setMainThemeType (type);
        // The expected colours are worked out from a fresh theme of the same type, so an editor
        // that failed to switch would not match them.
        PhosphorTheme theme;
        theme.setTheme (type);
        const auto palette = KRBankPalette::fromTheme (theme);

        const auto picture = uitest::snapshot (*editor);
        uitest::savePicture (picture, juce::String ("preset-bar-") + (type == PhosphorThemeType::green ? "green" : "amber") + ".png");

        // The picture is of the whole editor, so the bar's zones are first converted to editor
        // coordinates.
        const auto nameZone = editor->getLocalArea (&bar, bar.nameArea);
        const auto arrow = editor->getLocalArea (&bar, bar.rightArrowArea);
        // A spot near the zone's right end, clear of the text, must show the plain fill; the ink
        // count below then proves that a name is drawn on it.
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (nameZone.getRight() - 6, nameZone.getY() + 4), palette.barFill), 8);
        EXPECT_GT (uitest::countInk (picture, nameZone.reduced (8, 4), palette.barFill), 40);
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (arrow.getX() + 4, arrow.getY() + 5), palette.lafButtonFill), 8);
    }

    // The loaded file goes outside the plug-in: the next tick marks the name, and its return clears it.
    juce::MemoryBlock bytes;
    // The bytes are kept so that the very same preset can be put back at the same path. The
    // processor's record is untouched throughout, so the file's presence alone turns the mark on
    // and off.
    ASSERT_TRUE (alpha.loadFileAsData (bytes));
    ASSERT_TRUE (alpha.deleteFile());
    bar.timerCallback();
    EXPECT_TRUE (bar.presetGone);
    const auto gonePicture = uitest::snapshot (*editor);
    uitest::savePicture (gonePicture, "preset-bar-gone.png");
    ASSERT_TRUE (alpha.replaceWithData (bytes.getData(), bytes.getSize()));
    bar.timerCallback();
    EXPECT_FALSE (bar.presetGone);
}

TEST_F (PresetBarInEditor, DeletingTheLoadedPresetInTheBrowserMarksTheBarAtOnce)
{
    auto& bar = *editor->bankBar;
    auto& browser = *editor->bankBrowser;
    const auto beta = KRBankStore::presetBankRoot().getChildFile ("Bar Beta" + ProductStrings::presetExtension);

    browser.showBrowser (true);
    ASSERT_TRUE (browser.showFolderOf (beta));
    ASSERT_TRUE (browser.selectFileRow (beta));
    browser.loadPresetAtRow (BrowserLoadingTestAccess::files (browser).getSelectedRow(), false);
    // Rules out a mark that was there before the deletion, which would make the last check pass
    // for nothing.
    ASSERT_FALSE (bar.presetGone);

    // No bar tick runs between the OK and the check.
    browser.doDelete();
    // The file goes when the question is answered. As no tick follows, the mark checked below has
    // to come from the deletion itself.
    BrowserLoadingTestAccess::question (browser).runOk();
    EXPECT_FALSE (beta.exists());
    EXPECT_TRUE (bar.presetGone);
}
