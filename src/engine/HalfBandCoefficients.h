#pragma once

#include "engine/HalfBandOversampler.h"

#include <array>

// The three linear-phase half-band low-pass filters of the 8x cascade, base-rate side first, laid
// out as HalfBandOversampler::setCoefficients reads them (65, then 49, then 33 taps).
//
// Every stage passes everything up to 20/48 of the base rate (20 kHz at 48 kHz) and stops the
// mirror of that band about its own half-band point, which is where the images of the audio band
// land on the way up and what would alias into it on the way down. The taps are equiripple over
// those bands with the DC gain held at exactly one, so a constant stays a constant on every 8x
// sample. Designed once, on first use; later calls return the same table.
const std::array<double, HalfBandOversampler::numCoefficients>& halfBandCoefficients();
