/*
 * Counters mark how much of the storage is in use, so clearing touches no element, and a read
 * needs only a division for the relative gate and a search for where the surviving run starts.
 */
#include "engine/LoudnessRangeHistory.h"

#include "engine/LoudnessRangeOf.h"

#include <algorithm>

void LoudnessRangeHistory::prepare (int capacity)
{
    maxValues = std::max (0, capacity);
    aboveGate.assign ((size_t) maxValues, 0.0);
    clear();
}

void LoudnessRangeHistory::clear() noexcept
{
    numValues = 0;
    numAboveGate = 0;
    sumAboveGate = 0.0;
}

bool LoudnessRangeHistory::add (double value) noexcept
{
    if (numValues >= maxValues)
        return false;

    // Values at or below the gate use up capacity too: the history fills by accepted calls, not by
    // the length of the sorted run.
    ++numValues;
    if (value > LoudnessRangeGates::absoluteGateLufs)
    {
        // numAboveGate < numValues <= maxValues, so one free place always follows the sorted run.
        auto* first = aboveGate.data();
        auto* last = first + numAboveGate;
        auto* place = std::upper_bound (first, last, value);
        std::move_backward (place, last, last + 1);
        *place = value;
        ++numAboveGate;
        sumAboveGate += value;
    }
    return true;
}

double LoudnessRangeHistory::range() const noexcept
{
    using namespace LoudnessRangeGates;

    if (numValues <= 1 || numAboveGate <= 1)
        return 0.0;

    const auto gate = sumAboveGate / (double) numAboveGate - relativeGateLu;
    const auto* first = aboveGate.data();
    const auto* last = first + numAboveGate;
    // With -60, -30 and -20 stored, the mean is about -36.7 and the gate -56.7, so the run starts
    // at -30.
    const auto* from = std::lower_bound (first, last, gate);   // the first value at or above the gate
    return spreadOfGated (from, (int) (last - from));
}
