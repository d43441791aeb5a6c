// How the editor settles its size with a host, headless: inside a parent that stands for the
// client's own window component, at whole and fractional scales; the width the host hears of as
// a change; and a loaded state's width in the first two seconds.

#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
int heightFor (int width)
{
    return PluginEditor::nearest (width * 643.0 / 1442.0);
}

// An editor opened at a stored width inside a parent component, as the VST3 client holds it.
struct EditorInClientWindow
{
    explicit EditorInClientWindow (int storedWidth, float parentScale = 1.0f)
    {
        processor = makeVst3Processor();
        processor->parameters.state.setProperty (StateKeys::windowWidth, storedWidth, nullptr);
        editor = std::make_unique<PluginEditor> (*processor);
        parent.setTransform (juce::AffineTransform::scale (parentScale));
        parent.addAndMakeVisible (*editor);
        parent.setSize (editor->getWidth(), editor->getHeight());
    }

    ~EditorInClientWindow()
    {
        editor.reset();
        processor.reset();
    }

    int storedWidth() const
    {
        return (int) processor->parameters.state.getProperty (StateKeys::windowWidth);
    }

    void halfSecondTick() { editor->timerCallback (PluginEditor::displayCheckTimer); }

    std::unique_ptr<PluginProcessor> processor;
    juce::Component parent;
    std::unique_ptr<PluginEditor> editor;
};
} // namespace

// The host gives the editor a neighbouring size after the editor asked for 1000: at a fractional
// scale that is rounding and 1000 stays stored; at a whole scale the editor asks again; beyond the
// aspect's rounding it is a real resize and stands.
TEST (HostWindowWorkarounds, TheFirstSizeChecksKeepTheAskedWidthAgainstAHostsRounding)
{
    struct Case { float scale; int hostWidth, hostHeight; int expectedWidth; int expectedStored; };
    const Case cases[] {
        { 1.5f, 1001, heightFor (1000), 1001, 1000 },   // within the tolerance of a fractional scale
        { 1.5f, 1003, heightFor (1000), 1003, 1000 },   // within the aspect's rounding
        { 1.5f, 1100, heightFor (1100), 1100, 1100 },   // a real resize
        { 1.0f, 1001, heightFor (1000), 1000, 1000 },   // the editor wiggles back to its own size
        { 1.0f, 1100, heightFor (1100), 1100, 1100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " " + juce::String (c.hostWidth));
        EditorInClientWindow f (1000, c.scale);
        ASSERT_EQ (f.editor->getWidth(), 1000);
        EXPECT_EQ (f.editor->hostSizeTolerance(), c.scale == 1.0f ? 0 : 1);

        f.editor->setSize (c.hostWidth, c.hostHeight);   // the host's size reaches the editor
        f.parent.setSize (f.editor->getWidth(), f.editor->getHeight());
        f.halfSecondTick();
        EXPECT_EQ (f.editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (f.storedWidth(), c.expectedStored);
        EXPECT_EQ (f.editor->settleChecks, 0);
    }
}

// A host window that stays a size apart from the editor gets one more request, not one a tick.
TEST (HostWindowWorkarounds, AHostWindowThatKeepsItsOwnSizeIsAskedOnceMore)
{
    EditorInClientWindow f (1000);
    f.editor->settleChecks = 0;
    f.parent.setSize (900, 400);

    int sizeChanges = 0;
    struct Counter : juce::ComponentListener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { count += wasResized ? 1 : 0; }
    } counter (sizeChanges);
    f.editor->addComponentListener (&counter);

    f.halfSecondTick();                  // first sight of the mismatch
    EXPECT_EQ (sizeChanges, 0);
    f.halfSecondTick();                  // the same mismatch again: one wiggle, out and back
    EXPECT_EQ (sizeChanges, 2);
    EXPECT_EQ (f.editor->getWidth(), 1000);
    for (int i = 0; i < 4; ++i)
        f.halfSecondTick();
    EXPECT_EQ (sizeChanges, 2);

    f.parent.setSize (1000, heightFor (1000));   // the host took it
    f.halfSecondTick();
    EXPECT_FALSE (f.editor->mismatchSeen);
    f.editor->removeComponentListener (&counter);
}

// The host hears of a new width once it has held for a tick, and only after the window has been
// on screen for about 3 s; earlier widths are taken as the opening's.
TEST (HostWindowWorkarounds, AWidthThatHoldsMarksTheHostStateChangedOnce)
{
    for (const int viewableTicks : { 100, 50 })
    {
        SCOPED_TRACE (viewableTicks);
        EditorInClientWindow f (1000);
        f.editor->settleChecks = 0;
        f.editor->viewableTicks = viewableTicks;
        f.processor->stateChangedFlag = false;

        f.editor->setSize (1200, heightFor (1200));
        f.parent.setSize (1200, heightFor (1200));
        f.halfSecondTick();
        EXPECT_FALSE (f.processor->stateChangedFlag.exchange (false));   // not held for a tick yet
        f.halfSecondTick();
        EXPECT_EQ (f.processor->stateChangedFlag.exchange (false), viewableTicks > 89);
        f.halfSecondTick();
        EXPECT_FALSE (f.processor->stateChangedFlag.exchange (false));
        EXPECT_EQ (f.editor->committedWidth, 1200);
    }
}

// Within 2 s of opening a host state brings its width; later, or once the user has resized, not.
TEST (HostWindowWorkarounds, ALoadedStatesWidthAppliesOnlyInTheFirstTwoSeconds)
{
    juce::MemoryBlock saved;
    {
        auto source = makeVst3Processor();
        source->parameters.state.setProperty (StateKeys::windowWidth, 1200, nullptr);
        source->getStateInformation (saved);
    }

    struct Case { juce::int64 openedMsAgo; bool userResized; int expectedWidth; };
    for (const auto& c : { Case { 0, false, 1200 }, Case { 2100, false, 1000 }, Case { 0, true, 1400 } })
    {
        SCOPED_TRACE (juce::String (c.openedMsAgo) + (c.userResized ? " resized" : ""));
        EditorInClientWindow f (1000);
        f.editor->openedAtMs -= c.openedMsAgo;
        if (c.userResized)
            f.editor->setSize (1400, heightFor (1400));

        f.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        f.editor->tickStateFollowUp();
        EXPECT_EQ (f.editor->getWidth(), c.expectedWidth);
        if (c.expectedWidth == 1200)
        {
            EXPECT_EQ (f.editor->selfSetBounds, f.editor->getLocalBounds());
            EXPECT_EQ (f.editor->settleChecks, 2);
        }
    }
}
