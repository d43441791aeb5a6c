#include "InstanceLinkBus.h"

std::shared_ptr<InstanceLinkBus> InstanceLinkBus::getOrCreate()
{
    static juce::SpinLock creationLock;
    static std::weak_ptr<InstanceLinkBus> live;

    const juce::SpinLock::ScopedLockType lock (creationLock);

    auto bus = live.lock();
    if (bus == nullptr)
    {
        bus = std::make_shared<InstanceLinkBus>();
        live = bus;
    }
    return bus;
}

int InstanceLinkBus::claimSlot() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        std::uint8_t expected = 0;
        if (slots[i].used.compare_exchange_strong (expected, 1))
        {
            slots[i].linked = 0;
            return i;
        }
    }
    return -1;
}

void InstanceLinkBus::releaseSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;

    slots[slot].linked = 0;
    slots[slot].used = 0;   // last: the slot may be claimed again from here on
}
