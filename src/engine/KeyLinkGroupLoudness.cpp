/*
 * Adds up the 100 ms powers that the accepted slots published and gates the sums into the group's
 * loudness values. advance walks the block numbers and hands each sum to takeBlock, which keeps
 * the last 30 in a ring and feeds both histories from it. finishCall then derives the integrated
 * value, so it has to follow the advance calls it is to cover.
 */
#include "engine/KeyLinkGroupLoudness.h"

#include <algorithm>
#include <cmath>

void KeyLinkGroupLoudness::prepare()
{
    gated.prepare (historyCapacity);
    shortTerm.prepare (historyCapacity);
    reset();
}

void KeyLinkGroupLoudness::reset() noexcept
{
    clearMeasurement();
    nextGroupBlock = -1;
}

void KeyLinkGroupLoudness::clearMeasurement() noexcept
{
    std::fill (std::begin (ring), std::end (ring), 0.0);
    ringWrite = ringFilled = 0;
    gated.clear();
    shortTerm.clear();
    lraTick = 0;
    integratedDue = false;
    lufsValue = -140.0f;
    lraValue = 0.0f;
    peakValue = -140.0f;
}

void KeyLinkGroupLoudness::notePeak (float truePeakDb) noexcept
{
    peakValue = std::max (peakValue, truePeakDb);
}

void KeyLinkGroupLoudness::advance (const InstanceLinkBus& bus, double sampleRate, std::int64_t newestComplete) noexcept
{
    // After a reset the count starts at the newest complete block, so earlier ones stay out;
    // during negative pre-roll it starts again on each call.
    if (nextGroupBlock < 0)
        nextGroupBlock = newestComplete;

    // A longer backlog is left to later calls: with 100 due and 140 newest, this call takes 100 to
    // 131.
    for (int taken = 0; taken < maxBlocksPerUpdate && nextGroupBlock <= newestComplete; ++taken)
    {
        const auto h = nextGroupBlock++;
        if (h < 0)
            continue;

        const auto index = InstanceLinkBus::loudnessIndexOf (h);
        double power = 0.0;
        int found = 0;
        for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
        {
            const auto& slot = bus.getSlot (j);
            if (! InstanceLinkBus::acceptsRecordsFrom (slot, sampleRate))
                continue;
            if (const auto record = slot.loudness[index].read (h))
            {
                power += (double) *record;
                ++found;
            }
        }

        if (found > 0)
            takeBlock (power);
    }
}

void KeyLinkGroupLoudness::takeBlock (double power) noexcept
{
    ring[ringWrite] = power;
    ringWrite = (ringWrite + 1) % ringLength;
    ringFilled = std::min (ringFilled + 1, ringLength);

    if (ringFilled >= 4)
    {
        // 400 ms windows every 100 ms, gated at -70 LUFS.
        double sum = 0.0;
        // ringWrite is one past the newest entry; adding ringLength keeps the index from going
        // negative: ringWrite 2 and k 4 give 28.
        for (int k = 1; k <= 4; ++k)
            sum += ring[(ringWrite - k + ringLength) % ringLength];
        const auto mean = sum / 4.0;
        if (mean > 1e-20 && 10.0 * std::log10 (mean) - 0.691 > -70.0)
            gated.add (mean);
        if (gated.size() >= 1)
            integratedDue = true;
    }

    // The tick also counts while the ring fills, so after a clear the first value comes with the
    // 30th block.
    if (++lraTick >= 10)
    {
        lraTick = 0;
        if (ringFilled == ringLength)
        {
            double sum = 0.0;   // oldest first: the 3 s as they came
            for (int k = 0; k < ringLength; ++k)
                sum += ring[(ringWrite + k) % ringLength];
            const auto mean = sum / (double) ringLength;
            shortTerm.add (mean > 1e-20 ? 10.0 * std::log10 (mean) - 0.691 : -140.0);
            lraValue = (float) std::max (0.0, shortTerm.range());
        }
    }
}

void KeyLinkGroupLoudness::finishCall() noexcept
{
    if (! integratedDue)
        return;
    integratedDue = false;

    const auto count = gated.size();
    const auto mean = count > 0 ? gated.total() / (double) count : 0.0;
    const auto relativeGate = mean > 1e-20 ? 10.0 * std::log10 (mean) - 0.691 - 10.0 : -1000.0;
    // The gate goes back to power because the history holds powers: a mean of 0.01 is -20.691
    // LUFS, the gate -30.691 and the threshold 0.001.
    const auto threshold = (mean > 1e-20 && relativeGate > -140.0) ? std::pow (10.0, (relativeGate + 0.691) / 10.0) : 0.0;

    int passing = 0;
    const auto passingMean = gated.meanAtOrAbove (threshold, passing);
    lufsValue = (passing > 0 && passingMean > 1e-20) ? (float) (10.0 * std::log10 (passingMean) - 0.691) : -140.0f;
}
