#include "XmlSafety.h"

#include <cstring>

namespace XmlSafety
{
int nestingDepth (const juce::String& text)
{
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + text.getNumBytesAsUTF8();
    const auto startsWith = [end] (const char* at, const char* word)
    {
        for (; *word != 0; ++at, ++word)
            if (at >= end || *at != *word)
                return false;
        return true;
    };
    const auto skipPast = [end] (const char* at, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        for (; at + length <= end; ++at)
            if (std::memcmp (at, terminator, length) == 0)
                return at + length;
        return end;
    };

    int depth = 0, deepest = 0;

    for (auto* p = begin; p < end;)
    {
        if (*p != '<')                 { ++p; continue; }
        if (startsWith (p, "<!--"))    { p = skipPast (p + 4, "-->"); continue; }
        if (startsWith (p, "<![CDATA[")) { p = skipPast (p + 9, "]]>"); continue; }
        if (startsWith (p, "<?"))      { p = skipPast (p + 2, "?>"); continue; }
        if (startsWith (p, "<!"))      { p = skipPast (p + 2, ">"); continue; }

        if (startsWith (p, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p + 2, ">");
            continue;
        }

        // An opening tag: walk to its end, skipping quoted values, and see whether it closes itself.
        ++p;
        bool selfClosing = false;
        while (p < end && *p != '>')
        {
            if (*p == '"' || *p == '\'')
            {
                const char quote[2] { *p, 0 };
                p = skipPast (p + 1, quote);
                continue;
            }
            selfClosing = (*p == '/' && p + 1 < end && p[1] == '>');
            ++p;
        }
        if (p < end)
            ++p;

        if (! selfClosing)
            deepest = std::max (deepest, ++depth);
        else
            deepest = std::max (deepest, depth + 1);
    }

    return deepest;
}

bool isSafeToParse (const juce::String& text, int maxDepth)
{
    if (text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY"))
        return false;

    // JUCE's parser reads past the end of a text that stops inside a character or entity
    // reference: every '&' must be closed by a ';' within the length of the longest reference.
    for (int i = text.indexOfChar ('&'); i >= 0; i = text.indexOfChar (i + 1, '&'))
    {
        const auto close = text.indexOfChar (i + 1, ';');
        if (close < 0 || close - i > 12)
            return false;
    }

    // JUCE's parser never finishes a processing instruction followed by text inside an element.
    // Nothing of ours writes one except the XML declaration at the very start.
    if (const auto first = text.indexOf ("<?"); first >= 0)
        if (text.substring (0, first).trim().isNotEmpty() || text.indexOf (first + 2, "<?") >= 0)
            return false;

    return nestingDepth (text) <= maxDepth;
}

bool isCompleteDocument (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* const end = p + text.getNumBytesAsUTF8();
    const auto startsWith = [end] (const char* at, const char* word)
    {
        for (; *word != 0; ++at, ++word)
            if (at >= end || *at != *word)
                return false;
        return true;
    };
    // Past the terminator, or nullptr when the text ends first.
    const auto skipPast = [end] (const char* at, const char* terminator) -> const char*
    {
        const auto length = std::strlen (terminator);
        for (; at + length <= end; ++at)
            if (std::memcmp (at, terminator, length) == 0)
                return at + length;
        return nullptr;
    };
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    int depth = 0;
    bool rootSeen = false;

    while (p != nullptr && p < end)
    {
        if (*p != '<')
        {
            if (! rootSeen && ! isSpace (*p))
                return false;   // text before the root
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))           { p = skipPast (p + 4, "-->"); continue; }
        if (startsWith (p, "<![CDATA["))      { p = skipPast (p + 9, "]]>"); continue; }
        if (startsWith (p, "<?"))             { p = skipPast (p + 2, "?>"); continue; }
        if (startsWith (p, "<!"))             { p = skipPast (p + 2, ">"); continue; }

        if (startsWith (p, "</"))
        {
            p = skipPast (p + 2, ">");
            if (p != nullptr && --depth <= 0)
                break;
            continue;
        }

        // A start tag: it must reach its '>', every quoted value in it closed.
        rootSeen = true;
        ++p;
        bool selfClosing = false;
        while (p != nullptr && p < end && *p != '>')
        {
            if (*p == '"' || *p == '\'')
            {
                const char quote[2] { *p, 0 };
                p = skipPast (p + 1, quote);
                selfClosing = false;
                continue;
            }
            selfClosing = *p == '/';
            ++p;
        }
        if (p == nullptr || p >= end)
            return false;
        ++p;
        if (! selfClosing)
            ++depth;
        else if (depth == 0)
            break;   // the root closed itself
    }

    if (p == nullptr || ! rootSeen || depth > 0)
        return false;

    for (; p < end; ++p)
        if (! isSpace (*p))
            return false;
    return true;
}
} // namespace XmlSafety
