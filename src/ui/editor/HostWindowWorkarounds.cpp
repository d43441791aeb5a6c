// How the editor lives with its host's window: it pauses the meters while the window is hidden,
// nudges REAPER on a scaled display into the stored width, corrects hosts that round or ignore the
// size it sets, commits a new width to the host once it holds, and takes a loaded state's width.

#include "PluginEditor.h"

#include "HostWindowProbe.h"
#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

#include <cmath>

namespace
{
// The host is told apart by its programme's file name; /proc/self/exe names the real file.
const juce::String& hostFileName()
{
    static const juce::String name = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName().toLowerCase();
    return name;
}

constexpr int nudgeTicks = 90;         // about 3 s of 33 ms ticks
constexpr int mostNudges = 3;
constexpr int stableTicksBeforeNudge = 3;
constexpr int viewableTicksBeforeCommit = 89;
constexpr int mostViewableTicks = 1000;
constexpr juce::int64 restoreWindowMs = 2000;
} // namespace

bool PluginEditor::hostIsReaper()
{
    return hostFileName().contains ("reaper");
}

bool PluginEditor::hostIsArdourOrMixbus()
{
    return hostFileName().contains ("ardour") || hostFileName().contains ("mixbus");
}

int PluginEditor::statedWidthFrom (const juce::var& value) noexcept
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return 0;
    const auto width = (double) value;
    return std::isfinite (width) && width >= 1.0 ? (int) juce::jmin ((double) largestStoredWidth, std::floor (width)) : 0;
}

//==================================================================================================
bool PluginEditor::isShownOnPeer() const noexcept
{
    // Component::isShowing asks the window system whether the top window is minimised, and that
    // request fails on a window the host has destroyed; the X query below answers for it instead.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return getPeer() != nullptr;
}

bool PluginEditor::isX11WindowViewable()
{
    if (hostWindowGone || ! isShownOnPeer())
        return false;

    auto& probe = HostWindowProbe::shared();
    const auto window = (unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle();
    if (window != probedWindow)
    {
        if (probedWindow != 0)
            probe.forget (probedWindow);
        probedWindow = window;
    }

    switch (probe.query (window))
    {
        case HostWindowProbe::Answer::viewable:    return true;
        case HostWindowProbe::Answer::notViewable: return false;
        case HostWindowProbe::Answer::gone:        hostWindowGone = true; return false;
        case HostWindowProbe::Answer::unknown:     break;
    }
    return true;   // nothing to ask: a showing window counts as viewable
}

void PluginEditor::watchHostWindow()
{
    const auto viewable = isX11WindowViewable();
    viewableTicks = viewable ? juce::jmin (viewableTicks + 1, mostViewableTicks) : 0;

    if (const auto paused = ! viewable; paused != metersPaused)
    {
        metersPaused = paused;   // the stage-2 readouts read it on their own tick
        meteringRegion.inputMeter.setPaused (paused);
        meteringRegion.grStrip.setPaused (paused);
        meteringRegion.loudnessPanel.setPaused (paused);
    }

    tickReaperNudge();
}

//==================================================================================================
void PluginEditor::armReaperNudge()
{
    if (hostIsReaper() && storedWidthAtOpen > 0 && storedWidthAtOpen < getWidth() - 1)
        reaperNudge = { getWidth(), nudgeTicks, 0, 0 };
}

// REAPER on a scaled display opens the editor at the smallest width it allows unscaled and takes
// a smaller size only from a request made once its window has settled.
void PluginEditor::tickReaperNudge()
{
    auto& nudge = reaperNudge;
    if (nudge.ticksLeft <= 0)
        return;

    if (--nudge.ticksLeft == 0 || nudge.nudgesDone >= mostNudges)
    {
        nudge.ticksLeft = 0;
        return;
    }

    const auto scale = editorScreenScale();
    if (! hostWindowGone && hostIsReaper() && scale > 1.0f
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        && std::abs (getWidth() - nudge.armedWidth) <= 1)
    {
        if (++nudge.stableTicks < stableTicksBeforeNudge)
            return;
        nudge.stableTicks = 0;

        const auto widest = maxWidthForDisplay();
        auto target = juce::jmin (nearest (minimumWidth / (double) scale), widest);
        if (storedWidthAtOpen >= target)
            target = juce::jmin (storedWidthAtOpen, widest);
        if (std::abs (getWidth() - target) > 1)
        {
            ++nudge.nudgesDone;
            setSize (target, nearest ((double) target * designHeightUnits / designWidth));
        }
        return;
    }
    nudge.stableTicks = 0;
}

//==================================================================================================
void PluginEditor::checkDisplay()
{
    // Only on screen, where the module's messages run on the host's own thread; never for a
    // window the host has destroyed.
    if (inResizeGuard || hostWindowGone || getPeer() == nullptr)
        return;
    if (auto* display = findDisplay(); display != nullptr && display->userArea != displayUserArea)
        updateSizeLimits();
}

int PluginEditor::hostSizeTolerance() const
{
    // At a fractional scale the host's window and the editor round their sizes apart by a pixel.
    auto scale = (double) juce::Component::getApproximateScaleFactorForComponent (const_cast<PluginEditor*> (this));
    if (auto* peer = getPeer())
        scale *= peer->getPlatformScaleFactor();
    return std::abs (scale - std::round (scale)) > 0.001 ? 1 : 0;
}

bool PluginEditor::isWithinAspectRounding (juce::Point<int> size) const noexcept
{
    const auto sw = juce::jmax (1, selfSetBounds.getWidth()), sh = juce::jmax (1, selfSetBounds.getHeight());
    const auto widthSlack = (int) std::ceil ((double) sw / sh) + 1;
    const auto heightSlack = (int) std::ceil ((double) sh / sw) + 1;
    return std::abs (size.x - sw) <= widthSlack && std::abs (size.y - sh) <= heightSlack;
}

// A size one pixel off and back again: some hosts take a size only from a change they see.
void PluginEditor::wiggleTo (int width, int height)
{
    for (const int d : { -1, 1 })
    {
        juce::Rectangle<int> candidate (getX(), getY(), width + d, height + d);
        if (auto* own = getConstrainer())
            own->checkBounds (candidate, getBounds(), {}, false, false, true, true);
        if (candidate.getWidth() == width && candidate.getHeight() == height)
            continue;

        setSize (candidate.getWidth(), candidate.getHeight());
        if (getWidth() != width || getHeight() != height)
        {
            setSize (width, height);
            return;
        }
    }
}

void PluginEditor::fixHostSizeMismatch()
{
    if (settleChecks <= 0 || processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || getParentComponent() == nullptr)
        return;

    --settleChecks;
    if (selfSetBounds.isEmpty() || getLocalBounds() == selfSetBounds)
        return;

    const auto keepAskedWidth = [this]
    {
        {
            const juce::ScopedLock lock (processor.stateLock);
            processor.parameters.state.setProperty (StateKeys::windowWidth, selfSetBounds.getWidth(), nullptr);
        }
        committedWidth = lastTickWidth = getWidth();
    };

    settleChecks = 0;
    const auto t = hostSizeTolerance();
    if (std::abs (getWidth() - selfSetBounds.getWidth()) > t || std::abs (getHeight() - selfSetBounds.getHeight()) > t)
    {
        if (! isWithinAspectRounding ({ getWidth(), getHeight() }))
            return;   // a real resize
        if (t == 0)
            wiggleTo (selfSetBounds.getWidth(), selfSetBounds.getHeight());
        else
            keepAskedWidth();   // the host's neighbouring width is not the one to remember
        return;
    }
    keepAskedWidth();
}

void PluginEditor::checkHostSize()
{
    auto* parent = getParentComponent();
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || parent == nullptr)
        return;

    const auto e = getLocalBounds();
    const auto p = getLocalArea (parent, parent->getLocalBounds());
    const auto t = hostSizeTolerance();
    if (std::abs (e.getWidth() - p.getWidth()) <= t && std::abs (e.getHeight() - p.getHeight()) <= t)
    {
        mismatchSeen = false;
        wiggleCount = 0;
        return;
    }

    if (mismatchSeen && e == lastEditorBounds && p == lastParentArea)
    {
        // The host has not taken the editor's size: asking again once makes it.
        if (wiggleCount == 0)
        {
            ++wiggleCount;
            wiggleTo (getWidth(), getHeight());
        }
    }
    else if (! mismatchSeen)
    {
        wiggleCount = 0;
    }
    else if (std::abs (e.getWidth() - lastEditorBounds.getWidth()) > 2 || std::abs (e.getHeight() - lastEditorBounds.getHeight()) > 2)
    {
        wiggleCount = 0;
    }

    mismatchSeen = true;
    lastEditorBounds = e;
    lastParentArea = p;
}

void PluginEditor::commitWidth()
{
    // A width that held for a tick after the window has been visible for about 3 s is the user's:
    // the host hears of it once, so it saves the project as changed.
    const auto b = getWidth();
    if (viewableTicks > viewableTicksBeforeCommit)
    {
        if (b == lastTickWidth && b != committedWidth)
        {
            committedWidth = b;
            processor.stateChangedFlag = true;
        }
    }
    else
    {
        committedWidth = b;
    }
    lastTickWidth = b;
}

void PluginEditor::restoreWidthAfterStateLoad()
{
    const auto restored = processor.restoredWindowWidth.load();
    if (restored < 1 || selfSetBounds.isEmpty() || hostWindowGone || nowMs() - openedAtMs > restoreWindowMs)
        return;
    if (! isWithinAspectRounding ({ getWidth(), getHeight() }))
        return;   // someone resized the window already

    const auto size = initialSize (juce::jmax (restored, (int) minimumWidth));
    if (size.x == selfSetBounds.getWidth())
        return;

    setSize (size.x, size.y);
    selfSetBounds = getLocalBounds();
    settleChecks = 2;
    committedWidth = lastTickWidth = getWidth();
}
