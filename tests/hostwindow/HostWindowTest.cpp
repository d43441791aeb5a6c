// The editor in a window the test host makes, added to it as JUCE's VST3 client adds an editor
// to a host's window; a second X client hides, shows and destroys that window. The host profiles
// run in copies of this programme named as those hosts' programmes are.

#include "ProcessorFixture.h"
#include "XHost.h"

#include "shared/Identifiers.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// As JUCE's VST3 client shows an editor: inside a component of its own, which is added to the
// host's window.
struct EditorInHostWindow
{
    EditorInHostWindow()
    {
        parent = xhost::createParentWindow (PluginEditor::designWidth, PluginEditor::designHeightUnits);
        processor = makeVst3Processor();
        editor = std::make_unique<PluginEditor> (*processor);
        holder.setOpaque (true);
        holder.setBounds (editor->getLocalBounds());
        holder.addAndMakeVisible (*editor);
        holder.addToDesktop (0, (void*) (juce::pointer_sized_uint) parent);
        holder.setVisible (true);
    }

    ~EditorInHostWindow()
    {
        editor.reset();
        holder.removeFromDesktop();
        processor.reset();
    }

    // The editor's own watch, one tick.
    void watchTick() { editor->timerCallback (PluginEditor::hostWindowTimer); }

    // All three stage-1 meters and the editor agree.
    bool metersPaused() const
    {
        const auto& m = editor->meteringRegion;
        const auto paused = m.inputMeter.isPaused();
        EXPECT_EQ (m.grStrip.isPaused(), paused);
        EXPECT_EQ (m.loudnessPanel.isPaused(), paused);
        EXPECT_EQ (editor->metersPaused, paused);
        return paused;
    }

    // Runs the editor's timers until its watch has seen the window on screen for a while.
    bool settleOnScreen()
    {
        for (int i = 0; i < 100 && editor->viewableTicks < 5; ++i)
            runMessages (20);
        return editor->viewableTicks >= 5;
    }

    unsigned long parent = 0;
    juce::Component holder;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

juce::String expectedHost()
{
    const auto* name = std::getenv ("VELLORAN_EXPECTED_HOST");
    return name != nullptr ? juce::String (name) : juce::String ("none");
}
} // namespace

//==================================================================================================
TEST (HostWindow, MetersPauseOnTheFirstTickAfterTheHostWindowIsHiddenAndResumeWhenItShows)
{
    EditorInHostWindow host;
    ASSERT_NE (host.parent, 0ul);
    ASSERT_TRUE (host.settleOnScreen());
    EXPECT_FALSE (host.metersPaused());

    // The test ticks the watch itself from here, so it can count the ticks.
    host.editor->stopTimer (PluginEditor::hostWindowTimer);
    for (int round = 0; round < 2; ++round)
    {
        xhost::unmapFromSecondClient (host.parent);
        host.watchTick();
        EXPECT_TRUE (host.metersPaused()) << round;
        EXPECT_EQ (host.editor->viewableTicks, 0);

        // The stage-2 readouts stand still too.
        const auto readoutTick = host.editor->readoutTick;
        host.editor->refreshLiveReadouts();
        EXPECT_EQ (host.editor->readoutTick, readoutTick);

        xhost::mapFromSecondClient (host.parent);
        host.watchTick();
        EXPECT_FALSE (host.metersPaused()) << round;
        host.editor->refreshLiveReadouts();
        EXPECT_NE (host.editor->readoutTick, readoutTick);
    }
}

// A host that ends itself on any X error (as a host may) destroys its window before it closes
// the editor: the window the editor lives in goes with it, and nothing the editor does until it
// closes may name that window. Once after the watch has seen the window, once before its first look.
TEST (HostWindow, DestroyingTheHostWindowUnderTheEditorRaisesNoXError)
{
    for (const bool watchHasLooked : { true, false })
    {
        SCOPED_TRACE (watchHasLooked ? "after the watch has seen the window" : "before the watch's first look");
        EditorInHostWindow host;
        ASSERT_NE (host.parent, 0ul);
        if (watchHasLooked)
        {
            ASSERT_TRUE (host.settleOnScreen());
        }
        else
        {
            host.editor->stopTimer (PluginEditor::hostWindowTimer);
            runMessages (300);   // the editor's window is on the server, unseen by the watch
        }
        // JUCE has handled every event about its window: one left in its queue would be handled
        // after the destroy, by JUCE, naming the vanished window.
        xhost::wakeJuceForQueuedEvents ((unsigned long) (juce::pointer_sized_uint) host.holder.getPeer()->getNativeHandle());
        runMessages (200);

        const auto errorsBefore = xhost::errorsSeen();
        xhost::endTheProgrammeOnAnyError();
        xhost::destroyFromSecondClient (host.parent);
        if (! watchHasLooked)
            host.editor->startTimer (PluginEditor::hostWindowTimer, 33);

        // The watch, three display and size checks, the state follow-ups; then the host closes
        // the editor.
        runMessages (1600);
        EXPECT_TRUE (host.editor->hostWindowGone);
        EXPECT_TRUE (host.metersPaused());
        host.editor.reset();
        xhost::catchUpWithJuce();   // the errors of all JUCE sent are in
        xhost::countErrors();
        EXPECT_EQ (xhost::errorsSeen(), errorsBefore);

        // The client's own window, which JUCE tears down by its id: counted, not judged.
        const auto errorsBeforeTeardown = xhost::errorsSeen();
        host.holder.removeFromDesktop();
        std::printf ("X errors from tearing down the client's window after its host's: %d\n", xhost::errorsSeen() - errorsBeforeTeardown);
    }
}

//==================================================================================================
TEST (HostProfile, TheProgrammesFileNameSelectsTheHost)
{
    EXPECT_EQ (PluginEditor::hostIsReaper(), expectedHost() == "reaper");
    EXPECT_EQ (PluginEditor::hostIsArdourOrMixbus(), expectedHost() == "ardour");
}

// REAPER at 200 % opens a stored 600 at the unscaled minimum, 721, and takes 600 only from a
// request once its window has held still for three ticks; no other host is nudged.
TEST (HostProfile, OnAScaledDisplayReaperIsNudgedToTheStoredWidthOnTheThirdStableTick)
{
    auto processor = makeVst3Processor();
    processor->parameters.state.setProperty (StateKeys::windowWidth, 600, nullptr);
    auto editor = std::make_unique<PluginEditor> (*processor);
    ASSERT_EQ (editor->getWidth(), 721);
    editor->setScaleFactor (2.0f);
    ASSERT_EQ (editor->getWidth(), 721);

    const auto tick = [&] { editor->timerCallback (PluginEditor::hostWindowTimer); };
    tick();
    tick();
    EXPECT_EQ (editor->getWidth(), 721);
    tick();
    const auto reaper = expectedHost() == "reaper";
    EXPECT_EQ (editor->getWidth(), reaper ? 600 : 721);
    EXPECT_EQ (editor->getHeight(), reaper ? PluginEditor::nearest (600 * 643.0 / 1442.0) : 322);

    // The host takes the nudged size back once; the nudge asks again, then gives up for good.
    for (int i = 0; i < 120; ++i)
    {
        if (reaper && editor->getWidth() == 600 && editor->reaperNudge.nudgesDone < 2)
            editor->setSize (721, 322);
        tick();
    }
    EXPECT_EQ (editor->getWidth(), reaper ? 600 : 721);
    EXPECT_EQ (editor->reaperNudge.nudgesDone, reaper ? 2 : 0);
    EXPECT_EQ (editor->reaperNudge.ticksLeft, 0);
}

TEST (HostProfile, ArdourMayNotResizeTheEditorButKeepsItsCornerResizer)
{
    auto processor = makeVst3Processor();
    auto editor = std::make_unique<PluginEditor> (*processor);
    EXPECT_EQ (editor->isResizable(), expectedHost() != "ardour");

    bool corner = false;
    for (auto* child : editor->getChildren())
        corner = corner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (corner);
}
