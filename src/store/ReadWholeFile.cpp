/*
 * Takes type and size from the open descriptor, not the path, then reads until that size is
 * reached, so a file swapped in under the same name cannot mix in.
 */
#include "ReadWholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool readWholeFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, struct stat& status)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size < 0 || status.st_size > maxBytes)
    {
        ::close (fd);
        return false;
    }

    const auto size = (size_t) status.st_size;
    // An empty file skips the loop and succeeds. After a failed read, bytes may be partly filled.
    bytes.setSize (size, false);
    size_t got = 0;
    while (got < size)
    {
        const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t) n;
    }
    ::close (fd);

    return got == size;
}
