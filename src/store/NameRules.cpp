/*
 * Judges text by fixed rules and folds it for search. The checks trim what they are given and
 * answer with the sentence of the first rule broken, or an empty string. For search, foldForSearch
 * reduces text to a plain lower-case form and splitSearchWords cuts the folded query into words.
 * matchesSearchWord then looks for substrings without folding, so its callers must pass text and
 * tags already folded. sanitiseDisplayText changes text instead of refusing it.
 */
#include "KRBankStore.h"
#include "shared/Identifiers.h"

#include <array>
#include <cwctype>
#include <string>

// What the store accepts as names, tags and notes, and the sentences it answers with. Everything
// here is pure: no file is touched, so the bank poll thread may fold and match too.

namespace q7384p
{
namespace
{
// Tag and note limits count characters, while the name and display limits count UTF-8 bytes: 24
// times é is 24 characters but 48 bytes.
constexpr int maxTagLength = KRBankStore::maxTagLength;
constexpr int maxTagCount = KRBankStore::maxTagCount;
constexpr int noteStripLength = KRBankStore::maxNoteLength;
constexpr int displayTextLimitBytes = 1024;

// 242 bytes is what every file system the bank may live on allows for a name with its extension.
int nameLimitBytes()
{
    // A preset extension of 5 bytes would leave 237 for the name. writeBytesAtomically adds
    // "_temp" and up to 8 hex digits, so the temporary name can reach 242 + 13 = 255 bytes.
    return 242 - (int) ProductStrings::presetExtension.getNumBytesAsUTF8();
}

bool holdsControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return true;
    return false;
}

// The embeddings, overrides and isolates of the bidirectional algorithm: they make a name display
// as something else, its extension or a look-alike included.
bool holdsDirectionControl (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if ((*p >= 0x202a && *p <= 0x202e) || (*p >= 0x2066 && *p <= 0x2069))
            return true;
    return false;
}

juce::String plural (int n, const juce::String& word)
{
    return juce::String (n) + " " + word + (n == 1 ? "" : "s");
}

// The ASCII base letter of each letter in U+00C0..U+017F that has one.
const std::array<juce::juce_wchar, 0x180 - 0xc0>& latinBaseLetters()
{
    // Built once on first use; C++ makes that initialisation thread-safe, so two threads may fold
    // at the same time.
    static const auto table = []
    {
        // Zero means no base letter, as for the signs × and ÷; foldForSearch then keeps the
        // character.
        std::array<juce::juce_wchar, 0x180 - 0xc0> bases {};
        // Both cases map to the small letter, so one lookup removes accent and case: É (U+00C9) is
        // slot 9 and gives e. The literals are read as UTF-8, so the source must be compiled as
        // UTF-8.
        const std::pair<char, const char*> groups[] {
            { 'a', "ÀÁÂÃÄÅàáâãäåĀāĂăĄą" }, { 'c', "ÇçĆćĈĉĊċČč" },   { 'd', "ÐðĎďĐđ" },
            { 'e', "ÈÉÊËèéêëĒēĔĕĖėĘęĚě" }, { 'g', "ĜĝĞğĠġĢģ" },     { 'h', "ĤĥĦħ" },
            { 'i', "ÌÍÎÏìíîïĨĩĪīĬĭĮįİı" }, { 'j', "ĲĳĴĵ" },         { 'k', "Ķķĸ" },
            { 'l', "ĹĺĻļĽľĿŀŁł" },         { 'n', "ÑñŃńŅņŇňŉŊŋ" },   { 'o', "ÒÓÔÕÖØòóôõöøŌōŎŏŐő" },
            { 'r', "ŔŕŖŗŘř" },             { 's', "ŚśŜŝŞşŠšſ" },    { 't', "ÞþŢţŤťŦŧ" },
            { 'u', "ÙÚÛÜùúûüŨũŪūŬŭŮůŰűŲų" }, { 'w', "Ŵŵ" },         { 'y', "ÝýÿŶŷŸ" },
            { 'z', "ŹźŻżŽž" } };

        for (const auto& [base, letters] : groups)
            for (auto p = juce::CharPointer_UTF8 (letters); ! p.isEmpty(); ++p)
                if (*p >= 0xc0 && *p < 0x180)
                    bases[(size_t) (*p - 0xc0)] = (juce::juce_wchar) base;
        return bases;
    }();
    return table;
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    // A character takes at most 4 bytes in UTF-8. write moves the pointer on, so its distance from
    // buffer is the encoded length.
    char buffer[8];
    juce::CharPointer_UTF8 writer (buffer);
    writer.write (c);
    out.append (buffer, (size_t) (writer.getAddress() - buffer));
}

bool isInvisibleFormatting (juce::juce_wchar c) noexcept
{
    // Line breaks and tabs count too, so removing them joins the text on either side: "a", tab,
    // "b" becomes "ab".
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}
} // namespace

//==================================================================================================
juce::String KRBankStore::validateName (const juce::String& name)
{
    // Only the sentence goes back, not the trimmed text: " Bass " is accepted as "Bass", and the
    // caller still holds the spaces.
    const auto t = name.trim();

    if (t.isEmpty())
        return "the name is empty.";
    if (t.containsAnyOf ("/\\:*?\"<>|"))
        return "names cannot contain  / \\ : * ? \" < > |";
    if ((int) t.getNumBytesAsUTF8() > nameLimitBytes())
        return "that name is too long (the limit is " + juce::String (nameLimitBytes())
             + " bytes - accented or emoji characters cost 2-4 bytes each).";
    if (holdsControlCharacter (t))
        return "names cannot contain control characters.";
    if (holdsDirectionControl (t))
        return "names cannot contain characters that change the text's direction (they make a name display as another).";
    if (t.startsWithChar ('.'))
        return "a leading dot makes a hidden file the browser cannot show.";
    if (t.startsWithChar ('~'))
        return "names cannot start with ~ (it reads as a folder path).";
    if (isTempFileName (t))
        return "names cannot end with _temp and a hex number (a save uses that form).";
    if (t.endsWithChar ('.'))
        return "names cannot end with a dot.";

    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                              "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    const auto upper = t.toUpperCase();
    const auto dot = upper.indexOfChar ('.');
    // Windows reserves a device name even with an extension, so the part before the first dot is
    // tested as well: "con.lead" gives "CON" and is refused.
    const auto stem = (dot < 0 ? upper : upper.substring (0, dot)).trim();
    if (reserved.contains (upper) || reserved.contains (stem))
        return "that name is reserved on Windows.";

    return {};
}

bool KRBankStore::isTempFileName (const juce::String& name)
{
    // Something must stand before the marker, so both -1 (absent) and 0 (at the start) are
    // refused.
    const auto i = name.lastIndexOf ("_temp");
    if (i <= 0)
        return false;

    // Skips the 5 characters of "_temp". "Bass_temp1f" matches; "Bass_temp" has no digits and
    // "Bass_tempo" no hex number. Pass the name without its extension, since a dot in the rest
    // prevents a match.
    const auto rest = name.substring (i + 5);
    return rest.length() >= 1 && rest.length() <= 8 && rest.containsOnly ("0123456789abcdef");
}

juce::String KRBankStore::validateTag (const juce::String& tag)
{
    const auto t = tag.trim();

    if (t.isEmpty())
        return "a tag cannot be empty.";
    if (t.containsChar (','))
        return "a tag cannot contain a comma - the comma is what separates one tag from the next.";
    if (holdsControlCharacter (t))
        return "a tag cannot contain control characters.";
    if (t.startsWithChar ('#'))
        return "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
               "so a tag that started with one could never be searched for.";
    // A tag of 27 characters is reported as 3 characters too long.
    if (t.length() > maxTagLength)
        return "that tag is " + plural (t.length() - maxTagLength, "character")
             + " too long (the limit is " + juce::String (maxTagLength) + ").";

    return {};
}

juce::String KRBankStore::validateTagList (const juce::String& text)
{
    const auto tags = parseTagList (text);

    if (tags.size() > maxTagCount)
        return "that is " + juce::String (tags.size()) + " tags; the limit is " + juce::String (maxTagCount) + ".";

    for (int i = 0; i < tags.size(); ++i)
    {
        if (auto problem = validateTag (tags[i]); problem.isNotEmpty())
            return problem;

        // Compares with the earlier tags only, so each pair is tested once: Warm, Dark, warm stops
        // at i = 2, j = 0. Accents still make two tags here, although search folds them together.
        for (int j = 0; j < i; ++j)
            if (tags[j].equalsIgnoreCase (tags[i]))
                return "\"" + tags[i] + "\" and \"" + tags[j] + "\" are the same tag (case does not make two). Remove one.";
    }

    return {};
}

juce::String KRBankStore::noteOverLengthMessage (const juce::String& note)
{
    // Spaces at the ends are free: 200 characters give 0 and pass, 203 give "3 characters over".
    const auto over = note.trim().length() - noteStripLength;
    if (over <= 0)
        return {};
    return "description is " + plural (over, "character") + " over; the strip shows " + juce::String (noteStripLength) + ".";
}

//==================================================================================================
juce::String KRBankStore::foldForSearch (const juce::String& text)
{
    const auto& bases = latinBaseLetters();

    std::string out;
    out.reserve (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // The order matters: ß, Æ and Œ lie inside the table's range but have no base letter, so
        // they must be expanded before the lookup or they would stay as they are. "Straße" becomes
        // "strasse". Dashes become "-", so a typed hyphen finds the dash in modeSeparator. Beyond
        // the table, towlower follows the process locale, and characters above U+FFFF stay
        // unchanged.
        if (c < 0x80)
            out.push_back ((char) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        else if (c == 0xdf)
            out.append ("ss");
        else if (c == 0xc6 || c == 0xe6)
            out.append ("ae");
        else if (c == 0x152 || c == 0x153)
            out.append ("oe");
        else if (c >= 0xc0 && c < 0x180)
            appendUtf8 (out, bases[(size_t) (c - 0xc0)] != 0 ? bases[(size_t) (c - 0xc0)] : c);
        else if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212)
            out.push_back ('-');
        else if (c == 0x2018 || c == 0x2019 || c == 0x201b)
            out.push_back ('\'');
        else if (c >= 0x201c && c <= 0x201e)
            out.push_back ('"');
        else if (c == 0xa0 || c == 0x2007 || c == 0x202f)
            out.push_back (' ');
        else if (c <= 0xffff)
            appendUtf8 (out, (juce::juce_wchar) std::towlower ((wint_t) c));
        else
            appendUtf8 (out, c);
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::StringArray KRBankStore::splitSearchWords (const juce::String& text)
{
    juce::StringArray words;
    // Folding first turns no-break spaces into plain ones, so they separate words too. With no
    // quote characters given, quotes do not hold a phrase together.
    words.addTokens (foldForSearch (text), " \t\r\n", {});
    words.trim();
    words.removeEmptyStrings();
    return words;
}

bool KRBankStore::matchesSearchWord (const juce::String& word, const juce::String& foldedText,
                                     const juce::StringArray& foldedTags)
{
    if (word.startsWithChar ('#'))
    {
        // "#war" finds the tag "warm". A lone "#" leaves an empty string, which every tag
        // contains, so it matches whatever has at least one tag.
        const auto tag = word.substring (1);
        for (const auto& t : foldedTags)
            if (t.contains (tag))
                return true;
        return false;
    }

    return foldedText.contains (word);
}

juce::String KRBankStore::sanitiseDisplayText (const juce::String& text)
{
    std::string kept;
    kept.reserve (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isInvisibleFormatting (*p))
            appendUtf8 (kept, *p);

    // Trimmed after the removal, because a dropped character may have hidden a space at either
    // end.
    const auto trimmed = juce::String::fromUTF8 (kept.data(), (int) kept.size()).trim();
    if ((int) trimmed.getNumBytesAsUTF8() <= displayTextLimitBytes)
        return trimmed;

    // Cut after the last whole character that still ends within the limit.
    auto end = trimmed.getCharPointer();
    size_t bytes = 0;
    for (; ! end.isEmpty(); ++end)
    {
        // Counted before the test, so end stops on the character that does not fit: 1023 ASCII
        // letters and an é make 1025 bytes, and the é is left out.
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (*end);
        if (bytes > (size_t) displayTextLimitBytes)
            break;
    }
    return juce::String (trimmed.getCharPointer(), end);
}
} // namespace q7384p
