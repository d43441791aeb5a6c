#pragma once

#include <vector>

class EditableValueLabel;

// The ring of value labels that Tab and Shift+Tab walk. The stops' callbacks refer to this chain
// and to their position in it, so the chain stays where it is and keeps its order once built.
struct ValueTabChain
{
    void addStop (EditableValueLabel* label);

    std::vector<EditableValueLabel*> labels;   // not owned
    bool wrap = false;

private:
    void step (int from, int direction);
};
