// The browser's small widgets: the lists and the search box that let their owner see keys first,
// the category list's drop reports, the press-and-hold that opens menus without a right button,
// and the panel buttons that click on Space but leave Return to the browser.

#include "ControlsTestSupport.h"
#include "ui/browser/BrowserListBox.h"
#include "ui/browser/CatListBox.h"
#include "ui/browser/HoldToMenu.h"
#include "ui/browser/PanelKeyButton.h"
#include "ui/browser/SearchEditor.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each test calls a widget's handlers directly with made-up keys, drag details or mouse events,
// and compares the return values and what the hooks recorded with exact lists. The key, hold and
// button tables build fresh widgets for each case, so no selection, pending hold or toggle state
// carries over. The hold timer is expired by hand; the panel button test alone runs the message
// loop, because a click is posted rather than made on the spot.
struct RowsModel : juce::ListBoxModel
{
    explicit RowsModel (int rows) : numRows (rows) {}
    int getNumRows() override { return numRows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    int numRows;
};

// Ten rows of 20 px in a list 100 px high: a page is five rows.
struct TenRowList
{
    TenRowList()
    {
        list.setRowHeight (20);
        list.setModel (&model);
        list.setBounds (0, 0, 200, 100);
        // The hook captures this, so a fixture must stay where it was built. It has to fire inside
        // keyPressed, since the tests read the vector without running messages.
        list.onRowChangedByKeys = [this] (int row) { reported.push_back (row); };
    }

    RowsModel model { 10 };
    BrowserListBox list { "files" };
    std::vector<int> reported;
};
} // namespace

TEST (BrowserListBox, TheOwnersHookSeesKeysFirstAndOnlyARealMoveIsReported)
{
    const juce::KeyPress down (juce::KeyPress::downKey), pageDown (juce::KeyPress::pageDownKey);
    const juce::KeyPress home (juce::KeyPress::homeKey), letter ('x');

    struct Case
    {
        const char* what;
        int selectedBefore;
        juce::KeyPress key;
        bool ownerTakes;
        bool handled;
        int selectedAfter;
        std::vector<int> reported;
    };
    // A page adds five rows: 2 becomes 7, while 9 would become 14 and is held at the last row, 9.
    // Such a key is still handled although the selection stays and nothing is reported. From no
    // selection, -1 + 1 gives row 0.
    const Case cases[] {
        { "owner takes the key", 3, down, true, true, 3, {} },
        { "arrow moves the row", 3, down, false, true, 4, { 4 } },
        { "first arrow with nothing selected", -1, down, false, true, 0, { 0 } },
        { "page down from the middle", 2, pageDown, false, true, 7, { 7 } },
        { "page down on the last row", 9, pageDown, false, true, 9, {} },
        { "home on the first row", 0, home, false, true, 0, {} },
        { "a key the list ignores", 3, letter, false, false, 3, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TenRowList fixture;
        std::vector<int> ownerSaw;
        fixture.list.onKeyPress = [&] (const juce::KeyPress& key)
        {
            ownerSaw.push_back (key.getKeyCode());
            return c.ownerTakes;
        };
        // The reporting hook is already installed here, so the exact lists below also prove that a
        // selection made by code is not reported.
        if (c.selectedBefore >= 0)
            fixture.list.selectRow (c.selectedBefore);

        EXPECT_EQ (fixture.list.keyPressed (c.key), c.handled);
        EXPECT_EQ (ownerSaw, std::vector<int> { c.key.getKeyCode() });
        EXPECT_EQ (fixture.list.getSelectedRow(), c.selectedAfter);
        EXPECT_EQ (fixture.reported, c.reported);
    }

    // Without hooks the list behaves as JUCE's own.
    TenRowList bare;
    // onKeyPress was never set on this list, so clearing the fixture's own hook leaves both empty.
    // Calling an empty std::function throws, so the list has to test each hook first.
    bare.list.onRowChangedByKeys = nullptr;
    bare.list.selectRow (1);
    EXPECT_TRUE (bare.list.keyPressed (down));
    EXPECT_EQ (bare.list.getSelectedRow(), 2);
}

TEST (SearchEditor, TheOwnersHookSeesKeysFirstAndTheRestReachTheTextEditor)
{
    SearchEditor search;
    search.setBounds (0, 0, 200, 24);
    bool ownerTakes = true;
    int ownerCalls = 0;
    search.onKeyPress = [&] (const juce::KeyPress&) { ++ownerCalls; return ownerTakes; };

    // The third argument is the character that a text editor inserts. True here comes from the
    // owner's hook, as the text that stays empty shows.
    EXPECT_TRUE (search.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_EQ (search.getText(), "");

    ownerTakes = false;
    EXPECT_TRUE (search.keyPressed (juce::KeyPress ('b', {}, 'b')));
    EXPECT_EQ (search.getText(), "b");
    EXPECT_EQ (ownerCalls, 2);

    search.onKeyPress = nullptr;
    EXPECT_TRUE (search.keyPressed (juce::KeyPress ('c', {}, 'c')));
    EXPECT_EQ (search.getText(), "bc");
}

TEST (CatListBox, AcceptsPresetAndFolderDragsAndReportsTheRowsUnderThemAndTheDrop)
{
    RowsModel model (4);
    CatListBox cats ("cats");
    cats.setRowHeight (20);
    cats.setModel (&model);
    cats.setBounds (0, 0, 200, 200);   // rows end at y = 80

    using Details = juce::DragAndDropTarget::SourceDetails;
    const auto details = [&] (const juce::var& description, int y) { return Details (description, nullptr, { 50, y }); };

    // The preset ending matches in upper or lower case, while the folder prefix has to open the
    // description: in the fourth entry, folder text inside a path does not count. A value that is
    // no string, such as 7, is refused as well.
    const std::pair<juce::var, bool> interest[] {
        { "/bank/Warm.Q7384Preset", true },
        { "/bank/Warm.q7384preset", true },
        { ProductStrings::folderDragPrefix + "/bank/Drums", true },
        { "/bank/Q7384FOLDER:Drums", false },
        { "/bank/notes.txt", false },
        { juce::var (7), false },
    };
    for (const auto& [description, wanted] : interest)
        EXPECT_EQ (cats.isInterestedInDragSource (details (description, 10)), wanted) << description.toString();

    std::vector<juce::String> heard;
    cats.onDragOverRow = [&] (int row) { heard.push_back ("over " + juce::String (row)); };
    cats.onDrop = [&] (const juce::String& description, int row) { heard.push_back ("drop " + juce::String (row) + " " + description); };

    const juce::var preset ("/bank/Warm.Q7384Preset");
    // With 20 px rows, y = 5 gives row 0, 45 gives row 2 and 65 gives row 3; 150 and 120 lie below
    // the last row and give -1. The exit reports -1 again although the move before it already did.
    // Each drop gives two entries, and the last drop is reported with row -1 even though no new
    // drag entered before it.
    cats.itemDragEnter (details (preset, 5));
    cats.itemDragMove (details (preset, 45));
    cats.itemDragMove (details (preset, 150));
    cats.itemDragExit (details (preset, 150));
    cats.itemDragEnter (details (preset, 65));
    cats.itemDropped (details (preset, 65));
    cats.itemDropped (details (preset, 120));

    const std::vector<juce::String> expected {
        "over 0", "over 2", "over -1", "over -1", "over 3",
        "over -1", "drop 3 /bank/Warm.Q7384Preset",   // the highlight goes before the drop
        "over -1", "drop -1 /bank/Warm.Q7384Preset",
    };
    EXPECT_EQ (heard, expected);

    cats.onDragOverRow = nullptr;   // empty hooks do nothing
    cats.onDrop = nullptr;
    cats.itemDropped (details (preset, 5));
}

//==================================================================================================
namespace
{
// A list with rows and a scroll bar, and a press as JUCE hands it to a listener of the list:
// in the coordinates of the child that was pressed.
struct HoldFixture
{
    HoldFixture()
    {
        list.setRowHeight (20);
        list.setModel (&model);
        list.setBounds (0, 0, 200, 100);   // forty rows: the vertical scroll bar shows
        list.setVisible (true);            // a hidden list makes no row components
        list.addMouseListener (&hold, true);
        hold.onHold = [this] (const juce::MouseEvent& e) { replays.push_back (e); };
    }

    // Members are destroyed in reverse order, so the hold goes before the list; without this the
    // list would be left with a pointer to a dead listener.
    ~HoldFixture() { list.removeMouseListener (&hold); }

    juce::MouseEvent press (juce::Component& on, juce::ModifierKeys mods, juce::Point<float> at = { 30.0f, 8.0f })
    {
        return uitest::mouseEvent (on, at, mods, pressTime);
    }

    // A MouseEvent cannot be altered, so the drag is a new one, 300 ms later at a new position. It
    // keeps the press's own down position and down time, from which the distance moved can be
    // told.
    juce::MouseEvent dragTo (const juce::MouseEvent& down, juce::Point<float> at)
    {
        return juce::MouseEvent (down.source, at, down.mods, down.pressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 down.eventComponent, down.originalComponent, pressTime + juce::RelativeTime::milliseconds (300),
                                 down.mouseDownPosition, down.mouseDownTime, 1, true);
    }

    // The hold's one-shot timer reaching its end, without waiting for it.
    bool expire()
    {
        // False means that no hold was pending, which is how the tests see that a press never
        // armed the timer or that something cancelled it.
        if (! hold.isTimerRunning())
            return false;
        EXPECT_EQ (hold.getTimerInterval(), HoldToMenu::kHoldMs);
        // Called without stopping the timer first: the hold has to stop it itself, or a second
        // expire() would return true.
        hold.timerCallback();
        return true;
    }

    // The row component under a point of the first row, as a press there would find it.
    juce::Component& firstRow() { return *list.getComponentAt (30, 8); }

    RowsModel model { 40 };
    BrowserListBox list { "files" };
    HoldToMenu hold;
    std::vector<juce::MouseEvent> replays;
    // Five seconds back, so a replay stamped with the current time instead of the press's would
    // fail the comparison.
    const juce::Time pressTime { juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0) };
};

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (HoldToMenu, ALeftPressHeldASecondIsReplayedOnceAsARightClickThatTheOwnerCanRecognise)
{
    HoldFixture f;
    ASSERT_NE (&f.firstRow(), &f.list);
    EXPECT_FALSE (f.hold.fired);

    // Shift is added to show that modifiers other than the buttons survive into the replay.
    const auto down = f.press (f.firstRow(), left.withFlags (juce::ModifierKeys::shiftModifier), { 30.0f, 8.0f });
    f.hold.mouseDown (down);
    f.hold.mouseDrag (f.dragTo (down, { 36.0f, 8.0f }));   // 6 px of shake still holds
    ASSERT_TRUE (f.expire());

    ASSERT_EQ (f.replays.size(), 1u);
    const auto& replay = f.replays.front();
    // The right button joins the left one instead of replacing it. A plain right click has no left
    // button down, and that tells the two apart.
    EXPECT_TRUE (replay.mods.isLeftButtonDown());
    EXPECT_TRUE (replay.mods.isRightButtonDown());
    EXPECT_TRUE (replay.mods.isShiftDown());
    // The place of the press, x = 30, not the 36 it was dragged to.
    EXPECT_EQ (replay.position, down.position);
    EXPECT_EQ (replay.eventComponent, &f.firstRow());
    EXPECT_EQ (replay.originalComponent, down.originalComponent);
    EXPECT_EQ (replay.eventTime, down.eventTime);
    EXPECT_EQ (replay.mouseDownTime, down.mouseDownTime);
    EXPECT_EQ (replay.mouseDownPosition, down.mouseDownPosition);
    EXPECT_EQ (replay.getNumberOfClicks(), down.getNumberOfClicks());

    EXPECT_TRUE (f.hold.fired);
    EXPECT_EQ (f.hold.firedPressTime, down.mouseDownTime);
    EXPECT_FALSE (f.hold.heldPress.has_value());
    EXPECT_FALSE (f.expire());   // once per press

    // The release of that press ends nothing new, and the next press starts over.
    f.hold.mouseUp (down);
    f.hold.mouseDown (f.press (f.firstRow(), left));
    EXPECT_TRUE (f.hold.isTimerRunning());
    f.hold.onHold = nullptr;   // an empty hook: the hold fires and does nothing
    EXPECT_TRUE (f.expire());
    EXPECT_EQ (f.replays.size(), 1u);
}

TEST (HoldToMenu, PressesThatAreNoHoldAndPressesThatEndEarlyNeverOpenAMenu)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto middle = juce::ModifierKeys::middleButtonModifier;

    enum class Then { nothing, release, drag7, newRightPress };
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool onScrollBar;
        Then then;
        bool fires;
    };
    const Case cases[] {
        { "left held", left, false, Then::nothing, true },
        { "left with middle held", left.withFlags (middle), false, Then::nothing, true },
        { "right press", right, false, Then::nothing, false },
        { "left and right", left.withFlags (juce::ModifierKeys::rightButtonModifier), false, Then::nothing, false },
        { "left on the scroll bar", left, true, Then::nothing, false },
        { "released in time", left, false, Then::release, false },
        { "dragged 7 px", left, false, Then::drag7, false },
        { "a right press cancels a pending hold", left, false, Then::newRightPress, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HoldFixture f;
        ASSERT_NE (&f.firstRow(), &f.list);
        auto* scrollBar = &f.list.getVerticalScrollBar();
        ASSERT_TRUE (scrollBar->isVisible());
        juce::Component arrow;   // stands for a button inside the scroll bar
        scrollBar->addAndMakeVisible (arrow);

        // The scroll bar case presses a child of the bar, so the hold has to look through the
        // parents of the pressed component; comparing it with the bar alone would miss it.
        const auto down = f.press (c.onScrollBar ? arrow : f.firstRow(), c.mods);
        f.hold.mouseDown (down);
        switch (c.then)
        {
            case Then::nothing: break;
            case Then::release: f.hold.mouseUp (down); break;
            // 15 - 8 = 7 px, downwards this time. In the test before, 6 px sideways still held, so
            // the limit lies between the two.
            case Then::drag7: f.hold.mouseDrag (f.dragTo (down, { 30.0f, 15.0f })); break;
            case Then::newRightPress: f.hold.mouseDown (f.press (f.firstRow(), right)); break;
        }

        EXPECT_EQ (f.expire(), c.fires);
        EXPECT_EQ (f.replays.size(), c.fires ? 1u : 0u);
        EXPECT_EQ (f.hold.fired, c.fires);
        scrollBar->removeChildComponent (&arrow);
    }
}

TEST (PanelKeyButton, SpaceClicksAnEnabledButtonAndIsAlwaysConsumedWhileReturnIsLeftToTheBrowser)
{
    struct Case
    {
        const char* what;
        int keyCode;
        bool parentEnabled;
        bool consumed;
        bool clicks;
    };
    // On a disabled panel space is still consumed, so it does not travel on to a parent, but it
    // clicks nothing. Return and the letter come back as not handled.
    const Case cases[] {
        { "space", juce::KeyPress::spaceKey, true, true, true },
        { "space on a disabled panel", juce::KeyPress::spaceKey, false, true, false },
        { "return", juce::KeyPress::returnKey, true, false, false },
        { "a letter", 'o', true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component panel;
        PanelKeyButton<juce::TextButton> ok ("OK");
        PanelKeyButton<juce::ToggleButton> mode ("apply this instance's mode");
        panel.addAndMakeVisible (ok);
        panel.addAndMakeVisible (mode);
        // Only the parent is disabled. A JUCE component counts as disabled when its parent is, so
        // the buttons follow without a call of their own.
        panel.setEnabled (c.parentEnabled);
        int clicks = 0;
        ok.onClick = [&] { ++clicks; };

        EXPECT_EQ (ok.keyPressed (juce::KeyPress (c.keyCode)), c.consumed);
        EXPECT_EQ (mode.keyPressed (juce::KeyPress (c.keyCode)), c.consumed);
        uitest::runMessages (20);   // the click runs asynchronously
        EXPECT_EQ (clicks, c.clicks ? 1 : 0);
        // The toggle starts off, so on means it was clicked once; a second click would have turned
        // it off again.
        EXPECT_EQ (mode.getToggleState(), c.clicks);
    }
}
