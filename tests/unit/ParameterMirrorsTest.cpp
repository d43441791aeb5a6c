#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Stands in for the meters until they measure: values as if one gated block had been measured
// on each side, the output louder than the input.
void giveStageOneMeterIntegratedLoudness (LoudnessMeter& meter, float input, float output)
{
    meter.inputGatedCount = 1;
    meter.outputGatedCount = 1;
    meter.inputLufsIntegrated = input;
    meter.lufsIntegrated = output;
    meter.inputShortTerm = input + 1.0f;
    meter.lufsShortTerm = output;
}
} // namespace

TEST (ParameterMirrors, FollowTheirParametersWhoeverChangesThem)
{
    auto processor = makeVst3Processor();
    auto& m = processor->mirrors;

    EXPECT_EQ (m.ceiling.get(), -1.0f);
    EXPECT_EQ (m.q73In.get(), 1.0f);

    setPlainValue (*processor, ParamIDs::ceiling, -6.0f);
    setPlainValue (*processor, ParamIDs::klevTrim, 4.5f);
    setPlainValue (*processor, ParamIDs::q84In, 0.0f);
    EXPECT_FLOAT_EQ (m.ceiling.get(), -6.0f);
    EXPECT_FLOAT_EQ (m.klevTrim.get(), 4.5f);
    EXPECT_EQ (m.q84In.get(), 0.0f);

    // The trims differ only in the stage word; each reaches its own mirror.
    processor->parameterChanged (ParamIDs::trim, 2.0f);
    EXPECT_FLOAT_EQ (m.trim.get(), 2.0f);
    EXPECT_FLOAT_EQ (m.klevTrim.get(), 4.5f);

    // The read-out and InfoDump are not listened to; an unknown id changes nothing.
    setPlainValue (*processor, ParamIDs::gainReduction, 0.7f);
    processor->parameterChanged ("kr_q73_unknown_s", 9.0f);
    EXPECT_EQ (m.gainReduction.get(), 0.0f);
}

TEST (ParameterMirrors, NonFiniteValueIsRefusedAndTheTimerRestoresTheDefault)
{
    auto processor = makeVst3Processor();
    setPlainValue (*processor, ParamIDs::gain, 3.0f);

    processor->parameterChanged (ParamIDs::gain, std::numeric_limits<float>::quiet_NaN());
    processor->parameterChanged (ParamIDs::energy, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (processor->mirrors.gain.get(), 3.0f);
    EXPECT_FLOAT_EQ (processor->mirrors.energy.get(), 50.0f);
    EXPECT_TRUE (processor->nonFiniteParameterSeen.load());

    // A host that pushes NaN into the parameter itself: the timer puts it back to its default.
    auto& gain = parameterOf (*processor, ParamIDs::gain);
    gain.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    if (std::isfinite (gain.getValue()))
        GTEST_SKIP() << "the framework already clamps NaN";

    processor->timerCallback (PluginProcessor::processorTimerId);
    EXPECT_FALSE (processor->nonFiniteParameterSeen.load());
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 0.0f);
    EXPECT_FLOAT_EQ (processor->mirrors.gain.get(), 0.0f);
}

TEST (MatchCapture, PressBeforeAnyLoudnessIsRefusedAndTheEditorSwitchesItOff)
{
    auto processor = makeVst3Processor();
    setPlainValue (*processor, ParamIDs::match, 1.0f);
    setPlainValue (*processor, ParamIDs::klevMatch, 1.0f);

    EXPECT_EQ (processor->mirrors.match.get(), 0.0f);
    EXPECT_EQ (processor->mirrors.klevMatch.get(), 0.0f);
    EXPECT_TRUE (processor->matchOffRequested.load());
    EXPECT_TRUE (processor->klevMatchOffRequested.load());

    // The host still shows Match on until an editor's timer turns it off.
    EXPECT_GT (parameterOf (*processor, ParamIDs::match).getValue(), 0.5f);
    PluginEditor editor (*processor);
    editor.tickStageLamps();       // the Klev Match refusal
    editor.feedLoudnessPanel();    // the stage-1 one, at the loudness panel's rate
    EXPECT_EQ (parameterOf (*processor, ParamIDs::match).getValue(), 0.0f);
    EXPECT_EQ (parameterOf (*processor, ParamIDs::klevMatch).getValue(), 0.0f);
    EXPECT_FALSE (processor->matchOffRequested.load());
    EXPECT_FALSE (processor->klevMatchOffRequested.load());
}

TEST (MatchCapture, PressAfterLoudnessCapturesTheCutAndReleaseClearsIt)
{
    auto processor = makeVst3Processor();
    giveStageOneMeterIntegratedLoudness (processor->loudnessMeter, -20.0f, -14.0f);

    setPlainValue (*processor, ParamIDs::match, 1.0f);
    EXPECT_EQ (processor->mirrors.match.get(), 1.0f);
    EXPECT_FALSE (processor->matchOffRequested.load());
    EXPECT_NEAR (processor->loudnessMeter.matchCutDb.load(), 18.0 * std::tanh (-6.0 / 18.0), 1e-5);
    EXPECT_NEAR (processor->loudnessMeter.driftReference.load(), -5.0f, 1e-5);

    setPlainValue (*processor, ParamIDs::match, 0.0f);
    EXPECT_EQ (processor->mirrors.match.get(), 0.0f);
    EXPECT_EQ (processor->loudnessMeter.matchCutDb.load(), 0.0f);

    // A quieter output needs no cut: the capture succeeds with 0.
    giveStageOneMeterIntegratedLoudness (processor->loudnessMeter, -14.0f, -20.0f);
    setPlainValue (*processor, ParamIDs::match, 1.0f);
    EXPECT_EQ (processor->mirrors.match.get(), 1.0f);
    EXPECT_EQ (processor->loudnessMeter.matchCutDb.load(), 0.0f);
}

TEST (MatchCapture, KlevMatchCapturesFromTheReadoutShortTermValues)
{
    auto processor = makeVst3Processor();
    processor->readoutMeter.inputShortTerm = -18.0f;
    processor->readoutMeter.outputShortTerm = -12.0f;

    setPlainValue (*processor, ParamIDs::klevMatch, 1.0f);
    EXPECT_EQ (processor->mirrors.klevMatch.get(), 1.0f);
    const auto d = 18.0f * std::tanh (-6.0f / 18.0f);
    EXPECT_FLOAT_EQ (processor->readoutMeter.matchCutOutput.load(), d);
    EXPECT_FLOAT_EQ (processor->readoutMeter.matchCutInput.load(), 0.0f);

    setPlainValue (*processor, ParamIDs::klevMatch, 0.0f);
    EXPECT_EQ (processor->mirrors.klevMatch.get(), 0.0f);
    EXPECT_EQ (processor->readoutMeter.matchCutOutput.load(), 0.0f);
}

TEST (MatchCapture, PreparationCapturesAgainAgainstWhatTheMetersHoldThen)
{
    auto processor = makeVst3Processor();
    giveStageOneMeterIntegratedLoudness (processor->loudnessMeter, -20.0f, -14.0f);
    setPlainValue (*processor, ParamIDs::match, 1.0f);
    ASSERT_EQ (processor->mirrors.match.get(), 1.0f);

    processor->loudnessMeter.outputGatedCount = 0;   // the meters were reset meanwhile
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->mirrors.match.get(), 0.0f);
    EXPECT_TRUE (processor->matchOffRequested.load());
}
