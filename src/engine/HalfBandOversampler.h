#pragma once

// The 8x up and down sampler of the signal road. This first version holds no filters yet: it
// only states the latency of the cascade that the processor reports to the host.
class HalfBandOversampler
{
public:
    static constexpr int factor = 8;

    // Round-trip delay of the up and down cascade, in base-rate samples.
    int getLatencySamples() const noexcept { return 3; }
};
