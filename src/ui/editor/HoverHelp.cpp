// Hover help: one sink for every widget's help text, the timed messages that hold the line, and
// the editor's own mouse handling over the help line, where a click switches help lines on or off.

#include "PluginEditor.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "store/GlobalSettingsFile.h"
#include "ui/browser/KRBankBrowser.h"

void PluginEditor::showHoverHelp (const juce::String& text)
{
    // A timed message owns the line: hover texts meanwhile are dropped, not queued.
    if (timedMessageUntil != 0 && nowMs() < timedMessageUntil)
        return;
    tooltipStrip.setText (SharedFlags::tooltipsOn.load() != 0 ? text : juce::String());
}

void PluginEditor::showTimedMessage (const juce::String& text, int durationMs)
{
    tooltipStrip.setText (text);
    timedMessageShowing = true;
    timedMessageUntil = nowMs() + juce::jmax (1, durationMs);
}

void PluginEditor::setupTooltipCallbacks()
{
    const auto hoverHelp = [this] (const juce::String& text) { showHoverHelp (text); };
    headerBar.onHoverText = hoverHelp;
    meteringRegion.setHoverTextCallback (hoverHelp);
    controlsRow.setHoverTextCallback (hoverHelp);
    tavrinUtilityRow.onHoverText = hoverHelp;
}

void PluginEditor::toggleTooltips()
{
    const auto on = SharedFlags::tooltipsOn.exchange (SharedFlags::tooltipsOn.load() != 0 ? 0 : 1) == 0;
    storeSharedSwitch (GlobalSettingsFile::tooltipKey, on);

    timedMessageShowing = false;
    timedMessageUntil = 0;
    if (on)
        showTimedMessage (HelpText::editorIntro, 2500);
    else
        tooltipStrip.clear();
}

juce::Rectangle<int> PluginEditor::helpLineBounds() const
{
    return getLocalArea (&tooltipStrip, tooltipStrip.getLocalBounds().toFloat()).toNearestInt();
}

// The editor receives moves only where no child lies, which covers the help line (it takes no
// mouse events of its own).
void PluginEditor::mouseMove (const juce::MouseEvent& e)
{
    const bool browserShown = bankBrowser != nullptr && bankBrowser->isVisible();
    if (! overlayIsUp() && ! browserShown && e.originalComponent == this && ! inlineMenu.isVisible()
        && helpLineBounds().contains (e.getPosition()))
    {
        helpLineHovered = true;
        showHoverHelp (HelpText::helpLinesOff);
        return;
    }

    if (helpLineHovered)
    {
        helpLineHovered = false;
        showHoverHelp ({});
    }
}

void PluginEditor::mouseExit (const juce::MouseEvent&)
{
    if (helpLineHovered)
    {
        helpLineHovered = false;
        showHoverHelp ({});
    }
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    // A click outside the version window closes it, unless it lands on the window's link.
    if (versionWindow.shown != 0)
    {
        auto& link = versionWindow.link;
        if (! link.getLocalBounds().toFloat().contains (link.getLocalPoint (this, e.position)))
        {
            versionWindow.shown = 0;   // cleared first, as the window's own click does
            versionWindow.setVisible (false);
        }
        return;
    }

    if (e.mods.isMiddleButtonDown() || juce::ModifierKeys::getCurrentModifiers().isMiddleButtonDown())
        return;

    const auto now = nowMs();
    const bool browserShown = bankBrowser != nullptr && bankBrowser->isVisible();
    if (overlayIsUp() || browserShown || inlineMenu.isVisible() || e.mods.isRightButtonDown()
        || e.originalComponent != this || now - lastHelpLineClick < 251)
        return;

    if (! helpLineBounds().contains (e.getPosition()))
        return;

    // JUCE counts a second click within its double-click time as a double click; it never
    // toggles a second time.
    if (e.getNumberOfClicks() > 1 && now - lastHelpLineClick < 2 * juce::MouseEvent::getDoubleClickTimeout())
    {
        lastHelpLineClick = now;
        return;
    }

    lastHelpLineClick = now;
    toggleTooltips();
}

//==================================================================================================
void PluginEditor::BarHoverHelp::mouseEnter (const juce::MouseEvent&)
{
    editor->showHoverHelp (HelpText::presetBar);
}

void PluginEditor::BarHoverHelp::mouseExit (const juce::MouseEvent&)
{
    editor->showHoverHelp ({});
}
