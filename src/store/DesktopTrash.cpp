/*
 * Moves a file or folder into the Trash folder of the user's data folder by renaming it, never by
 * copying. trashFile makes the folders, then tries numbered names until one is free both as a
 * record and as an item, writes the record and moves the item. The helpers report through return
 * values and errno, and the order of calls matters because a later system call can overwrite the
 * errno that explains a failed move. An item that vanishes on the way is reported as already gone,
 * not as a failure.
 */
#include "DesktopTrash.h"
#include "KRBankStore.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A trashed item and its record must always come as a pair, or the file manager shows an entry it
// cannot restore (a record alone) or an item it knows nothing of. The record is taken first, with
// O_EXCL, so two instances trashing the same name at once each get a name of their own; every
// failure after that takes the record back.

namespace q7384p
{
namespace
{
const juce::String recordExtension { ".trashinfo" };

bool holdsSomething (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0;   // a dangling link counts
}

// False only for a real error: a folder made meanwhile by someone else is as good as our own.
bool makeFolder (const juce::File& folder)
{
    // Makes one level only, so the parent must come first. EEXIST is also the answer when a plain
    // file has the name, which is why trashFile checks isDirectory afterwards.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
}

void removeRecord (const juce::File& record)
{
    ::unlink (record.getFullPathName().toRawUTF8());
}

DesktopTrash::Result failedWith (DesktopTrash::Failure failure)
{
    return { DesktopTrash::Outcome::failed, failure, {} };
}

// Only nameTaken is worth another try under the next number; tooLong and failed end the whole
// attempt.
enum class RecordWrite { written, nameTaken, tooLong, failed };

RecordWrite writeRecord (const juce::File& record, const juce::String& text)
{
    // O_CLOEXEC keeps the descriptor out of any program the process starts meanwhile.
    const auto fd = ::open (record.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? RecordWrite::nameTaken
             : errno == ENAMETOOLONG ? RecordWrite::tooLong
             : RecordWrite::failed;

    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    // A short write counts as a failure, since half a record would not lead back to the item.
    const bool whole = ::write (fd, bytes, size) == (ssize_t) size;
    // Closed whether or not the write succeeded, so the descriptor is not leaked. The result
    // counts too, because some file systems report a write error only here.
    const bool closed = ::close (fd) == 0;
    if (whole && closed)
        return RecordWrite::written;

    removeRecord (record);
    return RecordWrite::failed;
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    // A hook that fails must leave its reason in errno, as trashFile reads it straight after the
    // call.
    if (auto& move = DesktopTrash::hooks().move)
        return move (from, to);
    return KRBankStore::renameNoReplace (from, to);
}
} // namespace

//==================================================================================================
DesktopTrash::Hooks& DesktopTrash::hooks()
{
    static Hooks hooks;
    return hooks;
}

juce::File DesktopTrash::trashFolder()
{
    return KRBankStore::siblingWithName (KRBankStore::userDataFolder(), "Trash");
}

// Works on the UTF-8 bytes: a space becomes "%20" and "é" becomes "%C3%A9". The percent sign is
// encoded as well, as "%25", so decoding is unambiguous.
juce::String DesktopTrash::encodePath (const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";

    juce::MemoryOutputStream out;
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, because a negative char would index outside hex for every byte above 127.
        const auto byte = (unsigned char) *p;
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                        || byte == '-' || byte == '.' || byte == '/' || byte == '_' || byte == '~';
        if (plain)
        {
            out.writeByte ((char) byte);
        }
        else
        {
            out.writeByte ('%');
            out.writeByte (hex[byte >> 4]);
            out.writeByte (hex[byte & 15]);
        }
    }
    return out.toString();
}

juce::String DesktopTrash::recordText (const juce::String& path, const juce::Time& when)
{
    // The record holds local time in whole seconds; the milliseconds are cut off.
    const auto seconds = (std::time_t) (when.toMilliseconds() / 1000);
    std::tm local {};
    char date[32] = {};
    if (::localtime_r (&seconds, &local) != nullptr)
        std::strftime (date, sizeof (date), "%Y-%m-%dT%H:%M:%S", &local);

    // A line break in the path is written as "%0A", so a file name cannot add lines of its own to
    // the record.
    return "[Trash Info]\nPath=" + encodePath (path) + "\nDeletionDate=" + juce::String (date) + "\n";
}

juce::String DesktopTrash::failureReason (Failure failure)
{
    switch (failure)
    {
        case Failure::otherFileSystem: return "the Trash is on another file system than the bank, and a move there would be a copy";
        case Failure::nameTooLong:     return "the name is too long for the Trash's record of where it came from";
        case Failure::none:
        case Failure::other:           break;
    }
    // An empty text means there is no particular reason to tell.
    return {};
}

DesktopTrash::Result DesktopTrash::trashFile (const juce::File& item)
{
    const auto itemName = item.getFileName();
    if (item.getFullPathName().isEmpty() || ! holdsSomething (item))
        return { Outcome::alreadyGone, Failure::none, {} };

    const auto trash = trashFolder();
    const auto filesFolder = KRBankStore::siblingWithName (trash, "files");
    const auto infoFolder = KRBankStore::siblingWithName (trash, "info");
    if (filesFolder == juce::File() || infoFolder == juce::File()
        || ! makeFolder (trash) || ! makeFolder (filesFolder) || ! makeFolder (infoFolder)
        || ! filesFolder.isDirectory() || ! infoFolder.isDirectory())
        return failedWith (Failure::other);

    // Names the place the item came from, not its name in the Trash, so one text serves every
    // attempt.
    const auto text = recordText (item.getFullPathName(), juce::Time::getCurrentTime());

    for (int counter = 1; counter <= maxNameAttempts; ++counter)
    {
        // The number goes after the extension: "Pad.x" is tried first, then "Pad.x.2", then
        // "Pad.x.3".
        const auto trashName = counter == 1 ? itemName : itemName + "." + juce::String (counter);

        // Joined by the store's checked join: a name read from disk ("~x", "$(x)") is only a name.
        const auto record = KRBankStore::siblingWithName (infoFolder, trashName + recordExtension);
        const auto destination = KRBankStore::siblingWithName (filesFolder, trashName);
        if (record == juce::File() || destination == juce::File())
            return failedWith (Failure::other);

        // The break leaves only the switch and goes on to the move, while continue takes the next
        // number of the loop.
        switch (writeRecord (record, text))
        {
            case RecordWrite::written:   break;
            case RecordWrite::nameTaken: continue;
            // The record's name is 10 bytes longer than the item's, so a 250-byte name that is
            // fine in the bank exceeds the usual limit of 255 here.
            case RecordWrite::tooLong:   return failedWith (Failure::nameTooLong);
            case RecordWrite::failed:    return failedWith (Failure::other);
        }

        if (holdsSomething (destination))
        {
            // An item can lie in the Trash without a record. Its name is taken all the same, and
            // our record must not be left describing it.
            removeRecord (record);
            continue;
        }

        // Cleared because the lstat just before has normally set it, and a move that fails without
        // setting errno would then be judged by that old value.
        errno = 0;
        if (moveWithoutReplacing (item, destination))
            return { Outcome::moved, Failure::none, destination };

        // Saved first, since the unlink and lstat calls below may overwrite errno.
        const auto moveError = errno;
        removeRecord (record);

        if (! holdsSomething (item))
            return { Outcome::alreadyGone, Failure::none, {} };
        if (holdsSomething (destination))
            continue;   // another writer took the name between the check and the move
        // A rename cannot cross file systems, and there is no fallback to a copy.
        if (moveError == EXDEV)
            return failedWith (Failure::otherFileSystem);
        if (moveError == ENAMETOOLONG)
            return failedWith (Failure::nameTooLong);
        return failedWith (Failure::other);
    }

    // Reached only when every number up to maxNameAttempts was taken.
    return failedWith (Failure::other);
}
} // namespace q7384p
