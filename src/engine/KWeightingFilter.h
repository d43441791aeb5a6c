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

    // Filters n samples of each of count channels (up to maxPassChannels) through their own filters
    // and adds weights[c] x y x y of channel c to power[i], the channels in order, as the meters'
    // per-sample power. Running several channels in one pass keeps several recursions in flight;
    // the state lives in locals meanwhile, since stores to power could otherwise alias it. A group
    // of maxGroup channels fills one vector of the widest build, and a pass takes two groups side by
    // side: each recursion waits for its last output, so a pass costs nearly the same however many
    // channels it holds.
    static constexpr int maxGroup = 4;
    static constexpr int maxPassChannels = 2 * maxGroup;
    static void accumulatePower (KWeightingFilter* const* filters, const double* const* inputs,
                                 const double* weights, int count, double* power, int n) noexcept;

    // Collects the channels of one power measurement and runs them maxPassChannels at a time, in the
    // order they were added; finish runs the rest. Lives on the stack of one audio-thread call.
    class PowerPass
    {
    public:
        PowerPass (double* powerOut, int numSamples) noexcept : power (powerOut), n (numSamples) {}

        void add (KWeightingFilter& filter, const double* input, double weight) noexcept
        {
            filters[count] = &filter;
            inputs[count] = input;
            weights[count] = weight;
            if (++count == maxPassChannels)
                finish();
        }

        void finish() noexcept
        {
            accumulatePower (filters, inputs, weights, count, power, n);
            count = 0;
        }

    private:
        KWeightingFilter* filters[maxPassChannels] {};
        const double* inputs[maxPassChannels] {};
        double weights[maxPassChannels] {};
        int count = 0;
        double* power;
        int n;
    };

    const Stage& getShelf() const noexcept      { return shelf; }
    const Stage& getHighPass() const noexcept   { return highPass; }

    // For kernels that run several filters' stages side by side and hand their state back.
    Stage& getShelf() noexcept                  { return shelf; }
    Stage& getHighPass() noexcept               { return highPass; }

private:
    template <int count>   // the portable form of accumulatePower
    static void accumulateGroup (KWeightingFilter* const* filters, const double* const* inputs,
                                 const double* weights, double* power, int n) noexcept;

    Stage shelf, highPass;
};
