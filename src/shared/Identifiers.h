#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// The product's fixed identifiers. Parameter IDs and state keys are the product's identity towards
// hosts, saved sessions and preset files: they never change. Every constant is an inline variable,
// so it exists once per process however many units include this header.

namespace ParamIDs
{
    inline const juce::String bypass        { "kr_q7384_bypass_btn" };
    inline const juce::String q73In         { "kr_q7384_q73in_btn" };
    inline const juce::String q84In         { "kr_q7384_q84in_btn" };
    inline const juce::String gain          { "kr_q73_gain_s" };
    inline const juce::String composure     { "kr_q73_composure_s" };
    inline const juce::String grip          { "kr_q73_grip_s" };
    inline const juce::String energy        { "kr_q73_energy_s" };
    inline const juce::String foresight     { "kr_q73_foresight_s" };
    inline const juce::String ceiling       { "kr_q73_ceiling_s" };
    inline const juce::String trim          { "kr_q73_trim_s" };
    inline const juce::String match         { "kr_q73_match_btn" };
    inline const juce::String gainReduction { "kr_q73_gainreduction_val" };
    inline const juce::String dumpInfo      { "kr_q7384_dumpinfo_btn" };
    inline const juce::String drive         { "kr_q84_drive_s" };
    inline const juce::String flavor        { "kr_q84_flavor_s" };
    inline const juce::String klevTrim      { "kr_q84_trim_s" };
    inline const juce::String klevMatch     { "kr_q84_match_btn" };
} // namespace ParamIDs

namespace ProductStrings
{
    inline const juce::String displayName     { "Q7384 Velloran" };   // the version window
    inline const juce::String presetExtension { ".Q7384Preset" };
    inline const juce::String stateType       { "Q7384Velloran" };    // tree type and XML root
    inline const juce::String folderName      { "Q7384 Velloran" };   // bank, settings and guides
    inline const juce::String folderDragPrefix { "Q7384FOLDER:" };   // a dragged folder row's description, before its path
} // namespace ProductStrings

namespace StateKeys
{
    inline const juce::String loadedName      { "kr_q7384_loadedname" };
    inline const juce::String loadedPath      { "kr_q7384_loadedpath" };
    inline const juce::String loadedMtime     { "kr_q7384_loadedmtime" };
    inline const juce::String format          { "kr_q7384fmt" };
    inline const juce::String presetBaseline  { "PresetBaseline" };
    inline const juce::String param           { "PARAM" };
    inline const juce::String extra           { "EXTRA" };
    inline const juce::String windowWidth     { "kr_q7384_wwidth" };
    inline const juce::String presetName      { "kr_q7384_presetname" };
    inline const juce::String grStripMaxRange { "kr_q73_grstrip_maxrange" };
    inline const juce::String linkState       { "kr_q73_linkstate" };
    inline const juce::String linkLag         { "kr_q73_linklag" };
    inline const juce::String meterRef51      { "kr_q73_meterref_5_1" };
    inline const juce::String klevIntensity   { "kr_q84_intensity_s" };
} // namespace StateKeys

// Process-wide switches of the user interface, shared by every editor in the process. Constant-
// initialised, so they hold their start values before any code of the module runs. Read with a
// load, changed with an exchange.
namespace SharedFlags
{
    inline std::atomic<int> tooltipsOn { 0 };   // the help line explains what the mouse is over
    inline std::atomic<int> wheelOn    { 1 };   // the mouse wheel may move knobs and sliders
} // namespace SharedFlags

#include "HelpText.h"
