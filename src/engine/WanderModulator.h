#pragma once

// Energy's slow movement of the stage-1 target: the mean of three sines at 0.11, 0.17 and 0.23
// cycles per second. Together they repeat only every 100 s, so the listener hears movement,
// not a cycle. Its amplitude is e x (0.05 + 0.45 e) dB for Energy e in 0..1:
// nothing at 0, half a dB at full Energy.
//
// Audio thread only; three sines per control tick. A fresh modulator has the depth of Energy 50.
class WanderModulator
{
public:
    WanderModulator() noexcept;

    // energy 0..1 (above 1 counts as 1; 0, negative or not a number switch the wander off). The
    // time position is kept, so a depth change never makes the wander jump in phase.
    void setDepth (float energy) noexcept;

    // Back to the start of the wander's timeline; the depth stays.
    void reset() noexcept;

    // Advances the timeline by seconds (only forwards) and returns base + the wander at the new time.
    float step (float baseDb, double seconds) noexcept;

    double getValue() const noexcept     { return value; }   // latest wander, dB
    double getAmplitude() const noexcept { return amplitude; }

    // The same curve for callers that keep their own timeline (Key Link pooling reads it from the
    // host's sample position, so every linked instance computes the same value).
    static double amplitudeFor (float energy) noexcept;
    static double shapeAt (double seconds) noexcept;   // mean of the three sines, -1..1

private:
    double amplitude = 0.0;   // dB
    double phase = 0.0;       // seconds since the reset; never wrapped, a double stays exact enough for years
    double value = 0.0;       // dB
};
