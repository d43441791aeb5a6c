#pragma once

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Faults of JUCE 7's XML parser that fuzzing found and that stay open until the readers guard
// against them. With VELLORAN_FUZZ_SKIP_KNOWN_FAULTS=1 a run passes over inputs of these kinds,
// so that it gets past them to whatever else there is; without it every input is tried.
//
// - Text that is not UTF-8: a lead byte makes the parser step over the terminating zero.
// - Text that ends inside a hexadecimal character reference ("&#x41" and nothing after): the
//   parser steps over the terminating zero.
// - A processing instruction inside an element with text after it: the parser loops for ever.
namespace KnownParserFaults
{
inline bool skipping()
{
    static const bool skips = []
    {
        const auto* value = std::getenv ("VELLORAN_FUZZ_SKIP_KNOWN_FAULTS");
        return value != nullptr && std::strcmp (value, "1") == 0;
    }();
    return skips;
}

inline bool endsInsideHexReference (const char* text, std::size_t length)
{
    auto i = length;
    while (i > 0 && std::isxdigit ((unsigned char) text[i - 1]) != 0)
        --i;
    return i >= 3 && text[i - 3] == '&' && text[i - 2] == '#' && (text[i - 1] == 'x' || text[i - 1] == 'X');
}

inline bool hasInstructionInsideAnElement (const char* text, std::size_t length)
{
    bool inElement = false;
    for (std::size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
            continue;
        const auto next = (unsigned char) text[i + 1];
        if ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z'))
            inElement = true;
        else if (next == '?' && inElement)
            return true;
    }
    return false;
}

// The text JUCE parses out of a wrapped block: at most the stored length, up to the first zero.
inline bool matches (const std::uint8_t* block, std::size_t size)
{
    if (size <= 8)
        return false;
    const auto stored = (std::size_t) block[4] | (std::size_t) block[5] << 8 | (std::size_t) block[6] << 16 | (std::size_t) block[7] << 24;
    const auto* text = reinterpret_cast<const char*> (block + 8);
    auto length = stored < size - 8 ? stored : size - 8;
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (std::size_t) (zero - text);
    return ! juce::CharPointer_UTF8::isValidString (text, (int) length)
        || endsInsideHexReference (text, length) || hasInstructionInsideAnElement (text, length);
}
} // namespace KnownParserFaults
