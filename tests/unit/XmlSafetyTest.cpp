#include "store/XmlSafety.h"

#include <gtest/gtest.h>

TEST (XmlSafety, NestingIsMeasuredByAScanThatUnderstandsTheSyntax)
{
    const struct { const char* xml; int depth; } cases[] {
        { "<a/>", 1 },
        { "<?xml version=\"1.0\"?> <a><b><c/></b></a>", 3 },
        { "<a x=\"/>/>/>\"><b/></a>", 2 },                 // "/>" in a quoted value is text
        { "<a><!-- <b><c><d> --><b/></a>", 2 },           // comments are skipped
        { "<a><![CDATA[<b><c><d>]]></a>", 1 },
        { "</a></a></a><b><c/></b>", 2 },                  // depth never goes below 0
        { "<a><a><a><a></a></a></a></a>", 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlSafety::nestingDepth (c.xml), c.depth) << c.xml;
}

TEST (XmlSafety, RefusesDeclarationsAndDeepNesting)
{
    EXPECT_TRUE (XmlSafety::isSafeToParse ("<Q7384Velloran><PARAM id=\"a\" value=\"1\"/></Q7384Velloran>", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<!ENTITY x \"y\"><a/>", 8));

    // Processing instructions: only the leading declaration is ours (JUCE's parser loops forever on
    // one followed by text inside an element).
    EXPECT_TRUE (XmlSafety::isSafeToParse ("<?xml version=\"1.0\"?> <a/>", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<a><?pi x?>text</a>", 8));

    // A reference left open at the end of the text makes JUCE's parser read past it.
    EXPECT_TRUE (XmlSafety::isSafeToParse ("<a v=\"x &amp; &#x41; y\"/>", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<a v=\"&#x", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<a v=\"&amp\"/>", 8));
    EXPECT_FALSE (XmlSafety::isSafeToParse ("<?xml version=\"1.0\"?><a><?pi?>text</a>", 8));

    juce::String deep;
    for (int i = 0; i < 30000; ++i)
        deep << "<a x=\"//\">";
    EXPECT_FALSE (XmlSafety::isSafeToParse (deep, 64));
}

TEST (XmlSafety, ACompleteDocumentClosesItsRootAndEndsThere)
{
    const struct { const char* xml; bool complete; } cases[] {
        { "<a/>", true },
        { "<?xml version=\"1.0\"?> <!-- c --> <a x=\"1\"><b y='>'/>text<![CDATA[</a>]]></a> \n", true },
        { "<a x=\"/>\"></a>", true },
        { "", false },
        { "   ", false },
        { "<?xml version=\"1.0\"?>", false },
        { "<a", false },
        { "<a x=\"1\"", false },
        { "<a x=\"1>", false },                 // a quoted value still open
        { "<a>", false },
        { "<a><b/>", false },
        { "<a></a", false },
        { "<a><!-- </a>", false },
        { "<a><![CDATA[</a>", false },
        { "<a/><b/>", false },
        { "<a/>text", false },
        { "text<a/>", false },
        { "</a><a/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlSafety::isCompleteDocument (c.xml), c.complete) << c.xml;
}

TEST (XmlSafety, EveryReferenceClosesWithinTwelveCharacters)
{
    const struct { const char* xml; bool safe; } cases[] {
        { "<a v=\"&#x1F600;\"/>", true },
        { "<a v=\"&a2345678901;\"/>", true },            // ';' twelve characters after '&'
        { "<a v=\"&a23456789012;\"/>", false },          // thirteen
        { "<a v=\"&\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9;\"/>", true },   // counted in characters, not bytes
        { "<a v=\"&a&b;\"/>", true },                     // the next ';' closes both
        { "<a v=\"&amp; &amp\"/>", false },
        { "<a>&amp;</a>&", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlSafety::isSafeToParse (juce::String::fromUTF8 (c.xml), 8), c.safe) << c.xml;
}
