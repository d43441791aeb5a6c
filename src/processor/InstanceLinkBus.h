#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <memory>

// The process-wide registry through which instances of the plug-in find each other. Each instance
// claims one of the 64 slots when it is built and frees it when it goes; the last holder of the
// registry frees it. The per-block records that linked instances pool arrive with Key Link itself.
class InstanceLinkBus
{
public:
    static constexpr int numSlots = 64;

    struct Slot
    {
        std::atomic<std::uint8_t> used { 0 };     // claimed by compare-and-swap 0 -> 1
        std::atomic<std::uint8_t> linked { 0 };   // Key Link switched on in the owner
    };

    // Gets the live registry or creates one; safe from any thread.
    static std::shared_ptr<InstanceLinkBus> getOrCreate();

    // Returns the first free slot, now claimed, or -1 when all are taken.
    int claimSlot() noexcept;
    void releaseSlot (int slot) noexcept;

    const Slot& getSlot (int slot) const noexcept { return slots[slot]; }
    void setLinked (int slot, bool linked) noexcept { slots[slot].linked = linked ? 1 : 0; }

private:
    Slot slots[numSlots];
};
