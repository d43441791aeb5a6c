#pragma once

#include <vector>

// A growing list of short-term loudness values (LUFS) whose loudness range can be read at any time
// for the cost of one binary search: the values above the absolute gate are kept in ascending
// order as they arrive, with their sum in arrival order, so range() returns exactly what
// loudnessRangeOf returns for the same list, without copying or sorting it.
//
// Adding a value moves at most every stored value by one place (a memmove of 8 bytes per value),
// so a history of 36,000 values costs some tens of microseconds in its worst call, where a sort
// would cost milliseconds. Room for every value is made by prepare; add and clear never allocate.
// Not thread-safe: one thread owns it (the audio thread in the meters).
class LoudnessRangeHistory
{
public:
    // Makes room for capacity values and clears. Allocates: not on the audio thread.
    void prepare (int capacity);

    void clear() noexcept;

    // Adds a value while there is room; a full history drops it and returns false.
    bool add (double shortTermLufs) noexcept;

    // The loudness range of every value added since the last clear, in LU.
    double range() const noexcept;

    int size() const noexcept       { return numValues; }
    int capacity() const noexcept   { return maxValues; }
    bool isFull() const noexcept    { return numValues >= maxValues; }

private:
    std::vector<double> aboveGate;   // capacity entries; the first numAboveGate in ascending order
    int numValues = 0;               // every value added, gated or not
    int numAboveGate = 0;
    int maxValues = 0;
    double sumAboveGate = 0.0;       // summed in arrival order
};
