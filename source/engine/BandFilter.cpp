#include "BandFilter.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define QUARL_SSE2 1
#else
 #define QUARL_SSE2 0
#endif

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // No real rate is outside (0, 100 MHz]; beyond it the low-pass terms could overflow.
    double sanitisedRate (double sampleRate) noexcept
    {
        return (sampleRate > 0.0 && std::isfinite (sampleRate)) ? std::min (sampleRate, 1.0e8) : 44100.0;
    }

    // 10 Hz up to 0.475 x rate; NaN counts as below the range.
    double clampedDesignFrequency (double frequency, double rate) noexcept
    {
        if (! (frequency >= 10.0))
            return 10.0;

        return std::min (frequency, rate * 0.5 * 0.95);
    }

    // Gains are floored at -100 dB: a linear factor of 0 would make the peak formula divide by 0.
    constexpr double minGainDb = -100.0;
    constexpr double maxGainDb = 100.0;
    constexpr double ln10 = 2.302585092994045684;

    // sqrt of the linear gain factor, 10^(dB / 40), through exp because it is much cheaper than pow.
    double gainAmplitude (double gainDb) noexcept
    {
        if (std::isnan (gainDb))
            gainDb = 0.0;

        return std::exp (std::clamp (gainDb, minGainDb, maxGainDb) * (ln10 / 40.0));
    }
}

int bandSectionCount (int shape, int slopeIndex) noexcept
{
    if (shape != shapeHighPass && shape != shapeLowPass)
        return 1;

    return std::clamp (slopeTable[(size_t) std::clamp (slopeIndex, 0, 4)] / 12, 1, maxSectionsPerBand);
}

BiquadCoefficients designButterworthSection (bool highPass, double frequency, double sampleRate, double u) noexcept
{
    const double rate = sanitisedRate (sampleRate);
    const double k = std::tan (clampedDesignFrequency (frequency, rate) * pi / rate);

    if (highPass)
    {
        const double v = 1.0 / (1.0 + u * k + k * k);
        return { v, -2.0 * v, v, 1.0, 2.0 * v * (k * k - 1.0), v * (1.0 - u * k + k * k) };
    }

    const double j = 1.0 / k;
    const double v = 1.0 / (1.0 + u * j + j * j);
    return { v, 2.0 * v, v, 1.0, 2.0 * v * (1.0 - j * j), v * (1.0 - u * j + j * j) };
}

BiquadCoefficients designBandSection (int shape, double frequency, double gainDb, double q,
                                      int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    const double rate = sanitisedRate (sampleRate);
    const double f = clampedDesignFrequency (frequency, rate);

    if (shape == shapeHighPass || shape == shapeLowPass)
    {
        const int m = bandSectionCount (shape, slopeIndex);
        const int d = std::clamp (sectionIndex, 0, m - 1);
        const double theta = (2.0 * d + 1.0) * pi / (4.0 * m);
        return designButterworthSection (shape == shapeHighPass, f, rate, 2.0 * std::cos (theta));
    }

    const double clampedQ = q >= 0.1 ? std::min (q, 40.0) : 0.1;

    // The cookbook formulas (bilinear transform, pre-warped at f), as the framework's IIR
    // coefficient makers compute them, in double precision.
    if (shape == shapeNotch)
    {
        const double n = 1.0 / std::tan (pi * f / rate);
        const double c1 = 1.0 / (1.0 + n / clampedQ + n * n);
        const double b0 = c1 * (1.0 + n * n);
        const double b1 = 2.0 * c1 * (1.0 - n * n);
        return { b0, b1, b0, 1.0, b1, c1 * (1.0 - n / clampedQ + n * n) };
    }

    const double a = gainAmplitude (gainDb);
    const double omega = 2.0 * pi * f / rate;
    const double sinOmega = std::sin (omega);
    const double cosOmega = std::cos (omega);

    if (shape == shapeLowShelf || shape == shapeHighShelf)
    {
        const double beta = sinOmega * std::sqrt (a) / clampedQ;
        const double aMinus1 = a - 1.0;
        const double aPlus1 = a + 1.0;
        const double m = aMinus1 * cosOmega;

        if (shape == shapeLowShelf)
            return { a * (aPlus1 - m + beta), a * 2.0 * (aMinus1 - aPlus1 * cosOmega), a * (aPlus1 - m - beta),
                     aPlus1 + m + beta, -2.0 * (aMinus1 + aPlus1 * cosOmega), aPlus1 + m - beta };

        return { a * (aPlus1 + m + beta), a * -2.0 * (aMinus1 + aPlus1 * cosOmega), a * (aPlus1 + m - beta),
                 aPlus1 - m + beta, 2.0 * (aMinus1 - aPlus1 * cosOmega), aPlus1 - m - beta };
    }

    // Bell, and any other shape value.
    const double alpha = sinOmega * (0.5 / clampedQ);
    const double c2 = -2.0 * cosOmega;
    const double alphaTimesA = alpha * a;
    const double alphaOverA = alpha / a;
    return { 1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA };
}

//==============================================================================
void BiquadSection::setCoefficients (const BiquadCoefficients& c) noexcept
{
    const double g = (c.a0 != 0.0 && std::isfinite (c.a0)) ? 1.0 / c.a0 : 0.0;
    b0 = c.b0 * g;
    b1 = c.b1 * g;
    b2 = c.b2 * g;
    a1 = c.a1 * g;
    a2 = c.a2 * g;
}

void BiquadSection::copyCoefficientsFrom (const BiquadSection& other) noexcept
{
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
}

void BiquadCascade::resetToUnity() noexcept
{
    for (auto& s : sections)
        s.setIdentity();

    numSections = 1;
}

void designBandCascade (const BandFilter& filter, BiquadCascade& target, int shape, double frequency,
                        double gainDb, double q, int slopeIndex) noexcept
{
    target.numSections = bandSectionCount (shape, slopeIndex);

    for (int i = 0; i < target.numSections; ++i)
        target.sections[(size_t) i].setCoefficients (designBandSection (shape, frequency, gainDb, q, slopeIndex, i,
                                                                        filter.sampleRate));
}

//==============================================================================
void BandFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = sanitisedRate (newSampleRate);
    crossfadeStep = (float) (1.0 / std::max (1.0, sampleRate * 15.0 * 0.001));
    crossfade = 1.0f;
    activeBank = 0;
    designed = false;
    interpolating = false;

    for (auto& bank : banks)
        bank.resetToUnity();
}

void BandFilter::clearState() noexcept
{
    for (auto& bank : banks)
        bank.clearState();

    crossfade = 1.0f;
    interpolating = false;
}

void BandFilter::process (double* samples, int n, float g0, float g1) noexcept
{
    if (bypassed || n <= 0)
        return;

    if (interpolating)
    {
        processInterpolated (samples, n, g0, g1);
        return;
    }

    auto& active = activeCascade();
    auto& inactive = inactiveCascade();

    if (g0 >= 1.0f && g1 >= 1.0f)
    {
        if (crossfade >= 1.0f)
        {
            for (int s = 0; s < active.numSections; ++s)
            {
                auto& section = active.sections[(size_t) s];
                int j = 0;

                for (; j + 4 <= n; j += 4)
                {
                    samples[j]     = section.process (samples[j]);
                    samples[j + 1] = section.process (samples[j + 1]);
                    samples[j + 2] = section.process (samples[j + 2]);
                    samples[j + 3] = section.process (samples[j + 3]);
                }

                for (; j < n; ++j)
                    samples[j] = section.process (samples[j]);
            }

            active.flushUsedSections();
            return;
        }

        for (int j = 0; j < n; ++j)
        {
            const double x = samples[j];
            const double oldOut = inactive.process (x);
            const double newOut = active.process (x);
            crossfade = std::min (crossfade + crossfadeStep, 1.0f);
            samples[j] = oldOut + (newOut - oldOut) * (double) crossfade;
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            const double x = samples[j];
            double wet = active.process (x);

            if (crossfade < 1.0f)
            {
                const double oldOut = inactive.process (x);
                crossfade = std::min (crossfade + crossfadeStep, 1.0f);
                wet = oldOut + (wet - oldOut) * (double) crossfade;
            }

            samples[j] = x + (wet - x) * (double) fadeGainAt (g0, g1, j, n);
        }
    }

    active.flushAllSections();
    inactive.flushAllSections();
}

void BandFilter::processInterpolated (double* samples, int n, float g0, float g1) noexcept
{
    auto& active = activeCascade();
    const bool fading = g0 < 1.0f || g1 < 1.0f;

    for (int j = 0; j < n; ++j)
    {
        const double w = (double) (j + 1) / (double) n;
        const double x = samples[j];
        double y = x;

        for (int s = 0; s < active.numSections; ++s)
        {
            auto& to = active.sections[(size_t) s];
            const auto& from = fromSections[(size_t) s];
            const double b0 = from.b0 + (to.b0 - from.b0) * w;
            const double b1 = from.b1 + (to.b1 - from.b1) * w;
            const double b2 = from.b2 + (to.b2 - from.b2) * w;
            const double a1 = from.a1 + (to.a1 - from.a1) * w;
            const double a2 = from.a2 + (to.a2 - from.a2) * w;

            const double out = b0 * y + to.s1;
            to.s1 = b1 * y - a1 * out + to.s2;
            to.s2 = b2 * y - a2 * out;
            y = out;
        }

        samples[j] = fading ? x + (y - x) * (double) fadeGainAt (g0, g1, j, n) : y;
    }

    active.flushUsedSections();
    interpolating = false;
}

//==============================================================================
void StereoSectionRun::begin (double* interleavedFrames, int numSamples) noexcept
{
    frames = interleavedFrames;
    n = numSamples;
    size = 0;
}

void StereoSectionRun::add (BiquadSection* lane0Section, BiquadSection* lane1Section,
                            const BiquadSection* lane0From, const BiquadSection* lane1From) noexcept
{
    if (size == capacity)
        flush();

    static const BiquadSection identity;
    auto& p = packed[(size_t) size];
    owners[(size_t) size] = { lane0Section, lane1Section };
    p.gliding = (lane0Section != nullptr && lane0From != nullptr) || (lane1Section != nullptr && lane1From != nullptr);

    for (std::size_t lane = 0; lane < 2; ++lane)
    {
        const auto* section = lane == 0 ? lane0Section : lane1Section;
        const auto& to = section != nullptr ? *section : identity;
        const auto* fromSection = section != nullptr ? (lane == 0 ? lane0From : lane1From) : nullptr;
        const auto& from = fromSection != nullptr ? *fromSection : to;

        p.b0[lane] = from.b0;
        p.b1[lane] = from.b1;
        p.b2[lane] = from.b2;
        p.a1[lane] = from.a1;
        p.a2[lane] = from.a2;
        p.s1[lane] = to.s1;
        p.s2[lane] = to.s2;

        // The change across the block is only read for gliding sections.
        if (p.gliding)
        {
            p.d0[lane] = to.b0 - from.b0;
            p.d1[lane] = to.b1 - from.b1;
            p.d2[lane] = to.b2 - from.b2;
            p.e1[lane] = to.a1 - from.a1;
            p.e2[lane] = to.a2 - from.a2;
        }
    }

    ++size;
}

namespace
{
#if QUARL_SSE2
    using Pair = __m128d;
    inline Pair load (const double* p) noexcept             { return _mm_load_pd (p); }
    inline Pair load2 (double v) noexcept                   { return _mm_set1_pd (v); }
    inline void store (double* p, Pair v) noexcept          { _mm_store_pd (p, v); }
    inline Pair mul (Pair a, Pair b) noexcept               { return _mm_mul_pd (a, b); }
    inline Pair add (Pair a, Pair b) noexcept               { return _mm_add_pd (a, b); }
    inline Pair sub (Pair a, Pair b) noexcept               { return _mm_sub_pd (a, b); }
#else
    struct Pair { double v[2]; };
    inline Pair load (const double* p) noexcept             { return { { p[0], p[1] } }; }
    inline Pair load2 (double v) noexcept                   { return { { v, v } }; }
    inline void store (double* p, Pair v) noexcept          { p[0] = v.v[0]; p[1] = v.v[1]; }
    inline Pair mul (Pair a, Pair b) noexcept               { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    inline Pair add (Pair a, Pair b) noexcept               { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    inline Pair sub (Pair a, Pair b) noexcept               { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
#endif

    // Runs G consecutive sections with their states in registers: the sections' recursions
    // overlap, so the chain is limited by arithmetic throughput rather than latency. Gliding
    // sections take their coefficients at w = (j + 1) / n of the way from start to end.
    template <std::size_t G, bool gliding, typename Packed>
    void runGroupKernel (Packed* p, double* frames, int n) noexcept
    {
        Pair s1[G], s2[G];

        for (std::size_t k = 0; k < G; ++k)
        {
            s1[k] = load (p[k].s1);
            s2[k] = load (p[k].s2);
        }

        for (int j = 0; j < n; ++j)
        {
            double* frame = frames + 2 * j;
            Pair x = load (frame);
            const double wj = (double) (j + 1) / (double) n;
            const Pair w = load2 (wj);

            for (std::size_t k = 0; k < G; ++k)
            {
                Pair b0 = load (p[k].b0), b1 = load (p[k].b1), b2 = load (p[k].b2), a1 = load (p[k].a1), a2 = load (p[k].a2);

                if constexpr (gliding)
                {
                    b0 = add (b0, mul (load (p[k].d0), w));
                    b1 = add (b1, mul (load (p[k].d1), w));
                    b2 = add (b2, mul (load (p[k].d2), w));
                    a1 = add (a1, mul (load (p[k].e1), w));
                    a2 = add (a2, mul (load (p[k].e2), w));
                }

                const Pair y = add (mul (b0, x), s1[k]);
                s1[k] = add (sub (mul (b1, x), mul (a1, y)), s2[k]);
                s2[k] = sub (mul (b2, x), mul (a2, y));
                x = y;
            }

            store (frame, x);
        }

        for (std::size_t k = 0; k < G; ++k)
        {
            store (p[k].s1, s1[k]);
            store (p[k].s2, s2[k]);
        }
    }

    template <std::size_t G, typename Packed>
    void runGroup (Packed* p, double* frames, int n) noexcept
    {
        bool gliding = false;
        for (std::size_t k = 0; k < G; ++k)
            gliding = gliding || p[k].gliding;

        if (gliding)
        {
            for (std::size_t k = 0; k < G; ++k)
            {
                if (! p[k].gliding)
                {
                    std::fill (std::begin (p[k].d0), std::end (p[k].d0), 0.0);
                    std::fill (std::begin (p[k].d1), std::end (p[k].d1), 0.0);
                    std::fill (std::begin (p[k].d2), std::end (p[k].d2), 0.0);
                    std::fill (std::begin (p[k].e1), std::end (p[k].e1), 0.0);
                    std::fill (std::begin (p[k].e2), std::end (p[k].e2), 0.0);
                }
            }

            runGroupKernel<G, true> (p, frames, n);
        }
        else
            runGroupKernel<G, false> (p, frames, n);
    }
}

void StereoSectionRun::flush() noexcept
{
    if (size == 0 || n <= 0)
    {
        size = 0;
        return;
    }

    int i = 0;

    for (; i + 4 <= size; i += 4)
        runGroup<4> (&packed[(size_t) i], frames, n);

    switch (size - i)
    {
        case 3: runGroup<3> (&packed[(size_t) i], frames, n); break;
        case 2: runGroup<2> (&packed[(size_t) i], frames, n); break;
        case 1: runGroup<1> (&packed[(size_t) i], frames, n); break;
        default: break;
    }

    for (int k = 0; k < size; ++k)
    {
        const auto& p = packed[(size_t) k];

        for (std::size_t lane = 0; lane < 2; ++lane)
        {
            if (auto* s = owners[(size_t) k][(size_t) lane])
            {
                s->s1 = p.s1[lane];
                s->s2 = p.s2[lane];
                s->flushState();
            }
        }
    }

    size = 0;
}
