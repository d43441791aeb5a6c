/*
 * Exercises how the plugin processor writes its state for a host and reads it back. Tests build or
 * capture a small XML document, pass it through JUCE's binary framing, and compare parameters,
 * extra values, the loaded-preset record, the preset baseline and the slots afterwards. Several of
 * these are set directly on the processor, with stateLock held while the preset record or baseline
 * is written. A load takes effect at once, but the slots are seeded on the message thread, so the
 * calling thread decides when they change.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Frames the text as a host would hand it over. Text that fails to parse is recorded as a failure
// and gives an empty block, so the caller goes on without dereferencing null.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The caller owns the document and must keep it alive while using any child pointer taken from it.
// The result is null if the saved block is not valid framed XML.
std::unique_ptr<juce::XmlElement> savedDocument (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void load (PluginProcessor& processor, const juce::String& xmlText)
{
    const auto block = wrap (xmlText);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The parameter reports a normalised value from 0 to 1; converting it lets the tests compare in
// the parameter's own units.
float plainValue (PluginProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf (processor, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Returns the first match, or null if there is none. The pointer belongs to the document and dies
// with it.
const juce::XmlElement* extraChild (const juce::XmlElement& document, const juce::String& id)
{
    for (const auto* child : document.getChildIterator())
        if (child->hasTagName (StateKeys::extra) && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}
} // namespace

TEST (HostState, SavedDocumentCarriesTheRecordButNeverMatchOrSlots)
{
    auto processor = makeVst3Processor();
    // Meter fields are set by hand, so no audio has to be run.
    processor->loudnessMeter.inputGatedCount = 1;
    processor->loudnessMeter.outputGatedCount = 1;
    processor->loudnessMeter.inputLufsIntegrated = -20.0f;
    processor->loudnessMeter.lufsIntegrated = -18.0f;
    setPlainValue (*processor, ParamIDs::match, 1.0f);
    // Planted in the live tree to show that saving leaves such a child out.
    processor->parameters.state.appendChild (juce::ValueTree ("ABSlots"), nullptr);
    {
        // The lock covers just this write and is released before the state is saved.
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset.name = "Warm Bus";
    }

    const auto document = savedDocument (*processor);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Q7384Velloran");
    EXPECT_EQ (document->getStringAttribute ("kr_q7384_loadedname"), "Warm Bus");
    EXPECT_EQ (document->getIntAttribute ("kr_q7384fmt"), 1);
    EXPECT_EQ (document->getIntAttribute ("kr_q7384_versioncode"), 65538);
    EXPECT_EQ (document->getChildByName ("ABSlots"), nullptr);
    EXPECT_NE (document->getChildByName (StateKeys::presetBaseline), nullptr);

    for (const auto* child : document->getChildWithTagNameIterator (StateKeys::param))
    {
        // The switch is on in the live processor, but the document must hold 0 for it.
        if (child->getStringAttribute ("id") == ParamIDs::match)
        {
            EXPECT_EQ (child->getDoubleAttribute ("value"), 0.0);
        }
    }

    EXPECT_GT (plainValue (*processor, ParamIDs::match), 0.5f);   // the live switch is untouched
}

TEST (HostState, RoundTripRestoresParametersExtrasRecordAndBaseline)
{
    auto source = makeVst3Processor();
    setPlainValue (*source, ParamIDs::gain, 3.5f);
    setPlainValue (*source, ParamIDs::ceiling, -6.0f);
    setPlainValue (*source, ParamIDs::flavor, 2.0f);
    setPlainValue (*source, ParamIDs::q84In, 0.0f);
    // One whole number and one fraction, read back below as an integer and as text, so both forms
    // must survive being stored as attributes.
    source->setExtraValue (-9, StateKeys::grStripMaxRange, StateKeys::extra);
    source->setExtraValue (0.4, StateKeys::klevIntensity, StateKeys::extra);
    {
        const juce::ScopedLock lock (source->stateLock);
        source->presetBaseline = source->snapshotParameterValues();
        // Makes the baseline differ from the live Gain of 3.5, so a restore that merely copied the
        // parameters would give 3.5 instead of 1. Ceiling is left equal: unchanged values are not
        // written, so its -6 has to come from the loaded parameters.
        source->presetBaseline[ParamIDs::gain] = 1.0f;   // the preset as loaded had another Gain
        source->loadedPreset.name = "Vocal";
    }

    juce::MemoryBlock block;
    source->getStateInformation (block);

    auto restored = makeVst3Processor();
    const auto loadsBefore = restored->stateLoadCounter.load();
    restored->setStateInformation (block.getData(), (int) block.getSize());

    for (const auto& [id, value] : source->snapshotParameterValues())
        EXPECT_FLOAT_EQ (plainValue (*restored, id), value) << id;
    EXPECT_EQ ((int) restored->getExtraValue (StateKeys::grStripMaxRange, StateKeys::extra), -9);
    EXPECT_EQ (restored->getExtraString (StateKeys::klevIntensity), "0.4");
    EXPECT_EQ (restored->loadedPreset.name, "Vocal");
    EXPECT_FLOAT_EQ (restored->presetBaseline.at (ParamIDs::gain), 1.0f);
    EXPECT_FLOAT_EQ (restored->presetBaseline.at (ParamIDs::ceiling), -6.0f);
    EXPECT_EQ (restored->stateLoadCounter.load(), loadsBefore + 1);   // seeded at once on this thread
    EXPECT_EQ (restored->slots.slotNames[0], "Vocal");
    EXPECT_EQ (restored->slots.slotNames[1], "Vocal");
}

TEST (HostState, BadValuesAreDroppedOneByOneAndTheRestLoads)
{
    auto processor = makeVst3Processor();
    // Starting away from the default of 50 shows what happens to a rejected value: Energy must
    // return to 50 rather than stay at 80.
    setPlainValue (*processor, ParamIDs::energy, 80.0f);
    setPlainValue (*processor, ParamIDs::grip, 20.0f);

    load (*processor, R"(<Q7384Velloran>
        <PARAM id="kr_q73_energy_s" value="nan"/>
        <PARAM id="kr_q73_grip_s" value="70"/>
        <PARAM id="kr_unknown" value="4"/>
        <ABSlots/><ABSlots/>
        <PresetBaseline><V id="kr_unknown" v="1"/><V id="kr_q73_grip_s" v="inf"/><V id="kr_q73_gain_s" v="2"/></PresetBaseline>
      </Q7384Velloran>)");

    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::energy), 50.0f);   // its default
    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::grip), 70.0f);
    EXPECT_FALSE (processor->parameters.state.getChildWithName ("ABSlots").isValid());
    // The baseline is moved into its own map and must not remain in the parameter tree.
    EXPECT_FALSE (processor->parameters.state.getChildWithName (StateKeys::presetBaseline).isValid());
    EXPECT_EQ (processor->presetBaseline.count ("kr_unknown"), 0u);
    // The infinite baseline entry for Grip is dropped, and the value just loaded, 70, takes its
    // place, while the valid Gain entry is kept.
    EXPECT_FLOAT_EQ (processor->presetBaseline.at (ParamIDs::grip), 70.0f);
    EXPECT_FLOAT_EQ (processor->presetBaseline.at (ParamIDs::gain), 2.0f);
}

TEST (HostState, RefusedBlocksLeaveEverythingAsItWas)
{
    auto processor = makeVst3Processor();
    setPlainValue (*processor, ParamIDs::gain, -2.0f);
    const auto before = processor->snapshotParameterValues();
    const auto loads = processor->stateLoadCounter.load();

    // Well-formed nesting 65 levels deep, placed under the right root tag, so depth is what sets
    // this document apart from an acceptable one.
    juce::String deep;
    for (int i = 0; i < 65; ++i)
        deep << "<a>";
    for (int i = 0; i < 65; ++i)
        deep << "</a>";
    const juce::String documents[] {
        "<Other><PARAM id=\"kr_q73_gain_s\" value=\"5\"/></Other>",
        "<Q7384Velloran><PARAM id=\"kr_q73_gain_s\" value=\"5\"/>" + deep + "</Q7384Velloran>",
    };
    for (const auto& document : documents)
    {
        auto block = wrap (document);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock huge;
    // The second argument zeroes the memory, which makes the content the same in each run.
    huge.setSize (70000, true);
    processor->setStateInformation (huge.getData(), (int) huge.getSize());
    // Written as raw bytes because going through wrap would parse the text first, and the entity
    // declaration would not reach the processor.
    const char bomb[] = "VC2!\x40\x00\x00\x00<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><Q7384Velloran a=\"&x;\"/>";
    processor->setStateInformation (bomb, (int) sizeof (bomb));
    processor->setStateInformation (nullptr, 0);

    // Unchanged values alone could hide a load that happened to have no effect, so the counter is
    // checked as well.
    EXPECT_EQ (processor->snapshotParameterValues(), before);
    EXPECT_EQ (processor->stateLoadCounter.load(), loads);
}

TEST (HostState, LinkLagIsWrittenAboveEightAndRestoredWithinItsLimits)
{
    auto processor = makeVst3Processor();
    processor->linkLagBlocks = 8;
    EXPECT_EQ (extraChild (*savedDocument (*processor), StateKeys::linkLag), nullptr);
    processor->linkLagBlocks = 12;
    // Held in a variable because the pointers that extraChild returns are used over several
    // statements.
    const auto document = savedDocument (*processor);
    ASSERT_NE (extraChild (*document, StateKeys::linkLag), nullptr);
    EXPECT_EQ (extraChild (*document, StateKeys::linkLag)->getIntAttribute ("value"), 12);

    // The lower limit depends on the block size: a lag of 3 becomes 8 at 512 samples but 16 at
    // 4096. A lag of 100 is cut to 64. With no lag stored, a block of 10000 gives 32.
    const struct { int blockSize; const char* lag; int expected; } cases[] {
        { 512, "100", 64 }, { 512, "3", 8 }, { 4096, "3", 16 }, { 10000, nullptr, 32 } };
    for (const auto& c : cases)
    {
        auto restored = makeVst3Processor();
        // Has to come before the load, because the block size it sets takes part in limiting the
        // lag.
        restored->prepareToPlay (48000.0, c.blockSize);
        juce::String xml ("<Q7384Velloran><EXTRA id=\"kr_q73_linkstate\" value=\"0\"/>");
        if (c.lag != nullptr)
            xml << "<EXTRA id=\"kr_q73_linklag\" value=\"" << c.lag << "\"/>";
        load (*restored, xml + "</Q7384Velloran>");
        EXPECT_EQ (restored->linkLagBlocks.load(), c.expected) << c.blockSize << " " << (c.lag ? c.lag : "none");
        EXPECT_TRUE (restored->latencyUpdatePending.load());
    }

    // Without the switch the lag stays and the switch is recorded.
    auto keeps = makeVst3Processor();
    keeps->linkLagBlocks = 20;
    load (*keeps, "<Q7384Velloran/>");
    EXPECT_EQ (keeps->linkLagBlocks.load(), 20);
    EXPECT_EQ (keeps->getExtraString (StateKeys::linkState), "0");
}

TEST (HostState, LoadedNameFallsBackToTheStoredPresetFileName)
{
    auto processor = makeVst3Processor();
    // An empty name triggers the fallback, which strips both the folders and the extension from
    // the stored path.
    load (*processor, "<Q7384Velloran kr_q7384_loadedname=\"\">"
                      "<EXTRA id=\"kr_q7384_presetname\" value=\"Mix/Drums/Room Crush.Q7384Preset\"/></Q7384Velloran>");
    EXPECT_EQ (processor->loadedPreset.name, "Room Crush");
}

TEST (HostState, AMissingPresetIsRememberedAndWrittenBackUnchanged)
{
    auto processor = makeVst3Processor();
    load (*processor, "<Q7384Velloran kr_q7384_loadedname=\"Gone\" kr_q7384_loadedpath=\"Mix/Gone.Q7384Preset\""
                      " kr_q7384_loadedmtime=\"1700000000000\"/>");

    EXPECT_TRUE (processor->loadedPreset.path.isEmpty());
    // A preset that cannot be found moves to the missing fields, and its time is set to 0. The
    // relative path is still written back, so saving on a machine without the file does not lose
    // the reference.
    EXPECT_EQ (processor->loadedPreset.missingName, "Gone");
    EXPECT_TRUE (processor->loadedPreset.missingPath.endsWith ("Mix/Gone.Q7384Preset"));
    EXPECT_EQ (processor->loadedPreset.modificationTime, 0);
    EXPECT_EQ (savedDocument (*processor)->getStringAttribute ("kr_q7384_loadedpath"), "Mix/Gone.Q7384Preset");

    // A path that climbs out of the bank resolves to nothing at all.
    load (*processor, "<Q7384Velloran kr_q7384_loadedname=\"X\" kr_q7384_loadedpath=\"../../etc/passwd\"/>");
    EXPECT_TRUE (processor->loadedPreset.path.isEmpty());
    // This load follows one that had set missingPath, so the check also shows that the old value
    // is cleared.
    EXPECT_TRUE (processor->loadedPreset.missingPath.isEmpty());
}

TEST (HostState, AnExistingPresetIsReferencedWithItsStoredTime)
{
    auto processor = makeVst3Processor();
    // The reference resolves against the real bank folder, so a file has to exist there for the
    // length of the test.
    const auto file = q7384p::KRBankStore::presetBankRoot().getChildFile ("HostStateTest.Q7384Preset");
    ASSERT_TRUE (q7384p::KRBankStore::writePreset (file, processor->capturePreset ("HostStateTest", {}, 0), nullptr, false));

    load (*processor, "<Q7384Velloran kr_q7384_loadedname=\"HostStateTest\" kr_q7384_loadedpath=\"HostStateTest.Q7384Preset\""
                      " kr_q7384_loadedmtime=\"1700000000123\"/>");
    EXPECT_EQ (processor->loadedPreset.path, file.getFullPathName());
    // The file was written a moment ago, so a match with the stored number shows that the time
    // comes from the document and not from the disk.
    EXPECT_EQ (processor->loadedPreset.modificationTime, 1700000000123);
    // Reached even if the checks above fail, because EXPECT does not leave the test.
    file.deleteFile();
}

TEST (HostState, UnchangedPresetSavesAnEmptyBaselineAndWidthIsClamped)
{
    auto processor = makeVst3Processor();
    {
        const juce::ScopedLock lock (processor->stateLock);
        // With the baseline equal to the live values there is nothing to record, so the element is
        // written without children.
        processor->presetBaseline = processor->snapshotParameterValues();
    }
    const auto document = savedDocument (*processor);   // kept alive: the baseline is its child
    const auto* baseline = document->getChildByName (StateKeys::presetBaseline);
    ASSERT_NE (baseline, nullptr);
    EXPECT_EQ (baseline->getNumChildElements(), 0);

    // Values out of range, not numeric or too large for an int all give 0. The same processor is
    // reused, so "100" following 1200 also shows that a refused width replaces the earlier one
    // instead of leaving it.
    const struct { const char* width; int expected; } widths[] { { "1200", 1200 }, { "100", 0 }, { "99999", 0 }, { "abc", 0 },
                                                          { "99999999999999999999", 0 }, { "1e30", 0 }, { "-1e30", 0 } };
    for (const auto& w : widths)
    {
        load (*processor, juce::String ("<Q7384Velloran kr_q7384_wwidth=\"") + w.width + "\"/>");
        EXPECT_EQ (processor->restoredWindowWidth.load(), w.expected) << w.width;
    }
}

TEST (HostState, ALoadOnAnotherThreadSeedsTheSlotsOnTheMessageThread)
{
    auto processor = makeVst3Processor();
    const auto block = wrap ("<Q7384Velloran kr_q7384_loadedname=\"Later\"/>");
    const auto loads = processor->stateLoadCounter.load();

    std::thread host ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
    // Joining first makes the other thread's writes visible here and keeps the captured references
    // valid while it runs.
    host.join();
    EXPECT_EQ (processor->stateLoadCounter.load(), loads + 1);
    EXPECT_NE (processor->slots.slotNames[0], "Later");   // not yet: the slots belong to the message thread

    // Lets messages posted by the load run on this thread for up to 50 ms. Seeding the slots then
    // counts as a second step, so the counter rises by 2 here against 1 for a load made on the
    // message thread itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (processor->slots.slotNames[0], "Later");
    EXPECT_EQ (processor->stateLoadCounter.load(), loads + 2);
}
