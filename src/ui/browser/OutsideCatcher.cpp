#include "OutsideCatcher.h"

#include "KRBankBrowser.h"
#include "ui/editor/InlineMenu.h"

OutsideCatcher::OutsideCatcher (KRBankBrowser& browser) : owner (&browser)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

OutsideCatcher::~OutsideCatcher()
{
    stopTimer();
}

void OutsideCatcher::place()
{
    auto* parent = owner->getParentComponent();

    if (parent != nullptr && owner->isVisible())
    {
        stopTimer();
        deadline = 0;

        const bool added = getParentComponent() != parent;
        if (added)
            parent->addChildComponent (this);
        const bool wasHidden = ! isVisible();

        setBounds (parent->getLocalBounds());
        setVisible (true);

        // Directly below the browser and above everything else of the editor.
        if (added || wasHidden)
        {
            toFront (false);
            owner->toFront (false);
        }
        return;
    }

    if (deadlineLive())
    {
        startTimer ((int) (deadline - clockMs()) + 1);
        return;
    }

    stopTimer();
    deadline = 0;
    setVisible (false);
}

bool OutsideCatcher::hitTest (int x, int y)
{
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (child->isVisible() && dynamic_cast<InlineMenu*> (child) != nullptr)
                return false;   // the menu and its backdrop take the click

    if (! owner->isVisible())
        return deadlineLive();

    if (owner->getParentComponent() == getParentComponent() && getParentComponent() != nullptr
        && getParentComponent()->getIndexOfChildComponent (owner) > getParentComponent()->getIndexOfChildComponent (this))
        return true;   // the browser lies above: it gets its own clicks before the catcher sees them

    const auto inOwner = owner->getLocalPoint (this, juce::Point<float> ((float) x, (float) y)).roundToInt();
    return ! owner->getLocalBounds().contains (inOwner);
}

void OutsideCatcher::mouseDown (const juce::MouseEvent&)
{
    // With a panel open the click is swallowed: the scrim and the panel are modal.
    if (! owner->isVisible() || owner->isPanelOpen())
        return;

    const auto until = clockMs() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout();
    deadline = until != 0 ? until : 1;
    owner->showBrowser (false);
}

void OutsideCatcher::timerCallback()
{
    stopTimer();
    deadline = 0;
    place();
}

void OutsideCatcher::visibilityChanged()
{
    if (isVisible() && ! owner->isVisible() && ! deadlineLive())
        place();
}
