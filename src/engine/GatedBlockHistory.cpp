/*
 * Stores block powers in a vector whose size is the capacity, while numEntries marks how much of
 * it is in use.
 */
#include "engine/GatedBlockHistory.h"

#include <algorithm>

void GatedBlockHistory::prepare (int capacity)
{
    powers.assign ((size_t) std::max (0, capacity), 0.0);
    clear();
}

void GatedBlockHistory::clear() noexcept
{
    // Old powers stay in place: shrinking the vector would cut the capacity isFull tests.
    numEntries = 0;
    sum = 0.0;
}

bool GatedBlockHistory::add (double meanPower) noexcept
{
    if (isFull())
        return false;

    powers[(size_t) numEntries++] = meanPower;
    sum += meanPower;
    return true;
}

double GatedBlockHistory::meanAtOrAbove (double threshold, int& numPassing) const noexcept
{
    auto passingSum = 0.0;
    auto passing = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        const auto p = powers[(size_t) i];
        if (p >= threshold)
        {
            passingSum += p;
            ++passing;
        }
    }
    numPassing = passing;
    // With none passing, the division would be 0/0, a NaN.
    return passing > 0 ? passingSum / (double) passing : 0.0;
}
