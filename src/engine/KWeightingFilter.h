#pragma once

// The frequency weighting of loudness measurement for one channel: a +4 dB high shelf followed by
// a 38 Hz high-pass, both second order, designed for the actual sample rate from fixed analogue
// parameters, so no per-rate tables exist. Every loudness value of the product is measured through
// it, so the design is the one the product defines, not the coefficient table of the standard
// (the two differ by about a quarter of a dB at 1 kHz).
//
// Until prepare runs, both stages are the identity and samples pass unchanged. No allocation
// anywhere; one instance belongs to one meter channel on the audio thread.
class KWeightingFilter
{
public:
    // One biquad, a0 normalised to 1, with its transposed direct form II state.
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Designs both stages for the rate and clears their state.
    void prepare (double sampleRate) noexcept;

    // Clears the state; the coefficients stay.
    void reset() noexcept;

    // Defined here so that the meters' per-sample loops inline it.
    double processSample (double x) noexcept   { return highPass.process (shelf.process (x)); }

    const Stage& getShelf() const noexcept      { return shelf; }
    const Stage& getHighPass() const noexcept   { return highPass; }

private:
    Stage shelf, highPass;
};
