#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace q7384p
{
// The desktop's Trash in the user's data folder, laid out as file managers expect it: the item in
// Trash/files and a record in Trash/info naming where it came from and when, so that the file
// manager can put it back. Message thread; nothing is ever removed for good and nothing already
// in the Trash is ever replaced.
class DesktopTrash
{
public:
    DesktopTrash() = delete;

    enum class Outcome
    {
        moved,         // the item is in the Trash under trashedAs, with its record
        alreadyGone,   // nothing was at the path (before the move, or it vanished during it)
        failed         // the item is where it was and no record is left behind
    };

    enum class Failure
    {
        none,
        otherFileSystem,   // the Trash lies on another file system than the item
        nameTooLong,       // the item's name plus the record's extension exceeds a file name
        other              // permissions, a Trash that is not a folder, every name taken
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        Failure failure = Failure::none;
        juce::File trashedAs;   // the item's place in Trash/files when moved
    };

    // Moves a file or a folder (with everything in it) into the Trash.
    static Result trashFile (const juce::File& item);

    // The words for a failure that are more than "permissions": empty for none and other.
    static juce::String failureReason (Failure failure);

    // The Trash folder as trashFile would use it now; the user's data folder is read afresh.
    static juce::File trashFolder();

    // The record's text for an item at path, deleted at the local time when.
    static juce::String recordText (const juce::String& path, const juce::Time& when);
    // Every byte of the path's UTF-8 form outside [-./0-9A-Za-z_~] as %XX, upper-case hex.
    static juce::String encodePath (const juce::String& path);

    // Seams for the tests; the product leaves them empty. move: a rename that never replaces,
    // leaving errno set as the system call would when it fails.
    struct Hooks
    {
        std::function<bool (const juce::File& from, const juce::File& to)> move;
    };
    static Hooks& hooks();

    static constexpr int maxNameAttempts = 1000;   // the plain name, then ".2" up to ".1000"
};
} // namespace q7384p
