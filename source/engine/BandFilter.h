#pragma once

#include "SectionKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// Band filter design and the per-band biquad cascades. Design, coefficients and states are
// double precision: single precision gives audibly wrong low-frequency responses at
// oversampled rates.

constexpr int maxSectionsPerBand = 8;

// One section's design, not normalised (a0 is not always 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

// Number of second-order sections a band of this shape and slope index uses (1..8).
int bandSectionCount (int shape, int slopeIndex) noexcept;

// The one design routine shared by the engine and the response graph. Clamps its inputs itself
// (frequency 10 Hz..0.475 x rate, Q 0.1..40, slope and section indices) and never returns a
// non-finite coefficient, whatever the arguments.
BiquadCoefficients designBandSection (int shape, double frequency, double gainDb, double q,
                                      int slopeIndex, int sectionIndex, double sampleRate) noexcept;

// A second-order Butterworth-style section with damping u (= 1 / Q): high-pass or low-pass.
BiquadCoefficients designButterworthSection (bool highPass, double frequency, double sampleRate, double u) noexcept;

// The damping 1 / 0.707 (in float, not the square root of 2) of the listen and detector sections.
constexpr double damping707 = 1.4144272;

// Proportional Q: a Bell's or shelf's Q grows with its boost or cut, by `amount` (0 to 1) of the full effect.
// The engine and the graph's drawn response both take it from here.
inline float proportionalQ (float q, float gainDb, float amount) noexcept
{
    return q * (1.0f + std::abs (gainDb) * 0.0333f * std::min (amount, 1.0f));
}

// A fade gain ramped linearly across a block of n samples from g0 to g1: its value at sample j.
inline float fadeGainAt (float g0, float g1, int j, int n) noexcept
{
    return g0 + (g1 - g0) * (float) (j + 1) / (float) n;
}

// One second-order section in transposed direct form II (a0 normalised to 1).
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double u) noexcept
    {
        const double y = b0 * u + s1;
        s1 = b1 * u - a1 * y + s2;
        s2 = b2 * u - a2 * y;
        return y;
    }

    void setIdentity() noexcept     { b0 = 1.0; b1 = b2 = a1 = a2 = 0.0; s1 = s2 = 0.0; }
    void clearState() noexcept      { s1 = s2 = 0.0; }

    // Normalises by a0; a zero (or non-finite) a0 gives a silent section.
    void setCoefficients (const BiquadCoefficients& c) noexcept;
    void copyCoefficientsFrom (const BiquadSection& other) noexcept;

    // Vanishing and non-finite states become 0.
    void flushState() noexcept
    {
        if (! (s1 * s1 > 1.0e-30)) s1 = 0.0;
        if (! (s2 * s2 > 1.0e-30)) s2 = 0.0;
    }
};

struct BiquadCascade
{
    std::array<BiquadSection, maxSectionsPerBand> sections {};
    int numSections = 1;

    void clearState() noexcept                  { for (auto& s : sections) s.clearState(); }
    void flushAllSections() noexcept            { for (auto& s : sections) s.flushState(); }
    void resetToUnity() noexcept;
};

// The filter of one band on one signal: two coefficient banks with a crossfade between them
// after a change of shape or slope, and per-sample coefficient interpolation for dynamic bands.
struct BandFilter
{
    std::array<BiquadCascade, 2> banks {};
    std::array<BiquadSection, maxSectionsPerBand> fromSections {};
    bool interpolating = false;
    int activeBank = 0;
    float crossfade = 1.0f;
    float crossfadeStep = 1.0f;
    double sampleRate = 44100.0;
    bool bypassed = true;
    bool designed = false;
    int lastType = 0;
    double lastFreq = 1000.0;
    float lastGain = 0.0f;
    float lastQ = 0.707f;
    int lastSlope = 0;

    void prepare (double newSampleRate) noexcept;

    // Zeroes the states of both banks and ends any crossfade or interpolation.
    void clearState() noexcept;

    BiquadCascade& activeCascade() noexcept                 { return banks[(std::size_t) activeBank]; }
    const BiquadCascade& activeCascade() const noexcept     { return banks[(std::size_t) activeBank]; }
    BiquadCascade& inactiveCascade() noexcept               { return banks[(std::size_t) (1 - activeBank)]; }

    // No crossfade or interpolation in progress: the active bank alone is the filter.
    bool isSteady() const noexcept                          { return ! interpolating && crossfade >= 1.0f; }
};

// Sets the cascade's section count and coefficients for a band at the filter's rate; states stay.
void designBandCascade (const BandFilter& filter, BiquadCascade& target, int shape, double frequency,
                        double gainDb, double q, int slopeIndex) noexcept;

// Runs a chain of sections on two signals at once, one lane per signal. The signals are
// interleaved frames (lane 0, lane 1, lane 0, ...; 16-byte aligned). Sections are gathered in
// order, then run together over a block by the section kernel in use; a null section passes
// its lane through.
class StereoSectionRun
{
public:
    static constexpr int capacity = 200;

    void begin (double* frames, int numSamples) noexcept;

    // With a start set given for a lane, that lane's coefficients glide linearly from the start
    // set to the section's own: sample j of n takes them (j + 1) / n of the way, so the block's
    // last sample runs on the section's own.
    void add (BiquadSection* lane0Section, BiquadSection* lane1Section,
              const BiquadSection* lane0From = nullptr, const BiquadSection* lane1From = nullptr) noexcept;

    // Runs every gathered section over the block, writes the flushed states back and empties the run.
    void flush() noexcept;

private:
    SectionArrays view() noexcept;
    void runScalar() noexcept;
    void runBaseline() noexcept;
    void runWide() noexcept;

    static constexpr std::size_t slots = 2 * capacity;
    static_assert (slots == sectionArrayStride);

    // Per section k and lane l at [2k + l]: coefficients at the block start (b), their change
    // across the block (d), states (s).
    struct Arrays
    {
        alignas (32) std::array<double, slots> b0, b1, b2, a1, a2, d0, d1, d2, e1, e2, s1, s2;
    };

    Arrays arrays {};
    std::array<bool, capacity> gliding {};
    std::array<std::array<BiquadSection*, 2>, capacity> owners {};
    int size = 0;
    double* frames = nullptr;
    int n = 0;
    SectionKernel kernel = SectionKernel::baseline;   // taken at begin()
};
