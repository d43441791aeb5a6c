/*
 * Checks the clipper against a second, slower implementation written straight from its formulas,
 * and against values worked out by hand. DefinedClipper runs one sample at a time through drive,
 * attenuation, curve and ceiling, and the tests feed both implementations the same buffers,
 * flavours and gain lines in the same order, then compare samples and block statistics. Most tests
 * start from preparedClipper, whose drive is already at rest, so no ramp hides what they measure.
 * Equality is exact where two runs must give the same bits, and within a small tolerance where the
 * arithmetic is arranged differently.
 */
#include "AllocationCounter.h"
#include "engine/KlevClipper.h"
#include "engine/SmootherBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
// 384000 samples a second, the eightfold oversampled rate. Durations in the tests follow from it:
// 1 ms is 384 samples, the 2 ms engage ramp 768 and the 20 ms drive ramp 7680.
constexpr double rate8x = 8.0 * 48000.0;
constexpr double pi = 3.14159265358979323846;

// The flavour table: ceiling, T0 (ms), k, h, ring (ms).
struct Row { double ceiling, t0, k, h, ringMs; };
// Indexed by flavour: 0 VINTAGE, 1 MODERN, 2 SHARP, the order flavourNames uses too. T0 serves
// twice, as the release time of the held peak and the envelope and as the period of the ride's
// oscillator; h sets both how strongly an edge dips the level and how fast that dip recovers.
constexpr Row table[3] { { 0.96605, 160.0, 40.0, 0.3, 40.0 },
                         { 0.97724, 65.0, 60.0, 0.75, 15.0 },
                         { 0.97724, 100.0, 50.0, 0.55, 25.0 } };

// Coefficients already divided by a0, so a filter step needs no division and the first output
// after a reset is simply b0 times the input.
struct Peaking { double b0, b1, b2, a1, a2; };

// The usual peaking equaliser: gain 1 far from f and gainDb at f itself. A is the square root of
// the linear gain, hence the division by 40 and not 20, because it enters the numerator as a
// factor and the denominator as a divisor.
Peaking peaking (double f, double gainDb, double q, double fs)
{
    const double w = 2.0 * pi * f / fs, A = std::pow (10.0, gainDb / 40.0), alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos (w) / a0,
             (1.0 - alpha / A) / a0 };
}

Peaking vintageEq (double fs) { return peaking (18000.0, 0.5, 0.7, fs); }
Peaking sharpEq (double fs)   { return peaking (4678.5, 1.0, 1.2, fs); }

// Each branch is the identity up to its knee and then squeezes the rest into the span left below
// 1, for example 0.95499 + 0.04501 = 1 for MODERN. Value and slope both continue at the knee,
// since tanh starts with slope 1. VINTAGE at 0.95: (0.95 - 0.89125) / 0.10875 = 0.5402, its tanh
// is 0.4931, so the result is 0.89125 + 0.0536 = 0.9449.
double definedCurve (int flavour, double y)
{
    const double sign = y >= 0.0 ? 1.0 : -1.0, u = std::abs (y);
    if (flavour == 1)
        return u <= 0.95499 ? y : sign * (0.95499 + 0.04501 * std::tanh ((u - 0.95499) / 0.04501));
    if (flavour == 2)
    {
        // SHARP subtracts a bump from its tanh that starts flat at the knee and dies out for large
        // z, so neither the join at the knee nor the limit of 1 is affected.
        if (u <= 0.94406)
            return y;
        const double z = (u - 0.94406) / 0.05594;
        return sign * (0.94406 + 0.05594 * (std::tanh (z) - 0.5 * z * z * z * std::exp (-z * z)));
    }
    if (y >= 0.0)
        return y <= 0.89125 ? y : std::min (1.0, 0.89125 + 0.10875 * std::tanh ((y - 0.89125) / 0.10875));
    // VINTAGE bends earlier on the negative side, at 0.8414, which makes it asymmetric: -0.95
    // comes out as -0.9357 where +0.95 gives 0.9449.
    return y >= -0.8414 ? y : -(0.8414 + 0.1586 * std::tanh ((-y - 0.8414) / 0.1586));
}

// How far the attenuation engages at a held peak: by the share of the level above -3 dBFS, in
// full from +9 dBFS.
double engagedShare (double held)
{
    // Linear values of -3 and +9 dBFS. A held peak of 1.0 gives (1 - 0.70795) / (1 - 0.2512) =
    // 0.39. Between the off level 0.66834 and 0.70795 the quotient is negative and the clamp
    // returns 0, so a channel can still be hot while its share is nothing.
    constexpr double on = 0.70795, full = 2.8183829312644537;
    return std::clamp ((1.0 - on / held) / (1.0 - on / full), 0.0, 1.0);
}

double definedDriveGain (float db)
{
    // 10^(v / 20) in single precision, the exponent formed as 0.05 v; Drive is 0..18 dB.
    const float v = db < 0.0f ? 0.0f : (db > 18.0f ? 18.0f : db);
    // The power is taken in float and widened afterwards. Taking it in double would differ in the
    // low bits and fail the exact comparison with KlevClipper::driveGain.
    return (double) std::pow (10.0f, 0.05f * v);
}

//--------------------------------------------------------------------------------------------------
// The clipper as its definition reads, one sample at a time: every power and logarithm where the
// formulas name it, the ride tick found by a modulo of the sample counter.
class DefinedClipper
{
public:
    // Everything one channel remembers from sample to sample. ride, transient and rise are in dB,
    // while envelope, held, previous and the ring hold linear magnitudes of the driven signal.
    struct Channel
    {
        double ride = 0, velocity = 0, transient = 0, envelope = 0;
        bool hot = false;
        double held = 0, engage = 0, previous = 0, rise = 0;
        long long ringCount = 0;
        int ringIndex = 0;
        std::vector<double> ring;
        long long counter = 0;
        double pre[4] {}, post[4] {};   // x1, x2, y1, y2
    };

    double peakIn = 0;
    std::uint64_t clipped = 0, total = 0;
    std::vector<std::uint64_t> perChannel;

    // The coefficients come before the reset because reset sizes each ring from ringLength, which
    // coefficients works out from the rate. The drive starts at rest on the present target.
    void prepare (int n, double rate)
    {
        fs = rate;
        channels.assign ((size_t) n, {});
        perChannel.assign ((size_t) n, 0);
        coefficients();
        reset();
        step = 0;
        current = lastTarget = target;
    }

    void setFlavourAndDrive (int f, float db)
    {
        f = std::clamp (f, 0, 2);
        // Only a real change of flavour rebuilds the coefficients and clears the channels;
        // repeating the present one lets the states carry on.
        if (f != flavour)
        {
            flavour = f;
            coefficients();
            reset();
        }
        target = definedDriveGain (db);
        // A ramp starts only when the target moves. If each repeated call recomputed the step from
        // the remaining distance, the gain would slow down more and more instead of arriving after
        // 20 ms. From 0 to 6 dB the step is (1.99526 - 1) / 7680, about 0.00013 per sample.
        if (target != lastTarget)
        {
            lastTarget = target;
            step = std::abs (target - current) / (0.02 * fs);
        }
    }

    void snapDrive() { step = 0; current = lastTarget = target; }

    // Clears the channels and leaves the drive alone. The counter returns to 0, so the first
    // sample after a reset is also a ride tick, which the first-sample test relies on.
    void reset()
    {
        for (auto& c : channels)
        {
            c = {};
            c.ring.assign ((size_t) std::max (1, ringLength), 0.0);
        }
    }

    // States are handed out in channel order to the channels that are not skipped, so a skipped
    // channel uses up no state, and channels left over once the states run out keep their samples.
    // A gain line, when given, replaces the ramp sample by sample.
    void process (juce::AudioBuffer<double>& buffer, const std::vector<int>& skipped, int n, const double* gains)
    {
        peakIn = 0;
        clipped = total = 0;
        std::fill (perChannel.begin(), perChannel.end(), 0);

        size_t next = 0;
        for (int ch = 0; ch < buffer.getNumChannels() && next < channels.size(); ++ch)
        {
            if (std::find (skipped.begin(), skipped.end(), ch) != skipped.end())
                continue;
            auto* x = buffer.getWritePointer (ch);
            // Each channel walks the ramp from the same starting gain on a copy of its own.
            // Advancing the shared gain here would make the second channel start where the first
            // one ended.
            double g = current;
            for (int i = 0; i < n; ++i)
                x[i] = sample (x[i], gains != nullptr ? gains[i] : (g = towards (g)), channels[next], next);
            ++next;
        }
        // With the channels done, the shared gain moves on by the whole block once. This also
        // happens under a gain line, where it changes nothing if the drive was snapped before.
        for (int i = 0; i < n; ++i)
            current = towards (current);
    }

private:
    // Moves one step towards the target and stops exactly on it, so rounding in the step leaves no
    // residue once the ramp is over.
    double towards (double g) const
    {
        if (target > g)
            return std::min (target, g + step);
        return std::max (target, g - step);
    }

    void coefficients()
    {
        const auto& r = table[flavour];
        // The ride is a damped oscillator with period T0. The damping of 1.8 w corresponds to a
        // damping ratio of 0.9, just short of critical, so it settles with hardly any overshoot.
        const double w = 2.0 * pi / std::max (0.0001, r.t0 / 1000.0);
        w2 = w * w;
        damping = 1.8 * w;
        // One-pole step with a 1 ms time constant. At 384 kHz it is about 0.0026, so a single
        // sample lifts an empty envelope only to a level 51.7 dB below its own.
        attack = 1.0 - std::exp (-1.0 / (0.001 * fs));
        release = std::exp (-1.0 / (r.t0 / 1000.0 * fs));
        ringLength = std::max (1, (int) std::trunc (r.ringMs / 1000.0 * fs));
        // The dip recovers faster the larger h is: time constants of 7.6 ms for VINTAGE, 4 ms for
        // MODERN and 5.6 ms for SHARP.
        transientRelease = std::exp (-1.0 / (((1.0 - r.h) * 8.0 + 2.0) / 1000.0 * fs));
        // The tick is a whole number of samples, 384 at 384 kHz but 352 at 352.8 kHz. dt is
        // derived from the truncated count, not set to 1 ms, so the integration keeps real time at
        // either rate.
        interval = std::max (1, (int) std::trunc (fs / 1000.0));
        dt = interval / fs;
        // A full engagement from 0 to 1 takes 2 ms: 768 steps at 384 kHz, 705 at 352.8 kHz, where
        // 705.6 is truncated.
        engageStep = 1.0 / std::max (1.0, std::trunc (0.002 * fs));
        pre = sharpEq (fs);
        post = vintageEq (fs);
    }

    static double biquad (const Peaking& c, double* s, double x)
    {
        // Direct form with the state order x1, x2, y1, y2. The output is formed before the history
        // shifts, and each older value is copied before the newer one overwrites it.
        const double y = c.b0 * x + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
        s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
        return y;
    }

    // One sample in order: drive, held peak and hot decision, engage ramp, level analysis,
    // attenuation, SHARP's equaliser, statistics, curve, VINTAGE's equaliser, ceiling. The
    // analysis sees the driven input, not the attenuated output, so the attenuation does not feed
    // back into its own detectors.
    double sample (double x, double g, Channel& c, size_t index)
    {
        const auto& r = table[flavour];
        const double I = g * x, m = std::abs (I);

        // The held peak: instant attack, the envelope's release; its hysteresis decides hot.
        const bool wasHot = c.hot;
        c.held = std::max (m, c.held * release);
        // Hot from -3 dBFS up, cold below -3.5 dBFS, unchanged in between. The gap keeps a level
        // hovering near the threshold from switching the attenuation on and off.
        if (c.held >= 0.70795)
            c.hot = true;
        else if (c.held < 0.66834)
            c.hot = false;

        bool analyse = true;
        if (c.hot)
        {
            const double depth = engagedShare (c.held);
            // Follows the share up or down by at most one step. A held peak that jumps from
            // silence to 1.0 has a share of 0.39 and needs about 300 samples at 384 kHz to reach
            // it.
            c.engage = c.engage < depth ? std::min (depth, c.engage + engageStep) : std::max (depth, c.engage - engageStep);
        }
        else if (c.engage <= 0.0 && ! wasHot)
            analyse = false;
        else
        {
            // Cold, but not yet finished: the ramp runs down, and when it is out the ride,
            // velocity, dip and envelope are cleared. A channel that was hot a sample ago comes
            // here even with engage at 0, because its share can reach 0 while it is still hot;
            // without the wasHot test its old ride would survive into the next hot passage.
            c.engage -= engageStep;
            if (c.engage <= 0.0)
            {
                c.engage = 0.0;
                c.ride = c.velocity = c.transient = c.envelope = 0.0;
                analyse = false;
            }
        }

        if (analyse)
        {
            if (m > c.envelope)
                c.envelope += (m - c.envelope) * attack;
            else
                c.envelope *= release;
            // The floor of 1e-12 keeps the logarithm finite on silence; it reads as -240 dB, far
            // below the -40 dB the ride needs.
            const double E = 20.0 * std::log10 (std::max (1e-12, c.envelope));

            // After the write and the advance, ringIndex points at the oldest level in the ring,
            // the one ringLength - 1 samples back. The rise compares the present level with it.
            c.ring[(size_t) c.ringIndex] = m;
            c.rise = 0.0;
            c.ringIndex = (c.ringIndex + 1) % ringLength;
            c.ringCount += 1;
            // Until the ring has filled, the oldest slot still holds the zero from the reset and
            // any level would look like the full 6 dB rise. Once filled, 0.9 against 0.6 gives a
            // rise of 3.5 dB. Levels up to 0.353975, half the engage level, give none.
            if (c.ringCount >= ringLength)
            {
                const double old = c.ring[(size_t) c.ringIndex];
                if (m > old && m > 0.353975)
                    c.rise = std::min (6.0, 20.0 * std::log10 (m / std::max (1e-9, old)));
            }

            double s = 0.0;
            // An edge is measured in dB from one sample to the next, multiplied by 1000, less 1,
            // then scaled by h and capped at 3 dB. MODERN reaches the cap at a step of 0.081 dB,
            // since 0.05 x 0.75 x (81 - 1) = 3. After silence the divisor is held at 1e-9, so a
            // first loud sample gets the whole 3 dB.
            if (m > 0.353975 && m > c.previous)
                s = std::min (3.0, 0.05 * r.h * std::max (0.0, 20.0 * std::log10 (m / std::max (1e-9, c.previous)) * 1000.0 - 1.0));
            // A stronger edge takes over at once; otherwise the dip falls back exponentially
            // towards the present edge value.
            c.transient = s > c.transient ? s : s + (c.transient - s) * transientRelease;

            // The ride moves once per tick and holds between ticks. It is pulled towards the dip
            // by the spring and towards the level above 0 dBFS plus the rise by k. The velocity is
            // updated first and the ride then uses the new velocity, so from rest one tick moves
            // it by a x dt x dt.
            if (c.counter % interval == 0 && E > -40.0)
            {
                const double a = w2 * (c.transient - c.ride) - damping * c.velocity + r.k * (std::max (0.0, E) + c.rise - c.ride);
                c.velocity += a * dt;
                c.ride += c.velocity * dt;
                // A negative ride would turn the attenuation into a boost. Its downward velocity
                // is dropped as well, or it would keep pushing against zero and delay the next
                // rise.
                if (c.ride < 0.0)
                {
                    c.ride = 0.0;
                    if (c.velocity < 0.0)
                        c.velocity = 0.0;
                }
            }
        }

        // Blends between no change and the full attenuation. With engage at 0 the result is
        // exactly 1, which lets cold signals be compared bit for bit. One step into a 3 dB dip at
        // 384 kHz it is 1 - 0.29205 / 768 = 0.99962.
        const double G = 1.0 + c.engage * (std::pow (10.0, -c.ride / 20.0) * std::pow (10.0, -c.transient / 20.0) - 1.0);
        double y = G * I;
        if (flavour == 2)
            y = biquad (pre, c.pre, y);

        // The statistics look at the level entering the curve, after SHARP's equaliser but before
        // VINTAGE's. A sample counts as clipped only strictly above the ceiling, and it is booked
        // under the state's index, not the buffer's channel number.
        peakIn = std::max (peakIn, std::abs (y));
        if (std::abs (y) > r.ceiling)
        {
            ++clipped;
            ++perChannel[index];
        }
        ++total;

        double out = definedCurve (flavour, y);
        if (flavour == 0)
            out = biquad (post, c.post, out);
        // The curves tend to 1, above each ceiling, and VINTAGE's equaliser can lift a sample
        // further, so this clamp is what holds the output to the ceiling.
        out = std::clamp (out, -r.ceiling, r.ceiling);

        // Counted and remembered for cold samples too. The tick grid therefore does not depend on
        // when a channel turned hot, and the first edge after a cold stretch is measured against
        // the real sample before it.
        c.counter += 1;
        c.previous = m;
        return out;
    }

    double fs = rate8x;
    int flavour = 1;
    double target = 1, current = 1, lastTarget = 1, step = 0;
    double w2 = 0, damping = 0, attack = 0, release = 0, transientRelease = 0, dt = 0, engageStep = 0;
    int ringLength = 1, interval = 1;
    Peaking pre {}, post {};
    std::vector<Channel> channels;
};

//--------------------------------------------------------------------------------------------------
// Programme that visits every regime: steady hot tone, a slow swell (the rise detector), silence
// long enough to release fully, short bursts (the transient dip) and level near the hysteresis.
std::vector<double> programme (int n, double fs, unsigned seed, double scale)
{
    // Phase and noise come from one generator, so the same seed gives the same programme again and
    // two clippers can be fed equal input; different seeds keep channels from moving in step.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double phase = noise (random) * pi;
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs, ms = 1000.0 * t;
        const double tone = 0.6 * std::sin (2.0 * pi * 220.0 * t + phase) + 0.3 * std::sin (2.0 * pi * 1375.0 * t)
                          + 0.1 * noise (random);
        // The 160 ms cycle: 30 ms steady at 0.75, 40 ms rising from 0.6 to almost 1.5, 12 ms of
        // silence, 48 ms at 0.5 with bursts of 1.6, and 30 ms at 0.72. The bursts last 2 ms and
        // start at 90, 100, 110 and 120 ms; as 160 is a multiple of 10, they fall at the same
        // places in each cycle.
        const int cycle = (int) ms % 160;
        double env;
        if (cycle < 30)        env = 0.75;
        else if (cycle < 70)   env = 0.6 + 0.9 * (cycle - 30) / 40.0;
        else if (cycle < 82)   env = 0.0;
        else if (cycle < 130)  env = ((int) ms % 10) < 2 ? 1.6 : 0.5;
        else                   env = 0.72;
        x[(size_t) i] = scale * env * tone;
    }
    return x;
}

juce::AudioBuffer<double> bufferOf (const std::vector<std::vector<double>>& channels)
{
    // The length is taken from the first channel, so there must be at least one and no other may
    // be longer. The samples are copied, which keeps the input intact for comparison after
    // in-place processing.
    juce::AudioBuffer<double> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (size_t i = 0; i < channels[ch].size(); ++i)
            buffer.setSample ((int) ch, (int) i, channels[ch][i]);
    return buffer;
}

// The drive is snapped after it is set, so the first sample already gets the full drive gain.
// Without the snap the first 20 ms would be a ramp, and tests that expect a constant gain would
// fail.
KlevClipper preparedClipper (int channels, double fs, int flavour, float driveDb)
{
    KlevClipper clipper;
    clipper.prepare (channels, fs);
    clipper.setFlavourAndDrive (flavour, driveDb);
    clipper.snapDrive();
    return clipper;
}

const char* const flavourNames[] { "VINTAGE", "MODERN", "SHARP" };
} // namespace

//==================================================================================================
TEST (KlevClipper, DriveGainCoversTheControlRangeLikeTheSmoother)
{
    // Drives outside 0 to 18 dB are held at the ends, so -3 dB gives exactly 1 and 25 dB gives the
    // same as 18. The tolerance of 1e-6 leaves room for single precision, whose steps near 7.94
    // are about 5e-7.
    const struct { float db; double expected; double tolerance; } cases[] {
        { -3.0f, 1.0, 0.0 }, { 0.0f, 1.0, 0.0 }, { 6.0f, std::pow (10.0, 6.0 / 20.0), 1e-6 },
        { 18.0f, std::pow (10.0, 18.0 / 20.0), 1e-6 }, { 25.0f, std::pow (10.0, 18.0 / 20.0), 1e-6 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (KlevClipper::driveGain (c.db), c.expected, c.tolerance) << c.db << " dB";
    EXPECT_NEAR (KlevClipper::driveGain (25.0f), 7.943, 5e-4);

    // The smoother hands its per-sample gains over to the clipper: the two must agree bit for bit.
    for (int i = -500; i <= 2500; ++i)
    {
        // Sweeps -5 to 25 dB in hundredths, so both clamped ends are compared as well as the range
        // between them.
        const float db = 0.01f * (float) i;
        ASSERT_EQ (KlevClipper::driveGain (db), SmootherBank::driveGain (db)) << db;
        ASSERT_EQ (KlevClipper::driveGain (db), definedDriveGain (db)) << db;
    }
}

TEST (KlevClipper, TransferCurvesBendAboveTheirKneesAndTendToFullScale)
{
    // The values the curves are known by.
    EXPECT_NEAR (KlevClipper::transferCurve (KlevClipper::vintage, 0.95), 0.94488, 1e-5);
    EXPECT_NEAR (KlevClipper::transferCurve (KlevClipper::vintage, -0.95), -0.93570, 1e-5);

    const struct { int flavour; double positiveKnee, negativeKnee; } curves[] {
        { KlevClipper::vintage, 0.89125, 0.8414 }, { KlevClipper::modern, 0.95499, 0.95499 }, { KlevClipper::sharp, 0.94406, 0.94406 } };
    for (const auto& c : curves)
    {
        SCOPED_TRACE (flavourNames[c.flavour]);
        // Seeded with the curve's own value at the first point, so the monotonic check has a valid
        // predecessor from the start.
        double previous = KlevClipper::transferCurve (c.flavour, -4.0);
        for (double y = -4.0; y <= 4.0; y += 0.0005)
        {
            const auto out = KlevClipper::transferCurve (c.flavour, y);
            ASSERT_NEAR (out, definedCurve (c.flavour, y), 1e-15) << y;
            if (y <= c.positiveKnee && y >= -c.negativeKnee)
            {
                // Between the knees the curve must return its input unchanged, bit for bit; the
                // cold-signal tests depend on that.
                ASSERT_EQ (out, y) << y;
            }
            ASSERT_GE (out, previous) << y;   // monotonic, no fold-back
            // Far above the knee tanh rounds to 1, and knee plus span may then land a rounding
            // step away from 1, hence the slack of 1e-15.
            ASSERT_LT (std::abs (out), 1.0 + 1e-15) << y;
            previous = out;
        }
        EXPECT_NEAR (KlevClipper::transferCurve (c.flavour, 20.0), 1.0, 1e-9);
        EXPECT_NEAR (KlevClipper::transferCurve (c.flavour, -20.0), -1.0, 1e-9);
    }
    EXPECT_EQ (KlevClipper::ceilingOf (KlevClipper::vintage), 0.96605);
    EXPECT_EQ (KlevClipper::ceilingOf (KlevClipper::modern), 0.97724);
    EXPECT_EQ (KlevClipper::ceilingOf (KlevClipper::sharp), 0.97724);
}

// A first sample after a reset: nothing is remembered, so its way through drive, attenuation,
// equaliser, curve and clamp can be written out. A hot first sample engages by one step (by its
// share when that is smaller, just above -3 dBFS), meets a 3 dB transient (there was silence
// before it) and moves the ride only when its envelope, one attack step up from 0, is above -40 dB.
TEST (KlevClipper, FirstSampleFollowsDriveAttenuationCurveAndCeiling)
{
    for (const double fs : { rate8x, 8.0 * 44100.0 })
        for (int flavour = 0; flavour < 3; ++flavour)
        {
            const auto& r = table[flavour];
            const auto pre = sharpEq (fs), post = vintageEq (fs);
            auto clipper = preparedClipper (1, fs, flavour, 0.0f);

            // The inputs lie on both sides of the thresholds: undriven, 0.69 stays cold and 0.72
            // turns hot, while the larger drives push even 0.3 over the engage level.
            for (const float driveDb : { 0.0f, 3.0f, 6.0f, 12.0f, 18.0f })
                for (const double x : { 0.3, -0.3, 0.6, 0.69, -0.69, 0.72, 0.9, -0.9, 0.96, 1.0, -1.0, 1.5, -1.5 })
                {
                    const double g = definedDriveGain (driveDb), I = g * x, m = std::abs (I);
                    double G = 1.0;
                    if (m >= 0.70795)
                    {
                        // The lower of one ramp step and the share. For 0.72 the share is already
                        // 0.022 against a step of 1/768 = 0.0013, so the step decides; the share
                        // is smaller only within about 0.1 % of the engage level.
                        const double engage = std::min (1.0 / std::trunc (0.002 * fs), engagedShare (m));
                        // One attack step from an empty envelope. At 384 kHz this passes -40 dB
                        // only for a driven level above about 3.85: 1.0 at 12 dB gives 3.98 and
                        // moves the ride, 0.96 at 12 dB gives 3.82 and does not.
                        const double E = 20.0 * std::log10 (m * (1.0 - std::exp (-1.0 / (0.001 * fs))));
                        double ride = 0.0;
                        if (E > -40.0)
                        {
                            const double w = 2.0 * pi / (r.t0 / 1000.0), dt = std::trunc (fs / 1000.0) / fs;
                            // Velocity and ride both start at 0, so one tick gives the
                            // acceleration times dt squared. For VINTAGE at 384 kHz that is 39.27
                            // x 39.27 x 3 x 1e-6, about 0.0046 dB.
                            ride = (w * w * 3.0 + r.k * std::max (0.0, E)) * dt * dt;
                        }
                        G = 1.0 + engage * (std::pow (10.0, -ride / 20.0) * std::pow (10.0, -3.0 / 20.0) - 1.0);
                    }
                    double y = G * I;
                    // With an empty filter history only b0 acts on the first sample, both here
                    // before the curve and for VINTAGE after it.
                    if (flavour == 2)
                        y *= pre.b0;
                    double out = definedCurve (flavour, y);
                    if (flavour == 0)
                        out *= post.b0;
                    out = std::clamp (out, -r.ceiling, r.ceiling);

                    // One clipper serves all cases of a flavour and rate. The snap puts the new
                    // drive in force for the only sample there is, and the reset removes what the
                    // case before left in the channel.
                    clipper.setFlavourAndDrive (flavour, driveDb);
                    clipper.snapDrive();
                    clipper.reset();
                    juce::AudioBuffer<double> buffer (1, 1);
                    buffer.setSample (0, 0, x);
                    // A skip index of -1 leaves no channel out, and a null gain line means the
                    // clipper uses its own drive.
                    clipper.process (buffer, -1, 1, nullptr);

                    const auto& stats = clipper.getBlockStats();
                    EXPECT_NEAR (buffer.getSample (0, 0), out, 1e-12) << flavourNames[flavour] << " " << driveDb << " dB, x " << x << ", fs " << fs;
                    EXPECT_NEAR (stats.peakIn, std::abs (y), 1e-12);
                    EXPECT_EQ (stats.clippedSamples, std::abs (y) > r.ceiling ? 1u : 0u) << x;
                }
        }
}

// Below -3 dBFS after drive the attenuation never engages: MODERN is the drive gain alone, bit
// for bit; VINTAGE and SHARP add nothing but their fixed equaliser.
TEST (KlevClipper, ColdSignalIsOnlyDrivenAndEqualised)
{
    constexpr int n = 12000;
    for (int flavour = 0; flavour < 3; ++flavour)
        for (const float driveDb : { 0.0f, 4.5f })
        {
            const double g = definedDriveGain (driveDb);
            const double amplitude = 0.70 / g;   // peaks just under -3 dBFS once driven
            std::vector<double> x (n);
            // The level drops to a quarter and returns every 1500 samples, so the equalisers are
            // compared on jumps as well as on a steady tone.
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = amplitude * std::sin (2.0 * pi * 997.0 * i / rate8x) * (i % 3000 < 1500 ? 1.0 : 0.25);

            auto clipper = preparedClipper (1, rate8x, flavour, driveDb);
            auto buffer = bufferOf ({ x });
            clipper.process (buffer, -1, n, nullptr);

            const auto eq = flavour == 0 ? vintageEq (rate8x) : sharpEq (rate8x);
            double s[4] {}, peak = 0.0;
            for (int i = 0; i < n; ++i)
            {
                double y = g * x[(size_t) i];
                if (flavour != 1)
                {
                    const double v = eq.b0 * y + eq.b1 * s[0] + eq.b2 * s[1] - eq.a1 * s[2] - eq.a2 * s[3];
                    s[1] = s[0]; s[0] = y; s[3] = s[2]; s[2] = v;
                    // SHARP's equaliser stands before the curve, so its output is what peakIn must
                    // show. VINTAGE's comes after it, and there the driven input counts, as in the
                    // branch further down.
                    if (flavour == 2)
                        peak = std::max (peak, std::abs (v));
                    y = v;
                }
                if (flavour != 2)
                    peak = std::max (peak, std::abs (g * x[(size_t) i]));
                if (flavour == 1)
                    ASSERT_EQ (buffer.getSample (0, i), y) << i;
                else
                    ASSERT_NEAR (buffer.getSample (0, i), y, 1e-12) << flavourNames[flavour] << " " << i;
            }

            const auto& stats = clipper.getBlockStats();
            EXPECT_NEAR (stats.peakIn, peak, 1e-12) << flavourNames[flavour];
            EXPECT_EQ (stats.clippedSamples, 0u);
            EXPECT_EQ (stats.totalSamples, (std::uint64_t) n);
            // Exactly 0, not merely small: a single engaged step would change the bits MODERN is
            // compared by.
            EXPECT_EQ (clipper.getChannelState (0).engage, 0.0);
        }
}

// Isolated one-sample spikes: each meets a fully released channel (the held peak of the one before
// has long fallen below -3.5 dBFS and the engage ramp has run out), so what enters the curve is
// g x times one step of a 3 dB attenuation.
TEST (KlevClipper, BlockStatsCountWhatEntersTheCurve)
{
    constexpr int spacing = 40000;   // VINTAGE's held peak falls from 1.2 to -3.5 dBFS in 36000 samples
    constexpr int n = 4 * spacing + 2048;
    constexpr float driveDb = 3.0f;
    const double g = definedDriveGain (driveDb);
    // At a fresh channel a hot spike meets a 3 dB dip at one engage step, here 0.99962. The ride
    // adds nothing, because these spikes lift the envelope nowhere near -40 dB.
    const double hotGain = 1.0 + (1.0 / std::trunc (0.002 * rate8x)) * (std::pow (10.0, -3.0 / 20.0) - 1.0);

    // Levels entering the curve, per channel, well clear of both ceilings or between them.
    const std::vector<std::vector<double>> spikes { { 0.99, 1.2, 0.975, -0.5 }, { -1.0, 0.5 }, { 0.8 }, {} };

    // This arithmetic holds for the two flavours with nothing but gain between input and curve.
    // SHARP's equaliser would spread each spike over the samples after it.
    for (const int flavour : { (int) KlevClipper::vintage, (int) KlevClipper::modern })
    {
        const double ceiling = table[flavour].ceiling;
        std::vector<std::vector<double>> x (spikes.size(), std::vector<double> (n, 0.0));
        std::vector<std::uint64_t> expectedPerChannel;
        std::uint64_t expectedClipped = 0;
        double expectedPeak = 0.0;
        for (size_t ch = 0; ch < spikes.size(); ++ch)
        {
            std::uint64_t count = 0;
            for (size_t k = 0; k < spikes[ch].size(); ++k)
            {
                // The listed levels are those entering the curve, so the engage level is scaled by
                // the same gain before the comparison. The input is then found by dividing that
                // gain and the drive back out.
                const auto hot = std::abs (spikes[ch][k]) >= 0.70795 * hotGain;
                const double sample = spikes[ch][k] / (hot ? hotGain * g : g);
                x[ch][100 + spacing * k] = sample;
                // Computed again in the clipper's order of operations instead of taken from the
                // table, since the division above rounds and the peak is compared almost to the
                // last bit.
                const double entering = std::abs ((hot ? hotGain : 1.0) * (g * sample));
                expectedPeak = std::max (expectedPeak, entering);
                count += entering > ceiling ? 1 : 0;
            }
            expectedPerChannel.push_back (count);
            expectedClipped += count;
        }

        auto clipper = preparedClipper ((int) spikes.size(), rate8x, flavour, driveDb);
        auto buffer = bufferOf (x);
        clipper.process (buffer, -1, n, nullptr);

        const auto& stats = clipper.getBlockStats();
        SCOPED_TRACE (flavourNames[flavour]);
        EXPECT_EQ (stats.ceiling, ceiling);
        EXPECT_DOUBLE_EQ (stats.peakIn, expectedPeak);
        EXPECT_EQ (stats.clippedSamples, expectedClipped);
        EXPECT_EQ (stats.clippedPerChannel, expectedPerChannel);
        EXPECT_EQ (stats.totalSamples, (std::uint64_t) (n * spikes.size()));
        EXPECT_EQ (stats.blockSamples, n);
        // Fixed counts that check the expectation itself: 0.99, 1.2, 0.975 and -1.0 pass VINTAGE's
        // 0.96605, and the same without 0.975 pass MODERN's 0.97724.
        EXPECT_EQ (expectedClipped, flavour == KlevClipper::vintage ? 4u : 3u);   // 0.975 lies between the ceilings

        // The next block starts its statistics afresh.
        juce::AudioBuffer<double> silence ((int) spikes.size(), 512);
        // A new JUCE buffer holds undefined samples until it is cleared, and the peak is expected
        // to be exactly 0.
        silence.clear();
        clipper.process (silence, -1, 512, nullptr);
        EXPECT_EQ (clipper.getBlockStats().peakIn, 0.0);
        EXPECT_EQ (clipper.getBlockStats().clippedSamples, 0u);
        EXPECT_EQ (clipper.getBlockStats().clippedPerChannel, std::vector<std::uint64_t> (spikes.size(), 0));
        EXPECT_EQ (clipper.getBlockStats().blockSamples, 512);
    }
}

TEST (KlevClipper, FullScaleSineNeverPassesTheCeiling)
{
    constexpr int n = 38400;   // 100 ms
    for (int flavour = 0; flavour < 3; ++flavour)
        for (const float driveDb : { 0.0f, 9.0f, 18.0f })
        {
            std::vector<double> x (n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = std::sin (2.0 * pi * 440.0 * i / rate8x);

            auto clipper = preparedClipper (1, rate8x, flavour, driveDb);
            // Supplies the expected clip count and peak, which cannot be written down by hand once
            // the ride moves over 100 ms of tone.
            DefinedClipper reference;
            reference.prepare (1, rate8x);
            reference.setFlavourAndDrive (flavour, driveDb);
            reference.snapDrive();

            auto buffer = bufferOf ({ x });
            auto expected = bufferOf ({ x });
            clipper.process (buffer, -1, n, nullptr);
            reference.process (expected, {}, n, nullptr);

            const auto ceiling = table[flavour].ceiling;
            for (int i = 0; i < n; ++i)
                ASSERT_LE (std::abs (buffer.getSample (0, i)), ceiling) << i;
            // Undriven, the attenuation alone may keep the sine under the ceiling; driven, the
            // curve runs into it.
            if (driveDb > 0.0f)
            {
                EXPECT_NEAR (buffer.getMagnitude (0, 0, n), ceiling, 1e-12);
                EXPECT_GT (reference.clipped, 0u);
            }
            // The counts must agree exactly although the samples may differ by rounding; one
            // sample on the wrong side of the ceiling would fail here.
            EXPECT_EQ (clipper.getBlockStats().clippedSamples, reference.clipped) << flavourNames[flavour] << " " << driveDb;
            EXPECT_NEAR (clipper.getBlockStats().peakIn, reference.peakIn, 1e-9);
        }
}

// A steady tone must give a steady level, and more Drive must never make it quieter: a -12 dBFS
// sine driven by every tenth of a decibel from 0 to 18 dB, each from a fresh clipper, so the driven
// peak sweeps from 9 dB below the engage level to 9 dB above it. After 500 ms the level of every
// 20 ms window (whole periods of each tone) stays within 0.1 dB; the slowest movement the ride
// makes on a tone, on 997 Hz, whose period slides past the 1 ms ride tick, takes 333 ms, so the
// watch lasts 340 ms.
struct SteadyTone { int flavour; double frequency; };

// GoogleTest finds this overload through the argument's namespace and prints a failing parameter
// as, say, "MODERN at 50 Hz" instead of raw bytes.
void PrintTo (const SteadyTone& tone, std::ostream* os)
{
    *os << flavourNames[tone.flavour] << " at " << tone.frequency << " Hz";
}

class KlevClipperSteadyTone : public testing::TestWithParam<SteadyTone> {};

TEST_P (KlevClipperSteadyTone, SettlesWithinHalfASecondAndNeverGetsQuieterWithMoreDrive)
{
    const auto [flavour, frequency] = GetParam();
    // At 384 kHz a window is 7680 samples. 25 windows, 500 ms, pass unjudged and the following 17
    // are measured.
    constexpr int window = (int) (0.02 * rate8x), settleWindows = 25, watchWindows = 17;
    constexpr int n = (settleWindows + watchWindows) * window;
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    // The tone is built once and copied before each of the 181 runs, because process overwrites
    // its buffer.
    juce::AudioBuffer<double> tone (1, n), buffer (1, n);
    for (int i = 0; i < n; ++i)
        tone.setSample (0, i, amplitude * std::sin (2.0 * pi * frequency * i / rate8x));

    // Below any level the tone can settle at, so the first drive has nothing to fall behind.
    double previous = -100.0;
    for (int tenths = 0; tenths <= 180; ++tenths)
    {
        const float driveDb = 0.1f * (float) tenths;
        auto clipper = preparedClipper (1, rate8x, flavour, driveDb);
        buffer.copyFrom (0, 0, tone, 0, 0, n);
        clipper.process (buffer, -1, n, nullptr);

        double lowest = 1000.0, highest = -1000.0, sum = 0.0;
        for (int w = settleWindows; w < settleWindows + watchWindows; ++w)
        {
            // The level is the highest magnitude in the window, so a ride that swings slowly shows
            // as a spread between windows.
            const auto db = 20.0 * std::log10 (buffer.getMagnitude (0, w * window, window));
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
            sum += db;
        }
        const auto settled = sum / watchWindows;
        ASSERT_LE (highest - lowest, 0.1) << "Drive " << driveDb << " dB, settled at " << settled << " dBFS";
        // Compared with the drive a tenth of a decibel lower. The 0.05 dB allowance covers the
        // small ripple that the spread limit above still permits.
        ASSERT_GE (settled, previous - 0.05) << "Drive " << driveDb << " dB";
        previous = settled;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFlavour, KlevClipperSteadyTone,
    testing::Values (SteadyTone { 0, 50.0 }, SteadyTone { 0, 1000.0 }, SteadyTone { 0, 997.0 }, SteadyTone { 0, 10000.0 },
                     SteadyTone { 1, 50.0 }, SteadyTone { 1, 1000.0 }, SteadyTone { 1, 997.0 }, SteadyTone { 1, 10000.0 },
                     SteadyTone { 2, 50.0 }, SteadyTone { 2, 1000.0 }, SteadyTone { 2, 997.0 }, SteadyTone { 2, 10000.0 }),
    [] (const testing::TestParamInfo<SteadyTone>& tone)
    {
        // Test names may hold only letters, digits and underscores, so the frequency is cut to a
        // whole number, giving for example VINTAGE_997Hz.
        return std::string (flavourNames[tone.param.flavour]) + "_" + std::to_string ((int) tone.param.frequency) + "Hz";
    });

// Programme that is hot only now and then. Its hot passages are attenuated from their first
// milliseconds on; in a passage below -3.5 dBFS, once the held peak of the last hot one has fallen
// away and the engage ramp has run out, nothing is attenuated and the channel starts afresh.
TEST (KlevClipper, OnlyTheHotPassagesOfAProgrammeAreAttenuated)
{
    struct Passage { double peak; int ms; };
    const Passage passages[] { { 0.5, 100 }, { 1.4, 150 }, { 0.5, 300 }, { 1.0, 120 }, { 0.6, 300 }, { 1.2, 60 }, { 0.3, 250 } };
    constexpr int chunk = (int) (0.01 * rate8x);   // 10 ms
    constexpr double offLevel = 0.66834;

    for (int flavour = 0; flavour < 3; ++flavour)
    {
        SCOPED_TRACE (flavourNames[flavour]);
        auto clipper = preparedClipper (1, rate8x, flavour, 0.0f);
        double phase = 0.0, lastHotPeak = 0.0;
        int hotChunks = 0, releasedChunks = 0;
        for (const auto& passage : passages)
        {
            const bool hotPassage = passage.peak > 0.70795;
            // The held peak of the last hot passage falls below -3.5 dBFS, then the ramp runs out.
            const double releaseMs = lastHotPeak > 0.0 ? table[flavour].t0 * std::log (lastHotPeak / offLevel) + 3.0 : 0.0;
            // The passage runs in 10 ms chunks, so state and statistics can be inspected at each
            // chunk's end. The release time above is, for VINTAGE after the 1.4 passage, 160 x ln
            // (1.4 / 0.66834) + 3, about 121 ms.
            for (int start = 0; start < passage.ms * chunk / 10; start += chunk)
            {
                // Two partials whose peaks add up to the passage's peak.
                juce::AudioBuffer<double> buffer (1, chunk);
                // The phase is kept in seconds and runs on across chunks and passages, so only the
                // level changes at a border, not the position within the waves.
                for (int i = 0; i < chunk; ++i, phase += 1.0 / rate8x)
                    buffer.setSample (0, i, passage.peak * (0.6 * std::sin (2.0 * pi * 220.0 * phase)
                                                            + 0.4 * std::sin (2.0 * pi * 1375.0 * phase + 1.0)));
                // Keeps the input, which process overwrites. At 0 dB drive it is also the driven
                // signal.
                const auto driven = buffer;
                clipper.process (buffer, -1, chunk, nullptr);

                const auto& state = clipper.getChannelState (0);
                const double ms = 10.0 * start / chunk;
                // The first 10 ms of a hot passage are not judged, since the engage ramp begins at
                // zero there.
                if (hotPassage && ms >= 10.0)
                {
                    ++hotChunks;
                    ASSERT_TRUE (state.hot) << ms << " ms into a passage peaking at " << passage.peak;
                    ASSERT_GT (state.engage, 0.2) << ms << " ms into a passage peaking at " << passage.peak;
                    if (flavour != KlevClipper::sharp)   // SHARP's equaliser stands between the two
                    {
                        // What enters the curve must lie more than 0.5 dB below what came in,
                        // which shows that the attenuation and not the curve lowered it.
                        ASSERT_LT (clipper.getBlockStats().peakIn, driven.getMagnitude (0, 0, chunk) * std::pow (10.0, -0.5 / 20.0)) << ms;
                    }
                }
                else if (! hotPassage && ms >= releaseMs + 10.0)
                {
                    // Reached 10 ms after the computed release. The state must be exactly zero,
                    // not just decayed, because the end of the ramp clears it.
                    ++releasedChunks;
                    ASSERT_FALSE (state.hot) << ms << " ms into a passage peaking at " << passage.peak;
                    ASSERT_EQ (state.engage, 0.0);
                    ASSERT_EQ (state.rideDb, 0.0);
                    ASSERT_EQ (state.transientDb, 0.0);
                    if (flavour == KlevClipper::modern)
                    {
                        for (int i = 0; i < chunk; ++i)
                            ASSERT_EQ (buffer.getSample (0, i), driven.getSample (0, i)) << ms << " ms, sample " << i;
                    }
                }
            }
            if (hotPassage)
                lastHotPeak = passage.peak;
        }
        // Guards against a test that checks nothing. Without their first chunks the three hot
        // passages give 14 + 11 + 5 = 30 checks per flavour; VINTAGE, the slowest to release,
        // still gives about 60 released ones.
        EXPECT_GT (hotChunks, 25);
        EXPECT_GT (releasedChunks, 40);
    }
}

// Hot programme, drive moving between chunks and per-sample gains now and then, cut into chunks of
// many lengths: the clipper must give what its definition gives.
TEST (KlevClipper, MatchesItsDefinitionOnProgramme)
{
    const struct { int flavour; double fs; double scale; } cases[] {
        { 0, rate8x, 1.0 }, { 1, rate8x, 1.0 }, { 2, rate8x, 1.0 },
        { 0, 8.0 * 44100.0, 1.3 }, { 1, 8.0 * 44100.0, 0.8 }, { 2, 8.0 * 44100.0, 1.3 } };
    // Seven lengths, nine drives and a gain line every fifth chunk share no common factor, so
    // their pairings keep shifting. Lengths of 1 and 256 are shorter than a ride tick, so some
    // chunks contain no tick.
    const int chunks[] { 256, 4096, 1, 777, 256, 256, 3000 };
    const float drives[] { 0.0f, 3.0f, 3.0f, 7.5f, 7.5f, 18.0f, 1.0f, 1.0f, 12.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << flavourNames[c.flavour] << " at " << c.fs);
        const int n = (int) (0.5 * c.fs);
        const std::vector<std::vector<double>> input { programme (n, c.fs, 1, c.scale), programme (n, c.fs, 2, 0.9 * c.scale) };
        auto actual = bufferOf (input), expected = bufferOf (input);

        KlevClipper clipper;
        DefinedClipper reference;
        clipper.prepare (2, c.fs);
        reference.prepare (2, c.fs);
        clipper.setFlavourAndDrive (c.flavour, 2.0f);
        reference.setFlavourAndDrive (c.flavour, 2.0f);
        clipper.snapDrive();
        reference.snapDrive();

        std::vector<double> gains;
        float lastDrive = 2.0f;
        std::uint64_t clippedSoFar = 0;
        double maxRideDb = 0.0, maxRiseDb = 0.0, maxTransientDb = 0.0;
        for (int start = 0, k = 0; start < n; ++k)
        {
            const int length = std::min (chunks[k % 7], n - start);
            const float drive = drives[k % 9];
            // A view into the whole buffer, not a copy: the clipper writes its result straight
            // into the full signal that is compared at the end.
            juce::AudioBuffer<double> a (actual.getArrayOfWritePointers(), 2, start, length);
            juce::AudioBuffer<double> e (expected.getArrayOfWritePointers(), 2, start, length);

            // Every fifth chunk carries the drive as a per-sample line, as while Drive is dragged.
            if (k % 5 == 4)
            {
                gains.resize ((size_t) length);
                // The line runs from the last chunk's drive to the new one and arrives on its
                // final sample, so the next chunk joins without a jump.
                const double g0 = definedDriveGain (lastDrive), g1 = definedDriveGain (drive);
                for (int i = 0; i < length; ++i)
                    gains[(size_t) i] = g0 + (i + 1.0) / length * (g1 - g0);
                // The new drive is set and snapped before the line is used, leaving the resting
                // gain at the line's end. Without the snap a ramp would still be under way when
                // the following chunk goes back to the clipper's own drive.
                clipper.setFlavourAndDrive (c.flavour, drive);
                clipper.snapDrive();
                clipper.process (a, -1, length, gains.data());
                reference.setFlavourAndDrive (c.flavour, drive);
                reference.snapDrive();
                reference.process (e, {}, length, gains.data());
            }
            else
            {
                clipper.setFlavourAndDrive (c.flavour, drive);
                clipper.process (a, -1, length, nullptr);
                reference.setFlavourAndDrive (c.flavour, drive);
                reference.process (e, {}, length, nullptr);
            }

            const auto& stats = clipper.getBlockStats();
            ASSERT_EQ (stats.clippedSamples, reference.clipped) << "chunk " << k;
            ASSERT_EQ (stats.clippedPerChannel, reference.perChannel) << "chunk " << k;
            ASSERT_EQ (stats.totalSamples, reference.total);
            ASSERT_NEAR (stats.peakIn, reference.peakIn, 1e-9) << "chunk " << k;
            clippedSoFar += stats.clippedSamples;
            for (int ch = 0; ch < 2; ++ch)
            {
                // Read at chunk ends only, so these maxima may miss a higher value in between;
                // they merely have to show that each detector moved.
                maxRideDb = std::max (maxRideDb, clipper.getChannelState (ch).rideDb);
                maxRiseDb = std::max (maxRiseDb, clipper.getChannelState (ch).riseDb);
                maxTransientDb = std::max (maxTransientDb, clipper.getChannelState (ch).transientDb);
            }
            lastDrive = drive;
            start += length;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1e-9) << "channel " << ch << " sample " << i;

        // The programme really exercised the attenuation: it clipped, the ride and the rise
        // detector moved, and edges dipped.
        EXPECT_GT (clippedSoFar, 0u);
        EXPECT_GT (maxRideDb, 0.5);
        EXPECT_GT (maxRiseDb, 0.0);
        EXPECT_GT (maxTransientDb, 0.0);
    }
}

// Where the blocks fall must not matter: every channel carries its whole state across a block
// boundary, including the level one sample back when a block stayed below the engage level. A
// slow sine that just reaches -3 dBFS engages with gentle slopes, so that level shows.
TEST (KlevClipper, BlockBoundariesChangeNothing)
{
    constexpr int n = 40000;
    std::vector<double> slow (n);
    // When this sine crosses the engage level it rises by only 0.0022 dB per sample, which gives
    // MODERN a dip of about 0.04 dB. A clipper that lost the last level at a block boundary would
    // see silence before it and dip by the full 3 dB.
    for (int i = 0; i < n; ++i)
        slow[(size_t) i] = 0.74 * std::sin (2.0 * pi * 50.0 * i / rate8x);
    const std::vector<std::vector<double>> input { slow, programme (n, rate8x, 8, 1.1) };

    // Blocks of one sample put a boundary at each place there is. 3 does not divide 40000, so that
    // run also ends with a shorter block.
    for (int flavour = 0; flavour < 3; ++flavour)
        for (const int chunk : { 1, 3, 64, 1000 })
        {
            SCOPED_TRACE (testing::Message() << flavourNames[flavour] << " in blocks of " << chunk);
            auto whole = preparedClipper (2, rate8x, flavour, 0.0f);
            auto split = preparedClipper (2, rate8x, flavour, 0.0f);
            auto expected = bufferOf (input), actual = bufferOf (input);
            whole.process (expected, -1, n, nullptr);
            for (int start = 0; start < n; start += chunk)
            {
                const int length = std::min (chunk, n - start);
                juce::AudioBuffer<double> part (actual.getArrayOfWritePointers(), 2, start, length);
                split.process (part, -1, length, nullptr);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1e-12) << ch << " " << i;
        }
}

// The hot channels of a block are processed together; each must come out exactly as it does on its
// own, whichever channels are hot beside it and whether or not the drive moves. Channel k of the
// programme is k / 8 of a second ahead and at its own level, so channels turn hot and cold at
// different samples, and one of the layouts skips a channel.
TEST (KlevClipper, EveryChannelGivesTheBitsItGivesAlone)
{
    constexpr int n = 60000;
    constexpr int chunks[] { 4096, 512, 1000, 37, 4096, 3000 };
    for (const int channels : { 2, 3, 5, 8 })
        for (int flavour = 0; flavour < 3; ++flavour)
        {
            SCOPED_TRACE (testing::Message() << flavourNames[flavour] << ", " << channels << " channels");
            std::vector<std::vector<double>> input;
            for (int ch = 0; ch < channels; ++ch)
            {
                // Cutting off the first 6000 x ch samples starts channel ch that much later in its
                // programme, 15.6 ms per channel at this rate, and each has a seed and level of
                // its own.
                auto x = programme (n + 6000 * ch, rate8x, 20u + (unsigned) ch, 0.7 + 0.15 * ch);
                input.emplace_back (x.begin() + 6000 * ch, x.end());
            }
            // The five-channel layout leaves out its middle channel, so channels 3 and 4 use
            // states 2 and 3.
            const int skip = channels == 5 ? 2 : -1;

            auto together = preparedClipper (channels, rate8x, flavour, 2.0f);
            // Copies of one prepared clipper, each with a state of its own, so the separate runs
            // cannot influence one another.
            std::vector<KlevClipper> alone ((size_t) channels, preparedClipper (1, rate8x, flavour, 2.0f));
            auto actual = bufferOf (input), expected = bufferOf (input);
            std::vector<double> gains;
            for (int start = 0, k = 0; start < n; ++k)
            {
                const int length = std::min (chunks[k % 6], n - start);
                const float drive = (float) (k % 4) * 3.0f;
                const double* line = nullptr;
                together.setFlavourAndDrive (flavour, drive);
                for (auto& clipper : alone)
                    clipper.setFlavourAndDrive (flavour, drive);
                if (k % 5 == 3)
                {
                    gains.assign ((size_t) length, 0.0);
                    // Starts at the drive gain and grows to nearly one and a half times it, so the
                    // gain moves within the chunk for both sides.
                    for (int i = 0; i < length; ++i)
                        gains[(size_t) i] = KlevClipper::driveGain (drive) * (1.0 + 0.5 * i / length);
                    line = gains.data();
                    together.snapDrive();
                    for (auto& clipper : alone)
                        clipper.snapDrive();
                }

                juce::AudioBuffer<double> a (actual.getArrayOfWritePointers(), channels, start, length);
                together.process (a, skip, length, line);

                std::uint64_t clipped = 0;
                double peak = 0.0;
                for (int ch = 0, index = 0; ch < channels; ++ch)
                {
                    if (ch == skip)
                        continue;
                    auto& own = alone[(size_t) index];
                    // The pointer array is offset by ch, which makes a one-channel view on that
                    // channel of the full buffer.
                    juce::AudioBuffer<double> e (expected.getArrayOfWritePointers() + ch, 1, start, length);
                    own.process (e, -1, length, line);
                    clipped += own.getBlockStats().clippedSamples;
                    peak = std::max (peak, own.getBlockStats().peakIn);
                    ASSERT_EQ (together.getBlockStats().clippedPerChannel[(size_t) index], own.getBlockStats().clippedSamples);
                    ++index;
                }
                // The joint block's count is the sum over its channels and its peak their largest.
                // Exact equality is fair because each channel should take the same arithmetic path
                // in both runs.
                ASSERT_EQ (together.getBlockStats().clippedSamples, clipped) << "chunk " << k;
                ASSERT_EQ (together.getBlockStats().peakIn, peak) << "chunk " << k;
                start += length;
            }

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
}

TEST (KlevClipper, DriveRampCoversEveryChangeInTwentyMillisecondsOnEveryChannel)
{
    // x is small enough to stay cold at every drive, so MODERN gives g x exactly.
    constexpr double x = 0.05;
    // 7680 samples. The gain moves before it is applied, so a ramp that starts at sample 0 arrives
    // at sample 7679.
    const double rampSamples = 0.02 * rate8x;
    // A changeAt of -1 means no second change. The others are multiples of the 256-sample chunk,
    // since a new drive is set only at chunk starts. In the third case the change at 2560 meets a
    // ramp one third done, at a gain of about 1.332, and the new ramp ends near sample 10240.
    const struct { float from, to; int changeAt; float then; } cases[] {
        { 0.0f, 6.0f, -1, 0.0f }, { 6.0f, 0.0f, -1, 0.0f }, { 0.0f, 6.0f, 2560, 12.0f }, { 12.0f, 3.0f, 4096, 9.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << ", then " << c.then << " at " << c.changeAt);
        auto clipper = preparedClipper (2, rate8x, KlevClipper::modern, c.from);
        constexpr int n = 16384, chunk = 256;
        juce::AudioBuffer<double> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            std::fill (buffer.getWritePointer (ch), buffer.getWritePointer (ch) + n, x);

        for (int start = 0; start < n; start += chunk)
        {
            const auto drive = (c.changeAt >= 0 && start >= c.changeAt) ? c.then : c.to;
            clipper.setFlavourAndDrive (KlevClipper::modern, drive);   // every chunk, as the road does
            juce::AudioBuffer<double> part (buffer.getArrayOfWritePointers(), 2, start, chunk);
            clipper.process (part, -1, chunk, nullptr);
        }

        // The gain at sample i, with the ramp's own law: each change starts from where the gain
        // stands and takes 20 ms of samples.
        double g = definedDriveGain (c.from), target = definedDriveGain (c.to);
        double step = std::abs (target - g) / rampSamples;
        int reachedAt = -1;
        for (int i = 0; i < n; ++i)
        {
            // Restarts the expected ramp from the gain reached so far and forgets an earlier
            // arrival, so the time is measured from the last change.
            if (i == c.changeAt)
            {
                target = definedDriveGain (c.then);
                step = std::abs (target - g) / rampSamples;
                reachedAt = -1;
            }
            g = target > g ? std::min (target, g + step) : std::max (target, g - step);
            const double y = buffer.getSample (0, i) / x;
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
            ASSERT_NEAR (y, g, 1e-12) << i;
            if (reachedAt < 0 && std::abs (y - target) < 1e-12)
                reachedAt = i;
        }
        const int lastChange = c.changeAt >= 0 ? c.changeAt : 0;
        // The 1 added turns an index into a count of samples. The tolerance of one sample covers
        // rounding in the step, which can put the arrival one sample early or late.
        EXPECT_NEAR (reachedAt - lastChange + 1, rampSamples, 1.0);
        // Exact, because the ramp ends on the target itself and not on a sum of steps near it.
        EXPECT_EQ (buffer.getSample (0, n - 1), target * x);
        EXPECT_EQ (clipper.getCurrentGain(), target);
    }
}

TEST (KlevClipper, SnapDriveAndGainLinesReplaceTheRamp)
{
    constexpr double x = 0.05;
    constexpr int n = 64;
    auto clipper = preparedClipper (1, rate8x, KlevClipper::modern, 0.0f);

    clipper.setFlavourAndDrive (KlevClipper::modern, 6.0f);
    clipper.snapDrive();
    EXPECT_EQ (clipper.getCurrentGain(), definedDriveGain (6.0f));
    juce::AudioBuffer<double> buffer (1, n);
    std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + n, x);
    clipper.process (buffer, -1, n, nullptr);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (buffer.getSample (0, i), definedDriveGain (6.0f) * x) << i;

    // A gain line is followed sample by sample and leaves the drive at rest where it was.
    std::vector<double> gains (n);
    // Gains from 1 to 7.3 on an input of 0.05 stay at 0.365 at most, below the engage level, so
    // the output is the plain product.
    for (int i = 0; i < n; ++i)
        gains[(size_t) i] = 1.0 + 0.1 * i;
    std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + n, x);
    clipper.process (buffer, -1, n, gains.data());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (buffer.getSample (0, i), gains[(size_t) i] * x) << i;
    EXPECT_EQ (clipper.getCurrentGain(), definedDriveGain (6.0f));
}

TEST (KlevClipper, FlavourChangeRestartsEveryChannelWithoutAllocating)
{
    constexpr int n = 20000;
    // Two different sets of programme: state carried over from the first would show up in the
    // second.
    const std::vector<std::vector<double>> first { programme (n, rate8x, 3, 1.2), programme (n, rate8x, 4, 1.2) };
    const std::vector<std::vector<double>> second { programme (n, rate8x, 5, 1.2), programme (n, rate8x, 6, 1.2) };

    const int changes[][2] { { 1, 0 }, { 0, 2 }, { 2, 1 }, { 1, 2 } };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (testing::Message() << flavourNames[change[0]] << " to " << flavourNames[change[1]]);
        auto clipper = preparedClipper (2, rate8x, change[0], 4.0f);
        auto a = bufferOf (first);
        clipper.process (a, -1, n, nullptr);

        auto b = bufferOf (second);
        auto allocations = allocationsOnThisThread();
        // The count brackets this single call. Clearing the channels and fitting their rings to
        // another flavour's length has to manage with memory reserved earlier.
        clipper.setFlavourAndDrive (change[1], 4.0f);
        allocations = allocationsOnThisThread() - allocations;
        const auto& state = clipper.getChannelState (1);
        EXPECT_EQ (state.rideDb, 0.0);
        EXPECT_EQ (state.envelope, 0.0);
        EXPECT_EQ (state.postY1, 0.0);
        EXPECT_EQ (state.preY1, 0.0);
        EXPECT_EQ (state.sampleCounter, 0);
        EXPECT_EQ (allocations, 0);
        clipper.process (b, -1, n, nullptr);

        // Prepared directly in the new flavour at the same drive. Both gains are at rest, so
        // leftover channel state is the only thing that could make the outputs differ.
        auto fresh = preparedClipper (2, rate8x, change[1], 4.0f);
        auto expected = bufferOf (second);
        fresh.process (expected, -1, n, nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (b.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
        EXPECT_EQ (clipper.getFlavour(), change[1]);
    }

    // The same flavour again is no change: the states carry on.
    auto split = preparedClipper (1, rate8x, KlevClipper::sharp, 4.0f);
    auto whole = preparedClipper (1, rate8x, KlevClipper::sharp, 4.0f);
    auto joined = bufferOf ({ first[0] });
    whole.process (joined, -1, n, nullptr);
    auto parts = bufferOf ({ first[0] });
    // Two views on one buffer, each half of it, with the repeated setting made between them. Any
    // restart would break the match with the undivided run.
    juce::AudioBuffer<double> head (parts.getArrayOfWritePointers(), 1, 0, n / 2);
    juce::AudioBuffer<double> tail (parts.getArrayOfWritePointers(), 1, n / 2, n - n / 2);
    split.process (head, -1, n / 2, nullptr);
    split.setFlavourAndDrive (KlevClipper::sharp, 4.0f);
    split.process (tail, -1, n - n / 2, nullptr);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (parts.getSample (0, i), joined.getSample (0, i)) << i;

    // Out-of-range flavours are clamped.
    split.setFlavourAndDrive (-4, 0.0f);
    EXPECT_EQ (split.getFlavour(), KlevClipper::vintage);
    split.setFlavourAndDrive (9, 0.0f);
    EXPECT_EQ (split.getFlavour(), KlevClipper::sharp);
}

TEST (KlevClipper, ResetClearsTheChannelsButKeepsTheDriveAndTheStatistics)
{
    constexpr int n = 30000;
    const auto input = programme (n, rate8x, 7, 1.4);

    for (int flavour = 0; flavour < 3; ++flavour)
    {
        SCOPED_TRACE (flavourNames[flavour]);
        auto clipper = preparedClipper (1, rate8x, flavour, 6.0f);
        auto warm = bufferOf ({ input });
        clipper.process (warm, -1, n, nullptr);
        // Taken as a copy, so it can be compared with what the clipper reports after the reset.
        const auto stats = clipper.getBlockStats();
        ASSERT_GT (stats.clippedSamples, 0u);

        // No block follows before the reset, so the gain still stands at 6 dB while the target is
        // already at 9 dB. That separates keeping the current gain from jumping to the target.
        clipper.setFlavourAndDrive (flavour, 9.0f);   // a ramp under way
        const auto gainBefore = clipper.getCurrentGain();
        clipper.reset();

        const auto& s = clipper.getChannelState (0);
        EXPECT_EQ (s.rideDb, 0.0);
        EXPECT_EQ (s.rideVelocity, 0.0);
        EXPECT_EQ (s.transientDb, 0.0);
        EXPECT_EQ (s.envelope, 0.0);
        EXPECT_FALSE (s.hot);
        EXPECT_EQ (s.heldLevel, 0.0);
        EXPECT_EQ (s.engage, 0.0);
        EXPECT_EQ (s.previousLevel, 0.0);
        EXPECT_EQ (s.ringCount, 0);
        EXPECT_EQ (s.sampleCounter, 0);
        // The ring is zeroed but keeps its length for the flavour: 40 ms for VINTAGE is 15360
        // samples.
        EXPECT_EQ ((double) s.ring.size(), std::trunc (table[flavour].ringMs / 1000.0 * rate8x));
        EXPECT_TRUE (std::all_of (s.ring.begin(), s.ring.end(), [] (double v) { return v == 0.0; }));
        EXPECT_EQ (s.postX1 + s.postX2 + s.postY1 + s.postY2 + s.preX1 + s.preX2 + s.preY1 + s.preY2, 0.0);

        EXPECT_EQ (clipper.getCurrentGain(), gainBefore);
        EXPECT_EQ (clipper.getTargetGain(), definedDriveGain (9.0f));
        EXPECT_EQ (clipper.getBlockStats().clippedSamples, stats.clippedSamples);
        EXPECT_EQ (clipper.getBlockStats().peakIn, stats.peakIn);

        // From there it plays as a clipper that never heard the first pass.
        clipper.snapDrive();
        // This one starts at 9 dB at rest. The cleared clipper was still at the beginning of its
        // ramp, which is why it is snapped before the two are compared.
        auto fresh = preparedClipper (1, rate8x, flavour, 9.0f);
        auto a = bufferOf ({ input }), b = bufferOf ({ input });
        clipper.process (a, -1, n, nullptr);
        fresh.process (b, -1, n, nullptr);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    }
}

// State i belongs to the i-th channel that is neither skipped nor LFE; those channels, and any
// beyond the prepared states, pass untouched.
TEST (KlevClipper, EveryLfeChannelPassesUntouchedAndFullRangeChannelsKeepTheirStates)
{
    auto twoLfe = juce::AudioChannelSet::create9point1point6();
    // One full-range channel goes and a second LFE comes in, which keeps the count at 16 and
    // leaves 14 channels to process.
    twoLfe.removeChannel (juce::AudioChannelSet::wideRight);
    twoLfe.addChannel (juce::AudioChannelSet::LFE2);
    ASSERT_EQ (twoLfe.size(), 16);
    const auto oneLfe = juce::AudioChannelSet::create9point1point6();

    // In the two 9.1.6 layouts the skip index names a channel that is also listed as LFE, and it
    // must be left out only once. In the last case channel 2 is LFE and three states serve
    // channels 0, 1 and 3, so channel 4 passes for lack of a state.
    const struct { const char* name; int channels; int skip; std::vector<int> lfe; int states; } cases[] {
        { "3 channels, skip 1", 3, 1, {}, 2 },
        { "9.1.6", 16, oneLfe.getChannelIndexForType (juce::AudioChannelSet::LFE),
          { oneLfe.getChannelIndexForType (juce::AudioChannelSet::LFE) }, 15 },
        { "9.1.6 with LFE 2", 16, twoLfe.getChannelIndexForType (juce::AudioChannelSet::LFE),
          { twoLfe.getChannelIndexForType (juce::AudioChannelSet::LFE), twoLfe.getChannelIndexForType (juce::AudioChannelSet::LFE2) }, 14 },
        { "fewer states than channels", 5, -1, { 2 }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int n = 6000;
        std::vector<std::vector<double>> input;
        for (int ch = 0; ch < c.channels; ++ch)
            input.push_back (programme (n, rate8x, 10u + (unsigned) ch, 0.9 + 0.05 * ch));
        auto actual = bufferOf (input), expected = bufferOf (input);

        KlevClipper clipper;
        clipper.prepare (c.states, rate8x);
        clipper.setLfeChannels (c.lfe);
        clipper.setFlavourAndDrive (KlevClipper::vintage, 5.0f);
        clipper.snapDrive();
        clipper.process (actual, c.skip, n, nullptr);

        // The reference takes a single list, so the skip index joins the LFE channels. A -1 among
        // them matches no channel.
        auto skipped = c.lfe;
        skipped.push_back (c.skip);
        DefinedClipper reference;
        reference.prepare (c.states, rate8x);
        reference.setFlavourAndDrive (KlevClipper::vintage, 5.0f);
        reference.snapDrive();
        reference.process (expected, skipped, n, nullptr);

        int processed = 0;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // The same rule as the clipper's, counted separately: listed channels pass, and so do
            // those that come after the last state is taken. Passing is compared bit for bit.
            const bool passes = std::find (skipped.begin(), skipped.end(), ch) != skipped.end() || processed >= c.states;
            for (int i = 0; i < n; ++i)
            {
                if (passes)
                    ASSERT_EQ (actual.getSample (ch, i), input[(size_t) ch][(size_t) i]) << "channel " << ch;
                else
                    ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1e-9) << "channel " << ch;
            }
            processed += passes ? 0 : 1;
        }
        EXPECT_EQ (processed, c.states);
        EXPECT_EQ (clipper.getBlockStats().clippedPerChannel, reference.perChannel);
        EXPECT_EQ (clipper.getBlockStats().totalSamples, (std::uint64_t) (n * c.states));
    }
}

TEST (KlevClipper, SampleCountIsClampedAndAnUnpreparedLayoutPassesEverything)
{
    // A negative count means the whole buffer, a count beyond its end is cut to its length, and 0
    // processes nothing.
    const struct { int requested, processed; } cases[] { { -1, 1000 }, { 5000, 1000 }, { 300, 300 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        auto clipper = preparedClipper (1, rate8x, KlevClipper::modern, 12.0f);
        juce::AudioBuffer<double> buffer (1, 1000);
        std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + 1000, 0.5);
        clipper.process (buffer, -1, c.requested, nullptr);
        EXPECT_EQ (clipper.getBlockStats().blockSamples, c.processed) << c.requested;
        EXPECT_EQ (clipper.getBlockStats().totalSamples, (std::uint64_t) c.processed);
        // At 12 dB a sample of 0.5 is driven to about 2 and cannot come out as 0.5 again.
        // Unchanged samples therefore mark exactly where processing stopped, and the comparison
        // fails on either side of it.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (0, i) == 0.5, i >= c.processed) << c.requested << " " << i;
    }

    KlevClipper none;
    // A negative channel count is taken as none. The levels of 1.5 lie above the ceiling, so a
    // channel processed by mistake could not keep its value.
    none.prepare (-2, rate8x);
    EXPECT_EQ (none.getNumChannels(), 0);
    juce::AudioBuffer<double> buffer (2, 100);
    std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + 100, 1.5);
    std::fill (buffer.getWritePointer (1), buffer.getWritePointer (1) + 100, -1.5);
    none.process (buffer, -1, 100, nullptr);
    EXPECT_EQ (buffer.getSample (0, 50), 1.5);
    EXPECT_EQ (buffer.getSample (1, 50), -1.5);
    EXPECT_EQ (none.getBlockStats().totalSamples, 0u);
    EXPECT_TRUE (none.getBlockStats().clippedPerChannel.empty());
}

TEST (KlevClipper, ProcessingNeverAllocatesAfterPreparation)
{
    constexpr int n = 4096;
    // Six states for seven channels with one left out, so each of the other six is processed.
    auto clipper = preparedClipper (6, rate8x, KlevClipper::modern, 3.0f);
    clipper.setLfeChannels ({ 3 });
    std::vector<std::vector<double>> input;
    for (int ch = 0; ch < 7; ++ch)
        input.push_back (programme (n, rate8x, 20u + (unsigned) ch, 1.2));
    auto buffer = bufferOf (input);
    std::vector<double> gains (n, 2.0);

    // Taken after the buffers and gains exist, so their memory does not count towards the loop.
    const auto before = allocationsOnThisThread();
    for (int k = 0; k < 12; ++k)
    {
        // The flavour changes on each pass, so restarts are counted along with plain processing,
        // gain lines and one explicit reset. The buffer is not refilled; each pass works on the
        // output of the one before.
        clipper.setFlavourAndDrive (k % 3, (float) (k % 4) * 4.0f);
        if (k % 4 == 3)
        {
            clipper.snapDrive();
            clipper.process (buffer, 3, n, gains.data());
        }
        else
        {
            clipper.process (buffer, 3, n, nullptr);
        }
        if (k == 7)
            clipper.reset();
    }
    EXPECT_EQ (allocationsOnThisThread(), before);
}
