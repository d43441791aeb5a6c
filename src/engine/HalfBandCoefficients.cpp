#include "engine/HalfBandCoefficients.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The audio band every stage keeps, as a fraction of the base sample rate (20 kHz at 48 kHz).
// Its images on the way up start at the base rate minus this edge, so the narrowest transition of
// the cascade, the first stage's, is 20..28 kHz at 96 kHz.
constexpr double passbandEdge = 20.0 / 48.0;

constexpr int gridPointsPerUnknown = 64;
constexpr int maxExchanges = 40;
constexpr double convergedSpread = 1.0e-7;   // relative spread of the error peaks at the optimum

constexpr double pi = 3.14159265358979323846;

// Gaussian elimination with partial pivoting on a row-major n x n system; b becomes the solution.
bool solveInPlace (std::vector<double>& a, std::vector<double>& b, int n)
{
    for (int col = 0; col < n; ++col)
    {
        auto pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::abs (a[(size_t) (row * n + col)]) > std::abs (a[(size_t) (pivot * n + col)]))
                pivot = row;

        if (a[(size_t) (pivot * n + col)] == 0.0)
            return false;

        if (pivot != col)
        {
            for (int k = 0; k < n; ++k)
                std::swap (a[(size_t) (pivot * n + k)], a[(size_t) (col * n + k)]);
            std::swap (b[(size_t) pivot], b[(size_t) col]);
        }

        for (int row = col + 1; row < n; ++row)
        {
            const auto f = a[(size_t) (row * n + col)] / a[(size_t) (col * n + col)];
            for (int k = col; k < n; ++k)
                a[(size_t) (row * n + k)] -= f * a[(size_t) (col * n + k)];
            b[(size_t) row] -= f * b[(size_t) col];
        }
    }

    for (int row = n - 1; row >= 0; --row)
    {
        auto s = b[(size_t) row];
        for (int k = row + 1; k < n; ++k)
            s -= a[(size_t) (row * n + k)] * b[(size_t) k];
        b[(size_t) row] = s / a[(size_t) (row * n + row)];
    }
    return true;
}

// A half-band of 4K + 1 taps has 0.5 at its centre, zeros at the other even offsets and K distinct
// taps a_j at the odd offsets +-(2j - 1). Its zero-phase response is
//     H(w) = 1/2 + 2 sum_j a_j cos ((2j - 1) w),   with   H(pi - w) = 1 - H(w),
// so the stopband error is the passband error mirrored and a minimax fit of the passband alone is a
// minimax design of both bands. Holding DC at exactly one (sum_j a_j = 1/4) through
// a_K = 1/4 - sum_{j<K} a_j leaves K - 1 free taps and an error that vanishes at DC; those are
// fitted by Remez exchange over (0, passband]. The equiripple fit gains about 6 dB of rejection
// over a Kaiser window of the same length.
std::vector<double> designHalfBand (int numTaps, double passbandRadians)
{
    const auto numOdd = (numTaps - 1) / 4;
    const auto numFree = numOdd - 1;
    const auto numReference = numFree + 1;
    const auto gridSize = gridPointsPerUnknown * numOdd;

    // E(w) = sum_j a_j basis_j (w) - target (w) over the free taps.
    std::vector<double> basis ((size_t) (gridSize * numFree));
    std::vector<double> target ((size_t) gridSize);
    for (int g = 0; g < gridSize; ++g)
    {
        const auto w = passbandRadians * (g + 1) / gridSize;
        const auto last = std::cos ((2 * numOdd - 1) * w);
        for (int j = 0; j < numFree; ++j)
            basis[(size_t) (g * numFree + j)] = 2.0 * (std::cos ((2 * j + 1) * w) - last);
        target[(size_t) g] = 0.5 * (1.0 - last);
    }

    std::vector<int> reference ((size_t) numReference);
    for (int i = 0; i < numReference; ++i)
        reference[(size_t) i] = (int) std::lround ((double) (gridSize - 1) * (i + 1) / numReference);

    std::vector<double> system ((size_t) (numReference * numReference));
    std::vector<double> solution ((size_t) numReference);
    std::vector<double> error ((size_t) gridSize);
    std::vector<double> best ((size_t) numFree, 0.0);
    auto bestPeak = HUGE_VAL;
    std::vector<int> peaks;
    peaks.reserve ((size_t) gridSize);

    for (int exchange = 0; exchange < maxExchanges; ++exchange)
    {
        // Equal and alternating error at the reference points: sum_j a_j basis_j - (-1)^i d = target.
        for (int i = 0; i < numReference; ++i)
        {
            const auto g = reference[(size_t) i];
            for (int j = 0; j < numFree; ++j)
                system[(size_t) (i * numReference + j)] = basis[(size_t) (g * numFree + j)];
            system[(size_t) (i * numReference + numFree)] = (i % 2 == 0) ? -1.0 : 1.0;
            solution[(size_t) i] = target[(size_t) g];
        }
        if (! solveInPlace (system, solution, numReference))
            break;

        auto peak = 0.0;
        for (int g = 0; g < gridSize; ++g)
        {
            auto e = -target[(size_t) g];
            for (int j = 0; j < numFree; ++j)
                e += solution[(size_t) j] * basis[(size_t) (g * numFree + j)];
            error[(size_t) g] = e;
            peak = std::max (peak, std::abs (e));
        }
        if (peak < bestPeak)
        {
            bestPeak = peak;
            std::copy (solution.begin(), solution.begin() + numFree, best.begin());
        }

        // The new reference: the local extrema of the error, one per sign change, the larger of
        // neighbours of one sign kept, surplus dropped from whichever end is smaller.
        peaks.clear();
        for (int g = 0; g < gridSize; ++g)
        {
            const auto e = error[(size_t) g];
            const auto notBelow = (g == 0 || e >= error[(size_t) (g - 1)]) && (g == gridSize - 1 || e >= error[(size_t) (g + 1)]);
            const auto notAbove = (g == 0 || e <= error[(size_t) (g - 1)]) && (g == gridSize - 1 || e <= error[(size_t) (g + 1)]);
            if (! ((notBelow && e > 0.0) || (notAbove && e < 0.0)))
                continue;

            if (! peaks.empty() && (error[(size_t) peaks.back()] > 0.0) == (e > 0.0))
            {
                if (std::abs (e) > std::abs (error[(size_t) peaks.back()]))
                    peaks.back() = g;
            }
            else
            {
                peaks.push_back (g);
            }
        }
        while ((int) peaks.size() > numReference)
        {
            if (std::abs (error[(size_t) peaks.front()]) < std::abs (error[(size_t) peaks.back()]))
                peaks.erase (peaks.begin());
            else
                peaks.pop_back();
        }
        if ((int) peaks.size() < numReference)
            break;

        auto smallest = HUGE_VAL, largest = 0.0;
        for (auto g : peaks)
        {
            smallest = std::min (smallest, std::abs (error[(size_t) g]));
            largest = std::max (largest, std::abs (error[(size_t) g]));
        }
        reference.assign (peaks.begin(), peaks.end());
        if (largest - smallest <= convergedSpread * largest)
            break;
    }

    std::vector<double> taps ((size_t) numTaps, 0.0);
    const auto centre = (numTaps - 1) / 2;
    taps[(size_t) centre] = 0.5;

    auto freeSum = 0.0;
    for (int j = 0; j < numOdd; ++j)
    {
        const auto a = (j < numFree) ? best[(size_t) j] : 0.25 - freeSum;
        freeSum += a;
        taps[(size_t) (centre - (2 * j + 1))] = a;
        taps[(size_t) (centre + (2 * j + 1))] = a;
    }
    return taps;
}
} // namespace

const std::array<double, HalfBandOversampler::numCoefficients>& halfBandCoefficients()
{
    static const auto table = []
    {
        std::array<double, HalfBandOversampler::numCoefficients> c {};
        size_t offset = 0;
        auto stageRate = 1.0;   // in base rates

        for (const auto numTaps : HalfBandOversampler::stageTaps)
        {
            stageRate *= 2.0;
            const auto taps = designHalfBand (numTaps, 2.0 * pi * passbandEdge / stageRate);
            std::copy (taps.begin(), taps.end(), c.begin() + (std::ptrdiff_t) offset);
            offset += taps.size();
        }
        return c;
    }();

    return table;
}
