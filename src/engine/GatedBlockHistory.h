#pragma once

#include <vector>

// The 400 ms block powers of an integrated loudness measurement that passed its absolute gate, in
// the order they came, with their running sum. The owner decides what passes the gate and what
// the relative gate is; this keeps the list and answers the rescan of the relative gate.
//
// prepare makes room for every entry; add, clear and the rescan never allocate. A full history
// drops further entries, so the sum and the count stop changing too. Not thread-safe: one thread
// owns it (the audio thread in the meters).
class GatedBlockHistory
{
public:
    // Makes room for capacity entries and clears. Allocates: not on the audio thread.
    void prepare (int capacity);

    void clear() noexcept;

    // Appends a block power while there is room; a full history drops it and returns false.
    bool add (double meanPower) noexcept;

    // The mean of the entries at or above threshold, summed in arrival order, and how many there
    // were; 0 with none.
    double meanAtOrAbove (double threshold, int& numPassing) const noexcept;

    int size() const noexcept       { return numEntries; }
    int capacity() const noexcept   { return (int) powers.size(); }
    bool isFull() const noexcept    { return numEntries >= (int) powers.size(); }
    double total() const noexcept   { return sum; }

private:
    std::vector<double> powers;
    int numEntries = 0;
    double sum = 0.0;
};
