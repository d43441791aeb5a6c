#pragma once

#include "BrowserListBox.h"

#include <functional>

// The category list: a browser list that takes drops of preset rows and folder rows. It only
// reports which row a drag is over and what landed where; the owner decides what a drop means.
class CatListBox : public BrowserListBox,
                   public juce::DragAndDropTarget
{
public:
    using BrowserListBox::BrowserListBox;
    ~CatListBox() override;

    // Something was dropped: its description as text and the row under it (-1 outside all rows).
    std::function<void (const juce::String& description, int row)> onDrop;
    // The row a drag is over (-1 outside all rows); -1 again when the drag leaves or drops.
    std::function<void (int row)> onDragOverRow;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    int rowUnder (const SourceDetails&);
    void reportDragOver (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatListBox)
};
