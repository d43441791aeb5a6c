/*
 * Turns a preset into an XML document and back, and edits the name, note and tags of an existing
 * preset file through callbacks. The writer emits parameter values as short decimal text fitted to
 * each parameter's range, then the texts and the listed extra keys, and hands the finished
 * document to an atomic file write. The reader accepts the same layout, skips what it does not
 * know, and fills its output only on success. Tag lists and mode marks pass through small text
 * functions that give the same result when applied again.
 */
#include "KRBankStore.h"
#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

#include <cmath>
#include <limits>

// The preset record and its file: what the writer puts into a preset, what the reader takes out
// of one, the two rewrites in place, the value text, the tag list text and the channel-mode marks.

namespace q7384p
{
namespace
{
const juce::String presetNoteKey { "kr_q7384_presetnote" };
const juce::String presetTagsKey { "kr_q7384_presettags" };
const juce::String versionCodeKey { "kr_q7384_versioncode" };

constexpr int currentVersionCode = 0x10002;
// In characters, applied by readPreset as the note comes in.
constexpr int maxStoredNoteLength = 800;

// readPreset and writeRenamed demand the exact spelling; writeMetadata and the look into the old
// Default accept any letter case.
bool isRootTag (const juce::XmlElement& root, bool ignoringCase)
{
    return ignoringCase ? root.getTagName().equalsIgnoreCase (ProductStrings::stateType)
                        : root.getTagName() == ProductStrings::stateType;
}

void addExtra (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    auto* child = root.createNewChildElement (StateKeys::extra);
    child->setAttribute ("id", id);
    child->setAttribute ("value", value);
}

double nearest (double x) noexcept   // halves away from zero
{
    return std::round (x);
}

// The fewest decimals (0..6) that write q exactly enough, or -1 when none does.
int decimalsOf (double q) noexcept
{
    // For 0.25, k = 0 rounds to 0 and is refused, k = 1 gives 2.5 against 3, and k = 2 gives
    // exactly 25, so the answer is 2. The tolerance is relative to q because a float step such as
    // 0.1f is not exactly 0.1 once widened to double.
    for (int k = 0; k <= 6; ++k)
    {
        const auto scale = std::pow (10.0, k);
        const auto scaled = q * scale;
        const auto rounded = nearest (scaled);
        if (rounded >= 1.0 && std::abs (scaled - rounded) / scale <= q * 1.0e-6)
            return k;
    }
    // Zero also ends here, since no scale brings it up to 1; parameterValueText therefore treats a
    // zero start or interval separately.
    return -1;
}

juce::String modeWord (int mode)
{
    static const juce::StringArray words { "MID", "SIDE", "L", "R" };
    return mode >= 1 && mode <= 4 ? words[mode - 1] : juce::String ("NONE");
}

juce::String modeSentence (int mode)
{
    return "Saved in " + modeWord (mode) + " mode.";
}

const juce::StringArray& modeSuffixes()
{
    static const juce::StringArray suffixes = []
    {
        juce::StringArray list;
        for (int mode = 1; mode <= 4; ++mode)
            list.add (KRBankStore::modeSuffix (mode));
        return list;
    }();
    return suffixes;
}
} // namespace

//==================================================================================================
const std::vector<KRBankStore::ExtraStateKey>& KRBankStore::extraStateKeys()
{
    // This table is the filter for both directions: readPreset drops an extra whose id has no row,
    // and writePreset writes no other extras from the preset. The flag decides whether saving the
    // Default keeps the value already in its file instead of taking the preset's.
    static const std::vector<ExtraStateKey> keys { { StateKeys::grStripMaxRange, false } };
    return keys;
}

std::optional<KRBankStore::ExtraStateKey> KRBankStore::findExtraStateKey (const juce::String& id)
{
    for (const auto& row : extraStateKeys())
        if (row.key == id)
            return row;
    return std::nullopt;
}

juce::String KRBankStore::mapLegacyParameterId (const juce::String& id)
{
    static const std::map<juce::String, juce::String> aliases {};   // no id has been renamed yet
    const auto alias = aliases.find (id);
    return alias != aliases.end() ? alias->second : id;
}

int KRBankStore::readVersionCode (const juce::XmlElement& element)
{
    // A missing attribute and a negative number both read as 0.
    return juce::jmax (0, element.getIntAttribute (versionCodeKey, 0));
}

// No older version stored anything differently, so there is nothing to migrate yet.
void KRBankStore::ignoreVersionCodeInState (std::map<juce::String, float>&, int) {}
void KRBankStore::ignoreVersionCodeInXml (juce::XmlElement&, int) {}

//==================================================================================================
juce::String KRBankStore::fallbackValueText (double value)
{
    // Rounds to six decimals and drops what the text does not need: 0.5 becomes "0.500000" and
    // then "0.5", while 2 ends as "2".
    auto a = nearest (value * 1.0e6) / 1.0e6;
    // Not-a-number and infinity become 0 here, and so does a negative zero, which would otherwise
    // print its sign.
    if (! std::isfinite (a) || std::abs (a) < 5.0e-7)
        a = 0.0;

    auto text = juce::String (a, 6);
    // Without the check for a point, trimming zeros would turn "100" into "1".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

// Writes the value with just as many decimals as the parameter's grid needs, so float noise such
// as 0.150000006 does not reach the file. Ranges without a step, or with one that six decimals
// cannot express, use fallbackValueText.
juce::String KRBankStore::parameterValueText (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    const auto start = range.start, interval = range.interval;

    if (interval <= 0.0f)
        return fallbackValueText (value);

    // Snapped in single precision, as the range itself snaps.
    const float snapped = range.snapToLegalValue (value);

    const auto absInterval = std::abs ((double) interval);
    const auto absStart = std::abs ((double) start);

    int dInterval = decimalsOf (absInterval);
    if (absInterval < 1.0e-12)
    {
        if (absStart < 1.0e-12)
        {
            // A vanishingly small step from a start of zero is written as a whole number; -0.3
            // rounds to negative zero and comes out as 0.
            const auto whole = std::round (snapped);
            return juce::String (std::abs (whole) < 0.5f ? (juce::int64) 0 : (juce::int64) whole);
        }
        dInterval = 0;
    }

    const int dStart = absStart < 1.0e-12 ? 0 : decimalsOf (absStart);
    if (dInterval < 0 || dStart < 0)
        return fallbackValueText (snapped);

    // Legal values are the start plus whole steps, so the finer of the two decides. A start of
    // 0.05 with a step of 0.1 needs two decimals: 0.15 scales to 15, rounds there and is written
    // as "0.15".
    const int p = juce::jmax (dInterval, dStart);
    const auto scale = std::pow (10.0, p);
    auto r = nearest ((double) snapped * scale) / scale;
    if (std::abs (r) < 0.5 / scale)
        r = 0.0;   // never a minus sign on zero

    // Whole numbers go through an integer so that the text carries no decimal point.
    return p > 0 ? juce::String (r, p) : juce::String ((juce::int64) r);
}

//==================================================================================================
juce::String KRBankStore::joinTags (const juce::StringArray& tags)
{
    // Joining and parsing again splits a tag that itself holds a comma and drops blank ones:
    // "warm,pad" and "bass" become "warm, pad, bass". The stored text thus reads back as the same
    // list.
    return parseTagList (tags.joinIntoString (",")).joinIntoString (", ");
}

juce::StringArray KRBankStore::parseTagList (const juce::String& text)
{
    juce::StringArray tags;
    // With no quote characters given, quotation marks are ordinary text and do not protect a
    // comma. Order, letter case and duplicates are kept.
    tags.addTokens (text, ",", {});
    tags.trim();
    tags.removeEmptyStrings (true);
    return tags;
}

juce::String KRBankStore::modeSuffix (int mode)
{
    return mode == 0 ? juce::String() : modeSeparator + modeWord (mode);
}

// Removes every mode suffix stacked at the end before adding at most one, so saving again in
// another mode replaces the mark instead of piling up a second.
juce::String KRBankStore::applyModeSuffix (const juce::String& name, bool append, int mode)
{
    auto text = name.trimEnd();
    for (bool stripped = true; stripped;)
    {
        stripped = false;
        // Each removal can uncover another suffix, so the list is searched from its start again
        // until a full round finds none.
        for (const auto& suffix : modeSuffixes())
            if (text.endsWith (suffix))
            {
                text = text.dropLastCharacters (suffix.length()).trimEnd();
                stripped = true;
                break;
            }
    }
    text = text.trim();

    // A name that was nothing but suffixes stays empty rather than becoming a bare mark.
    return append && mode != 0 && text.isNotEmpty() ? text + modeSuffix (mode) : text;
}

// The counterpart for notes, with the mark at the front. "Saved in MID mode. Saved in L mode.
// Warm" with mode 2 becomes "Saved in SIDE mode. Warm"; without append it becomes "Warm".
juce::String KRBankStore::applyModeNote (const juce::String& note, bool append, int mode)
{
    auto text = note.trim();
    for (bool stripped = true; stripped;)
    {
        stripped = false;
        for (int m = 1; m <= 4; ++m)
            if (const auto sentence = modeSentence (m); text.startsWith (sentence))
            {
                text = text.substring (sentence.length()).trim();
                stripped = true;
                break;
            }
    }

    if (! append || mode == 0)
        return text;
    return text.isEmpty() ? modeSentence (mode) : modeSentence (mode) + " " + text;
}

//==================================================================================================
void KRBankStore::setExtraChild (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    juce::XmlElement* first = nullptr;
    // Collected first and deleted after the loop, because removing a child while iterating would
    // break the iterator.
    juce::Array<juce::XmlElement*> later;

    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (StateKeys::extra) && child->getStringAttribute ("id") == id)
        {
            if (first == nullptr)
                first = child;
            else
                later.add (child);
        }

    if (first == nullptr)
    {
        addExtra (root, id, value);
        return;
    }

    // The first child keeps its place in the document and the others go. readPreset lets the last
    // child of an id win, so a duplicate left behind would hide the new value.
    first->setAttribute ("value", value);
    for (auto* duplicate : later)
        root.removeChildElement (duplicate, true);
}

bool KRBankStore::writePreset (const juce::File& target, const Preset& preset, PluginProcessor* processor, bool noReplace)
{
    if (target.getFullPathName().isEmpty())
        return false;

    // The pointers are borrowed from the processor for this call only. Without a processor the map
    // stays empty and values are written as plain numbers.
    std::map<juce::String, const juce::RangedAudioParameter*> ranged;
    if (processor != nullptr)
        for (auto* p : processor->getParameters())
            if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
                ranged.try_emplace (parameter->getParameterID(), parameter);   // the first one of an id

    juce::XmlElement document (ProductStrings::stateType);
    document.setAttribute ("fmt", 1);

    for (const auto& [id, value] : preset.values)
    {
        // A value that is no number would come back as 0, a sound nobody saved.
        if (id.isEmpty() || ! std::isfinite (value))
            continue;

        auto* child = document.createNewChildElement (StateKeys::param);
        child->setAttribute ("id", id);
        if (const auto found = ranged.find (id); found != ranged.end())
            child->setAttribute ("value", parameterValueText (*found->second, value));
        else
            child->setAttribute ("value", (double) value);
    }

    addExtra (document, StateKeys::presetName, preset.name);
    addExtra (document, presetNoteKey, preset.note);
    addExtra (document, presetTagsKey, joinTags (preset.tags));

    const auto defaultFile = defaultPresetFile();
    const bool isDefault = target.getFullPathName() == defaultFile.getFullPathName();

    for (const auto& row : extraStateKeys())
    {
        // These keys come from the Default's own file further down; writing them here too would
        // store them twice. The window width is never taken from the preset, whatever the target.
        if ((isDefault && row.defaultKeepsStored) || row.key == StateKeys::windowWidth)
            continue;
        if (const auto extra = preset.extras.find (row.key); extra != preset.extras.end())
            addExtra (document, row.key, extra->second);
    }

    addExtra (document, versionCodeKey, juce::String (currentVersionCode));

    if (isDefault)
    {
        // The editor's start width lives in the Default; saving a sound there must not lose it.
        if (const auto width = readDefaultWindowWidth(); width != 0)
            addExtra (document, StateKeys::windowWidth, juce::String (width));

        // The old Default has to be read before the write at the end replaces it.
        if (defaultFile.existsAsFile())
            if (const auto old = readPresetXml (defaultFile); old != nullptr && isRootTag (*old, true))
                for (const auto& row : extraStateKeys())
                {
                    if (! row.defaultKeepsStored || row.key == StateKeys::windowWidth)
                        continue;
                    for (const auto* child : old->getChildIterator())
                        if (child->getTagName().equalsIgnoreCase (StateKeys::extra) && child->getStringAttribute ("id") == row.key)
                        {
                            // A copy, since the old document frees its own children while the new
                            // one takes ownership of what it is given.
                            document.addChildElement (new juce::XmlElement (*child));
                            break;
                        }
                }
    }

    if (const auto folder = target.getParentDirectory(); ! folder.isDirectory() && ! collectMissingFolders (folder).wasOk())
        return false;

    return writeFileAtomically (target, document, 0, -1, noReplace);
}

std::unique_ptr<juce::XmlElement> KRBankStore::readPresetXmlTwice (const juce::File& file)
{
    // A second try covers a file that was being replaced at the moment of the first.
    auto document = readPresetXml (file);
    if (document == nullptr && file.existsAsFile())
        document = readPresetXml (file);
    return document;
}

// Builds the preset in a local object and assigns it at the end, so out is unchanged when this
// returns false.
bool KRBankStore::readPreset (const juce::File& file, Preset& out)
{
    if (! file.existsAsFile())
        return false;

    const auto document = readPresetXmlTwice (file);
    if (document == nullptr || ! isRootTag (*document, false))
        return false;

    Preset preset;
    preset.fmt = document->getIntAttribute ("fmt", 1);
    // The name comes from the file name; the name stored inside the document is not used.
    preset.name = file.getFileNameWithoutExtension();

    for (const auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (StateKeys::param))
        {
            const auto id = mapLegacyParameterId (child->getStringAttribute ("id"));
            // A missing value attribute would otherwise read as 0 and set the parameter.
            if (id.isEmpty() || ! child->hasAttribute ("value"))
                continue;

            // Finite as a float too: a double beyond the float range is no value either.
            const auto x = child->getDoubleAttribute ("value");
            constexpr auto floatLimit = (double) std::numeric_limits<float>::max();
            // Decimal text for the largest float can parse slightly above it, as 3.4028235e38
            // does. The small margin admits such a value and the clamp brings it back into range
            // before the cast.
            if (std::isfinite (x) && std::abs (x) <= floatLimit * (1.0 + 1.0e-7))
                preset.values[id] = (float) juce::jlimit (-floatLimit, floatLimit, x);
        }
        else if (child->getTagName().equalsIgnoreCase (StateKeys::extra))
        {
            const auto id = child->getStringAttribute ("id");
            const auto value = child->getStringAttribute ("value");

            if (id == presetNoteKey)
                preset.note = value.substring (0, maxStoredNoteLength);
            else if (id == presetTagsKey)
                preset.tags = parseTagList (value);
            else if (id != versionCodeKey && findExtraStateKey (id).has_value())
                preset.extras[id] = value;
        }
    }

    out = std::move (preset);
    return true;
}

bool KRBankStore::writeMetadata (const juce::File& file, const juce::String& note, const juce::StringArray& tags)
{
    return rewritePresetFile (file, [&] (juce::XmlElement& root)
    {
        if (! isRootTag (root, true))
            return false;
        // The mode sentence is taken off the note here, whereas writeRenamed stores the note as
        // given.
        setExtraChild (root, presetNoteKey, applyModeNote (note, false, 0));
        setExtraChild (root, presetTagsKey, joinTags (tags));
        return true;
    });
}

bool KRBankStore::writeRenamed (const juce::File& file, const Preset& preset)
{
    // Only the name, note and tags are set; parameter values and other children stay as the file
    // has them.
    return rewritePresetFile (file, [&] (juce::XmlElement& root)
    {
        if (! isRootTag (root, false))
            return false;
        setExtraChild (root, StateKeys::presetName, preset.name);
        setExtraChild (root, presetNoteKey, preset.note);
        setExtraChild (root, presetTagsKey, joinTags (preset.tags));
        return true;
    });
}
} // namespace q7384p
