/*
 * Pins the text rules of the store by calling static KRBankStore functions directly, with no file
 * and no processor involved. Apart from the display text test, each test walks a table of inputs
 * and expected answers. For the validators a default-constructed answer stands for acceptance, and
 * any other answer is a sentence compared character for character, so rewording a message in the
 * store means changing it here as well. The tests share only the two string helpers and can run in
 * any order.
 */
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

namespace
{
// The bytes go through fromUTF8 because juce::String's constructor from a plain char pointer is
// meant for ASCII; accented letters and direction marks would not arrive as the characters they
// spell.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Takes escaped bytes, so a row can repeat a multi-byte character and make the two ways of
// measuring length differ: 24 times a two-byte letter is 24 characters but 48 bytes.
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (utf8 (piece), times);
}
} // namespace

// Each name is trimmed first, which is why three blanks count as empty. After that the first
// failing check supplies the whole answer: 300 slashes break both the separator rule and the
// length limit but get the separator sentence, so reordering the checks in validateName would
// change that row.
TEST (NameRules, NamesAreRefusedWithTheFirstProblemInOrder)
{
    const juce::String accepted;
    // The limit is inclusive: 230 one-byte letters pass and 231 do not.
    const juce::String tooLong = "that name is too long (the limit is 230 bytes - accented or emoji characters cost 2-4 bytes each).";
    const juce::String reserved = "that name is reserved on Windows.";
    // The rows sit at the edges of two refused ranges. Letting the first start one lower, at
    // U+2029, or the second end one higher, at U+206A, would flip a row from accepted to refused.
    const juce::String direction = "names cannot contain characters that change the text's direction (they make a name display as another).";

    // Some literals are split after an escape, as between \xae and the letter e, because the
    // compiler would otherwise take the following hex digit into the escape. Reserved names are
    // compared without regard to case and without the part after the dot, while a longer word such
    // as CONSOLE passes.
    const struct { juce::String name; juce::String answer; } cases[] {
        { "  a  ",                      accepted },
        { "   ",                        "the name is empty." },
        { "a/b",                        "names cannot contain  / \\ : * ? \" < > |" },
        { "a|b",                        "names cannot contain  / \\ : * ? \" < > |" },
        { "a\"b",                       "names cannot contain  / \\ : * ? \" < > |" },
        { juce::String::repeatedString ("x", 230), accepted },
        { juce::String::repeatedString ("x", 231), tooLong },
        { repeated ("\xc3\xa9", 116),   tooLong },                           // 232 bytes in 116 letters
        { juce::String::repeatedString ("/", 300), "names cannot contain  / \\ : * ? \" < > |" },   // separators first
        { "a\tb",                       "names cannot contain control characters." },
        { utf8 ("Kick\xe2\x80\xae" "esetP"),  direction },                         // U+202E, the override
        { utf8 ("\xe2\x80\xaa" "a"),          direction },                         // U+202A
        { utf8 ("a\xe2\x81\xa6" "b\xe2\x81\xa9"), direction },                  // U+2066 .. U+2069, isolates
        { utf8 ("\xe2\x80\xab" "a\t"),        direction },                         // trimmed first
        { utf8 ("a\xe2\x80\xa9" "b"),         accepted },                          // U+2029 lies outside
        { utf8 ("a\xe2\x81\xaa" "b"),         accepted },                          // U+206A too
        { ".a",                         "a leading dot makes a hidden file the browser cannot show." },
        { "~a",                         "names cannot start with ~ (it reads as a folder path)." },
        { "a~",                         accepted },
        { "Take_temp1a2b",              "names cannot end with _temp and a hex number (a save uses that form)." },
        { "a.",                         "names cannot end with a dot." },
        { "con",                        reserved },
        { "Con.txt",                    reserved },
        { "lpt9 .x",                    reserved },                          // "LPT9 " trims to LPT9
        { "CONSOLE",                    accepted },
        { "COM0",                       accepted },
        { utf8 ("Cr\xc3\xa8me \xe2\x80\x94 MID"), accepted },
    };

    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the quotes in the
    // message make outer blanks visible.
    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::validateName (c.name), c.answer) << "name: '" << c.name << "'";
}

// A temporary name needs something before "_temp" and then one to eight lower-case hex digits up
// to the end. Nine digits, no digit, upper-case ABC, the letter g or a missing stem all make it an
// ordinary name.
TEST (NameRules, TemporaryNamesAreTheWritersFormOnly)
{
    const struct { const char* name; bool temporary; } cases[] {
        { "Take_temp1a2b", true },  { "x_temp00000000", true }, { "x_temp0", true },
        { "x_temp", false },        { "_temp12", false },       { "x_temp123456789", false },
        { "x_tempABC", false },     { "x_temp12g", false },     { "plain", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::isTempFileName (c.name), c.temporary) << c.name;
}

// Tags are trimmed before they are checked, as names are. The sentence for a long tag states the
// excess, so 30 characters give 30 - 24 = 6, and an excess of one takes the singular form.
TEST (NameRules, TagsAreRefusedWithTheirSentence)
{
    const struct { juce::String tag; juce::String answer; } cases[] {
        { " warm ",   {} },
        { "  ",       "a tag cannot be empty." },
        { "a,b",      "a tag cannot contain a comma - the comma is what separates one tag from the next." },
        { "a\nb",     "a tag cannot contain control characters." },
        { "#warm",    "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
                      "so a tag that started with one could never be searched for." },
        { juce::String::repeatedString ("t", 24), {} },
        { juce::String::repeatedString ("t", 25), "that tag is 1 character too long (the limit is 24)." },
        { juce::String::repeatedString ("t", 30), "that tag is 6 characters too long (the limit is 24)." },
        { repeated ("\xc3\xa9", 24), {} },                                  // characters, not bytes
    };

    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::validateTag (c.tag), c.answer) << "tag: '" << c.tag << "'";
}

TEST (NameRules, TagListsAreCountedFirstThenCheckedTagByTag)
{
    // "a, #b, a" has a bad tag and a duplicate; going from left to right, #b is met before the
    // second a. The last row has thirteen tags, the last of them bad, and only the count is
    // reported. In the duplicate sentence the later tag is named first.
    const struct { juce::String list; juce::String answer; } cases[] {
        { "",                          {} },
        { " , ,",                      {} },
        { "warm, dark",                {} },
        { "Warm, warm",                "\"warm\" and \"Warm\" are the same tag (case does not make two). Remove one." },
        { "a, #b, a",                  "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
                                       "so a tag that started with one could never be searched for." },
        { "1,2,3,4,5,6,7,8,9,10,11,12", {} },
        { "1,2,3,4,5,6,7,8,9,10,11,12,#13", "that is 13 tags; the limit is 12." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::validateTagList (c.list), c.answer) << "list: '" << c.list << "'";
}

TEST (NameRules, NotesLongerThanTheStripAreWarnedAbout)
{
    const struct { int length; juce::String answer; } cases[] {
        { 200, {} },
        { 201, "description is 1 character over; the strip shows 200." },
        { 250, "description is 50 characters over; the strip shows 200." },
    };

    // The four outer blanks must not count: 201 letters make a string of 205 characters, and the
    // answer still says 1 over.
    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::noteOverLengthMessage ("  " + juce::String::repeatedString ("n", c.length) + "  "), c.answer)
            << c.length;
}

TEST (NameRules, SearchFoldingMapsLettersDashesQuotesAndSpaces)
{
    // Folding can lengthen the text, as when a sharp s becomes ss. The quotes U+2018, U+2019 and
    // U+201B become an apostrophe, while the low quote U+201A stays as it is; the minus sign
    // U+2212 becomes a hyphen and the no-break spaces become plain blanks.
    const struct { const char* text; const char* folded; } cases[] {
        { "Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9" "e \xe2\x80\x93 \xc5\x92uvre", "creme brulee - oeuvre" },
        { "STRASSE",                        "strasse" },
        { "Stra\xc3\x9f" "e",               "strasse" },
        { "\xc3\x86gir \xc3\xa6",           "aegir ae" },
        { "\xc4\xb2 \xc5\xbf \xc4\xb8",     "j s k" },                     // ligature, long s, kra
        { "3\xc3\x97" "4\xc3\xb7" "2",      "3\xc3\x97" "4\xc3\xb7" "2" }, // x and divide pass through
        { "\xe2\x80\x98it\xe2\x80\x99s\xe2\x80\x9b \xe2\x80\x9ahi", "'it's' \xe2\x80\x9ahi" },
        { "\xe2\x80\x9cq\xe2\x80\x9d",      "\"q\"" },
        { "a\xc2\xa0" "b\xe2\x80\xaf" "c",  "a b c" },
        { "\xe2\x88\x92" "3 dB",            "-3 db" },
        { "\xf0\x9f\x8e\xb8 Riff",          "\xf0\x9f\x8e\xb8 riff" },     // above U+FFFF unchanged
    };

    // Both columns are decoded from UTF-8, since characters that pass through leave non-ASCII text
    // in the expected column too.
    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::foldForSearch (utf8 (c.text)), utf8 (c.folded)) << c.text;
}

TEST (NameRules, SearchWordsMatchTextOrTagsByHash)
{
    // Tabs and line ends separate words just as blanks do, and the words come back folded, with a
    // leading # kept for matchesSearchWord to act on.
    const auto words = KRBankStore::splitSearchWords (" Warm\tPAD\r\n#Dark  ");
    EXPECT_EQ (words, juce::StringArray ({ "warm", "pad", "#dark" }));

    const juce::StringArray veryWarm { "very warm" };
    // A word with # looks only at the tags, and what follows the # may match inside one. A lone #
    // therefore matches whatever has a tag, and nothing that has none.
    const struct { const char* word; const char* text; juce::StringArray tags; bool matches; } cases[] {
        { "#warm", "",             veryWarm, true },    // a substring of a tag
        { "#warm", "warm strings", {},       false },   // the text alone does not count
        { "#",     "",             veryWarm, true },
        { "#",     "anything",     {},       false },
        { "warm",  "warm strings", {},       true },
        { "",      "anything",     {},       true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::matchesSearchWord (c.word, c.text, c.tags), c.matches) << c.word << " / " << c.text;
}

TEST (NameRules, DisplayTextLosesInvisibleFormattingAndStaysWithinItsLimit)
{
    // Direction marks, the byte order mark and control characters are dropped here and the rest is
    // kept, where validateName would refuse a name that held the override.
    EXPECT_EQ (KRBankStore::sanitiseDisplayText (utf8 ("  Evil\xe2\x80\xae" "gnp.exe\xe2\x81\xa6\xef\xbb\xbf\x01 ")), "Evilgnp.exe");

    // 2000 bytes of three-byte characters after one ASCII letter: the cut never splits one.
    const auto longName = "a" + repeated ("\xe2\x82\xac", 666) + "b";
    const auto cut = KRBankStore::sanitiseDisplayText (longName);
    EXPECT_LE (cut.getNumBytesAsUTF8(), 1024u);
    // One byte for the letter and 341 * 3 = 1023 for the euro signs make exactly 1024, so the
    // limit may be used up in full; one more sign would need 1027.
    EXPECT_EQ (cut.getNumBytesAsUTF8(), 1 + 341 * 3u);
    // The result must be a plain beginning of the input, with no ellipsis or other mark added at
    // the cut.
    EXPECT_TRUE (longName.startsWith (cut));
}
