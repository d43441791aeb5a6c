#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

// The process-wide registry through which instances of the plug-in find each other. Each instance
// claims one of the 64 slots when it is built and frees it when it goes; the last holder of the
// registry frees it. Every slot is written only by its owner (its audio thread, and its
// constructor and destructor) and read by every linked instance's audio thread without locks.
//
// The per-block records travel through a sequence lock: the writer makes the record's version odd,
// writes, and makes it even again; a reader keeps a copy only when the version was even and did
// not move while it read, and when the copy carries the block number it asked for. So a reader
// never accepts a record that its owner was rewriting at the same moment. Every field is an
// atomic word, so no thread ever reads memory that another is writing without synchronisation.
class InstanceLinkBus
{
public:
    static constexpr int numSlots = 64;
    static constexpr int numDetectorRecords = 256;   // per 512-sample block, by block number mod 256
    static constexpr int numLoudnessRecords = 32;    // per 100 ms block, by block number mod 32
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();

    // What one instance saw in one 512-sample block of the host timeline.
    struct DetectorValues
    {
        float power = 0.0f;            // sky loudness as a linear power; 0 at -130 dB or lower
        float gainReduction = 0.0f;    // largest stabiliser reduction of the call, dB
        float foresightLevel = 0.0f;   // look-ahead level of the block, 0 .. 2
        float composure = 0.5f;        // 0 .. 1
        float energy = 0.3f;           // 0 .. 1
        float ceiling = -1.0f;         // dB
        float followerY = 0.0f, followerV = 0.0f, rampFrom = 0.0f, rampTo = 0.0f;
        std::int32_t rampStep = 0;
        float truePeakDb = -140.0f;
        std::int64_t lastPooledBlock = none;
        std::uint8_t active = 0, followerRamping = 0, followerValid = 0, groupReset = 0;
    };

    // A fixed-size record published under the sequence lock. Values is a plain copyable type that
    // is moved in and out as whole 64-bit words.
    template <typename Values>
    class Record
    {
    public:
        static_assert (std::is_trivially_copyable_v<Values>);

        // Owner only. The block number is "none" while the other fields are being written.
        void write (std::int64_t blockNumber, const Values& values) noexcept
        {
            std::array<std::uint64_t, numWords> staged {};
            std::memcpy (staged.data(), &values, sizeof (Values));

            const auto sequence = version.load (std::memory_order_relaxed);
            version.store (sequence + 1, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);
            blockIndex.store (none, std::memory_order_relaxed);
            for (std::size_t i = 0; i < numWords; ++i)
                words[i].store (staged[i], std::memory_order_relaxed);
            blockIndex.store (blockNumber, std::memory_order_relaxed);
            version.store (sequence + 2, std::memory_order_release);
        }

        void invalidate() noexcept
        {
            const auto sequence = version.load (std::memory_order_relaxed);
            version.store (sequence + 1, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);
            blockIndex.store (none, std::memory_order_relaxed);
            version.store (sequence + 2, std::memory_order_release);
        }

        // Any thread. The values when the record holds exactly this block and was not being
        // rewritten while it was read.
        std::optional<Values> read (std::int64_t wantedBlock) const noexcept
        {
            if (wantedBlock == none)
                return std::nullopt;

            const auto before = version.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                return std::nullopt;

            const auto number = blockIndex.load (std::memory_order_relaxed);
            std::array<std::uint64_t, numWords> staged {};
            for (std::size_t i = 0; i < numWords; ++i)
                staged[i] = words[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);
            if (version.load (std::memory_order_relaxed) != before || number != wantedBlock)
                return std::nullopt;

            Values values;
            std::memcpy (static_cast<void*> (&values), staged.data(), sizeof (Values));
            return values;
        }

        std::int64_t currentBlock() const noexcept { return blockIndex.load (std::memory_order_relaxed); }

    private:
        static constexpr std::size_t numWords = (sizeof (Values) + 7) / 8;
        std::atomic<std::uint32_t> version { 0 };
        std::atomic<std::int64_t> blockIndex { none };
        std::array<std::atomic<std::uint64_t>, numWords> words {};
    };

    using DetectorRecord = Record<DetectorValues>;
    using LoudnessRecord = Record<float>;   // the K-weighted mean power of one 100 ms block

    struct Slot
    {
        std::atomic<std::uint8_t> used { 0 };           // claimed by compare-and-swap 0 -> 1
        std::atomic<std::uint8_t> linked { 0 };         // Key Link switched on in the owner
        std::atomic<double> sampleRate { 0.0 };         // the owner's host rate; 0 until it publishes
        std::atomic<std::int32_t> blockLength { 0 };    // length of the owner's latest core call
        std::atomic<std::int64_t> publishedEnd { none };   // host position after its latest published call
        std::atomic<std::int32_t> lagBlocks { 8 };
        std::atomic<std::int32_t> generation { 0 };     // counts the owner's discards after discontinuities
        std::atomic<std::int32_t> linkDelay { 0 };      // the owner's running link delay, samples
        DetectorRecord detectors[numDetectorRecords];
        LoudnessRecord loudness[numLoudnessRecords];

        bool isLinked() const noexcept { return used.load() != 0 && linked.load() != 0; }
    };

    // Whose records a reader at this rate takes. Records are written only while their owner has
    // Key Link on, and a record that carries the wanted block number is taken whether or not the
    // owner is still linked at the moment of reading: the linked flag changes on the message
    // thread at any moment, and members that read the same block a few calls apart must pool the
    // same records to keep one decision. An owner that leaves stops publishing; its last records
    // fall out of the pooled window within the lag.
    static bool acceptsRecordsFrom (const Slot& slot, double readerRate) noexcept
    {
        return slot.used.load() != 0 && slot.sampleRate.load() == readerRate;
    }

    // Ring positions for block numbers of either sign: pre-roll gives negative numbers, which must
    // never give a negative index.
    static int detectorIndexOf (std::int64_t block) noexcept { return (int) (((block % numDetectorRecords) + numDetectorRecords) % numDetectorRecords); }
    static int loudnessIndexOf (std::int64_t block) noexcept { return (int) (((block % numLoudnessRecords) + numLoudnessRecords) % numLoudnessRecords); }

    // Gets the live registry or creates one; safe from any thread.
    static std::shared_ptr<InstanceLinkBus> getOrCreate();

    // Returns the first free slot, now claimed and emptied of its previous owner's records, or -1
    // when all are taken.
    int claimSlot() noexcept;
    void releaseSlot (int slot) noexcept;

    static bool isValidSlot (int slot) noexcept { return slot >= 0 && slot < numSlots; }
    Slot& getSlot (int slot) noexcept { return slots[slot]; }
    const Slot& getSlot (int slot) const noexcept { return slots[slot]; }
    void setLinked (int slot, bool linked) noexcept { slots[slot].linked = linked ? 1 : 0; }

    // The other slots that are used and linked.
    int countLinkedPeers (int ownSlot) const noexcept;

    // Owner only: every record of the slot empty.
    void invalidateRecords (int slot) noexcept;

    // The group-reset counter: the only field several instances write, always by an atomic increment.
    std::atomic<std::int32_t> sharedCounter { 0 };

private:
    Slot slots[numSlots];
};
