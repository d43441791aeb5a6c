/*
 * Checks the preset file format from both sides: the exact bytes writePreset produces, and what
 * readPreset, readPresetXml, writeMetadata and writeRenamed make of sound, damaged and crafted
 * files. The usual path is to fill a Preset, write it into the scratch folder, read it back and
 * compare; other tests place hand-made text or bytes there instead. A refusal has to show in more
 * than the return value: the caller's Preset stays as it was, and a snapshot taken before the call
 * still equals one taken after it.
 */
#include "StoreTestSupport.h"

using q7384p::KRBankStore;
using q7384p::Preset;

namespace
{
// The trailing blank is significant. Expected texts are compared whole, so a writer that put a
// line break after the declaration would fail.
const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

Preset samplePreset()
{
    Preset preset;
    preset.name = "Warm Pad";
    // Holds an accented letter, an ampersand, quotes and angle brackets, so that the written
    // attribute needs both named and numeric escapes.
    preset.note = juce::String::fromUTF8 ("Cr\xc3\xa8me & \"quotes\" <ok>");
    preset.tags = { "warm", "dark" };
    // The values are a map keyed by id, so the order given here is lost: the file lists composure
    // before gain.
    preset.values = { { ParamIDs::gain, 1.5f }, { ParamIDs::composure, 20.0f } };
    preset.extras = { { StateKeys::grStripMaxRange, "-6" } };
    return preset;
}

// A value that cannot be mistaken for the result of a read.
Preset untouchedMarker()
{
    Preset marker;
    marker.name = "untouched";
    marker.fmt = 99;
    marker.values = { { "marker", 42.0f } };
    return marker;
}

// Called after a failed read. The output must come back as it went in, so that a caller can pass a
// Preset it still needs without copying it first.
void expectUntouched (const Preset& p)
{
    EXPECT_EQ (p.name, "untouched");
    EXPECT_EQ (p.fmt, 99);
    EXPECT_EQ (p.values.size(), 1u);
}
} // namespace

using PresetFile = ScratchFolder;

TEST_F (PresetFile, IsTheXmlBlockWrapperAroundOneLineOfXml)
{
    const auto target = preset ("Warm Pad");
    ASSERT_TRUE (KRBankStore::writePreset (target, samplePreset(), nullptr, true));

    const auto bytes = bytesOf (target);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    // The smallest wrapper is 8 bytes of header and a closing zero byte. This has to be an ASSERT,
    // because the lines below index into the data.
    ASSERT_GT (bytes.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "VC2!");
    // Bytes 4 to 7 hold the length of the text, lowest byte first. It is the file size less 4
    // bytes of magic, 4 of length and 1 closing zero, hence the 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 4), (juce::uint32) bytes.getSize() - 9);
    EXPECT_EQ (data[bytes.getSize() - 1], 0);

    // Order of children and of attributes, the version code, the escaping: the text exactly.
    EXPECT_EQ (textOf (bytes),
               header + "<Q7384Velloran fmt=\"1\">"
                        "<PARAM id=\"kr_q73_composure_s\" value=\"20.0\"/>"
                        "<PARAM id=\"kr_q73_gain_s\" value=\"1.5\"/>"
                        "<EXTRA id=\"kr_q7384_presetname\" value=\"Warm Pad\"/>"
                        "<EXTRA id=\"kr_q7384_presetnote\" value=\"Cr&#232;me &amp; &quot;quotes&quot; &lt;ok&gt;\"/>"
                        "<EXTRA id=\"kr_q7384_presettags\" value=\"warm, dark\"/>"
                        "<EXTRA id=\"kr_q73_grstrip_maxrange\" value=\"-6\"/>"
                        "<EXTRA id=\"kr_q7384_versioncode\" value=\"65538\"/>"
                        "</Q7384Velloran>");

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left

    Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (target, read));
    // The text above shows the note escaped; reading must undo that and give back the same
    // characters.
    EXPECT_EQ (read.note, samplePreset().note);
}

// The extras map is the source of that child: with no entry for it the writer leaves the child out
// altogether instead of writing a blank one.
TEST_F (PresetFile, WithoutExtrasNoExtraChildIsWritten)
{
    auto p = samplePreset();
    p.extras.clear();
    ASSERT_TRUE (KRBankStore::writePreset (preset ("p"), p, nullptr, false));
    EXPECT_FALSE (textOf (bytesOf (preset ("p"))).contains (StateKeys::grStripMaxRange));
}

TEST_F (PresetFile, RoundTripsEveryParameterWithTheProcessorsGrid)
{
    auto processor = makeProcessor();

    // Every parameter away from its default, at a point between grid steps.
    for (auto* p : processor->getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            parameter != nullptr && ! PluginProcessor::isNonPresetParameter (parameter->getParameterID()))
            parameter->setValueNotifyingHost (0.37f);

    // Captured only after the parameters have been moved, so that defaults filled in by the reader
    // could not pass for values read from the file.
    auto captured = processor->capturePreset ("Round Trip", "a note", 0);
    captured.tags = { "one", "two" };
    // Passing the processor gives the writer access to the parameters' ranges. The comparison
    // further down is with each parameter's own value, so writing must not move a value off its
    // grid.
    ASSERT_TRUE (KRBankStore::writePreset (preset ("Round Trip"), captured, processor.get(), false));

    Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (preset ("Round Trip"), read));

    EXPECT_EQ (read.name, "Round Trip");
    EXPECT_EQ (read.note, "a note");
    EXPECT_EQ (read.tags, juce::StringArray ({ "one", "two" }));
    EXPECT_EQ (read.fmt, 1);
    EXPECT_EQ (read.channelMode, 0);
    EXPECT_EQ (read.extras, captured.extras);

    int checked = 0;
    for (auto* p : processor->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        const auto id = parameter->getParameterID();
        // Parameters the processor excludes from presets must be missing from the file, not merely
        // ignored when it is read.
        if (PluginProcessor::isNonPresetParameter (id))
        {
            EXPECT_EQ (read.values.count (id), 0u) << id;
            continue;
        }

        ASSERT_EQ (read.values.count (id), 1u) << id;
        // EXPECT_FLOAT_EQ allows a difference of a few units in the last place, as the value has
        // been through decimal text and back.
        EXPECT_FLOAT_EQ (read.values.at (id), parameter->convertFrom0to1 (parameter->getValue())) << id;
        ++checked;
    }
    // The loop shows that every preset parameter is in the file; equal counts then rule out extra
    // ids in the file that belong to no parameter.
    EXPECT_EQ ((size_t) checked, read.values.size());
    // Without a lower bound the test would also pass if every parameter were excluded, as zero
    // equals zero above.
    EXPECT_GE (checked, 13);
}

TEST_F (PresetFile, WithoutAProcessorValuesRoundTripExactly)
{
    Preset p;
    // The list includes the largest finite float and the smallest normal one, so the text must
    // carry enough digits and an exponent to come back equal. For -0.0 the comparison accepts
    // either zero, since the two compare equal.
    p.values = { { "a", 0.1f }, { "b", -123.456f }, { "c", 1.0e-7f }, { "d", 3.4028235e38f }, { "e", 1.17549435e-38f }, { "f", -0.0f } };
    ASSERT_TRUE (KRBankStore::writePreset (preset ("exact"), p, nullptr, false));

    Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (preset ("exact"), read));
    EXPECT_EQ (read.values, p.values);
}

// One bad child must not cost the user the whole preset. The reader drops what it cannot use,
// keeps the rest and still returns true, even for a format number other than the one the writer
// stores.
TEST_F (PresetFile, ReaderTakesWhatItCanFromDamagedChildren)
{
    const auto note1000 = juce::String::repeatedString ("n", 1000);
    // Element names match in any letter case, ids do not: "param" and "extra" are read, but the
    // upper-case copy of the strip range id is ignored. With repeated ids the last one wins, so
    // dup ends at 2 and the strip range at -8.
    writePresetText (preset ("Renamed"),
        header + "<Q7384Velloran fmt=\"3\">"
                 "<PARAM id=\"dup\" value=\"1\"/><PARAM id=\"dup\" value=\"2\"/>"
                 "<param id=\"word\" value=\"abc\"/>"
                 "<PARAM id=\"nan\" value=\"nan\"/><PARAM id=\"inf\" value=\"-inf\"/><PARAM id=\"huge\" value=\"1e999\"/>"
                 "<PARAM id=\"beyondFloat\" value=\"1e300\"/>"
                 "<PARAM id=\"\" value=\"1\"/><PARAM id=\"novalue\"/>"
                 "<Param id=\"unknown_id\" value=\"5\"/>"
                 "<extra id=\"kr_q7384_presetname\" value=\"Other\"/>"
                 "<EXTRA id=\"kr_q7384_presetnote\" value=\"" + note1000 + "\"/>"
                 "<EXTRA id=\"kr_q7384_presettags\" value=\", a,,b ,\"/>"
                 "<EXTRA id=\"kr_q73_grstrip_maxrange\" value=\"-6\"/><EXTRA id=\"kr_q73_grstrip_maxrange\" value=\"-8\"/>"
                 "<EXTRA id=\"KR_Q73_GRSTRIP_MAXRANGE\" value=\"-2\"/>"
                 "<EXTRA id=\"kr_q7384_wwidth\" value=\"900\"/>"
                 "<OTHER id=\"x\" value=\"1\"/>"
                 "</Q7384Velloran>");

    // Reading must not tidy up the file it finds damaged, so the folder is compared before and
    // after.
    const auto before = snapshot();
    Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (preset ("Renamed"), read));
    EXPECT_EQ (snapshot(), before);

    // Text that is no number reads as 0, but values that are not finite are dropped. That includes
    // 1e300, which fits a double and only overflows when it becomes a float.
    const std::map<juce::String, float> values { { "dup", 2.0f }, { "word", 0.0f }, { "unknown_id", 5.0f } };
    EXPECT_EQ (read.values, values);
    EXPECT_EQ (read.name, "Renamed");   // the file's name, not the stored one
    EXPECT_EQ (read.fmt, 3);
    // A long note is cut to its first 800 characters; the preset is not refused for it.
    EXPECT_EQ (read.note, note1000.substring (0, 800));
    EXPECT_EQ (read.tags, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (read.extras, (std::map<juce::String, juce::String> { { StateKeys::grStripMaxRange, "-8" } }));
}

TEST_F (PresetFile, CraftedFilesAreRefusedAndNothingOnDiskChanges)
{
    // The sound file that several cases are derived from, each spoiling one thing, so that a
    // refusal can be put down to that change.
    const auto valid = presetBlob (header + "<Q7384Velloran fmt=\"1\"><PARAM id=\"a\" value=\"1\"/></Q7384Velloran>");

    // Overwrites the length field and leaves the rest alone. The blob is taken by value, so the
    // block passed in stays sound for the next case.
    const auto withLength = [] (juce::MemoryBlock blob, juce::uint32 length)
    {
        length = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
        return blob;
    };
    // The root counts as the first level, hence depth - 1 inner elements: nested (65) is one level
    // more than LimitsAreInclusive accepts.
    const auto nested = [] (int depth)
    {
        return header + "<Q7384Velloran>" + juce::String::repeatedString ("<a>", depth - 1)
             + juce::String::repeatedString ("</a>", depth - 1) + "</Q7384Velloran>";
    };

    // Cuts 20 bytes off the end while the length field still states the full text, so the two
    // disagree.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 20);
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[2] = '3';
    juce::MemoryBlock oversized (valid);
    // 0x100001 is one byte over 1 MiB. The true asks for the added bytes to be zeroed, which keeps
    // the content the same from run to run.
    oversized.setSize (0x100001, true);
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. They are passed on as raw bytes with a
    // length, not as a juce::String.
    const char invalidUtf8[] = "<Q7384Velloran fmt=\"\xff\xfe\"/>";
    const char plainXml[] = "<Q7384Velloran fmt=\"1\"/>";

    // Blocks containing zero bytes are given an explicit length, because a C string would end at
    // the first zero. In the entity case a is 10 letters, b ten times a and c ten times b, so the
    // one reference to c stands for 1000 letters.
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] {
        { "empty",              {} },
        { "magic only",         juce::MemoryBlock ("VC2!", 4) },
        { "header only",        withLength (juce::MemoryBlock ("VC2!\0\0\0\0", 8), 10) },
        { "truncated",          truncated },
        { "wrong magic",        wrongMagic },
        { "huge length",        withLength (valid, 0xffffffffu) },
        { "zero length",        withLength (valid, 0) },
        { "plain XML",          juce::MemoryBlock (plainXml, std::strlen (plainXml)) },
        { "entity bomb",        presetBlob ("<?xml version=\"1.0\"?><!DOCTYPE q [<!ENTITY a \"aaaaaaaaaa\">"
                                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                            "<Q7384Velloran fmt=\"&c;\"/>") },
        { "entity, no doctype", presetBlob ("<!ENTITY a \"x\"><Q7384Velloran fmt=\"1\"/>") },
        { "30,000 deep",        presetBlob (nested (30000)) },
        { "65 deep",            presetBlob (nested (65)) },
        { "over 1 MiB",         oversized },
        { "invalid UTF-8",      presetBlob (invalidUtf8, std::strlen (invalidUtf8)) },
        { "foreign root",       presetBlob (header + "<Other fmt=\"1\"><PARAM id=\"a\" value=\"1\"/></Other>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = preset ("crafted");
        writeBytes (file, c.bytes);
        const auto before = snapshot();

        auto out = untouchedMarker();
        EXPECT_FALSE (KRBankStore::readPreset (file, out));
        expectUntouched (out);
        // The two rewriting calls read the file before they change it, so they have to refuse the
        // same input and leave no temporary file behind.
        EXPECT_FALSE (KRBankStore::writeMetadata (file, "note", { "tag" }));
        EXPECT_FALSE (KRBankStore::writeRenamed (file, samplePreset()));
        // With the foreign root the wrapper and the XML are both sound and only the root's name is
        // wrong. readPreset and the two rewriters refuse that, so readPresetXml is not held to a
        // null result here.
        if (juce::String (c.what) != "foreign root")
        {
            EXPECT_EQ (KRBankStore::readPresetXml (file), nullptr);
        }

        EXPECT_EQ (snapshot(), before);
        file.deleteFile();
    }
}

TEST_F (PresetFile, LimitsAreInclusive)
{
    const auto nested = [] (int depth)
    {
        return header + "<Q7384Velloran>" + juce::String::repeatedString ("<a>", depth - 1)
             + juce::String::repeatedString ("</a>", depth - 1) + "</Q7384Velloran>";
    };
    writePresetText (preset ("deep"), nested (64));
    EXPECT_NE (KRBankStore::readPresetXml (preset ("deep")), nullptr);

    // 8 bytes of header, the text, the zero byte: exactly 1 MiB in all.
    const auto opening = header + "<Q7384Velloran fmt=\"1\"><!--";
    const auto closing = juce::String ("--></Q7384Velloran>");
    // The 9 is the 8 header bytes and the closing zero. The filling goes into an XML comment, so
    // the file is large while its element tree stays tiny.
    const auto fill = 0x100000 - 9 - (int) opening.getNumBytesAsUTF8() - (int) closing.getNumBytesAsUTF8();
    writePresetText (preset ("big"), opening + juce::String::repeatedString ("x", fill) + closing);
    // Makes sure the sum above came out right; with a smaller file the next check would say
    // nothing about the limit.
    ASSERT_EQ (preset ("big").getSize(), 0x100000);
    EXPECT_NE (KRBankStore::readPresetXml (preset ("big")), nullptr);
}

TEST_F (PresetFile, FolderAndPipeWithAPresetNameAreNotRead)
{
    ASSERT_TRUE (preset ("folder").createDirectory().wasOk());
    auto out = untouchedMarker();
    EXPECT_FALSE (KRBankStore::readPreset (preset ("folder"), out));
    expectUntouched (out);

    // Opened without waiting for a writer, then refused as no regular file.
    ASSERT_EQ (::mkfifo (preset ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The clock covers both calls, since each of them opens the pipe anew.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (KRBankStore::readPresetXml (preset ("pipe")), nullptr);
    EXPECT_FALSE (KRBankStore::readPreset (preset ("pipe"), out));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
}

TEST_F (PresetFile, MetadataRewriteChangesOnlyNoteAndTags)
{
    // Two note children, no tags child and an older version code: the edit has to merge the first,
    // add the second and leave the third alone.
    writePresetText (preset ("meta"),
        header + "<q7384velloran fmt=\"1\"><PARAM id=\"a\" value=\"0.25\"/>"
                 "<EXTRA id=\"kr_q7384_presetnote\" value=\"one\"/><EXTRA id=\"kr_q7384_presetnote\" value=\"two\"/>"
                 "<EXTRA id=\"kr_q7384_versioncode\" value=\"65537\"/></q7384velloran>");
    const auto before = bytesOf (preset ("meta"));

    // The root differs in letter case: a rename refuses it, a metadata edit accepts it.
    EXPECT_FALSE (KRBankStore::writeRenamed (preset ("meta"), samplePreset()));
    EXPECT_EQ (bytesOf (preset ("meta")), before);

    // The mode sentence is stripped from the note, which then replaces the first note child while
    // the second disappears. The two tags hold a comma between them and become three. The tags
    // child is new, so it goes to the end, behind the version code.
    ASSERT_TRUE (KRBankStore::writeMetadata (preset ("meta"), "Saved in MID mode. warm pad", { " x", "y ,z" }));
    EXPECT_EQ (textOf (bytesOf (preset ("meta"))),
               header + "<q7384velloran fmt=\"1\"><PARAM id=\"a\" value=\"0.25\"/>"
                        "<EXTRA id=\"kr_q7384_presetnote\" value=\"warm pad\"/>"
                        "<EXTRA id=\"kr_q7384_versioncode\" value=\"65537\"/>"
                        "<EXTRA id=\"kr_q7384_presettags\" value=\"x, y, z\"/></q7384velloran>");
}

TEST_F (PresetFile, RenameRewriteStoresNameNoteAndTagsAndKeepsParameters)
{
    ASSERT_TRUE (KRBankStore::writePreset (preset ("old"), samplePreset(), nullptr, false));
    // The file is moved first and its content rewritten afterwards, so until writeRenamed succeeds
    // the stored name is the old one. Reading is not disturbed by that, as readPreset takes the
    // name from the file.
    ASSERT_TRUE (preset ("old").moveFileTo (preset ("new")));

    auto renamed = samplePreset();
    renamed.name = "new";
    // Unlike writeMetadata, writeRenamed stores the note as it is given, with the mode sentence
    // still in front.
    renamed.note = "Saved in L mode. kept as given";
    renamed.tags = { "t" };
    // These values must not reach the file: a rename keeps the parameters already stored there, as
    // the gain of 1.5 shows.
    renamed.values = { { "ignored", 1.0f } };
    ASSERT_TRUE (KRBankStore::writeRenamed (preset ("new"), renamed));

    const auto text = textOf (bytesOf (preset ("new")));
    EXPECT_TRUE (text.contains ("<EXTRA id=\"kr_q7384_presetname\" value=\"new\"/>"));
    EXPECT_TRUE (text.contains ("<EXTRA id=\"kr_q7384_presetnote\" value=\"Saved in L mode. kept as given\"/>"));
    EXPECT_TRUE (text.contains ("<EXTRA id=\"kr_q7384_presettags\" value=\"t\"/>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"kr_q73_gain_s\" value=\"1.5\"/>"));
    EXPECT_FALSE (text.contains ("ignored"));
}
