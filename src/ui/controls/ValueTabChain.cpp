#include "ValueTabChain.h"

#include "EditableValueLabel.h"

namespace
{
// Visible all the way up; unlike Component::isShowing this does not ask for a window, so it
// holds the same for an editor embedded in a host and for one painted off screen.
bool canTakeTyping (const juce::Component& label)
{
    for (auto* c = &label; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return label.isEnabled();
}
} // namespace

void ValueTabChain::addStop (EditableValueLabel* label)
{
    const auto position = (int) labels.size();
    labels.push_back (label);

    if (label == nullptr)
        return;

    label->onTab = [this, position] { step (position, +1); };
    label->onShiftTab = [this, position] { step (position, -1); };
}

void ValueTabChain::step (int from, int direction)
{
    const auto n = (int) labels.size();
    if (n == 0)
        return;

    auto target = from + direction;
    if (target < 0 || target >= n)
    {
        if (! wrap)
            return;
        target = target < 0 ? n - 1 : 0;
    }

    // A stop that cannot take typing (hidden, disabled, or inside a hidden panel) is passed over,
    // so no invisible field ever holds the keyboard; a ring of such stops opens nothing.
    for (int tried = 0; tried < n; ++tried)
    {
        auto* label = labels[(size_t) target];

        if (label != nullptr && canTakeTyping (*label))
        {
            label->showEditor();
            return;
        }

        target += direction;
        if (target < 0 || target >= n)
        {
            if (! wrap)
                return;
            target = target < 0 ? n - 1 : 0;
        }
    }
}
