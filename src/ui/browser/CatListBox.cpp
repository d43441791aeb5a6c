#include "CatListBox.h"

#include "shared/Identifiers.h"

CatListBox::~CatListBox() = default;

bool CatListBox::isInterestedInDragSource (const SourceDetails& details)
{
    if (! details.description.isString())
        return false;

    const auto description = details.description.toString();
    return description.endsWithIgnoreCase (ProductStrings::presetExtension)
        || description.startsWith (ProductStrings::folderDragPrefix);
}

void CatListBox::itemDragEnter (const SourceDetails& details) { reportDragOver (rowUnder (details)); }
void CatListBox::itemDragMove (const SourceDetails& details)  { reportDragOver (rowUnder (details)); }
void CatListBox::itemDragExit (const SourceDetails&)          { reportDragOver (-1); }

void CatListBox::itemDropped (const SourceDetails& details)
{
    // The highlight goes before the drop is handled, so a drop that opens a status or rebuilds
    // the lists never leaves a row lit.
    const auto row = rowUnder (details);
    reportDragOver (-1);
    if (onDrop != nullptr)
        onDrop (details.description.toString(), row);
}

int CatListBox::rowUnder (const SourceDetails& details)
{
    return getRowContainingPosition (details.localPosition.x, details.localPosition.y);
}

void CatListBox::reportDragOver (int row)
{
    if (onDragOverRow != nullptr)
        onDragOverRow (row);
}
