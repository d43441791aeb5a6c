#include "PluginProcessor.h"

#include "store/KRBankStore.h"
#include "store/XmlSafety.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The host state: the parameter tree as one XML document with its EXTRA values, the reference to
// the loaded bank preset and the preset baseline, in JUCE's binary wrapper. The Match switches
// and the A/B slots never travel with it.

namespace
{
constexpr int maxStateBytes = 65536;
constexpr int maxStateNesting = 64;          // the writer produces 3 levels
constexpr int versionCode = 0x10002;         // 1.0.2
constexpr juce::uint32 stateMagic = 0x21324356;   // "VC2!", JUCE's binary wrapper for XML
const juce::Identifier abSlotsTag { "ABSlots" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// The window widths the editor can take; anything else in a restored state reads as absent.
constexpr int minRestoredWidth = 721;
constexpr int maxRestoredWidth = 16384;

// The slots never travel with a state, whatever letter case a document gives their tag.
void removeEverySlotsChild (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getType().toString().equalsIgnoreCase (abSlotsTag.toString()))
            tree.removeChild (i, nullptr);
}

bool isFiniteDouble (double value)
{
    return std::abs (value) <= std::numeric_limits<double>::max();
}

juce::String baselineValueText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    auto state = parameters.copyState();

    for (const auto* matchId : { &ParamIDs::match, &ParamIDs::klevMatch })
        if (auto child = state.getChildWithProperty (idProperty, *matchId); child.isValid())
            child.setProperty (valueProperty, 0.0f, nullptr);

    removeEverySlotsChild (state);

    juce::ValueTree lagChild;
    for (const auto& child : state)
        if (child.getType().toString().equalsIgnoreCase (StateKeys::extra)
            && child.getProperty (idProperty).toString().equalsIgnoreCase (StateKeys::linkLag))
        {
            lagChild = child;
            break;
        }

    const auto lag = linkLagBlocks.load();
    if (lag > 8)
    {
        if (! lagChild.isValid())
        {
            lagChild = juce::ValueTree (StateKeys::extra);
            lagChild.setProperty (idProperty, StateKeys::linkLag, nullptr);
            state.appendChild (lagChild, nullptr);
        }
        lagChild.setProperty (valueProperty, lag, nullptr);
    }
    else if (lagChild.isValid())
    {
        state.removeChild (lagChild, nullptr);
    }

    state.setProperty (StateKeys::loadedName, loadedPreset.name, nullptr);

    // A reference that went missing is written back unchanged as long as the name still matches.
    const auto path = loadedPreset.path.isNotEmpty() ? loadedPreset.path
                    : (loadedPreset.name == loadedPreset.missingName ? loadedPreset.missingPath : juce::String());
    state.setProperty (StateKeys::loadedPath,
                       path.isNotEmpty() && juce::File::isAbsolutePath (path)
                           ? q7384p::KRBankStore::bankRelativePath (juce::File (path)) : juce::String(),
                       nullptr);
    state.setProperty (StateKeys::loadedMtime, juce::String (loadedPreset.modificationTime), nullptr);
    state.setProperty (StateKeys::format, 1, nullptr);
    state.setProperty ("kr_q7384_versioncode", versionCode, nullptr);

    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    if (auto* old = xml->getChildByName (StateKeys::presetBaseline))
        xml->removeChildElement (old, true);

    std::map<juce::String, double> saved;
    for (const auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (StateKeys::param))
            saved[child->getStringAttribute (idProperty)] = child->getDoubleAttribute (valueProperty, 0.0);

    auto* baseline = xml->createNewChildElement (StateKeys::presetBaseline);
    for (const auto& [id, value] : presetBaseline)
    {
        if (isNonPresetParameter (id))
            continue;
        if (const auto s = saved.find (id); s != saved.end() && (float) s->second == value)
            continue;
        if (auto* parameter = parameterFor (id); parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) == value)
            continue;

        auto* entry = baseline->createNewChildElement ("V");
        entry->setAttribute (idProperty, id);
        entry->setAttribute ("v", baselineValueText (value));
    }

    copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto valuesBefore = snapshotParameterValues();
    const juce::ScopedLock lock (stateLock);

    // Refused before JUCE parses anything: oversized blocks, declarations JUCE would expand and
    // nesting it would recurse into.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxStateBytes)
        return;

    // JUCE parses the stored length's worth of text, up to the first zero. Everything checked
    // below is that same span, so the length must agree with the block: the text fills it, with
    // or without the zero JUCE's writer puts after it, and holds no zero of its own.
    const auto* const block = static_cast<const char*> (data);
    const auto storedLength = (juce::int64) juce::ByteOrder::littleEndianInt (block + 4);
    const auto room = sizeInBytes - 8;
    const auto* const text = block + 8;
    if (juce::ByteOrder::littleEndianInt (block) != stateMagic)
        return;
    if (storedLength != room && ! (storedLength == room - 1 && text[storedLength] == 0))
        return;
    const auto textLength = (int) storedLength;
    if (textLength == 0 || std::memchr (text, 0, (size_t) textLength) != nullptr)
        return;

    // JUCE's parser steps past the end of a text with an invalid UTF-8 lead byte.
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return;
    const auto xmlText = juce::String::fromUTF8 (text, textLength);
    if (! XmlSafety::isSafeToParse (xmlText, maxStateNesting))
        return;
    // JUCE hands back the root element of a text cut off inside its start tag, without an error:
    // a damaged project would reset every parameter.
    if (! XmlSafety::isCompleteDocument (xmlText))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (! child->getTagName().equalsIgnoreCase (StateKeys::param))
        {
            // The parameter tree binds a parameter to the first child carrying its id, whatever the
            // child's tag: a foreign child with a parameter's id must not reach it.
            if (parameterFor (child->getStringAttribute (idProperty)) != nullptr)
                xml->removeChildElement (child, true);
            child = next;
            continue;
        }
        child->setAttribute (idProperty, q7384p::KRBankStore::mapLegacyParameterId (child->getStringAttribute (idProperty)));
        if (child->hasAttribute (valueProperty) && ! isFiniteDouble (child->getDoubleAttribute (valueProperty)))
            child->removeAttribute (valueProperty);   // the parameter takes its default
        child = next;
    }

    std::map<juce::String, float> loadedBaseline;
    bool hadBaseline = false;
    for (auto* element = xml->getFirstChildElement(); element != nullptr;)
    {
        auto* next = element->getNextElement();
        if (element->getTagName().equalsIgnoreCase (StateKeys::presetBaseline))
        {
            if (! hadBaseline)
            {
                for (const auto* entry : element->getChildIterator())
                {
                    if (! entry->hasTagName ("V") || ! entry->hasAttribute ("v"))
                        continue;
                    const auto id = q7384p::KRBankStore::mapLegacyParameterId (entry->getStringAttribute (idProperty));
                    const auto value = entry->getDoubleAttribute ("v", 0.0);
                    if (parameterFor (id) != nullptr && std::isfinite ((float) value))
                        loadedBaseline[id] = (float) value;
                }
            }
            hadBaseline = true;
            xml->removeChildElement (element, true);   // never enters the parameter tree
        }
        element = next;
    }

    const auto version = q7384p::KRBankStore::readVersionCode (*xml);
    if (version <= 0x10001)
    {
        if (hadBaseline)
        {
            std::map<juce::String, float> values;
            for (const auto* child : xml->getChildIterator())
                if (child->getTagName().equalsIgnoreCase (StateKeys::param) && child->hasAttribute (valueProperty))
                    values[child->getStringAttribute (idProperty)] = (float) child->getDoubleAttribute (valueProperty);
            for (const auto& [id, value] : loadedBaseline)
                values[id] = value;

            const auto unmigrated = values;
            q7384p::KRBankStore::ignoreVersionCodeInState (values, version);
            for (const auto& [id, value] : values)
            {
                if (parameterFor (id) == nullptr)
                    continue;
                const auto before = unmigrated.find (id);
                if (before == unmigrated.end() || before->second != value || loadedBaseline.count (id) > 0)
                    loadedBaseline[id] = value;
            }
        }
        q7384p::KRBankStore::ignoreVersionCodeInXml (*xml, version);
    }

    auto tree = juce::ValueTree::fromXml (*xml);
    removeEverySlotsChild (tree);

    smoothers.snapRequest.store (1);
    parameters.replaceState (tree);
    hostGrValue = -1.0f;   // the next gain-reduction report always goes out
    smoothers.snapRequest.store (1);

    // Key Link: a state without the switch keeps the current one and records it.
    const auto linkState = getExtraValue (StateKeys::linkState, StateKeys::extra).toString();
    if (linkState == "-1")
    {
        setExtraValue (linkEnabled.load(), StateKeys::linkState, StateKeys::extra);
    }
    else
    {
        linkEnabled = linkState.getIntValue() == 1;
        const auto lagText = getExtraValue (StateKeys::linkLag, StateKeys::extra).toString();
        const auto stored = lagText == "-1" ? 8 : lagText.getIntValue();
        const auto least = preparedBlockSize <= 1792 ? 8 : std::min (32, (2 * preparedBlockSize + 511) >> 9);
        auto lag = stored < least ? least : std::min (stored, 64);
        if (linkEnabled)
            lag = maxLinkedBlockCount (lag);
        linkLagBlocks = lag;
        latencyUpdatePending = true;
    }

    auto name = q7384p::KRBankStore::sanitiseDisplayText (tree.getProperty (StateKeys::loadedName).toString());
    if (name.isEmpty())
    {
        auto fallback = getExtraString (StateKeys::presetName);
        fallback = fallback.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        if (fallback.endsWithIgnoreCase (ProductStrings::presetExtension))
            fallback = fallback.dropLastCharacters (ProductStrings::presetExtension.length());
        if (fallback.isNotEmpty() && fallback != "-1")
            name = q7384p::KRBankStore::sanitiseDisplayText (fallback);
    }

    loadedPreset.name = name;
    loadedPreset.path.clear();
    loadedPreset.missingPath.clear();
    loadedPreset.missingName.clear();
    loadedPreset.modificationTime = 0;

    if (const auto relative = tree.getProperty (StateKeys::loadedPath).toString(); relative.isNotEmpty())
    {
        const auto resolved = q7384p::KRBankStore::resolveBankRelativePath (relative);
        if (resolved.existsAsFile())
        {
            loadedPreset.path = resolved.getFullPathName();
            loadedPreset.modificationTime = tree.getProperty (StateKeys::loadedMtime).toString().getLargeIntValue();
        }
        else if (resolved != juce::File())
        {
            loadedPreset.missingPath = resolved.getFullPathName();
            loadedPreset.missingName = loadedPreset.name;
        }
    }

    auto baseline = snapshotParameterValues();
    for (const auto& [id, value] : loadedBaseline)
        if (baseline.count (id) > 0)
            baseline[id] = value;
    presetBaseline = baseline;

    handOverSlotSeeding (loadedPreset.name.isNotEmpty() ? loadedPreset.name : juce::String ("INIT"),
                         hadBaseline ? baseline : std::map<juce::String, float>(), valuesBefore);

    const auto width = (int) tree.getProperty (StateKeys::windowWidth, 0);
    restoredWindowWidth = width >= minRestoredWidth && width <= maxRestoredWidth ? width : 0;
    ++stateLoadCounter;
}

//==================================================================================================
// Slot seeding after a state load. The slots are message-thread data; a load on another thread
// leaves the seeding to the message thread.

void PluginProcessor::handOverSlotSeeding (const juce::String& slotName, std::map<juce::String, float> baseline,
                                           const std::map<juce::String, float>& valuesBefore)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        reseedSlotsAfterLoad (slotName, baseline, valuesBefore);
        return;
    }

    pendingSlotName = slotName;
    if (! hasPendingValuesBefore)
    {
        pendingValuesBefore = valuesBefore;   // later loads keep the values from before the first
        hasPendingValuesBefore = true;
    }
    pendingBaseline = std::move (baseline);
    slotSeeder.triggerAsyncUpdate();
}

void PluginProcessor::reseedSlotsAfterLoad (const juce::String& slotName, std::map<juce::String, float>& baseline,
                                            const std::map<juce::String, float>& valuesBefore)
{
    if (slots.otherSlotDiffers (valuesBefore))
    {
        slots.storeCurrentSlot (slotName);
        if (! baseline.empty())
            slots.baselines[juce::jlimit (0, 1, slots.currentSlot)] = std::move (baseline);
    }
    else
    {
        slots.setBothSlots (slotName);
        if (! baseline.empty())
        {
            slots.baselines[0] = baseline;
            slots.baselines[1] = std::move (baseline);
        }
    }
    baseline.clear();
}

void PluginProcessor::SlotSeeder::handleAsyncUpdate()
{
    juce::String name;
    std::map<juce::String, float> baseline, valuesBefore;
    {
        const juce::ScopedLock lock (owner.stateLock);
        name = owner.pendingSlotName;
        baseline = owner.pendingBaseline;
        valuesBefore = std::move (owner.pendingValuesBefore);
        owner.pendingValuesBefore.clear();
        owner.hasPendingValuesBefore = false;
    }

    owner.reseedSlotsAfterLoad (name, baseline, valuesBefore);
    ++owner.stateLoadCounter;
}
