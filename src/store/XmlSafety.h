#pragma once

#include <juce_core/juce_core.h>

// XML from outside (host states, preset files) is checked before JUCE parses it: JUCE's parser
// expands entities and recurses once per nesting level without limit.
namespace XmlSafety
{
    // The deepest element nesting of the text: quoted attribute values, comments, CDATA sections
    // and processing instructions are skipped, "/>" counts only inside a tag, and the depth never
    // goes below 0.
    int nestingDepth (const juce::String& text);

    // True when the text holds no document type or entity declaration, no processing instruction
    // but a leading XML declaration, no reference left open, and nests at most maxDepth.
    bool isSafeToParse (const juce::String& text, int maxDepth);

    // True when the text is one whole document: a prolog of declarations, comments and
    // whitespace, one root element that is closed, and nothing but whitespace after it. Every
    // comment, section, instruction, tag and quoted value in it is closed.
    bool isCompleteDocument (const juce::String& text);
} // namespace XmlSafety
