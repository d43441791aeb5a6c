// What the editor pulls from the processor for its meters and readouts, the rule that decides
// when a value is live, and the commands the meters send back.

#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

#include <cmath>

namespace
{
// Milliseconds after the last processed block during which its readings still count as live.
constexpr double liveWindowMs = 250.0;

bool isOn (const juce::RangedAudioParameter* parameter) noexcept
{
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

void switchOffNotifyingHost (juce::RangedAudioParameter* parameter)
{
    if (isOn (parameter))
        parameter->setValueNotifyingHost (0.0f);
}
} // namespace

//==================================================================================================
bool PluginEditor::audioIsFresh() const noexcept
{
    // Strictly below the window: a block that ended 249 ms ago is fresh, one that ended 250 ms ago
    // is not. When the host stops calling the processor, readings therefore drop to their floors
    // without any stop signal.
    return PluginProcessor::clock() - processor.lastBlockEndMs.load() < liveWindowMs;
}

bool PluginEditor::stage1IsLive() const noexcept
{
    // Three conditions at once: bypass off, this stage switched in and a recent block. The mirrors
    // hold switches as floats, so 0.5 is the dividing line.
    return processor.mirrors.bypass.get() <= 0.5f && processor.mirrors.q73In.get() > 0.5f && audioIsFresh();
}

bool PluginEditor::stage2IsLive() const noexcept
{
    return processor.mirrors.bypass.get() <= 0.5f && processor.mirrors.q84In.get() > 0.5f && audioIsFresh();
}

// Turns a match offset into the trim change a commit would make. The result is never positive, and
// tanh bends it so that it can't pass -18 dB: an offset of -3 gives about -2.97, -18 gives about
// -13.7, and +4 gives 0. An offset that isn't finite yields NaN, which callers must test for
// before comparing.
float PluginEditor::trimCommitCut (float matchOffset) noexcept
{
    if (! std::isfinite (matchOffset))
        return std::numeric_limits<float>::quiet_NaN();
    return juce::jmin (0.0f, 18.0f * std::tanh (matchOffset / 18.0f));
}

//==================================================================================================
LiveFeeds::InputMeter PluginEditor::feedInputMeter() const
{
    const auto& meter = processor.loudnessMeter;
    LiveFeeds::InputMeter feed;
    if (stage1IsLive())
    {
        feed.levelLeft = processor.inputAverageDb[0].load();
        feed.levelRight = processor.inputAverageDb[1].load();
    }
    // Peak holds are read even when the stage is not live, so they stay readable after playback
    // stops.
    feed.peakHoldLeft = meter.inputPeakDb[0].load();
    feed.peakHoldRight = meter.inputPeakDb[1].load();
    return feed;
}

// Fills one record for the loudness panel. Despite looking like a getter it changes state: it
// moves the Match edge detector and the trim offer on, and consumes a pending request to switch
// Match off. A second call within one tick would therefore lose the pulse.
LiveFeeds::LoudnessPanel PluginEditor::feedLoudnessPanel()
{
    const auto& meter = processor.loudnessMeter;
    const auto live = stage1IsLive();
    const auto bypassed = processor.mirrors.bypass.get() > 0.5f;
    LiveFeeds::LoudnessPanel feed;

    feed.channelFormat = processor.getChannelFormatName();
    feed.stereo = feed.channelFormat == "STEREO";
    feed.lfe = meter.hasLfe.load();
    if (feed.lfe)
        feed.lfePeak = meter.lfePeakDb.load();

    feed.lufsIntegrated = meter.lufsIntegrated.load();
    feed.lufsShortTerm = live ? meter.lufsShortTerm.load() : LiveFeeds::floorDb;
    feed.lufsMomentary = live ? meter.lufsMomentary.load() : LiveFeeds::floorDb;
    feed.lra = meter.loudnessRange.load();

    feed.groupShown = processor.groupReadingsShown.load();
    feed.groupDimmed = processor.groupReadingsDimmed.load();
    if (feed.groupShown)
    {
        feed.groupLufsIntegrated = processor.groupLufs.load();
        feed.groupTruePeakMax = processor.groupTruePeak.load();
        feed.groupLra = processor.groupLra.load();
    }

    feed.referenceAvailable = processor.meterReference51Available.load();
    feed.reference51Wanted = processor.meterReference51Active.load();
    if (feed.referenceAvailable && feed.reference51Wanted)
        feed.truePeakOut = meter.truePeakOutDb.load();

    feed.peakOut = meter.peakOutDb.load();
    feed.truePeakMax = meter.truePeakMaxDb.load();
    feed.plr = meter.getPeakToLoudness();
    feed.correlation = live ? meter.correlation.load() : 1.0f;
    feed.trimPeak = meter.trimPeakDb.load();
    // The meter's reductions change sign here, because the panel expects 0 or negative values: 3
    // becomes -3. The maximum below is a held value and so does not depend on live audio.
    feed.grSlow = live ? -meter.grSlow.load() : 0.0f;
    feed.grFast = live ? -meter.grFast.load() : 0.0f;
    feed.grMax = -meter.grMax.load();
    feed.truePeakBelowZero = meter.isTruePeakMaxClean();

    // The match row: DRIFT while Match holds, the offset a press would capture otherwise.
    auto* match = processor.parameters.getParameter (ParamIDs::match);
    const auto on = isOn (match);
    // Bypassed or stale audio leaves matchValue at its NaN default, while the DRIFT flag still
    // follows the Match switch.
    if (bypassed)
    {
        feed.matchDrift = match != nullptr && on;
    }
    else if (live)
    {
        feed.matchDrift = on;
        feed.matchValue = on ? meter.getMatchDrift() : meter.getMatchOffset();
    }
    else
    {
        feed.matchDrift = on;
    }
    if (match != nullptr || ! bypassed)
    {
        // Fires on the tick where Match goes from off to on, and only if the meter could capture.
        // The previous state is updated either way, so a press that captured nothing does not
        // pulse later.
        feed.matchPulse = on && ! matchWasOn && meter.canCaptureMatch();
        matchWasOn = on;
    }

    // "→ TRIM" is offered with hysteresis, and withdrawn where a press would stop acting.
    const auto cut = trimCommitCut (meter.getMatchOffset());
    // A cut at or below the offer limit turns the offer on, one at or above the commit threshold
    // turns it off, and one between them keeps the previous answer, so a wavering reading does not
    // make the button flicker.
    if (! std::isfinite (cut))
        commitAvailable = false;
    else if (cut <= trimOfferCutDb)
        commitAvailable = true;
    else if (cut >= trimCommitThresholdDb)
        commitAvailable = false;
    feed.trimCommitAvailable = commitAvailable;

    feed.keyLinkOn = processor.linkEnabled.load();
    // Without a bus, or with no valid slot of its own, the count stays 0 even if other instances
    // are linked.
    if (processor.linkBus != nullptr && InstanceLinkBus::isValidSlot (processor.linkSlot))
        for (int i = 0; i < InstanceLinkBus::numSlots; ++i)
            if (const auto& slot = processor.linkBus->getSlot (i); slot.used.load() != 0 && slot.linked.load() != 0)
                ++feed.keyLinkCount;
    feed.keyLinkRateMismatch = processor.linkRateMismatch.load();
    // Tests fresh audio rather than the stage's live state, so pooling still shows while stage 1
    // is switched out.
    feed.keyLinkPooling = processor.linkPooling.load() && ! bypassed && audioIsFresh();

    // The exchange reads and clears the request in one step, so it is served once and one raised
    // meanwhile is not overwritten. The record above still holds the earlier switch state; the
    // next tick picks up the change.
    if (processor.matchOffRequested.exchange (false))
        switchOffNotifyingHost (match);

    const auto marker = processor.foresightMarker.load();
    // Zero, negative, NaN and infinite positions all hide the marker, and the value handed over is
    // then 0.
    feed.foresightMarkerShown = marker > 0.0 && std::isfinite (marker);
    feed.foresightMarker = feed.foresightMarkerShown ? (float) marker : 0.0f;
    feed.gainActive = live && processor.stabiliserActive.load();
    return feed;
}

// Updates the drive dial on every tick and the readout panel on every second one. Readings that
// depend on running audio fall to their floors when stage 2 is not live, while maxima and
// integrated values stay.
void PluginEditor::refreshLiveReadouts()
{
    // Pausing also freezes the Match edge detector below, so a Match switched on during the pause
    // is noticed with the first record afterwards.
    if (metersPaused)
        return;

    const auto live = stage2IsLive();
    const auto& published = processor.readouts;
    driveLiveLevel = live ? published.peakInDb.load() : LiveFeeds::floorDb;
    driveLiveClip = live ? published.clipDepthDb.load() : 0.0f;
    driveDial.setLiveLevel (driveLiveLevel);
    // Ticks with an even count stop here; the odd ones go on to build the record.
    driveDial.setLiveClip (driveLiveClip);

    // The readout panel takes a record every second tick.
    if ((readoutTick++ & 1) == 0)
        return;

    LiveFeeds::Readouts r;
    r.peakIn = live ? published.peakInHeldDb.load() : LiveFeeds::floorDb;
    r.clipDepth = live ? published.clipDepthHeldDb.load() : 0.0f;
    r.clipPercent = live ? published.clipPercent.load() : 0.0f;
    // The parameter holds the trim as a positive amount and the panel shows it as a cut: 6 becomes
    // -6.
    r.trim = -processor.mirrors.klevTrim.get();
    r.truePeak = live ? published.truePeakDb.load() : LiveFeeds::floorDb;
    r.truePeakMax = published.truePeakMaxDb.load();
    r.lufsIntegrated = published.lufsIntegrated.load();
    r.lra = published.loudnessRange.load();
    r.lfePeak = published.lfePeakDb.load();
    r.clipBalanceFront = live ? published.clipBalanceFront.load() : 0.0f;
    r.clipBalanceSurround = live ? published.clipBalanceSurround.load() : 0.0f;
    r.clipBalanceHeight = live ? published.clipBalanceHeight.load() : 0.0f;
    r.active = processor.readoutActive.load();

    // With Match on the value is the drift since capture, with Match off the offset. When audio is
    // stale no value is read, but the drift flag still tells the panel which of the two the row
    // stands for.
    const auto on = isOn (processor.parameters.getParameter (ParamIDs::klevMatch));
    float value = 0.0f;
    if (! live)
        r.matchDrift = on;
    else
    {
        r.matchDrift = on;
        value = on ? processor.readoutMeter.getMatchDrift() : processor.readoutMeter.getMatchOffset();
    }
    r.matchValid = live && std::isfinite (value);
    // A value that isn't finite is replaced by 0 and marked invalid, so the panel never receives
    // NaN here.
    r.matchValue = r.matchValid ? value : 0.0f;
    // Needs a finite offset but not live audio. The switch is sampled only with each record, so
    // turning it on and off again between two records gives no pulse.
    r.matchPulse = on && ! klevMatchWasOn && std::isfinite (processor.readoutMeter.getMatchOffset());
    klevMatchWasOn = on;
    lastReadouts = r;

    // The panel has its own record type, so a new reading must be added both to
    // LiveFeeds::Readouts and to this copy. The pulse isn't part of it; it is started separately
    // once the values are set.
    ReadoutPanel::Readings shown;
    shown.peakIn = r.peakIn;
    shown.clipDepth = r.clipDepth;
    shown.clipPercent = r.clipPercent;
    shown.trim = r.trim;
    shown.truePeak = r.truePeak;
    shown.truePeakMax = r.truePeakMax;
    shown.lufsIntegrated = r.lufsIntegrated;
    shown.lra = r.lra;
    shown.lfePeak = r.lfePeak;
    shown.clipBalanceFront = r.clipBalanceFront;
    shown.clipBalanceSurround = r.clipBalanceSurround;
    shown.clipBalanceHeight = r.clipBalanceHeight;
    shown.matchValue = r.matchValue;
    shown.drift = r.matchDrift;
    shown.matchValid = r.matchValid;
    shown.active = r.active;
    readoutPanel.setReadings (shown);
    if (r.matchPulse)
        readoutPanel.startMatchPulse();
}

//==================================================================================================
void PluginEditor::resetInputPeak (bool right)
{
    if (right)
        processor.loudnessMeter.resetInputPeakRight();
    else
        processor.loudnessMeter.resetInputPeakLeft();
}

// Keeps the range both in the processor's extra state and in the editor's own copy, then marks the
// state as changed.
void PluginEditor::storeGRRange (int rangeDb)
{
    processor.setExtraValue (rangeDb, StateKeys::grStripMaxRange, StateKeys::extra);
    grRangeDb = rangeDb;
    processor.stateChangedFlag = true;
}

void PluginEditor::setMeterReference51 (bool want)
{
    processor.setMeterReference51 (want);
    processor.stateChangedFlag = true;
}

void PluginEditor::toggleKeyLink()
{
    processor.setKeyLinkEnabled (! processor.linkEnabled.load());
    processor.stateChangedFlag = true;
}

void PluginEditor::requestReadoutReset()
{
    processor.readoutResetRequest = true;   // the block core resets the readouts at its next call
}

// The target numbers are a contract with the callers, so renumbering a case here would reset the
// wrong meter. Unknown targets do nothing.
void PluginEditor::resetMeters (int target)
{
    auto& meter = processor.loudnessMeter;
    switch (target)
    {
        case 0: meter.resetTruePeakMax(); meter.clearTruePeakMaxOver(); break;
        case 1: meter.resetOutputPeak(); break;
        case 2: meter.resetLfePeak(); break;
        case 3: meter.resetTrimPeak(); break;
        case 4: meter.grMax = 0.0f; break;
        case 5: meter.resetIntegrated (false); break;
        case 6: meter.resetLoudnessRange(); break;
        case 7: meter.resetTruePeakOut(); break;
        case 8: processor.meterBankResetRequest = true; break;   // the audio thread performs it
        default: break;
    }
}

void PluginEditor::matchToTrim()
{
    // Computed afresh because the offset may have moved since the button was offered. The
    // threshold is the one at which the feed withdraws the offer.
    const auto cut = trimCommitCut (processor.loudnessMeter.getMatchOffset());
    if (! std::isfinite (cut) || cut >= trimCommitThresholdDb)
        return;

    if (auto* trim = processor.parameters.getParameter (ParamIDs::trim))
    {
        const auto current = trim->convertFrom0to1 (trim->getValue());
        // Works in dB and stays within -12 to 6: a trim of -2 with a cut of -3 goes to -5, while
        // -11 with the same cut stops at -12.
        const auto target = juce::jlimit (-12.0f, 6.0f, current + cut);
        // One complete gesture, so the host records the commit like any other move.
        trim->beginChangeGesture();
        trim->setValueNotifyingHost (trim->convertTo0to1 (target));
        trim->endChangeGesture();
    }
    processor.loudnessMeter.resetIntegrated (false);   // the match starts over
}

//==================================================================================================
// Shift drag on DRIVE: Klev Trim follows the drive change inside one host gesture.

void PluginEditor::coupleDriveStart()
{
    // A second start during a running drag is ignored, so the start value is kept and the host
    // gesture isn't opened twice.
    if (klevTrimAttachment == nullptr || klevTrimDragging)
        return;
    auto* trim = processor.parameters.getParameter (ParamIDs::klevTrim);
    // Each drag step is measured from this value instead of the previous step, so rounding and
    // clamping do not build up.
    driveTrimStart = trim->convertFrom0to1 (trim->getValue());
    klevTrimAttachment->beginGesture();
    klevTrimDragging = true;
    processor.smoothers.driveGesture.exchange (1);
}

void PluginEditor::coupleDriveDrag (float driveChangeDb)
{
    if (klevTrimAttachment == nullptr || ! klevTrimDragging)
        return;
    // Starting at 4, a drive change of +3 gives 7. Starting at 2, a change of -5 stops at 0, and
    // moving back to -1 gives 1 again.
    klevTrimAttachment->setValueAsPartOfGesture (juce::jlimit (0.0f, 30.0f, driveTrimStart + driveChangeDb));
}

void PluginEditor::coupleDriveEnd()
{
    // An end without a matching start does nothing, which keeps the begin and end calls to the
    // host paired.
    if (klevTrimAttachment == nullptr || ! klevTrimDragging)
        return;
    klevTrimAttachment->endGesture();
    klevTrimDragging = false;
    processor.smoothers.driveGesture.exchange (0);
}
