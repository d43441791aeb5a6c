#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Bytes from outside the plug-in: the blocks a host (or a damaged project file) hands to
// setStateInformation, and preset files in the bank whose content reaches the processor. Each is
// either refused whole, leaving the instance exactly as it was, or read into finite parameter
// values inside their ranges. Never a crash, never a NaN in a parameter.

namespace
{
using Bytes = std::string;   // any bytes, not only text: some cases are deliberately not UTF-8

constexpr size_t maxStateBytes = 65536;
const Bytes declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
const Bytes root = "Q7384Velloran";

// Every crafted state sets Gain to 5: whether it did tells a read block from a refused one.
const Bytes gainMarker = R"(<PARAM id="kr_q73_gain_s" value="5"/>)";
constexpr float markedGain = 5.0f;

// Well-formed XML, but JUCE's parser skips the instruction while it looks for the next child,
// rolls back to read text, and so on for ever: only the leading XML declaration is let through.
const Bytes instructionBeforeText = "<?note keep?>text";

// A reader that never returns must fail its test, not stall the suite: past the deadline the
// process names the case and exits. The reading stays on the message thread.
class Deadline
{
public:
    explicit Deadline (std::string what, std::chrono::seconds limit = std::chrono::seconds (10))
        : watcher ([this, what = std::move (what), limit]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "\n%s: still reading after %d s, the reader does not terminate\n",
                                what.c_str(), (int) limit.count());
                  std::fflush (nullptr);   // keep what the test printed so far
                  std::_Exit (3);
              }
          })
    {
    }

    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;   // last: starts once the members it waits on exist
};

Bytes repeated (const Bytes& part, int count)
{
    Bytes out;
    out.reserve (part.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        out += part;
    return out;
}

Bytes stateText (const Bytes& children, const Bytes& rootTag = root)
{
    return declaration + "<" + rootTag + R"( kr_q7384_loadedname="Crafted">)" + gainMarker + children
         + "</" + rootTag + ">";
}

// JUCE's binary wrapper, as juce::AudioProcessor::copyXmlToBinary writes it: the magic 0x21324356
// ("VC2!"), the text's length in bytes (the block's size minus 9), the text, one zero byte; both
// numbers little-endian. Preset files use the same wrapper.
Bytes wrapped (const Bytes& text, std::optional<juce::uint32> lengthField = {})
{
    Bytes block;
    const auto put32 = [&block] (juce::uint32 value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back ((char) ((value >> shift) & 0xffu));
    };
    put32 (0x21324356u);
    put32 (lengthField.value_or ((juce::uint32) text.size()));
    block += text;
    block.push_back ('\0');
    return block;
}

// A well-formed state whose block is exactly `size` bytes: a comment takes up the room.
Bytes stateBlockOfSize (size_t size)
{
    const auto opening = declaration + "<" + root + ">" + gainMarker + "<!--";
    const auto closing = "--></" + root + ">";
    return wrapped (opening + Bytes (size - 9 - opening.size() - closing.size(), 'x') + closing);
}

// The root counts as the first level.
Bytes nestedState (int depth)
{
    return stateText (repeated ("<a>", depth - 1) + repeated ("</a>", depth - 1));
}

float plainValue (PluginProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf (processor, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

float defaultValue (PluginProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf (processor, id);
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// Built as a VST3 host builds it, then moved away from its defaults so that a refused block that
// reset anything, or a value that fell back to its default, shows.
std::unique_ptr<PluginProcessor> makeProcessor()
{
    auto processor = makeVst3Processor();

    setPlainValue (*processor, ParamIDs::gain, -2.0f);
    setPlainValue (*processor, ParamIDs::energy, 80.0f);
    setPlainValue (*processor, ParamIDs::flavor, 2.0f);
    processor->setExtraValue (-9, StateKeys::grStripMaxRange, StateKeys::extra);
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset.name = "Before";
    }
    return processor;
}

std::vector<float> normalisedValues (PluginProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// What "left as it was" means: every parameter, the whole tree with its EXTRA values, the loaded
// preset and the count of accepted loads.
struct Observed
{
    std::vector<float> values;
    juce::String tree;
    juce::String loadedName;
    int loads;

    bool operator== (const Observed& other) const
    {
        return values == other.values && tree == other.tree && loadedName == other.loadedName && loads == other.loads;
    }
};

Observed observe (PluginProcessor& processor)
{
    const juce::ScopedLock lock (processor.stateLock);
    return { normalisedValues (processor), processor.parameters.copyState().toXmlString(),
             processor.loadedPreset.name, processor.stateLoadCounter.load() };
}

void load (PluginProcessor& processor, const Bytes& block)
{
    processor.setStateInformation (block.data(), (int) block.size());
}

void expectEveryValueFiniteAndInRange (PluginProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
            << parameter->getName (64) << " holds " << value;
    }
}

// Whatever was read, the processor saves a state without slots that it reads back to the same values.
void expectSavedStateReadsBack (PluginProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getChildByName ("ABSlots"), nullptr);

    const auto before = normalisedValues (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto after = normalisedValues (processor);
    ASSERT_EQ (after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1.0e-6f) << processor.getParameters()[(int) i]->getName (64);
}

// One expected parameter value after a read; no value listed means the parameter's default.
struct Outcome
{
    juce::String id;
    std::vector<float> anyOf;
};

void expectOutcomes (PluginProcessor& processor, const std::vector<Outcome>& outcomes)
{
    for (const auto& outcome : outcomes)
    {
        const auto value = plainValue (processor, outcome.id);
        if (outcome.anyOf.empty())
        {
            EXPECT_FLOAT_EQ (value, defaultValue (processor, outcome.id)) << outcome.id << " should hold its default";
            continue;
        }

        bool matched = false;
        for (const auto expected : outcome.anyOf)
            matched = matched || std::abs (value - expected) <= 1.0e-4f * std::max (1.0f, std::abs (expected));
        EXPECT_TRUE (matched) << outcome.id << " holds " << value << ", expected " << ::testing::PrintToString (outcome.anyOf);
    }
}
} // namespace

//==================================================================================================
TEST (CraftedHostState, TheTestsWrapTextAsJuceDoes)
{
    const auto document = juce::parseXML (juce::String (stateText ({})));
    ASSERT_NE (document, nullptr);

    juce::MemoryBlock fromJuce;
    juce::AudioProcessor::copyXmlToBinary (*document, fromJuce);
    const auto text = document->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    EXPECT_EQ (Bytes (static_cast<const char*> (fromJuce.getData()), fromJuce.getSize()), wrapped (text));
    EXPECT_EQ (stateBlockOfSize (maxStateBytes).size(), maxStateBytes);
}

TEST (CraftedHostState, RefusedBlocksLeaveTheInstanceAsItWas)
{
    const auto text = stateText ({});
    const auto valid = wrapped (text);
    const auto insideTheMarker = text.find (R"(value="5")") + 8;   // the value's closing quote is missing
    const auto bomb = declaration
        + R"(<!DOCTYPE Q7384Velloran [<!ENTITY a "aaaaaaaaaa">)"
          R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
          R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
        + "<" + root + R"( kr_q7384_loadedname="&d;">)" + gainMarker + "</" + root + ">";
    const Bytes nonUtf8Root = "\xff\xfe" + root;
    const auto referenceText = stateText (R"(<EXTRA id="kr_q7384_presetname" value="&#x41;"/>)");
    const auto accentedText = stateText ("<EXTRA id=\"kr_q7384_presetname\" value=\"\xc3\xa9\"/>");

    struct Case
    {
        std::string what;
        Bytes bytes;
        std::optional<int> sizeGiven {};   // the size the host claims, when it is not the bytes' own
        bool nullData = false;
    };

    std::vector<Case> cases {
        { "no data", {}, 0, true },
        { "no data with a size", {}, 64, true },
        { "empty block", "", 0 },
        { "negative size", valid, -1 },
        { "wrong magic", "VC2?" + valid.substr (4) },
        { "length field 0xFFFFFFFF", wrapped (text, 0xffffffffu) },
        { "length field zero", wrapped (text, 0u) },
        { "length field shorter than the text", wrapped (text, (juce::uint32) insideTheMarker) },
        { "truncated text", wrapped (text.substr (0, insideTheMarker)) },
        { "truncated block", valid.substr (0, valid.size() / 2) },
        { "plain XML without the wrapper", text },
        { "no element at all", wrapped (declaration + "<!-- nothing -->") },
        { "entity bomb", wrapped (bomb) },
        { "entity declaration without a document type",
          wrapped (declaration + R"(<!ENTITY a "x">)" + "<" + root + R"( kr_q7384_loadedname="&a;">)" + gainMarker + "</" + root + ">") },
        { "document type without entities", wrapped (declaration + "<!DOCTYPE " + root + ">" + text.substr (declaration.size())) },
        { "nesting 65 deep", wrapped (nestedState (65)) },
        { "nesting 30,000 deep", wrapped (nestedState (30000)) },
        { "nesting 20,000 deep, unclosed, within the size limit", wrapped (stateText (repeated ("<a>", 20000))) },
        { "nesting 4,000 deep behind \"/>\" in quoted values",
          wrapped (stateText (repeated (R"(<a b="/>">)", 4000) + repeated ("</a>", 4000))) },
        { "nesting 4,000 deep behind closing tags in a comment",
          wrapped (stateText ("<!--" + repeated ("</a>", 4000) + "-->" + repeated ("<a>", 4000) + repeated ("</a>", 4000))) },
        { "65537 bytes", stateBlockOfSize (maxStateBytes + 1) },
        { "a megabyte", stateBlockOfSize (1 << 20) },
        { "foreign root tag", wrapped (stateText ({}, "Q7384Velloran2")) },
        { "non-UTF-8 root tag", wrapped (stateText ({}, nonUtf8Root)) },
        // A cut-off sequence, bytes no UTF-8 text holds, a surrogate and an overlong '/': JUCE's
        // parser can read past the end of such a text, so it is refused before parsing.
        { "non-UTF-8 bytes in attribute values",
          wrapped (stateText ("<EXTRA id=\"kr_q84_intensity_s\" value=\"A\xc3xB\xff\xfe" "123Z\"/>"
                              "<EXTRA id=\"kr_q7384_presetname\" value=\"\xed\xa0\x80\xc0\xaf\"/>")) },
        { "a text that ends inside a character reference", wrapped (stateText ("<EXTRA id=\"x\" value=\"&#x")) },
        { "a processing instruction before text inside an element", wrapped (stateText (instructionBeforeText)) },
        // JUCE parses no more than the stored length: a length that disagrees with the block cuts
        // the parsed text wherever it says, inside a reference or a UTF-8 sequence among others.
        { "a length field that ends the text inside a character reference",
          wrapped (referenceText, (juce::uint32) (referenceText.find ("&#x41;") + 5)) },
        { "a length field that ends the text inside a UTF-8 sequence",
          wrapped (accentedText, (juce::uint32) (accentedText.find ("\xc3\xa9") + 1)) },
        { "a length field one short of the text", wrapped (text, (juce::uint32) text.size() - 1) },
        { "a length field one beyond the block", wrapped (text, (juce::uint32) text.size() + 2) },
        { "a length field beyond the block", wrapped (text, 0x7fffffffu) },
        { "a zero inside the text", wrapped (text.substr (0, insideTheMarker) + '\0' + text.substr (insideTheMarker)) },
        // JUCE hands back the root of a text that stops inside the root's start tag, without an
        // error; nothing of the document may be missing.
        { "a text cut off inside the root's start tag", wrapped (text.substr (0, text.find ("loadedname"))) },
        { "the closing root tag cut short", wrapped (text.substr (0, text.size() - 4)) },
        { "text after the root", wrapped (text + "<" + root + "/>") },
    };
    for (size_t size = 1; size <= 8; ++size)
        cases.push_back ({ "the first " + std::to_string (size) + " bytes of a block", valid.substr (0, size) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Deadline deadline (c.what);
        auto processor = makeProcessor();
        const auto before = observe (*processor);

        processor->setStateInformation (c.nullData ? nullptr : c.bytes.data(), c.sizeGiven.value_or ((int) c.bytes.size()));

        EXPECT_TRUE (observe (*processor) == before) << "the block was not refused";
        EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::gain), -2.0f);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
    }
}

// A damaged project: whatever the place the block or its text stops, the instance either stays
// exactly as it was or takes the whole state.
TEST (CraftedHostState, EveryPrefixOfARealStateIsRefusedOrRestoresExactly)
{
    auto source = makeProcessor();
    setPlainValue (*source, ParamIDs::ceiling, -3.5f);
    setPlainValue (*source, ParamIDs::trim, 1.5f);
    {
        const juce::ScopedLock lock (source->stateLock);
        source->loadedPreset.name = "Saved & \xc3\xa9t\xc3\xa9";
    }
    juce::MemoryBlock savedBlock;
    source->getStateInformation (savedBlock);
    const Bytes saved (static_cast<const char*> (savedBlock.getData()), savedBlock.getSize());
    const auto text = saved.substr (8, saved.size() - 9);

    const auto makeTarget = []
    {
        auto target = makeVst3Processor();
        setPlainValue (*target, ParamIDs::gain, 3.0f);
        setPlainValue (*target, ParamIDs::energy, 10.0f);
        return target;
    };
    const auto savedBy = [] (PluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return Bytes (static_cast<const char*> (block.getData()), block.getSize());
    };

    // What an instance that read the whole state saves (it records the Key Link switch it kept).
    const auto restoredState = [&]
    {
        auto reader = makeTarget();
        load (*reader, saved);
        EXPECT_EQ (normalisedValues (*reader), normalisedValues (*source));
        return savedBy (*reader);
    }();

    std::vector<std::pair<std::string, Bytes>> prefixes;
    for (size_t n = 0; n <= saved.size(); ++n)
        prefixes.push_back ({ "the first " + std::to_string (n) + " bytes of the block", saved.substr (0, n) });
    for (size_t n = 0; n <= text.size(); ++n)
        prefixes.push_back ({ "the first " + std::to_string (n) + " bytes of the text, wrapped", wrapped (text.substr (0, n)) });

    auto target = makeTarget();
    auto before = observe (*target);
    int restored = 0;
    for (const auto& [what, block] : prefixes)
    {
        load (*target, block);
        if (observe (*target) == before)
            continue;

        EXPECT_EQ (savedBy (*target), restoredState) << what << " changed the instance without restoring the state";
        ++restored;
        target = makeTarget();
        before = observe (*target);
    }
    // The whole block, the whole block but its final zero, and the whole text wrapped anew.
    EXPECT_EQ (restored, 3);
}

TEST (CraftedHostState, AcceptedBlocksLoadFiniteValuesAndIgnoreWhatIsNotOurs)
{
    const std::vector<Outcome> marked { { ParamIDs::gain, { markedGain } } };

    struct Case
    {
        std::string what;
        Bytes bytes;
        std::vector<Outcome> outcomes;
    };

    std::vector<Case> cases {
        { "a well-formed state", wrapped (stateText ({})), marked },
        { "exactly 65536 bytes", stateBlockOfSize (maxStateBytes), marked },
        { "nesting exactly 64 deep", wrapped (nestedState (64)), marked },
        { "the root tag in other letter case", wrapped (stateText ({}, "q7384VELLORAN")), marked },
        { "a block without the zero after the text", wrapped (stateText ({})).substr (0, wrapped (stateText ({})).size() - 1), marked },
        { "whitespace and a comment around the root",
          wrapped ("\n" + declaration + "<!-- saved -->\n" + stateText ({}).substr (declaration.size()) + " \n\t"), marked },
        { "unknown, empty and missing ids",
          wrapped (stateText (R"(<PARAM id="kr_q73_nosuch_s" value="4"/><PARAM id="" value="3"/><PARAM value="2"/>)"
                              R"(<NOSUCH id="kr_q73_gain_s2" value="9"/>)")),
          marked },
        { "duplicate PARAM children",
          wrapped (stateText (R"(<PARAM id="kr_q73_energy_s" value="30"/><PARAM id="kr_q73_energy_s" value="70"/>)")),
          { { ParamIDs::gain, { markedGain } }, { ParamIDs::energy, { 30.0f, 70.0f } } } },
        { "duplicate ABSlots children",
          wrapped (stateText (R"(<ABSlots current="1"/><ABSlots current="0"><Slot name="x"/></ABSlots><abslots/>)")),
          marked },
        { "values beyond the float range",
          wrapped (stateText (R"(<PARAM id="kr_q73_ceiling_s" value="1e300"/><PARAM id="kr_q73_energy_s" value="-1e39"/>)")),
          { { ParamIDs::gain, { markedGain } }, { ParamIDs::ceiling, { 0.0f } }, { ParamIDs::energy, { 0.0f } } } },
        { "a lower-case param tag with a NaN",
          wrapped (stateText (R"(<param id="kr_q73_energy_s" value="nan"/>)")),
          { { ParamIDs::gain, { markedGain } }, { ParamIDs::energy, {} } } },
        { "a non-finite value on an EXTRA child that carries a parameter's id",
          wrapped (stateText (R"(<PARAM id="kr_q73_energy_s" value="70"/><EXTRA id="kr_q73_energy_s" value="nan"/>)"
                              R"(<Other id="kr_q73_grip_s" value="inf"/>)")),
          marked },
    };
    for (const auto* bad : { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999" })
        cases.push_back ({ std::string ("PARAM value \"") + bad + "\"",
                           wrapped (stateText (std::string (R"(<PARAM id="kr_q73_energy_s" value=")") + bad + R"("/>)"
                                               + R"(<PARAM id="kr_q73_grip_s" value="70"/>)")),
                           { { ParamIDs::gain, { markedGain } }, { ParamIDs::energy, {} }, { ParamIDs::grip, { 70.0f } } } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Deadline deadline (c.what);
        auto processor = makeProcessor();
        const auto idsBefore = processor->snapshotParameterValues();
        const auto loadsBefore = processor->stateLoadCounter.load();

        load (*processor, c.bytes);

        EXPECT_EQ (processor->stateLoadCounter.load(), loadsBefore + 1) << "the block was refused";
        expectOutcomes (*processor, c.outcomes);
        expectEveryValueFiniteAndInRange (*processor);

        // Unknown ids make no parameters, and no slot record reaches the parameter tree.
        const auto idsAfter = processor->snapshotParameterValues();
        ASSERT_EQ (idsAfter.size(), idsBefore.size());
        for (auto a = idsAfter.begin(), b = idsBefore.begin(); a != idsAfter.end(); ++a, ++b)
            EXPECT_EQ (a->first, b->first);
        for (const auto& child : processor->parameters.state)
            EXPECT_FALSE (child.getType().toString().equalsIgnoreCase ("ABSlots"));

        expectSavedStateReadsBack (*processor);
    }
}

//==================================================================================================
// Preset files take another reader but end in the same parameters: what that reader lets through
// must be just as safe once a processor applies it.
TEST (CraftedPresetFile, WhatReachesTheProcessorIsFiniteAndInRange)
{
    const auto presetText = [] (const Bytes& children)
    {
        return declaration + "<" + root + R"( fmt="1">)" + children + "</" + root + ">";
    };
    const auto deep = 30000;

    struct Case
    {
        std::string what;
        Bytes bytes;
        bool readable;
        std::vector<Outcome> outcomes;
    };

    const std::vector<Case> cases {
        { "nesting 30,000 deep behind \"/>\" in quoted values",
          wrapped (presetText (repeated (R"(<a b="/>">)", deep) + repeated ("</a>", deep))), false, {} },
        { "nesting 30,000 deep behind closing tags in a comment",
          wrapped (presetText ("<!--" + repeated ("</a>", deep) + "-->" + repeated ("<a>", deep) + repeated ("</a>", deep))),
          false, {} },
        { "a processing instruction before text inside an element",
          wrapped (presetText (gainMarker + instructionBeforeText)), false, {} },
        { "nesting 30,000 deep behind closing tags in CDATA",
          wrapped (presetText ("<a><![CDATA[" + repeated ("</a>", deep) + "]]></a>" + repeated ("<a>", deep) + repeated ("</a>", deep))),
          false, {} },
        { "values far outside every range",
          wrapped (presetText (R"(<PARAM id="kr_q73_gain_s" value="1e30"/><PARAM id="kr_q73_energy_s" value="-1e30"/>)"
                               R"(<PARAM id="kr_q73_grip_s" value="1e-45"/><PARAM id="kr_q84_flavor_s" value="1.5"/>)"
                               R"(<PARAM id="kr_q73_ceiling_s" value="3.4e38"/><PARAM id="kr_q73_trim_s" value="-3.4e38"/>)")),
          true, { { ParamIDs::gain, { 12.0f } }, { ParamIDs::energy, { 0.0f } }, { ParamIDs::ceiling, { 0.0f } }, { ParamIDs::trim, { -12.0f } } } },
        { "non-finite and unknown values beside good ones",
          wrapped (presetText (R"(<PARAM id="kr_q73_gain_s" value="nan"/><PARAM id="kr_q73_energy_s" value="inf"/>)"
                               R"(<PARAM id="kr_q73_nosuch_s" value="4"/><EXTRA id="kr_q73_grip_s" value="nan"/>)"
                               R"(<PARAM id="kr_q73_composure_s" value="30"/><PARAM id="kr_q73_composure_s" value="70"/>)")),
          true, { { ParamIDs::gain, { -2.0f } }, { ParamIDs::energy, { 80.0f } }, { ParamIDs::composure, { 30.0f, 70.0f } } } },
        { "a strip range beyond any integer",
          wrapped (presetText (R"(<EXTRA id="kr_q73_grstrip_maxrange" value="-1e20"/>)")), true, {} },
        { "a strip range that is not a number",
          wrapped (presetText (R"(<EXTRA id="kr_q73_grstrip_maxrange" value="-nan"/>)")), true, {} },
    };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velloran-crafted-presets", {}, false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("Crafted" + ProductStrings::presetExtension);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Deadline deadline (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        q7384p::Preset preset;
        ASSERT_EQ (q7384p::KRBankStore::readPreset (file, preset), c.readable);
        if (! c.readable)
            continue;

        for (const auto& [id, value] : preset.values)
            EXPECT_TRUE (std::isfinite (value)) << id;

        auto processor = makeProcessor();
        processor->applyPreset (preset, "Crafted");

        expectOutcomes (*processor, c.outcomes);
        expectEveryValueFiniteAndInRange (*processor);
        const auto range = processor->getExtraValue (StateKeys::grStripMaxRange, StateKeys::extra);
        EXPECT_TRUE (range.isInt() && (int) range < 0) << range.toString();
        expectSavedStateReadsBack (*processor);
    }

    folder.deleteRecursively();
}
