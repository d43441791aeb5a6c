// The parameters as a host sees them: order, identity, ranges, defaults, automation and the
// conversions between normalised values and the texts the host shows or the user types.

#include "HostFixture.h"

#include <cmath>
#include <limits>

namespace
{
    using hosttest::text;

    // Holds the plug-in's parameters to one table of expected rows, each giving identity, range,
    // skew, default and texts. One test compares the hosted instance with the table, another the
    // probed controller, and two more run lists of values and typed texts through the conversions.
    // The enumeration below names the rows, and its values serve both as table positions and as
    // host parameter indices. Expected values are written in plain units and pass through
    // normalised() before they are compared, so a wrong range or skew in a row shows up in several
    // tests.
    enum class Kind { continuous, toggle };

    // One expected parameter. Minimum, maximum and default are plain values, while the three texts
    // are what the host shows at the default and at the two ends of the travel.
    struct Row
    {
        const char* id;
        const char* name;
        // Decides the expected step count only. Flavor is continuous here although its texts are
        // whole numbers, because the host is told of no steps.
        Kind kind;
        float minimum, maximum, skew, defaultValue;
        bool automatable;
        const char* defaultText;
        const char* minimumText;
        const char* maximumText;
    };

    // Short names that keep the rows of the table on one line each.
    constexpr auto C = Kind::continuous;
    constexpr auto T = Kind::toggle;

    // Host order. Plain values in the parameters' own units; toggles use 0 and 1.
    const Row table[] {
        { "kr_q73_gain_s",            "Gain",           C, -12.0f,  12.0f, 1.0f,    0.0f, true,  "0.0 dB",  "-12.0 dB", "12.0 dB" },
        { "kr_q73_composure_s",       "Composure",      C,   0.0f, 100.0f, 1.0f,   50.0f, true,  "50",      "0",        "100" },
        { "kr_q73_grip_s",            "Grip",           C,   0.0f, 100.0f, 1.0f,   50.0f, true,  "50",      "0",        "100" },
        { "kr_q73_energy_s",          "Energy",         C,   0.0f, 100.0f, 1.0f,   50.0f, true,  "50",      "0",        "100" },
        { "kr_q73_foresight_s",       "Foresight",      C,   0.0f, 100.0f, 1.0f,   50.0f, true,  "50",      "0",        "100" },
        { "kr_q73_ceiling_s",         "Ceiling",        C, -24.0f,   0.0f, 1.0f,   -1.0f, true,  "-1.0 dB", "-24.0 dB", "0.0 dB" },
        { "kr_q73_trim_s",            "Trim",           C, -12.0f,   6.0f, 1.0f,    0.0f, true,  "0.0 dB",  "-12.0 dB", "6.0 dB" },
        { "kr_q73_match_btn",         "Match",          T,   0.0f,   1.0f, 1.0f,    0.0f, true,  "OFF",     "OFF",      "ON" },
        { "kr_q84_drive_s",           "Drive",          C,   0.0f,  18.0f, 0.465f,  0.0f, true,  "0.0 dB",  "0.0 dB",   "18.0 dB" },
        { "kr_q84_flavor_s",          "Flavor",         C,   0.0f,   2.0f, 1.0f,    1.0f, true,  "1",       "0",        "2" },
        { "kr_q84_trim_s",            "Klev Trim",      C,   0.0f,  30.0f, 1.0f,    0.0f, true,  "0.0",     "0.0",      "-30.0" },
        { "kr_q84_match_btn",         "Klev Match",     T,   0.0f,   1.0f, 1.0f,    0.0f, true,  "OFF",     "OFF",      "ON" },
        { "kr_q7384_bypass_btn",      "Bypass",         T,   0.0f,   1.0f, 1.0f,    0.0f, true,  "OFF",     "OFF",      "ON" },
        { "kr_q7384_q73in_btn",       "Q73 In",         T,   0.0f,   1.0f, 1.0f,    1.0f, true,  "IN",      "OUT",      "IN" },
        { "kr_q7384_q84in_btn",       "Q84 In",         T,   0.0f,   1.0f, 1.0f,    1.0f, true,  "IN",      "OUT",      "IN" },
        { "kr_q73_gainreduction_val", "Gain Reduction", C,   0.0f,   1.0f, 1.0f,    0.0f, false, "0",       "0",        "1" },
        { "kr_q7384_dumpinfo_btn",    "InfoDump",       T,   0.0f,   1.0f, 1.0f,    0.0f, false, "Off",     "Off",      "On" },
    };

    // The order must match the table row for row, from gain = 0 to dumpInfo = 16. A parameter
    // inserted in one place only would shift every later name onto the wrong row.
    enum Index { gain, composure, grip, energy, foresight, ceiling, trim, match, drive, flavor,
                 klevTrim, klevMatch, bypass, q73In, q84In, gainReduction, dumpInfo };

    constexpr auto numRows = (int) std::size (table);
    // Applies to normalised values, so its plain size depends on the range: 0.0024 dB for Gain
    // with its 24 dB, 0.01 for Composure. That is fine enough to tell a typed 12.34 kept as it is
    // (0.1234) from one rounded to 12.3 (0.123).
    constexpr float tolerance = 1.0e-4f;
    // Marks a case without a present value. NaN equals nothing, itself included, so it has to be
    // tested with std::isnan.
    const float unset = std::numeric_limits<float>::quiet_NaN();

    // A plain value where the host's travel puts it: position = ((v - min) / (max - min)) ^ skew.
    float normalised (const Row& row, float plain)
    {
        // Nothing is clamped, so the plain value must lie within the row's range. Gain at 6 dB
        // gives (6 + 12) / 24 = 0.75.
        const auto proportion = (plain - row.minimum) / (row.maximum - row.minimum);
        // Drive at 6 dB gives (6 / 18) ^ 0.465, about 0.6, so the lower part of its range takes up
        // more of the travel. A proportion below zero would become NaN here.
        return row.skew == 1.0f ? proportion : std::pow (proportion, row.skew);
    }

    // Copies both parts into the returned string, so callers may pass c_str() of a temporary.
    std::string traceOf (const Row& row, const char* what)
    {
        return std::string (row.name) + ", " + what;
    }

    // TEST_F takes the suite's name from the fixture class, so this empty class gives these tests
    // a name of their own.
    class HostParameters : public hosttest::HostedPlugin {};

    //==============================================================================================
    TEST_F (HostParameters, AreTheSeventeenOfTheTableInOrder)
    {
        const auto parameters = HostKit::listParameters (*plugin);
        // Stops the test on a different count, because the loop reads the list at every table
        // position.
        ASSERT_EQ ((int) parameters.size(), numRows);

        for (int i = 0; i < numRows; ++i)
        {
            const auto& row = table[i];
            const auto& p = parameters[(size_t) i];
            SCOPED_TRACE (row.name);

            EXPECT_EQ (p.index, i);
            EXPECT_EQ (text (p.name), row.name);
            // The host's numeric id comes from the string id, so renaming a string id in the
            // plug-in also changes the id a host has stored.
            EXPECT_EQ (p.id, HostKit::vst3ParameterIdFor (row.id)) << "derived from " << row.id;
            EXPECT_EQ (text (p.label), "");
            // The host's default is a position, not a plain value: Ceiling's -1 dB is expected as
            // (-1 + 24) / 24, about 0.958.
            EXPECT_NEAR (p.defaultValue, normalised (row, row.defaultValue), tolerance);
            EXPECT_EQ (p.automatable, row.automatable);
            EXPECT_FALSE (p.meta);

            // This interface counts the states of a switch, hence 2; the controller test below
            // expects 1 for the same switches.
            if (row.kind == Kind::toggle)
                EXPECT_EQ (p.numSteps, 2);
            else
                EXPECT_EQ (p.numSteps, juce::AudioProcessor::getDefaultNumParameterSteps()) << "continuous for the host";

            EXPECT_EQ (text (p.defaultText), row.defaultText);
            EXPECT_EQ (text (p.minimumText), row.minimumText);
            EXPECT_EQ (text (p.maximumText), row.maximumText);
        }
    }

    TEST_F (HostParameters, ControllerFlagsMarkBypassAndTheReadOnlyMeter)
    {
        HostKit::ModuleProbe probe;
        juce::String error;
        ASSERT_TRUE (HostKit::probeModule (hosttest::bundle(), probe, error)) << text (error);
        // An extra parameter would shift the positions compared below, so the count has to match
        // first.
        ASSERT_EQ ((int) probe.parameters.size(), numRows) << "no parameter added by the client (no program list, no own bypass)";

        for (int i = 0; i < numRows; ++i)
        {
            const auto& row = table[i];
            const auto& p = probe.parameters[(size_t) i];
            SCOPED_TRACE (row.name);

            EXPECT_EQ (juce::String (p.id), HostKit::vst3ParameterIdFor (row.id));
            EXPECT_EQ (text (p.title), row.name);
            // VST3 counts the steps between states: 1 for a switch with two states, 0 for a
            // continuous parameter.
            EXPECT_EQ (p.stepCount, row.kind == Kind::toggle ? 1 : 0);
            EXPECT_NEAR (p.defaultNormalised, normalised (row, row.defaultValue), tolerance);
            EXPECT_EQ (p.canAutomate(), row.automatable);
            // Not the same as being closed to automation: InfoDump cannot be automated either, yet
            // must not be read-only.
            EXPECT_EQ (p.isReadOnly(), i == gainReduction) << "the gain-reduction meter is the host's to read only";
            EXPECT_EQ (p.isBypass(), i == bypass) << "the plug-in's own Bypass is the host's bypass";
            EXPECT_FALSE (p.isHidden());
        }
    }

    //==============================================================================================
    struct Shown
    {
        int index;
        float value;            // plain value, or the position when atTravel is set
        const char* expected;
        // Gives the value directly as a normalised position, for cases about the travel itself,
        // such as a switch between its two ends.
        bool atTravel = false;
    };

    TEST_F (HostParameters, ShowValuesAsTheirTexts)
    {
        // The values near zero check that rounding leaves no minus sign: -0.04 dB reads "0.0 dB",
        // and Klev Trim at 0 reads "0.0" despite its negated display. Drive at half travel is 18 *
        // 0.5 ^ (1 / 0.465), about 4.05, shown as "4.1 dB". The switches at 0.6 and 0.4 lie on
        // either side of the middle.
        const Shown cases[] {
            { gain, 0.0f, "0.0 dB" }, { gain, -1.0f, "-1.0 dB" }, { gain, 6.0f, "6.0 dB" },
            { gain, 0.04f, "0.0 dB" }, { gain, -0.04f, "0.0 dB" }, { gain, 0.06f, "0.1 dB" },
            { ceiling, -1.0f, "-1.0 dB" }, { ceiling, -0.04f, "0.0 dB" }, { ceiling, -23.96f, "-24.0 dB" },
            { trim, -0.04f, "0.0 dB" }, { trim, 4.5f, "4.5 dB" },
            // Rounded to the nearest integer, exact halves to the even neighbour.
            { composure, 50.4f, "50" }, { composure, 50.5f, "50" }, { composure, 50.6f, "51" },
            { composure, 51.5f, "52" }, { grip, 49.5f, "50" }, { energy, 0.5f, "0" }, { foresight, 99.5f, "100" },
            { drive, 0.5f, "4.1 dB", true }, { drive, 6.0f, "6.0 dB" }, { drive, 2.5f, "2.5 dB" },
            { flavor, 0.0f, "0" }, { flavor, 2.0f, "2" }, { flavor, 0.6f, "1" }, { flavor, 1.4f, "1" }, { flavor, 1.6f, "2" },
            { klevTrim, 3.0f, "-3.0" }, { klevTrim, 12.3f, "-12.3" }, { klevTrim, 0.0f, "0.0" },
            { match, 1.0f, "ON" }, { match, 0.6f, "ON", true }, { match, 0.4f, "OFF", true },
            { klevMatch, 1.0f, "ON" }, { bypass, 1.0f, "ON" }, { q73In, 0.0f, "OUT" }, { q84In, 0.0f, "OUT" },
            { gainReduction, 0.25f, "0.25" }, { gainReduction, 0.123f, "0.123" }, { gainReduction, 0.5f, "0.5" },
            { dumpInfo, 1.0f, "On" }, { dumpInfo, 0.0f, "Off" },
        };

        for (const auto& c : cases)
        {
            const auto& row = table[c.index];
            const auto position = c.atTravel ? c.value : normalised (row, c.value);
            SCOPED_TRACE (traceOf (row, (std::to_string (c.value) + (c.atTravel ? " of the travel" : "")).c_str()));

            // The position is handed to getText and never set on the parameter, so the cases do
            // not influence one another. The length limit of 1024 is far above any expected text.
            EXPECT_EQ (text (parameter (c.index).getText (position, 1024)), c.expected);
        }
    }

    //==============================================================================================
    struct Typed
    {
        int index;
        const char* typed;
        float expected;         // plain value after the host applies the text
        // For a text that must be understood, a value other than the expected one proves that the
        // text had an effect; for a text that must be ignored, it is the value that has to
        // survive.
        float present;          // plain value set before typing, or unset to keep the default
    };

    TEST_F (HostParameters, TakeTypedTexts)
    {
        // Numbers beyond the range end at its limit, so "100" gives Gain 12 dB. A switch knows
        // only its own words: "on" means nothing to Q73 In, whose words are IN and OUT, and the
        // two cases for it therefore expect the present value, once 1 and once 0. For Match, "nan"
        // counts as a number other than 0 and switches on, whereas Gain ignores it.
        const Typed cases[] {
            { gain, "3", 3.0f, unset }, { gain, "-1.5 dB", -1.5f, unset }, { gain, "  6", 6.0f, unset },
            { gain, "100", 12.0f, unset }, { gain, "-40", -12.0f, unset }, { gain, "0.04", 0.0f, unset },
            { ceiling, "-6", -6.0f, unset }, { ceiling, "3", 0.0f, unset },
            { trim, "-20", -12.0f, unset }, { trim, "4.5", 4.5f, unset },
            { composure, "75", 75.0f, unset }, { composure, "12.34", 12.3f, unset },
            { drive, "6", 6.0f, unset }, { drive, "6 dB", 6.0f, unset }, { drive, "30", 18.0f, unset },
            { gainReduction, "0.5", 0.5f, unset }, { gainReduction, "2", 1.0f, unset },

            // Flavor: its step texts first, then the number (snapped to the step).
            { flavor, "2", 2.0f, unset }, { flavor, "2.0", 2.0f, unset }, { flavor, "0", 0.0f, unset },
            { flavor, "1.6", 2.0f, unset },

            // Klev Trim is shown negated and reads the magnitude back.
            { klevTrim, "-3", 3.0f, unset }, { klevTrim, "3", 3.0f, unset }, { klevTrim, "-3.0", 3.0f, unset },
            { klevTrim, "-40", 30.0f, unset },

            // A text without a finite number leaves a continuous parameter where it is.
            { gain, "abc", 3.0f, 3.0f }, { gain, "inf", 3.0f, 3.0f }, { gain, "-inf", 3.0f, 3.0f },
            { gain, "nan", 3.0f, 3.0f }, { flavor, "sharp", 1.0f, 1.0f }, { klevTrim, "abc", 5.0f, 5.0f },

            // Switches: their own words in any case and spacing, else the number, where only 0 is
            // off; any other text leaves them as they are.
            { match, "on", 1.0f, unset }, { match, " ON ", 1.0f, unset }, { match, "On", 1.0f, unset },
            { match, "off", 0.0f, 1.0f }, { match, "1", 1.0f, unset }, { match, "2", 1.0f, unset },
            { match, "0", 0.0f, 1.0f }, { match, "yes", 0.0f, 0.0f }, { match, "true", 0.0f, 0.0f },
            { match, "abc", 0.0f, 0.0f }, { match, "nan", 1.0f, unset },
            { klevMatch, "ON", 1.0f, unset }, { bypass, "on", 1.0f, unset }, { bypass, "OFF", 0.0f, 1.0f },
            { bypass, "yes", 1.0f, 1.0f }, { bypass, "true", 1.0f, 1.0f }, { bypass, "abc", 1.0f, 1.0f },
            { q73In, "in", 1.0f, 0.0f }, { q73In, " IN", 1.0f, 0.0f }, { q73In, "out", 0.0f, unset },
            { q73In, "on", 1.0f, unset }, { q73In, "on", 0.0f, 0.0f }, { q84In, "OUT", 0.0f, unset },

            // InfoDump keeps the framework's switch words.
            { dumpInfo, "on", 1.0f, unset }, { dumpInfo, "YES", 1.0f, unset }, { dumpInfo, "true", 1.0f, unset },
            { dumpInfo, "7", 1.0f, unset }, { dumpInfo, "No", 0.0f, unset }, { dumpInfo, "off", 0.0f, unset },
            { dumpInfo, "abc", 0.0f, unset },
        };

        // Has to come before the loop, which processes a block for every case.
        prepare();

        for (const auto& c : cases)
        {
            const auto& row = table[c.index];
            auto& p = parameter (c.index);
            SCOPED_TRACE (traceOf (row, ("typing \"" + std::string (c.typed) + "\"").c_str()));

            // Every case sets its starting value, falling back to the row's default, so nothing
            // left by an earlier case matters.
            p.setValue (normalised (row, std::isnan (c.present) ? row.defaultValue : c.present));
            // The starting value has to reach the plug-in before the text is converted, since an
            // ignored text is answered with the value the parameter holds at that moment.
            runSilentBlock();

            // getValueForText returns a normalised position, so the expected plain value is
            // converted too. The result is compared but not set on the parameter.
            EXPECT_NEAR (p.getValueForText (c.typed), normalised (row, c.expected), tolerance);
        }
    }
}
