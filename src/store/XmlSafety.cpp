#include "XmlSafety.h"

#include <cstdint>
#include <cstring>

// Every check walks the text's UTF-8 bytes once, jumping to the next byte that matters with
// memchr: a megabyte is checked in a fraction of the time JUCE takes to parse it, never in time
// that grows with the square of its length.
namespace
{
struct Bytes
{
    const char* const begin;
    const char* const end;

    explicit Bytes (const juce::String& text)
        : begin (text.toRawUTF8()), end (begin + text.getNumBytesAsUTF8())
    {
    }

    bool startsWith (const char* at, const char* word) const noexcept
    {
        for (; *word != 0; ++at, ++word)
            if (at >= end || *at != *word)
                return false;
        return true;
    }

    // Just past the next terminator from `at`, or nullptr when the text ends first.
    const char* skipPast (const char* at, const char* terminator) const noexcept
    {
        const auto length = std::strlen (terminator);
        while (at < end)
        {
            const auto* candidate = static_cast<const char*> (std::memchr (at, terminator[0], (size_t) (end - at)));
            if (candidate == nullptr || candidate + length > end)
                return nullptr;
            if (std::memcmp (candidate, terminator, length) == 0)
                return candidate + length;
            at = candidate + 1;
        }
        return nullptr;
    }

    const char* next (const char* at, char c) const noexcept
    {
        const auto* found = at < end ? static_cast<const char*> (std::memchr (at, c, (size_t) (end - at))) : nullptr;
        return found != nullptr ? found : end;
    }
};

bool isSpace (char c) noexcept
{
    // JUCE's trim: spaces and the control characters 9 to 13.
    return c == ' ' || (c >= 9 && c <= 13);
}

// What a start tag held: where it ended (nullptr when the text ends inside it) and whether it
// closed itself. Quoted values are skipped whole, so "/>" or ">" inside one is text.
struct StartTag
{
    const char* after;
    bool selfClosing;
};

StartTag readStartTag (const Bytes& bytes, const char* p) noexcept
{
    ++p;
    bool selfClosing = false;
    while (p != nullptr && p < bytes.end && *p != '>')
    {
        if (*p == '"' || *p == '\'')
        {
            const char quote[2] { *p, 0 };
            p = bytes.skipPast (p + 1, quote);
            selfClosing = false;
            continue;
        }
        selfClosing = *p == '/';
        ++p;
    }
    if (p == nullptr || p >= bytes.end)
        return { nullptr, selfClosing };
    return { p + 1, selfClosing };
}
} // namespace

namespace XmlSafety
{
int nestingDepth (const juce::String& text)
{
    const Bytes bytes (text);
    const auto skipPast = [&bytes] (const char* at, const char* terminator)
    {
        const auto* after = bytes.skipPast (at, terminator);
        return after != nullptr ? after : bytes.end;
    };

    int depth = 0, deepest = 0;

    for (auto* p = bytes.next (bytes.begin, '<'); p < bytes.end; p = bytes.next (p, '<'))
    {
        if (bytes.startsWith (p, "<!--"))      { p = skipPast (p + 4, "-->"); continue; }
        if (bytes.startsWith (p, "<![CDATA[")) { p = skipPast (p + 9, "]]>"); continue; }
        if (bytes.startsWith (p, "<?"))        { p = skipPast (p + 2, "?>"); continue; }
        if (bytes.startsWith (p, "<!"))        { p = skipPast (p + 2, ">"); continue; }

        if (bytes.startsWith (p, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p + 2, ">");
            continue;
        }

        // An opening tag: a tag the text ends inside still counts.
        const auto tag = readStartTag (bytes, p);
        p = tag.after != nullptr ? tag.after : bytes.end;

        if (! tag.selfClosing)
            deepest = std::max (deepest, ++depth);
        else
            deepest = std::max (deepest, depth + 1);
    }

    return deepest;
}

bool isSafeToParse (const juce::String& text, int maxDepth)
{
    const Bytes bytes (text);

    // JUCE's parser never finishes a processing instruction followed by text inside an element.
    // Nothing of ours writes one except the XML declaration at the very start, after whitespace.
    auto* declaration = bytes.begin;
    while (declaration < bytes.end && isSpace (*declaration))
        ++declaration;
    if (! bytes.startsWith (declaration, "<?"))
        declaration = nullptr;

    // JUCE's parser reads past the end of a text that stops inside a character or entity
    // reference: every '&' must be closed by a ';' within the length of the longest reference,
    // counted in characters. A ';' found for one '&' also closes every '&' before it.
    constexpr int longestReference = 12;
    const char* closedUpTo = nullptr;

    // The next '&' and the next '<' from p, each looked up again only once p has passed it.
    const char* amp = nullptr;
    const char* tag = nullptr;
    for (auto* p = bytes.begin; p < bytes.end; ++p)
    {
        if (amp == nullptr || amp < p)
            amp = bytes.next (closedUpTo != nullptr && closedUpTo >= p ? closedUpTo + 1 : p, '&');
        if (tag == nullptr || tag < p)
            tag = bytes.next (p, '<');
        p = std::min (amp, tag);
        if (p >= bytes.end)
            break;

        if (*p == '&')
        {
            int characters = 0;
            const char* close = nullptr;
            for (auto* q = p + 1; q < bytes.end && characters < longestReference; ++q)
            {
                if (((unsigned char) *q & 0xc0) == 0x80)
                    continue;   // a continuation byte belongs to the character before it
                ++characters;
                if (*q == ';')
                {
                    close = q;
                    break;
                }
            }
            if (close == nullptr)
                return false;
            closedUpTo = close;
            continue;
        }

        if (bytes.startsWith (p, "<!DOCTYPE") || bytes.startsWith (p, "<!ENTITY"))
            return false;
        if (bytes.startsWith (p, "<?") && p != declaration)
            return false;
    }

    return nestingDepth (text) <= maxDepth;
}

bool isCompleteDocument (const juce::String& text)
{
    const Bytes bytes (text);
    const auto* p = bytes.begin;
    int depth = 0;
    bool rootSeen = false;

    while (p != nullptr && p < bytes.end)
    {
        if (*p != '<')
        {
            if (! rootSeen)
            {
                if (! isSpace (*p))
                    return false;   // text before the root
                ++p;
            }
            else
            {
                p = bytes.next (p, '<');
            }
            continue;
        }

        if (bytes.startsWith (p, "<!--"))      { p = bytes.skipPast (p + 4, "-->"); continue; }
        if (bytes.startsWith (p, "<![CDATA[")) { p = bytes.skipPast (p + 9, "]]>"); continue; }
        if (bytes.startsWith (p, "<?"))        { p = bytes.skipPast (p + 2, "?>"); continue; }
        if (bytes.startsWith (p, "<!"))        { p = bytes.skipPast (p + 2, ">"); continue; }

        if (bytes.startsWith (p, "</"))
        {
            p = bytes.skipPast (p + 2, ">");
            if (p != nullptr && --depth <= 0)
                break;
            continue;
        }

        // A start tag: it must reach its '>', every quoted value in it closed.
        rootSeen = true;
        const auto tag = readStartTag (bytes, p);
        p = tag.after;
        if (p == nullptr)
            return false;
        if (! tag.selfClosing)
            ++depth;
        else if (depth == 0)
            break;   // the root closed itself
    }

    if (p == nullptr || ! rootSeen || depth > 0)
        return false;

    for (; p < bytes.end; ++p)
        if (! isSpace (*p))
            return false;
    return true;
}
} // namespace XmlSafety
