#include "KnownParserFaults.h"
#include "ScratchFolder.h"

#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// libFuzzer target for the preset reader: every input becomes the content of one preset file,
// read through KRBankStore::readPreset as the bank browser and the Default read it. Besides
// crashes, a value that is no finite number in a preset the reader accepted stops the run.

namespace
{
const juce::File& presetFile()
{
    static const juce::File file (juce::String (scratchFolder().c_str()) + "/Fuzzed" + ProductStrings::presetExtension);
    return file;
}

// Written in place with plain POSIX calls: a file per input must stay cheap.
void writeInput (const std::uint8_t* data, std::size_t size)
{
    const auto fd = ::open (presetFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        std::perror ("open");
        std::abort();
    }
    for (std::size_t written = 0; written < size;)
    {
        const auto n = ::write (fd, data + written, size - written);
        if (n <= 0)
        {
            std::perror ("write");
            std::abort();
        }
        written += (std::size_t) n;
    }
    ::close (fd);
}
} // namespace

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    useScratchHome();
    presetFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (KnownParserFaults::skipping() && KnownParserFaults::matches (data, size))
        return 0;

    writeInput (data, size);

    q7384p::Preset preset;
    if (! q7384p::KRBankStore::readPreset (presetFile(), preset))
        return 0;

    for (const auto& [id, value] : preset.values)
    {
        if (! std::isfinite (value))
        {
            std::fprintf (stderr, "preset value \"%s\" is %g\n", id.toRawUTF8(), (double) value);
            std::abort();
        }
    }
    return 0;
}
