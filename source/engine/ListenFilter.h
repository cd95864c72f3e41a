#pragma once

#include "BandFilter.h"

#include <array>

// Band listen state: two identical sections per channel that play one band's region alone,
// faded in and out per chunk.
struct ListenFilter
{
    // What the listened band asks for; read from its parameters once per chunk.
    struct Band
    {
        float freq = 1000.0f;
        float q = 0.707f;
        int type = 0;
    };

    std::array<std::array<BiquadSection, 2>, 2> sections {};
    float freq = 1000.0f;
    float q = 2.0f;
    int shape = -1;
    float fade = 0.0f;

    static constexpr float fadeStepPerChunk = 0.03f;

    void resetToIdentity() noexcept;
    void clearState() noexcept;

    // One chunk at the host rate, in place. `band` is null when nothing is listened to.
    void process (float* const* channels, int numChannels, int numSamples,
                  const Band* band, double hostSampleRate) noexcept;

    // One section's design for a shape, frequency and Q at a rate.
    static BiquadCoefficients design (int shape, double freq, double q, double rate) noexcept;
};
