// What a host learns about the plug-in before and while instantiating it: the scanned description
// and the factory's own announcements. Hosts store these in projects and plug-in lists, so they
// must never drift.

#include "HostFixture.h"

#include <algorithm>
#include <iterator>

namespace
{
    using hosttest::bundle;
    using hosttest::text;

    // Compares the built bundle with one set of expected strings along two routes: a scan that
    // yields plug-in descriptions, and a probe that reads the class entries of the module's
    // factory. Both tests share the constants below, so a deliberate change of name, vendor,
    // version or category is made here once and then holds for both. Neither test uses the plug-in
    // fixture or depends on the other's result.
    constexpr auto productName = "Q7384 Velloran";
    constexpr auto vendor = "Korrindel";
    constexpr auto version = "1.0.2";
    constexpr auto subCategories = "Fx|Dynamics|Surround";

    TEST (HostScan, FindsOneEffectWithTheProductIdentity)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::String error;
        ASSERT_TRUE (HostKit::describe (bundle(), types, error)) << text (error);
        // Must stay an ASSERT: getFirst() returns a null pointer for an empty array, and the next
        // statement dereferences it.
        ASSERT_EQ (types.size(), 1) << "only the processor class may show up as an effect";

        const auto& description = *types.getFirst();
        // text() gives a std::string, so the comparison is by content; two plain char pointers
        // would be compared by address.
        EXPECT_EQ (text (description.name), productName);
        EXPECT_EQ (text (description.manufacturerName), vendor);
        EXPECT_EQ (text (description.version), version);
        EXPECT_EQ (text (description.category), subCategories);
        EXPECT_EQ (text (description.pluginFormatName), "VST3");
        EXPECT_FALSE (description.isInstrument);
        EXPECT_NE (description.uniqueId, 0);
        EXPECT_EQ (juce::File (description.fileOrIdentifier), bundle());
        EXPECT_EQ (description.numInputChannels, 2) << "stereo by default";
        EXPECT_EQ (description.numOutputChannels, 2) << "stereo by default";
    }

    TEST (HostScan, FactoryAnnouncesItsClassesWithTheirIdentifiers)
    {
        HostKit::ModuleProbe probe;
        juce::String error;
        ASSERT_TRUE (HostKit::probeModule (bundle(), probe, error)) << text (error);

        EXPECT_EQ (text (probe.vendor), vendor);
        EXPECT_EQ (text (probe.email), "");
        // The whole value is compared, so it must be exactly 16; an additional flag bit fails just
        // as a missing one does.
        EXPECT_EQ (probe.factoryFlags, 1 << 4) << "Unicode strings and nothing else";

        // Bytes 0-3 fixed, 4-7 name the class, 8-15 the manufacturer and plug-in codes "Korr" "Vr38".
        struct Expected { const char* category; const char* classId; const char* subCategories; };
        // Inside these initialisers subCategories is the constant at the top, not the struct's
        // member of that name.
        const Expected expected[] {
            { "Audio Module Class",         "ABCDEF019182FAEB4B6F727256723338", subCategories },
            { "Component Controller Class", "ABCDEF011234ABCD4B6F727256723338", subCategories },
            { "Plugin Compatibility Class", "ABCDEF01C0DEF00D4B6F727256723338", "" },
        };

        // Together with the search below this rules out extra classes: three entries, and each of
        // three different categories found.
        ASSERT_EQ (probe.classes.size(), std::size (expected));

        for (const auto& want : expected)
        {
            SCOPED_TRACE (want.category);
            // Entries are matched by category, so the order in which the factory lists them is not
            // tested.
            const auto found = std::find_if (probe.classes.begin(), probe.classes.end(),
                                             [&] (const auto& c) { return c.category == want.category; });
            ASSERT_NE (found, probe.classes.end());

            EXPECT_EQ (text (found->classId), want.classId);
            EXPECT_EQ (text (found->subCategories), want.subCategories);
            EXPECT_EQ (text (found->name), productName);
            EXPECT_EQ (text (found->vendor), vendor);
            EXPECT_EQ (text (found->version), version);
            EXPECT_EQ (text (found->sdkVersion), "VST 3.7.12");
            EXPECT_EQ (found->cardinality, 0x7FFFFFFF) << "many instances";
        }
    }
}
