// The hover help of the browser's information line: what a preset under the mouse does, read
// from the bank index or the file once per modification, and what the browser's controls are for.

#include "KRBankBrowser.h"
#include "store/KRBankStore.h"
#include "ui/editor/BankHelpGate.h"

using q7384p::KRBankStore;

namespace
{
const juce::String& spacedMiddleDot()
{
    // The dot is two bytes in UTF-8, so the text must go through fromUTF8; JUCE's plain char
    // constructor expects ASCII. The static builds it once.
    static const auto text = juce::String::fromUTF8 ("  \xc2\xb7  ");   // two spaces, middle dot, two spaces
    return text;
}

// Starts with spaces because hoverTextAt puts it straight after the preset's name.
const juce::String unreadableHoverLine { "  (unreadable preset)" };
} // namespace

// Builds the part that follows the name, so each piece brings its own leading gap. Tags "pad,
// warm" with the description "Slow swell" give two pieces with a dot before each; without tags or
// description only "(no description)" remains.
juce::String KRBankBrowser::hoverLineText (const juce::StringArray& tags, const juce::String& description)
{
    juce::String line;
    if (! tags.isEmpty())
        line << spacedMiddleDot() << tags.joinIntoString (", ");
    if (description.isNotEmpty())
        line << spacedMiddleDot() << description;
    else
        line << "  (no description)";
    return line;
}

juce::String KRBankBrowser::hoverLineFor (const juce::File& preset)
{
    const auto path = preset.getFullPathName();
    // Read from the disk at each call, because this time decides whether a stored answer still
    // holds.
    const auto modified = KRBankStore::modificationTimeMs (preset);

    // The poller has usually read the file already.
    if (index != nullptr)
        if (const auto found = index->pathToEntry.find (path); found != index->pathToEntry.end())
        {
            const auto& entry = index->entries[(size_t) found->second];
            // An entry counts only when it was parsed and its time matches the file. Otherwise the
            // search goes on to the hover cache and then to the file itself, so a preset saved a
            // moment ago does not show its old description.
            if (entry.parsed && entry.modificationTime == modified)
                return entry.readable ? hoverLineText (entry.tags, entry.note) : unreadableHoverLine;
        }

    const juce::Time time (modified);
    // A path alone is not enough: a changed time misses here, and the new line then replaces the
    // old one under the same path.
    if (const auto cached = hoverCache.find (path); cached != hoverCache.end() && cached->second.first == time)
        return cached->second.second;

    q7384p::Preset record;
    const auto line = KRBankStore::readPreset (preset, record) ? hoverLineText (record.tags, record.note)
                                                               : unreadableHoverLine;
    // The unreadable line is stored too, so a broken preset is not read again on each hover until
    // its time changes.
    hoverCache[path] = { time, line };
    return line;
}

// A null component matches no control and gives an empty text.
juce::String KRBankBrowser::helpTextUnder (juce::Component* under) const
{
    const auto isUnder = [under] (const juce::Component& c)
    {
        // The mouse is often over an inner part of a control, such as a row within a list, so
        // descendants count as the control.
        return c.isVisible() && (under == &c || c.isParentOf (under));
    };

    if (isUnder (cats))
        return "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to add, rename, or delete.";
    if (isUnder (files))
    {
        if (viewMode == 1)
            return "Starred presets from across the bank. Click a preset's star to unstar it.";
        if (viewMode == 2)
            return "Presets matching every word you typed. Click to load; double-click to load and close.";
        return "Click to load; double-click to load and close. Click the star to add a favorite. Right-click for more.";
    }
    if (isUnder (newFolderButton))
        return "Creates a folder inside the selected folder.";
    if (isUnder (saveButton))
        return "Overwrites the preset you loaded, in its own folder, keeping its name and description. Nothing loaded? Use SAVE AS.";
    if (isUnder (saveAsButton))
        return "Names a new preset.";
    // RENAME and DELETE act on whichever side was clicked last, so their help must follow
    // catsActive as well.
    if (isUnder (renameButton))
        return catsActive ? "Renames the FOLDER highlighted on the left, because that is what you clicked last. The presets inside keep their own names untouched."
                          : "Renames the selected preset and re-edits its description. Click a folder on the left first if you mean to rename the folder.";
    if (isUnder (deleteButton))
        return catsActive ? "Moves the selected folder and everything in it to the Trash." : "Moves the selected preset to the Trash.";
    if (isUnder (closeButton))
        return "Closes the browser. Nothing is saved or discarded by closing.";
    if (isUnder (search))
        return "Search names, folders, descriptions, and tags. Start a word with # to search tags only.";
    if (isUnder (tagsButton))
        return "Add or remove tags for this preset. Choose New tag... to create one.";
    if (isUnder (starToggle))
        return "While lit, search results are restricted to favorites. It stacks with the search box; nothing else does.";
    return {};
}

// Preset rows come first and do not ask bankHelpGate; the gate silences only the help for the
// controls. An unset gate counts as open.
juce::String KRBankBrowser::hoverTextAt (juce::Point<int> position)
{
    if (files.isVisible() && files.getBounds().contains (position))
    {
        const auto inList = files.getLocalPoint (this, position);
        const auto row = files.getRowContainingPosition (inList.x, inList.y);
        // The empty space below the last row has no valid row number and falls through to the
        // list's general help.
        if (juce::isPositiveAndBelow (row, viewFiles.size()))
            return viewFiles[row].getFileNameWithoutExtension() + hoverLineFor (viewFiles[row]);
    }

    if (bankHelpGate != nullptr && ! bankHelpGate())
        return {};

    return helpTextUnder (getLocalBounds().contains (position) ? getComponentAt (position) : nullptr);
}

void KRBankBrowser::updateHoverHelp()
{
    const auto text = hoverTextAt (getMouseXYRelative());
    // Skips the repaint while the text stays the same, so calling this repeatedly costs little
    // drawing.
    if (text == hoverText)
        return;
    hoverText = text;
    repaint();
}
