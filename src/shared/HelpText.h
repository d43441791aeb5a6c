/*
 * Holds the wording as juce::String objects built at start-up, followed by a table of their
 * addresses and its length. Code can name a constant directly or walk the table by index, and both
 * ways reach the same object, since an inline variable exists once per program. The table stores
 * pointers, so no text is copied and an index depends on table order alone. A new text needs its
 * constant and its table line; the length then follows by itself. A constant left out of the table
 * still compiles but is missing from walks over it.
 */
#pragma once

#include <juce_core/juce_core.h>

// Every sentence the editor's help line and tooltips show, one constant each. Texts beyond ASCII
// are built from their UTF-8 bytes. The stage-2 texts keep their double spaces: they separate two
// clauses in place of punctuation.
namespace HelpText
{
    // The plain char constructor of juce::String expects ASCII, so text with bytes above 127 goes
    // through CharPointer_UTF8. The bytes c2 b7 form one character, the middle dot.
    inline const juce::String headerTitle { juce::CharPointer_UTF8 ("Q7384 Velloran \xc2\xb7 Tavrin stabilization into KLEV A/D clipping") };
    // The bytes e2 80 94 are one em dash. A hex escape takes in every hex digit that follows it,
    // so the space after the last byte matters: a digit or a letter from a to f there would become
    // part of the escape.
    inline const juce::String keyLinkOff { juce::CharPointer_UTF8 ("Key Link is OFF \xe2\x80\x94 click to link this instance's detector with the other linked Tavrin instances: one shared stabilization decision, each bus still limiting to its own Ceiling.") };
    inline const juce::String keyLinkRateMismatch { "Key Link inactive: linked instances run at different sample rates" };
    // Prefix and suffix are written to enclose a number: with 2 between them the line reads
    // "detectors linked with 2 other instance(s)". The space that ends this text and the one that
    // opens the suffix keep the number apart from the words.
    inline const juce::String keyLinkOnPrefix { "Key Link: detectors linked with " };
    inline const juce::String keyLinkOnSuffix { " other instance(s). One stabilization decision; each bus keeps its own ceiling. Click to turn off." };
    // Split like the pair above, with the number opening the second clause: "NOT pooling: 2 other
    // instance(s) are linked". The spaces at the joint are needed here too.
    inline const juce::String keyLinkNotPoolingPrefix { "Key Link ON but NOT pooling: " };
    inline const juce::String keyLinkNotPoolingSuffix { " other instance(s) are linked, but this one is not sharing their decision (it is running on its own). Playback must be running to pool." };
    // The wording for no linked peers is a complete sentence, with no number to insert.
    inline const juce::String keyLinkAlone { juce::CharPointer_UTF8 ("Key Link ON. No other linked instances found yet \xe2\x80\x94 turn it on in the other Tavrin instances too. Playback must be running to pool.") };
    // klevHelpMenu has the same wording but is a separate object with its own table entry, so a
    // change to one does not reach the other.
    inline const juce::String helpMenu { "Help Menu" };
    inline const juce::String themeSwitch { "Switch between P1 green and P3 amber phosphor themes" };
    inline const juce::String displayBrightness { juce::CharPointer_UTF8 ("Display brightness \xe2\x80\x94 adjust phosphor temperature") };
    inline const juce::String channelLayout { "Channel layout Tavrin is currently processing" };
    inline const juce::String editorIntro { "Q7384 VELLORAN. Hover over any control to see what it does." };
    inline const juce::String presetBar { "Click to browse presets. Arrows step through them." };
    inline const juce::String helpLinesOff { "Click here to turn these help lines off." };
    inline const juce::String powerToggle { "Toggle plugin processing on/off" };
    inline const juce::String q73In { "Q73 IN -- Tavrin engine in or out of the chain  lit when in" };
    inline const juce::String q84In { "Q84 IN -- KLEV engine in or out of the chain  lit when in" };
    inline const juce::String enginePeak { "Sample peak at the engine output" };
    // The literal is split before "1.0" on purpose. Written in one piece, the digit 1 would be
    // read as part of the last hex escape and spoil the minus sign, whose bytes are e2 88 92. The
    // compiler joins the two pieces only after the escapes are converted.
    inline const juce::String correlation { juce::CharPointer_UTF8 ("Stereo correlation \xe2\x80\x94 +1.0 mono, 0 decorrelated, \xe2\x88\x92" "1.0 out of phase") };
    // This text and peakGr each name the control that acts on their share of the reduction, so
    // renaming such a control means editing the sentence as well.
    inline const juce::String sustainedGr { juce::CharPointer_UTF8 ("Sustained gain reduction \xe2\x80\x94 addressable with Composure") };
    inline const juce::String peakGr { juce::CharPointer_UTF8 ("Peak-catching gain reduction \xe2\x80\x94 addressable with Grip") };
    inline const juce::String grMax { "Peak gain reduction since last reset (click to reset)" };
    inline const juce::String outputTrim { juce::CharPointer_UTF8 ("Final output trim \xe2\x80\x94 use available headroom or pull down for delivery") };
    // A sample peak looks at the sample values alone. In floating-point audio these can exceed
    // full scale: a sample of 1.41 reads about +3 dBFS.
    inline const juce::String trimPeak { "Sample peak after TRIM at the Tavrin output, before KLEV. Positive values mean it is above 0 dBFS." };
    // Taken at the same point as trimPeak, but between the samples as well. The waveform rebuilt
    // from samples just below 0 dBFS can still rise above it, so this reading may be over while
    // the sample peak is not.
    inline const juce::String truePeak { "Inter-sample peak (true-peak) at the Tavrin output, before KLEV. Dot flashes above 0 dBFS. Click row to reset." };
    inline const juce::String lufsIntegrated { juce::CharPointer_UTF8 ("Integrated loudness \xe2\x80\x94 the headline number") };
    inline const juce::String matchDrift { "How far the held match has drifted since press, short-term. Re-press to re-capture." };
    // Example for the sign: input at -20 LUFS and output at -14 LUFS give -20 - (-14) = -6,
    // negative because 6 dB of loudness was added.
    inline const juce::String matchValue { "Input minus output, integrated: negative when Tavrin is adding loudness. What MATCH captures if you press now." };
    // The 3 seconds here and the 400 ms in lufsMomentary are the standard EBU R 128 windows for
    // these two readings.
    inline const juce::String lufsShortTerm { juce::CharPointer_UTF8 ("Short-term loudness \xe2\x80\x94 3 second window") };
    inline const juce::String lufsMomentary { juce::CharPointer_UTF8 ("Momentary loudness \xe2\x80\x94 400 ms window") };
    inline const juce::String loudnessRange { juce::CharPointer_UTF8 ("Loudness range \xe2\x80\x94 long-term dynamic spread") };
    // The ratio is a difference in dB: a peak of -1 with an integrated loudness of -14 gives 13. A
    // smaller result means denser material.
    inline const juce::String plr { juce::CharPointer_UTF8 ("Peak-to-loudness ratio \xe2\x80\x94 a measure of dynamics") };
    // The readouts are listed by hand, so the sentence has to be edited whenever the set that the
    // reset clears changes.
    inline const juce::String resetAll { "Reset all time-integrated readouts (input peaks, LUFS, LRA, TP MAX, GR MAX, TRIM PEAK)" };
    inline const juce::String lfePeak { "LFE channel sample peak. LFE bypasses the skyhook and is not stabilised; this is for monitoring only. Click row to reset." };
    inline const juce::String tpMax { "True-peak max-hold at plugin output, post-TRIM. Click to reset" };
    inline const juce::String meterReference { "Measurement reference for LUFS and TP: current layout or 5.1 folddown for Atmos delivery" };
    inline const juce::String groupLufs { "Integrated loudness of the whole linked group. The program-level delivery number." };
    inline const juce::String groupTpMax { "Highest true peak across all linked instances. Use RESET to clear." };
    inline const juce::String groupLra { "Loudness range of the whole linked group." };
    inline const juce::String commitMatch { "Commit the current loudness match into TRIM. One press applies once." };
    // The span is fixed in the wording; a history of another length needs this text changed with
    // it.
    inline const juce::String grHistory { "6 seconds of gain reduction history" };
    inline const juce::String inputPeak { juce::CharPointer_UTF8 ("Input peak \xe2\x80\x94 sample peak with hold. Click to reset.") };
    inline const juce::String gain { "Allowed gain for the engine to use while keeping the audio stabilized." };
    inline const juce::String composure { juce::CharPointer_UTF8 ("How anchored the limiter feels \xe2\x80\x94 Dynamic to Composed") };
    inline const juce::String grip { juce::CharPointer_UTF8 ("How tightly the limiter holds onto peaks \xe2\x80\x94 Loose to Tight") };
    inline const juce::String energy { juce::CharPointer_UTF8 ("How alive the output sounds \xe2\x80\x94 Calm to Energetic") };
    inline const juce::String foresight { juce::CharPointer_UTF8 ("How far ahead the limiter reads \xe2\x80\x94 Reactive to Anticipating") };
    inline const juce::String ceiling { juce::CharPointer_UTF8 ("Final true-peak output limit \xe2\x80\x94 output should land at this value") };
    inline const juce::String skyTau { "Sky reference smoothing time (prototyping parameter)" };
    inline const juce::String abSlots { "A/B slots. Click to switch. Not saved in presets." };
    inline const juce::String copyToA { "Copies this setting into A." };
    inline const juce::String copyToB { "Copies this setting into B." };
    inline const juce::String matchBypass { "Equal-loudness BYPASS reference. Press during playback to capture the level match and hold it. DRIFT shows how far the match has moved; re-press to re-capture." };
    inline const juce::String klevHelpMenu { "Help Menu" };
    inline const juce::String klevIntensity { "INTENSITY -- display brightness only  does not affect the sound" };
    inline const juce::String klevChannelFormat { "Channel format -- current bus configuration" };
    inline const juce::String klevZeroLine { "0 dBFS -- the klev  anything above this line is shaped by the clipper" };
    inline const juce::String klevSignalArc { "Signal arc -- peak level approaching the klev  0 dBFS is the klev itself" };
    // Together with klevClipRingIdle this describes one ring, with and without clipping. The 2-3
    // dB advice also stands in klevDrive and klevClipDepth, so the three belong together when it
    // changes.
    inline const juce::String klevClipRing { "Clip ring -- how deep the signal is into the clipper  2-3 dB is a strong setting" };
    inline const juce::String klevClipRingIdle { "Clip ring -- dark until the signal crosses the klev, then shows the depth" };
    // Worded for a drive of zero, where klevDrive would mislead: peaks that already arrive above 0
    // dBFS are clipped without any added drive.
    inline const juce::String klevDriveZero { "DRIVE -- no drive added  a hot program is still clipped at its peaks" };
    inline const juce::String klevDrive { "DRIVE -- push peaks into the clipper, aim 2-3 dB  Shift drag holds level" };
    inline const juce::String klevFlavorVintage { "VINTAGE -- asymmetric warmth and harmonic richness  reach for body and width" };
    inline const juce::String klevFlavorModern { "MODERN -- cleanest response, minimal coloration  reach for transparent loudness" };
    inline const juce::String klevFlavorSharp { "SHARP -- defined edge, presence and transient focus  reach for snap and energy" };
    inline const juce::String klevReset { "reset -- clears all accumulating readouts at once" };
    // This and the next two texts spell out their limits, 3 dB, 0 dBFS and -8 LUFS, as plain
    // words. They are not computed from any constant here, so a changed alarm limit needs a
    // changed sentence.
    inline const juce::String klevAlarmClipDepth { "CLIP DEPTH alarm -- clipping deeper than 3 dB  ease DRIVE back" };
    inline const juce::String klevAlarmTpMax { "TP MAX alarm -- true-peak above 0 dBFS  check level and downstream chain" };
    // LUFS values are negative, so "above" means nearer to zero: -7 exceeds the limit, -9 does
    // not.
    inline const juce::String klevAlarmLufs { "LUFS-I alarm -- loudness above -8 LUFS  check your delivery target" };
    inline const juce::String klevReadout { "Readout -- live clipper and output measurements  RESET clears the held values" };
    inline const juce::String klevAlarmActive { "Alarm -- a readout has exceeded its limits  check the readout panel" };
    inline const juce::String klevAlarm { "Alarm -- lights when any readout exceeds its threshold" };
    inline const juce::String klevPkIn { "PK IN -- peak level reaching the clipper after DRIVE" };
    inline const juce::String klevClipDepth { "CLIP DEPTH -- how far peaks go past the klev  2-3 dB strong, ease off past 3" };
    // The percent sign is ordinary text. Passed as a printf-style format string, it would be taken
    // as the start of a conversion.
    inline const juce::String klevClipPercent { "CLIP % -- share of the program touching the clipper  about 1% is normal" };
    // Explains the displayed value, while klevTrim explains the control. Both place the trim after
    // the clipper, which is why it changes the level and not the clipping.
    inline const juce::String klevTrimReadout { "TRIM -- attenuate the clipped output to set level, no change to the clipping" };
    inline const juce::String klevTp { "TP -- running true-peak at the output after TRIM" };
    inline const juce::String klevTpMax { "TP MAX -- highest true-peak since reset  keep at or below your ceiling" };
    inline const juce::String klevLufsI { "LUFS-I -- integrated loudness since reset  match to your delivery target" };
    inline const juce::String klevDrift { "DRIFT -- how far the held match has drifted since press  re-press to re-capture" };
    // Uses the same sign as matchValue: -12 in and -9 out give -3.
    inline const juce::String klevMatchValue { "MATCH -- input minus output  what MATCH captures if you press now" };
    inline const juce::String klevLra { "LRA -- loudness range of the output  lower means more compressed dynamics" };
    inline const juce::String klevLfePeak { "LFE PEAK -- low-frequency channel level at the output  KLEV TRIM beyond DRIVE lowers it" };
    inline const juce::String klevClipBalance { "CLIP BAL -- clip spread across front, surround and height groups" };
    inline const juce::String klevTrim { "TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE" };
    inline const juce::String klevAbSlots { "A|B -- compare two settings without losing either  click to switch slots" };
    inline const juce::String klevCopy { "Copy -- duplicate the current slot's settings onto the other" };
    inline const juce::String klevMatch { "MATCH -- equal-loudness bypass reference  press in playback, re-press to re-capture" };

    // All texts in table order; the help line keeps this list.
    inline const juce::String* const all[] = {
        &headerTitle,
        &keyLinkOff,
        &keyLinkRateMismatch,
        &keyLinkOnPrefix,
        &keyLinkOnSuffix,
        &keyLinkNotPoolingPrefix,
        &keyLinkNotPoolingSuffix,
        &keyLinkAlone,
        &helpMenu,
        &themeSwitch,
        &displayBrightness,
        &channelLayout,
        &editorIntro,
        &presetBar,
        &helpLinesOff,
        &powerToggle,
        &q73In,
        &q84In,
        &enginePeak,
        &correlation,
        &sustainedGr,
        &peakGr,
        &grMax,
        &outputTrim,
        &trimPeak,
        &truePeak,
        &lufsIntegrated,
        &matchDrift,
        &matchValue,
        &lufsShortTerm,
        &lufsMomentary,
        &loudnessRange,
        &plr,
        &resetAll,
        &lfePeak,
        &tpMax,
        &meterReference,
        &groupLufs,
        &groupTpMax,
        &groupLra,
        &commitMatch,
        &grHistory,
        &inputPeak,
        &gain,
        &composure,
        &grip,
        &energy,
        &foresight,
        &ceiling,
        &skyTau,
        &abSlots,
        &copyToA,
        &copyToB,
        &matchBypass,
        &klevHelpMenu,
        &klevIntensity,
        &klevChannelFormat,
        &klevZeroLine,
        &klevSignalArc,
        &klevClipRing,
        &klevClipRingIdle,
        &klevDriveZero,
        &klevDrive,
        &klevFlavorVintage,
        &klevFlavorModern,
        &klevFlavorSharp,
        &klevReset,
        &klevAlarmClipDepth,
        &klevAlarmTpMax,
        &klevAlarmLufs,
        &klevReadout,
        &klevAlarmActive,
        &klevAlarm,
        &klevPkIn,
        &klevClipDepth,
        &klevClipPercent,
        &klevTrimReadout,
        &klevTp,
        &klevTpMax,
        &klevLufsI,
        &klevDrift,
        &klevMatchValue,
        &klevLra,
        &klevLfePeak,
        &klevClipBalance,
        &klevTrim,
        &klevAbSlots,
        &klevCopy,
        &klevMatch,
    };

    // Array size divided by the size of one pointer, so the 89 entries give 89 whatever the
    // pointer width. It is a compile-time constant although the strings are built only at
    // start-up, because the initialiser list alone fixes the array's length. Valid indices run
    // from 0 to count - 1.
    inline constexpr int count = (int) (sizeof (all) / sizeof (all[0]));
} // namespace HelpText
