// The window's size rules: the stored width, the limits the display allows and the host's scale.

#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <cmath>

namespace
{
// The user area the limits are computed for: the display's, else every display's together.
juce::Rectangle<int> userAreaOf (const juce::Displays::Display* display)
{
    if (display != nullptr)
        return display->userArea;

    juce::Rectangle<int> all;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        all = all.isEmpty() ? d.userArea : all.getUnion (d.userArea);
    return all;
}
} // namespace

//==================================================================================================
int PluginEditor::storedWidthFrom (const juce::var& value) noexcept
{
    // Read as a double first: a host state can hold any number here, and converting one beyond
    // the int range is undefined.
    double width = 0.0;
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return 0;
        width = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        width = (double) value;
    }

    if (! std::isfinite (width) || width < 1.0)
        return 0;
    return (int) juce::jlimit ((double) minimumWidth, (double) largestStoredWidth, std::floor (width));
}

int PluginEditor::readStoredWidth()
{
    int width = 0;
    {
        const juce::ScopedLock lock (processor.stateLock);
        width = storedWidthFrom (processor.parameters.state.getProperty (StateKeys::windowWidth));
    }
    if (width < 1)
        width = storedWidthFrom (processor.getExtraString (StateKeys::windowWidth));
    if (width < 1)
    {
        width = q7384p::KRBankStore::readDefaultWindowWidth();
        width = width > 0 ? juce::jlimit (minimumWidth, largestStoredWidth, width) : designWidth;
    }
    return juce::jmax (minimumWidth, width);
}

juce::Point<int> PluginEditor::initialSizeFor (int width, int maxWidth, int maxHeight) noexcept
{
    int w = width, h = 0;
    if (w > maxWidth)
    {
        w = maxWidth;
        h = nearest ((double) maxWidth * designHeightUnits / designWidth);
    }
    else
    {
        h = nearest ((double) w * designHeightUnits / designWidth);
    }

    if (h > maxHeight)
    {
        h = maxHeight;
        w = nearest ((double) maxHeight * designWidth / designHeightUnits);
    }
    return { w, h };
}

juce::Point<int> PluginEditor::initialSize (int width) const
{
    int maxW = 0, maxH = 0;
    if (auto* own = const_cast<PluginEditor*> (this)->getConstrainer())
    {
        maxW = own->getMaximumWidth();
        maxH = own->getMaximumHeight();
    }
    else
    {
        const auto u = userAreaOf (findDisplay());
        maxW = u.isEmpty() ? noDisplayMaxWidth : (int) (0.9 * u.getWidth());
        maxH = u.isEmpty() ? noDisplayMaxWidth * designHeightUnits / designWidth : (int) (0.9 * u.getHeight());
    }
    return initialSizeFor (width, maxW, maxH);
}

PluginEditor::SizeLimits PluginEditor::sizeLimitsFor (juce::Rectangle<int> userArea, float screenScale,
                                                      bool reaperOnScaledDisplay) noexcept
{
    SizeLimits limits;
    const double scale = juce::jmax (0.1f, screenScale);

    if (reaperOnScaledDisplay && scale > 1.0)
    {
        limits.minWidth = nearest (minimumWidth / scale);
        limits.minHeight = nearest ((double) limits.minWidth * designHeightUnits / designWidth);
    }

    int maxW = noDisplayMaxWidth, maxH = noDisplayMaxHeight;
    if (! userArea.isEmpty())
    {
        maxW = nearest (0.9 * userArea.getWidth());
        maxH = nearest (0.9 * userArea.getHeight());
    }
    limits.maxWidth = nearest (maxW / scale);
    limits.maxHeight = nearest (maxH / scale);

    limits.minWidth = juce::jmin (limits.minWidth, limits.maxWidth);
    limits.minHeight = juce::jmin (limits.minHeight, limits.maxHeight);
    return limits;
}

int PluginEditor::maxWidthFor (juce::Rectangle<int> userArea, float screenScale) noexcept
{
    if (userArea.isEmpty())
        return noDisplayMaxWidth;

    const double scale = juce::jmax (0.1f, screenScale);
    return juce::jmin (nearest (0.9 * userArea.getWidth() / scale),
                       nearest (0.9 * userArea.getHeight() * designWidth / designHeightUnits / scale),
                       noDisplayMaxWidth);
}

//==================================================================================================
const juce::Displays::Display* PluginEditor::findDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Not Component::isShowing: it asks the window system about a window the host may have
    // destroyed already.
    if (! hostWindowGone && isShownOnPeer() && ! getScreenBounds().isEmpty())
        if (auto* display = displays.getDisplayForRect (getScreenBounds()))
            return display;

    if (auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return display;
    return displays.getPrimaryDisplay();
}

float PluginEditor::editorScreenScale() const noexcept
{
    const auto t = getTransform();
    const auto determinant = std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10);
    return juce::jmax (0.1f, std::sqrt (determinant));
}

int PluginEditor::maxWidthForDisplay() const
{
    return maxWidthFor (userAreaOf (findDisplay()), editorScreenScale());
}

void PluginEditor::updateSizeLimits()
{
    const auto scale = editorScreenScale();
    displayUserArea = userAreaOf (findDisplay());
    const auto limits = sizeLimitsFor (displayUserArea, scale, hostIsReaper());

    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    constrainer.setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);

    // Ardour and Mixbus fight a host-resizable editor; they get the corner resizer only.
    if (hostIsArdourOrMixbus() && processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        setResizable (false, true);

    if (getWidth() <= 0)
        return;

    const auto heightForMaxW = (int) ((double) limits.maxWidth * designHeightUnits / designWidth);
    if (limits.maxWidth < getWidth() && limits.maxHeight >= heightForMaxW)
        setSize (limits.maxWidth, heightForMaxW);
    else if (limits.maxWidth < getWidth() || limits.maxHeight < getHeight())
        setSize ((int) ((double) limits.maxHeight * designWidth / designHeightUnits), limits.maxHeight);
}

void PluginEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    updateSizeLimits();

    const auto shrinkToDisplay = [this]
    {
        const auto maxW = maxWidthForDisplay();
        if (maxW >= getWidth())
            return false;
        setSize (maxW, nearest ((double) maxW * designHeightUnits / designWidth));
        return true;
    };
    shrinkToDisplay();

    // Some hosts pick the new size up only from a change they see after the scale call. Until the
    // window is on the host's screen, JUCE's VST3 client dispatches the module's messages on a
    // thread of its own: a resize from there would reach the host's window off its own thread, and
    // the host takes the size with the window anyway.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<PluginEditor> (this), shrinkToDisplay]
    {
        if (safe == nullptr || safe->getPeer() == nullptr || safe->hostWindowGone)
            return;
        auto& editor = *safe.get();
        if (! shrinkToDisplay() && editor.getWidth() > 1)
        {
            const auto w = editor.getWidth(), h = editor.getHeight();
            editor.setSize (w - 1, h);
            editor.setSize (w, h);
        }
    });
}

void PluginEditor::moved()
{
    if (userAreaOf (findDisplay()) != displayUserArea)
        updateSizeLimits();
}
