#include "KRBankStore.h"
#include "ReadWholeFile.h"
#include "XmlSafety.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every preset file is read through one guarded reader and written through one atomic writer: a
// strange file in the bank (a pipe, a huge file, a deeply nested document) must not stall or
// exhaust the plug-in, and a crash or a concurrent writer must never leave a half-written or
// silently overwritten preset.

namespace q7384p
{
namespace
{
constexpr juce::int64 readLimitBytes = 0x100000;   // far above any preset; a bigger file is not one
constexpr int maxPresetNesting = 64;                // the writer produces 2 levels
constexpr int replaceAttempts = 5;
constexpr int replaceRetryMs = 100;
constexpr int temporaryNameAttempts = 64;

juce::int64 nanoseconds (const struct timespec& t) noexcept
{
    return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec;
}

bool writeAll (int fd, const void* data, size_t size) noexcept
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        size -= (size_t) written;
    }
    return true;
}

bool hasWriteAccess (const juce::File& file)
{
    return file.existsAsFile()
        && (::geteuid() == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) == 0);
}

// The folder's entry for a renamed file must reach the disk too, or a crash can bring back the
// old name after the rename returned.
void syncFolder (const juce::File& folder) noexcept
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

int renameWithoutReplacing (const char* from, const char* to) noexcept
{
#if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined (SYS_renameat2)
    return (int) ::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */);
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool pathExists (const char* path) noexcept
{
    struct stat info;
    return ::lstat (path, &info) == 0;   // a dangling link holds the name as well
}

// Where the file system cannot rename without replacing: a hard link fails when the name is
// taken, so a file is never overwritten; a folder, which cannot be linked, is renamed only after
// a check that its target is free.
bool renameFallback (const char* from, const char* to) noexcept
{
    struct stat info;
    if (::lstat (from, &info) != 0)
        return false;

    if (S_ISDIR (info.st_mode))
        return ! pathExists (to) && ::rename (from, to) == 0;

    if (::link (from, to) != 0)
        return false;

    if (::unlink (from) == 0)
        return true;

    ::unlink (to);   // both names now point at the same file: take back the new one
    return false;
}
} // namespace

//==================================================================================================
KRBankStore::WriteHooks& KRBankStore::writeHooks()
{
    static WriteHooks hooks;
    return hooks;
}

KRBankStore::FileStamp KRBankStore::FileStamp::of (const juce::File& file)
{
    FileStamp stamp;
    struct stat info;
    if (file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        stamp.exists = true;
        stamp.device = (juce::uint64) info.st_dev;
        stamp.inode = (juce::uint64) info.st_ino;
        stamp.size = (juce::int64) info.st_size;
        stamp.modifiedNs = nanoseconds (info.st_mtim);
    }
    return stamp;
}

bool KRBankStore::FileStamp::operator== (const FileStamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode
        && size == other.size && modifiedNs == other.modifiedNs;
}

//==================================================================================================
bool KRBankStore::readPresetBytes (const juce::File& file, ReadFile& out)
{
    if (file.getFullPathName().isEmpty())
        return false;

    // An empty file is no preset.
    juce::MemoryBlock bytes;
    struct stat info;
    if (! readWholeFile (file, readLimitBytes, bytes, info) || info.st_size <= 0)
        return false;

    out.bytes = std::move (bytes);
    out.stamp.exists = true;
    out.stamp.device = (juce::uint64) info.st_dev;
    out.stamp.inode = (juce::uint64) info.st_ino;
    out.stamp.size = (juce::int64) info.st_size;
    out.stamp.modifiedNs = nanoseconds (info.st_mtim);
    return true;
}

std::unique_ptr<juce::XmlElement> KRBankStore::parsePresetBytes (const juce::MemoryBlock& bytes)
{
    constexpr size_t headerSize = 8;
    if (bytes.getSize() <= headerSize)
        return {};

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    if (juce::ByteOrder::littleEndianInt (data) != 0x21324356)   // "VC2!"
        return {};

    // A length that claims more than the file holds is a truncated or forged file, not a preset.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
    if (length == 0 || length > bytes.getSize() - headerSize)
        return {};

    const auto* text = reinterpret_cast<const char*> (data + headerSize);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    // Checked before JUCE parses: its parser expands declared entities and recurses once per level.
    const auto xmlText = juce::String::fromUTF8 (text, (int) length);
    if (! XmlSafety::isSafeToParse (xmlText, maxPresetNesting))
        return {};

    return juce::parseXML (xmlText);
}

std::unique_ptr<juce::XmlElement> KRBankStore::readPresetXml (const juce::File& file)
{
    ReadFile read;
    return readPresetBytes (file, read) ? parsePresetBytes (read.bytes) : nullptr;
}

int KRBankStore::xmlNestingDepth (const char* text, int length)
{
    if (text == nullptr || length < 2)
        return 0;
    return XmlSafety::nestingDepth (juce::String::fromUTF8 (text, length));
}

bool KRBankStore::stillAsRead (const juce::File& file, const ReadFile& read)
{
    // Same file, same size, same time to the nanosecond, and the same bytes: a writer that lands
    // within one tick of the file system's clock leaves the time alone but not the content.
    if (! (FileStamp::of (file) == read.stamp))
        return false;

    ReadFile now;
    return readPresetBytes (file, now) && now.stamp == read.stamp && now.bytes == read.bytes;
}

//==================================================================================================
juce::String KRBankStore::presetFileProblem (const juce::File& file)
{
    if (file.isDirectory())
        return "\"" + file.getFileName() + "\" is a folder on disk, not a preset. Move it or remove it, then try again.";

    if (! file.existsAsFile() || hasWriteAccess (file))
        return {};

    return "\"" + file.getFileNameWithoutExtension() + "\" is locked (read-only). Unlock it, then save again.";
}

juce::Result KRBankStore::collectMissingFolders (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return juce::Result::fail ("No folder was named.");

    // Another instance (or process) may create one of the same folders at the same moment; that
    // attempt then fails although the folder is there, so it is tried once more.
    auto result = folder.createDirectory();
    if (result.failed())
        result = folder.createDirectory();
    return folder.isDirectory() ? juce::Result::ok() : result;
}

bool KRBankStore::renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();

    if (fromPath == toPath)
        return true;
    if (fromPath.isEmpty() || ! toPath.startsWithChar ('/') || pathExists (toPath.toRawUTF8()))
        return false;
    if (! to.getParentDirectory().isDirectory())
        return false;

    if (! writeHooks().renameFlagUnsupported)
    {
        if (renameWithoutReplacing (fromPath.toRawUTF8(), toPath.toRawUTF8()) == 0)
        {
            syncFolder (to.getParentDirectory());
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
    }

    if (! renameFallback (fromPath.toRawUTF8(), toPath.toRawUTF8()))
        return false;

    syncFolder (to.getParentDirectory());
    return true;
}

//==================================================================================================
bool KRBankStore::writeBytesAtomically (const juce::File& target, const juce::MemoryBlock& bytes,
                                        const std::function<bool()>& targetStillAsExpected, bool noReplace)
{
    if (target.getFullPathName().isEmpty() || presetFileProblem (target).isNotEmpty())
        return false;

    const auto folder = target.getParentDirectory();
    const auto base = target.getFileNameWithoutExtension();
    const auto extension = target.getFileExtension();

    // A temporary name beside the target that nobody holds: O_EXCL makes taking it atomic.
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < temporaryNameAttempts && fd < 0; ++attempt)
    {
        const auto hex = juce::String::toHexString ((int) juce::Random::getSystemRandom().nextInt());
        temporary = siblingWithName (folder, base + "_temp" + hex + extension);
        if (temporary == juce::File())
            return false;

        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // A replaced preset keeps the permissions its owner gave it.
    struct stat targetInfo;
    if (::stat (target.getFullPathName().toRawUTF8(), &targetInfo) == 0 && S_ISREG (targetInfo.st_mode))
        ::fchmod (fd, targetInfo.st_mode & 07777);

    struct stat written;
    const bool complete = writeAll (fd, bytes.getData(), bytes.getSize())
                       && ::fsync (fd) == 0
                       && ::fstat (fd, &written) == 0
                       && (size_t) written.st_size == bytes.getSize();
    const bool closed = ::close (fd) == 0;

    const auto temporaryPath = temporary.getFullPathName();
    const auto targetPath = target.getFullPathName();
    const auto finish = [&temporaryPath] (bool result)
    {
        if (pathExists (temporaryPath.toRawUTF8()))
            ::unlink (temporaryPath.toRawUTF8());
        return result;
    };

    if (! complete || ! closed)
        return finish (false);

    if (auto& hook = writeHooks().beforeReplace; hook && ! hook (temporary, target))
        return finish (false);

    if (targetStillAsExpected && ! targetStillAsExpected())
        return finish (false);

    if (noReplace)
        return finish (renameNoReplace (temporary, target));

    for (int attempt = 0; attempt < replaceAttempts; ++attempt)
    {
        if (attempt > 0)
        {
            juce::Thread::sleep (replaceRetryMs);
            if (targetStillAsExpected && ! targetStillAsExpected())
                return finish (false);
        }

        if (::rename (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) == 0)
        {
            syncFolder (folder);
            return true;
        }

        // Only a busy or interrupted rename is worth another try; the rest will fail again.
        if (errno != EBUSY && errno != EINTR && errno != EAGAIN && errno != ETXTBSY)
            break;
    }
    return finish (false);
}

bool KRBankStore::writeFileAtomically (const juce::File& target, const juce::XmlElement& document,
                                       juce::int64 expectedTime, juce::int64 expectedSize, bool noReplace)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);

    std::function<bool()> guard;
    if (expectedTime != 0)
        guard = [target, expectedTime, expectedSize]
        {
            const auto now = FileStamp::of (target);
            return now.exists && now.modifiedMs() == expectedTime && now.size == expectedSize;
        };

    return writeBytesAtomically (target, blob, guard, noReplace);
}

bool KRBankStore::writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return writeBytesAtomically (target, bytes, {}, true);
}

bool KRBankStore::rewritePresetFile (const juce::File& file, std::function<bool (juce::XmlElement&)> step)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (! file.existsAsFile())
            return false;

        ReadFile read;
        std::unique_ptr<juce::XmlElement> document;
        if (readPresetBytes (file, read))
            document = parsePresetBytes (read.bytes);
        if (document == nullptr && file.existsAsFile() && readPresetBytes (file, read))
            document = parsePresetBytes (read.bytes);
        if (document == nullptr)
            return false;

        if (! step || ! step (*document))
            return false;

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*document, blob);

        if (writeBytesAtomically (file, blob, [&] { return stillAsRead (file, read); }, false))
            return true;

        // A failure that no change on disk explains will not go away by reading again.
        if (stillAsRead (file, read))
            return false;
    }
    return false;
}
} // namespace q7384p
