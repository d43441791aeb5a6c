#include "HoldToMenu.h"

namespace
{
bool isOnScrollBar (juce::Component* component)
{
    for (; component != nullptr; component = component->getParentComponent())
        if (dynamic_cast<juce::ScrollBar*> (component) != nullptr)
            return true;
    return false;
}
} // namespace

HoldToMenu::~HoldToMenu()
{
    cancel();
}

void HoldToMenu::mouseDown (const juce::MouseEvent& e)
{
    cancel();

    // Only a plain left press: with the right button down the menu opens by itself.
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    // Holding a list's scroll bar (or its arrows) scrolls; it must never become a menu.
    if (isOnScrollBar (e.eventComponent))
        return;

    heldPress.emplace (e);
    startTimer (kHoldMs);
}

void HoldToMenu::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that goes further may start a drag-and-drop of the row.
    if (e.getDistanceFromDragStart() > kHoldSlopPx)
        cancel();
}

void HoldToMenu::mouseUp (const juce::MouseEvent&)
{
    cancel();   // released in time: an ordinary click
}

void HoldToMenu::timerCallback()
{
    stopTimer();   // once per press
    if (! heldPress.has_value())
        return;

    const auto& press = *heldPress;
    const juce::MouseEvent replayed (press.source, press.position,
                                     press.mods.withFlags (juce::ModifierKeys::rightButtonModifier),
                                     press.pressure, press.orientation, press.rotation, press.tiltX, press.tiltY,
                                     press.eventComponent, press.originalComponent, press.eventTime,
                                     press.mouseDownPosition, press.mouseDownTime,
                                     press.getNumberOfClicks(), press.mouseWasDraggedSinceMouseDown());
    heldPress.reset();
    fired = true;
    firedPressTime = replayed.mouseDownTime;

    if (onHold != nullptr)
        onHold (replayed);
}

void HoldToMenu::cancel()
{
    stopTimer();
    heldPress.reset();
}
