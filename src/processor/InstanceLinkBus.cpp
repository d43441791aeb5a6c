#include "InstanceLinkBus.h"

std::shared_ptr<InstanceLinkBus> InstanceLinkBus::getOrCreate()
{
    static juce::SpinLock creationLock;
    static std::weak_ptr<InstanceLinkBus> live;

    const juce::SpinLock::ScopedLockType lock (creationLock);

    auto bus = live.lock();
    if (bus == nullptr)
    {
        // The members' initialisers give every slot its empty start: no publication, lag 8,
        // every record without a block number and with the neutral detector values.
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
            auto& slot = slots[i];
            slot.linked = 0;
            slot.sampleRate = 0.0;
            slot.blockLength = 0;
            slot.publishedEnd = none;
            slot.lagBlocks = 8;
            slot.generation = 0;
            slot.linkDelay = 0;
            invalidateRecords (i);
            return i;
        }
    }
    return -1;
}

void InstanceLinkBus::releaseSlot (int slot) noexcept
{
    if (! isValidSlot (slot))
        return;

    slots[slot].linked = 0;
    slots[slot].publishedEnd = none;
    invalidateRecords (slot);
    slots[slot].used = 0;   // last: the slot may be claimed again from here on
}

void InstanceLinkBus::invalidateRecords (int slot) noexcept
{
    if (! isValidSlot (slot))
        return;

    for (auto& record : slots[slot].detectors)
        record.invalidate();
    for (auto& record : slots[slot].loudness)
        record.invalidate();
}

int InstanceLinkBus::countLinkedPeers (int ownSlot) const noexcept
{
    int count = 0;
    for (int j = 0; j < numSlots; ++j)
        if (j != ownSlot && slots[j].isLinked())
            ++count;
    return count;
}
