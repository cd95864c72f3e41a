/*
 * Designs the filter coefficients of an equaliser band and runs batches of second-order sections
 * over interleaved stereo frames in double precision. On the design side, designBandCascade picks
 * the number of sections and fills each one through setCoefficients, which divides by a0. On the
 * running side the order is begin, add for each section, then flush: add copies coefficients and
 * states into flat arrays, and flush filters the frames in place with one of three kernels and
 * writes the states back. Sections and frames must therefore stay alive until flush, and the order
 * of add is the order of the chain.
 */
#include "BandFilter.h"
#include "Parameters.h"
#include "SectionKernels.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 // 64-bit x86 always has SSE2, so the pair type further down needs no check at run time. Elsewhere
 // a plain struct takes its place.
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
        // NaN fails the first comparison, so it ends up at 44100 like zero and negative rates.
        return (sampleRate > 0.0 && std::isfinite (sampleRate)) ? std::min (sampleRate, 1.0e8) : 44100.0;
    }

    // 10 Hz up to 0.475 x rate; NaN counts as below the range.
    double clampedDesignFrequency (double frequency, double rate) noexcept
    {
        if (! (frequency >= 10.0))
            return 10.0;

        // At 48 kHz the limit is 22800 Hz. It stays below half the rate, where the tangent used
        // for pre-warping has its pole.
        return std::min (frequency, rate * 0.5 * 0.95);
    }

    // Gains are floored at -100 dB: a linear factor of 0 would make the peak formula divide by 0.
    constexpr double minGainDb = -100.0;
    constexpr double maxGainDb = 100.0;
    constexpr double ln10 = 2.302585092994045684;

    // sqrt of the linear gain factor, 10^(dB / 40), through exp because it is much cheaper than pow.
    double gainAmplitude (double gainDb) noexcept
    {
        // NaN would pass through clamp unchanged, because its comparisons are all false.
        if (std::isnan (gainDb))
            gainDb = 0.0;

        // The square root is taken because the bell multiplies by this value above and divides by
        // it below. For 20 dB it is about 3.162, and its square gives the factor of 10.
        return std::exp (std::clamp (gainDb, minGainDb, maxGainDb) * (ln10 / 40.0));
    }
}

int bandSectionCount (int shape, int slopeIndex) noexcept
{
    if (shape != shapeHighPass && shape != shapeLowPass)
        return 1;

    // A second-order section adds 12 dB per octave, so a slope of 48 takes 4 sections. An entry
    // below 12 would divide to 0, which the clamp raises to 1.
    return std::clamp (slopeTable[(size_t) std::clamp (slopeIndex, 0, 4)] / 12, 1, maxSectionsPerBand);
}

namespace
{
    // A Butterworth-style section from K = tan(pi f / rate) and its damping u.
    BiquadCoefficients butterworthFromK (bool highPass, double k, double u) noexcept
    {
        // The two zeros of the high-pass sit at 0 Hz, hence the numerator 1, -2, 1 times v. The a0
        // of 1 means the result is already normalised.
        if (highPass)
        {
            const double v = 1.0 / (1.0 + u * k + k * k);
            return { v, -2.0 * v, v, 1.0, 2.0 * v * (k * k - 1.0), v * (1.0 - u * k + k * k) };
        }

        // The low-pass uses 1 / K, and its numerator 1, 2, 1 puts both zeros at half the sample
        // rate.
        const double j = 1.0 / k;
        const double v = 1.0 / (1.0 + u * j + j * j);
        return { v, 2.0 * v, v, 1.0, 2.0 * v * (1.0 - j * j), v * (1.0 - u * j + j * j) };
    }

    double prewarped (double frequency, double rate) noexcept
    {
        return std::tan (clampedDesignFrequency (frequency, rate) * pi / rate);
    }

    // Damping of section d of an m-section Butterworth cascade: 2 cos((2d + 1) pi / 4m).
    double butterworthDamping (int m, int d) noexcept
    {
        // The damping is 1 / Q. One section gets 1.414, and two sections get 1.848 and 0.765,
        // which together keep the passband flat.
        return 2.0 * std::cos ((2.0 * d + 1.0) * pi / (4.0 * m));
    }

    // The same dampings, worked out once for every section count.
    const std::array<std::array<double, maxSectionsPerBand>, maxSectionsPerBand + 1>& dampingTable() noexcept
    {
        // Filled on the first call, which prepare makes ahead of time.
        static const auto table = []
        {
            std::array<std::array<double, maxSectionsPerBand>, maxSectionsPerBand + 1> t {};
            // Rows are indexed by the section count itself, so row 0 stays unused, and in row m
            // only the first m entries are filled.
            for (int m = 1; m <= maxSectionsPerBand; ++m)
                for (int d = 0; d < m; ++d)
                    t[(size_t) m][(size_t) d] = butterworthDamping (m, d);
            return t;
        }();
        return table;
    }
}

BiquadCoefficients designButterworthSection (bool highPass, double frequency, double sampleRate, double u) noexcept
{
    const double rate = sanitisedRate (sampleRate);
    return butterworthFromK (highPass, prewarped (frequency, rate), u);
}

BiquadCoefficients designBandSection (int shape, double frequency, double gainDb, double q,
                                      int slopeIndex, int sectionIndex, double sampleRate) noexcept
{
    const double rate = sanitisedRate (sampleRate);
    // The pass branch hands f to a function that clamps again. That changes nothing, as a clamped
    // value stays as it is.
    const double f = clampedDesignFrequency (frequency, rate);

    if (shape == shapeHighPass || shape == shapeLowPass)
    {
        const int m = bandSectionCount (shape, slopeIndex);
        // An index beyond the cascade is pulled back to its last section. Gain and Q play no part
        // in pass filters.
        return designButterworthSection (shape == shapeHighPass, f, rate, butterworthDamping (m, std::clamp (sectionIndex, 0, m - 1)));
    }

    // Limits Q to 0.1 to 40. NaN fails the comparison and becomes 0.1, so the divisions by Q below
    // stay finite.
    const double clampedQ = q >= 0.1 ? std::min (q, 40.0) : 0.1;

    // The cookbook formulas (bilinear transform, pre-warped at f), as the framework's IIR
    // coefficient makers compute them, in double precision.
    if (shape == shapeNotch)
    {
        // The gain is ignored for a notch. The numerator is symmetric and shares its middle term
        // with the denominator, which gives a null at f and unity gain far from it.
        const double n = 1.0 / std::tan (pi * f / rate);
        const double c1 = 1.0 / (1.0 + n / clampedQ + n * n);
        const double b0 = c1 * (1.0 + n * n);
        const double b1 = 2.0 * c1 * (1.0 - n * n);
        return { b0, b1, b0, 1.0, b1, c1 * (1.0 - n / clampedQ + n * n) };
    }

    // At 0 dB this is 1, and the numerators of the shelves and the bell then equal their
    // denominators, so the signal passes unchanged.
    const double a = gainAmplitude (gainDb);
    const double omega = 2.0 * pi * f / rate;
    const double sinOmega = std::sin (omega);
    const double cosOmega = std::cos (omega);

    if (shape == shapeLowShelf || shape == shapeHighShelf)
    {
        const double beta = sinOmega * std::sqrt (a) / clampedQ;
        const double aMinus1 = a - 1.0;
        const double aPlus1 = a + 1.0;
        // A term of the shelf formulas, unrelated to the m that counts sections in the pass
        // branch.
        const double m = aMinus1 * cosOmega;

        if (shape == shapeLowShelf)
            return { a * (aPlus1 - m + beta), a * 2.0 * (aMinus1 - aPlus1 * cosOmega), a * (aPlus1 - m - beta),
                     aPlus1 + m + beta, -2.0 * (aMinus1 + aPlus1 * cosOmega), aPlus1 + m - beta };

        // The low shelf with the sign of the cosine turned round. Neither shelf has an a0 of 1, so
        // both rely on the division in setCoefficients.
        return { a * (aPlus1 + m + beta), a * -2.0 * (aMinus1 + aPlus1 * cosOmega), a * (aPlus1 + m - beta),
                 aPlus1 - m + beta, 2.0 * (aMinus1 - aPlus1 * cosOmega), aPlus1 - m - beta };
    }

    // Bell, and any other shape value.
    const double alpha = sinOmega * (0.5 / clampedQ);
    const double c2 = -2.0 * cosOmega;
    // Scaling alpha up in the numerator and down in the denominator makes the gain at the centre a
    // times a, while the shared middle term leaves 0 Hz and half the rate at unity.
    const double alphaTimesA = alpha * a;
    const double alphaOverA = alpha / a;
    return { 1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA };
}

//==============================================================================
void BiquadSection::setCoefficients (const BiquadCoefficients& c) noexcept
{
    // Scales everything so that a0 becomes 1, which is why the kernels have no a0. With a zero or
    // non-finite a0 the factor is 0, and finite coefficients all become 0 instead of infinite.
    const double g = (c.a0 != 0.0 && std::isfinite (c.a0)) ? 1.0 / c.a0 : 0.0;
    b0 = c.b0 * g;
    b1 = c.b1 * g;
    b2 = c.b2 * g;
    a1 = c.a1 * g;
    a2 = c.a2 * g;
}

void BiquadSection::copyCoefficientsFrom (const BiquadSection& other) noexcept
{
    // Copies the coefficients but not the states s1 and s2, so the receiving section keeps its own
    // signal history.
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

    // One section stays in use, and its identity setting passes the signal through.
    numSections = 1;
}

void designBandCascade (const BandFilter& filter, BiquadCascade& target, int shape, double frequency,
                        double gainDb, double q, int slopeIndex) noexcept
{
    // Sections past this count keep their old coefficients, so users of the cascade must stop at
    // numSections.
    target.numSections = bandSectionCount (shape, slopeIndex);

    // Pass filters: one tangent for all sections, the dampings from the table; the same
    // coefficients as designBandSection gives section by section.
    if (shape == shapeHighPass || shape == shapeLowPass)
    {
        const double rate = sanitisedRate (filter.sampleRate);
        const double k = prewarped (frequency, rate);
        // The row for this section count, with one damping for each section.
        const auto& dampings = dampingTable()[(size_t) target.numSections];

        for (int i = 0; i < target.numSections; ++i)
            target.sections[(size_t) i].setCoefficients (butterworthFromK (shape == shapeHighPass, k, dampings[(size_t) i]));

        return;
    }

    // Every other shape has exactly one section, so this loop runs once.
    for (int i = 0; i < target.numSections; ++i)
        target.sections[(size_t) i].setCoefficients (designBandSection (shape, frequency, gainDb, q, slopeIndex, i,
                                                                        filter.sampleRate));
}

//==============================================================================
void BandFilter::prepare (double newSampleRate) noexcept
{
    dampingTable();   // worked out here, before any audio block needs it

    sampleRate = sanitisedRate (newSampleRate);
    // The step that covers 0 to 1 in 15 ms: at 48 kHz that is 720 samples, or about 0.00139 per
    // sample. The lower bound of 1 keeps the step from exceeding 1 at very low rates.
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
    // Both this and prepare reset the crossfade, but here the sample rate, the active bank and the
    // designed flag are left as they are.
    for (auto& bank : banks)
        bank.clearState();

    crossfade = 1.0f;
    interpolating = false;
}

//==============================================================================
void StereoSectionRun::begin (double* interleavedFrames, int numSamples) noexcept
{
    // Only the pointer is stored, and the frames are overwritten by flush. Sections still queued
    // from an earlier run are dropped.
    frames = interleavedFrames;
    n = numSamples;
    size = 0;
    // Chosen once per run, so that every flush within it uses the same kernel.
    kernel = currentSectionKernel();
}

void StereoSectionRun::add (BiquadSection* lane0Section, BiquadSection* lane1Section,
                            const BiquadSection* lane0From, const BiquadSection* lane1From) noexcept
{
    // A full batch is run at once to make room. The chain stays correct because the frames then
    // hold the output of the earlier sections, which is the input the next ones need.
    if (size == capacity)
        flush();

    // Stands in for a lane without a section, so that both lanes can always be processed together.
    static const BiquadSection identity;
    const auto k = (size_t) size;
    owners[k] = { lane0Section, lane1Section };
    // One flag serves both lanes. A lane without a starting point has differences of 0, so gliding
    // does not alter it.
    gliding[k] = (lane0Section != nullptr && lane0From != nullptr) || (lane1Section != nullptr && lane1From != nullptr);

    for (std::size_t lane = 0; lane < 2; ++lane)
    {
        const auto* section = lane == 0 ? lane0Section : lane1Section;
        const auto& to = section != nullptr ? *section : identity;
        const auto* fromSection = section != nullptr ? (lane == 0 ? lane0From : lane1From) : nullptr;
        // Without a starting point the section starts at its target, which makes all the
        // differences below 0.
        const auto& from = fromSection != nullptr ? *fromSection : to;
        // The two lanes of a section lie side by side, so one load fetches both. Section 3 uses
        // the entries 6 and 7.
        const auto i = 2 * k + lane;

        arrays.b0[i] = from.b0;
        arrays.b1[i] = from.b1;
        arrays.b2[i] = from.b2;
        arrays.a1[i] = from.a1;
        arrays.a2[i] = from.a2;
        // The coefficient at position w is the start plus the difference times w. Going from 1.0
        // to 1.5 over 4 samples gives 1.125, 1.25, 1.375 and 1.5.
        arrays.d0[i] = to.b0 - from.b0;
        arrays.d1[i] = to.b1 - from.b1;
        arrays.d2[i] = to.b2 - from.b2;
        arrays.e1[i] = to.a1 - from.a1;
        arrays.e2[i] = to.a2 - from.a2;
        // The states come from the target section even in a glide. The starting section supplies
        // coefficients only and is not written back.
        arrays.s1[i] = to.s1;
        arrays.s2[i] = to.s2;
    }

    ++size;
}

SectionArrays StereoSectionRun::view() noexcept
{
    auto& a = arrays;
    // The pointers must follow the field order of SectionArrays. They refer to this object's own
    // arrays and are valid only as long as it lives.
    return { a.b0.data(), a.b1.data(), a.b2.data(), a.a1.data(), a.a2.data(),
             a.d0.data(), a.d1.data(), a.d2.data(), a.e1.data(), a.e2.data(), a.s1.data(), a.s2.data() };
}

// The reference: each section over the block, lane by lane, in plain arithmetic.
void StereoSectionRun::runScalar() noexcept
{
    auto& a = arrays;

    // Each section finishes the whole block before the next starts, since it reads the output that
    // its predecessor left in the frames.
    for (std::size_t k = 0; k < (std::size_t) size; ++k)
    {
        for (std::size_t lane = 0; lane < 2; ++lane)
        {
            const auto i = 2 * k + lane;
            double s1 = a.s1[i], s2 = a.s2[i];

            for (int j = 0; j < n; ++j)
            {
                // Runs from 1 / n to exactly 1, so the last sample already uses the target
                // coefficients. flush guarantees that n is above 0.
                const double w = gliding[k] ? (double) (j + 1) / (double) n : 0.0;
                const double b0 = a.b0[i] + a.d0[i] * w, b1 = a.b1[i] + a.d1[i] * w, b2 = a.b2[i] + a.d2[i] * w;
                const double a1 = a.a1[i] + a.e1[i] * w, a2 = a.a2[i] + a.e2[i] * w;
                // A reference into the frames, so that the assignment at the end of the loop
                // overwrites the input.
                double& x = frames[2 * j + (int) lane];
                // Transposed direct form II, which needs only two states per lane. Both state
                // updates use the new y, so it has to be computed first.
                const double y = b0 * x + s1;
                s1 = b1 * x - a1 * y + s2;
                s2 = b2 * x - a2 * y;
                x = y;
            }

            a.s1[i] = s1;
            a.s2[i] = s2;
        }
    }
}

namespace
{
#if QUARL_SSE2
    using Pair = __m128d;
    // An aligned load: the coefficient and state arrays as well as the frames must start on a
    // 16-byte boundary. Stepping by two doubles keeps that alignment.
    inline Pair load (const double* p) noexcept             { return _mm_load_pd (p); }
    inline Pair load2 (double v) noexcept                   { return _mm_set1_pd (v); }
    inline void store (double* p, Pair v) noexcept          { _mm_store_pd (p, v); }
    inline Pair mul (Pair a, Pair b) noexcept               { return _mm_mul_pd (a, b); }
    inline Pair add (Pair a, Pair b) noexcept               { return _mm_add_pd (a, b); }
    inline Pair sub (Pair a, Pair b) noexcept               { return _mm_sub_pd (a, b); }
#else
    // The same operations on two plain doubles, so that the kernel below is written once for both
    // cases.
    struct Pair { double v[2]; };
    inline Pair load (const double* p) noexcept             { return { { p[0], p[1] } }; }
    inline Pair load2 (double v) noexcept                   { return { { v, v } }; }
    inline void store (double* p, Pair v) noexcept          { p[0] = v.v[0]; p[1] = v.v[1]; }
    inline Pair mul (Pair a, Pair b) noexcept               { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    inline Pair add (Pair a, Pair b) noexcept               { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    inline Pair sub (Pair a, Pair b) noexcept               { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
#endif

    // Runs G consecutive sections (from index `first`) with their states in registers: the
    // sections' recursions overlap, so the chain is limited by arithmetic throughput rather than
    // latency. Gliding sections take their coefficients at w = (j + 1) / n of the way.
    template <std::size_t G, bool glide>
    void runGroupKernel (const SectionArrays& a, std::size_t first, double* frames, int n) noexcept
    {
        Pair s1[G], s2[G];

        for (std::size_t g = 0; g < G; ++g)
        {
            s1[g] = load (a.s1 + 2 * (first + g));
            s2[g] = load (a.s2 + 2 * (first + g));
        }

        for (int j = 0; j < n; ++j)
        {
            double* frame = frames + 2 * j;
            Pair x = load (frame);
            // The same position for both lanes and all sections of the group, used only in the
            // gliding version.
            const Pair w = load2 ((double) (j + 1) / (double) n);

            for (std::size_t g = 0; g < G; ++g)
            {
                const auto k = 2 * (first + g);
                Pair b0 = load (a.b0 + k), b1 = load (a.b1 + k), b2 = load (a.b2 + k), a1 = load (a.a1 + k), a2 = load (a.a2 + k);

                // Decided at compile time, so the steady version carries neither the extra loads
                // nor a branch.
                if constexpr (glide)
                {
                    b0 = add (b0, mul (load (a.d0 + k), w));
                    b1 = add (b1, mul (load (a.d1 + k), w));
                    b2 = add (b2, mul (load (a.d2 + k), w));
                    a1 = add (a1, mul (load (a.e1 + k), w));
                    a2 = add (a2, mul (load (a.e2 + k), w));
                }

                const Pair y = add (mul (b0, x), s1[g]);
                s1[g] = add (sub (mul (b1, x), mul (a1, y)), s2[g]);
                s2[g] = sub (mul (b2, x), mul (a2, y));
                // The output feeds the next section within the same frame. A frame passes the
                // whole group before the next one is read, unlike in runScalar, but the results
                // follow the same recursion.
                x = y;
            }

            store (frame, x);
        }

        for (std::size_t g = 0; g < G; ++g)
        {
            // The states lived in local variables during the loop, so the arrays are out of date
            // until this point.
            store (a.s1 + 2 * (first + g), s1[g]);
            store (a.s2 + 2 * (first + g), s2[g]);
        }
    }

    // Turns the run-time flag into a template argument, so that the inner loop does not have to
    // test it.
    template <std::size_t G>
    void runGroup (const SectionArrays& a, std::size_t first, bool glide, double* frames, int n) noexcept
    {
        if (glide)
            runGroupKernel<G, true> (a, first, frames, n);
        else
            runGroupKernel<G, false> (a, first, frames, n);
    }

    bool anyGliding (const bool* flags, int count) noexcept
    {
        return std::any_of (flags, flags + count, [] (bool f) { return f; });
    }
}

void StereoSectionRun::runBaseline() noexcept
{
    const auto arrayView = view();
    int i = 0;

    // One gliding section makes its whole group take the gliding path, where the steady ones add
    // differences of 0. With 11 sections the groups are 4, 4 and 3.
    for (; i + 4 <= size; i += 4)
        runGroup<4> (arrayView, (size_t) i, anyGliding (&gliding[(size_t) i], 4), frames, n);

    const bool glide = anyGliding (&gliding[(size_t) i], size - i);

    // At most three sections are left over, and none when the size is a multiple of four.
    switch (size - i)
    {
        case 3: runGroup<3> (arrayView, (size_t) i, glide, frames, n); break;
        case 2: runGroup<2> (arrayView, (size_t) i, glide, frames, n); break;
        case 1: runGroup<1> (arrayView, (size_t) i, glide, frames, n); break;
        default: break;
    }
}

void StereoSectionRun::runWide() noexcept
{
    const auto arrayView = view();

    // Passes of up to four sections; the last two share out the rest evenly.
    for (int i = 0; i < size;)
    {
        const int left = size - i;
        // Avoids a final pass with a single section after a full one. With 9 sections the passes
        // are 4, 3 and 2 instead of 4, 4 and 1, and 6 sections become 3 and 3.
        const int count = left <= 4 ? left : (left < 8 ? (left + 1) / 2 : 4);
        runSectionsWide (arrayView, i, count, anyGliding (&gliding[(size_t) i], count), frames, n);
        i += count;
    }
}

void StereoSectionRun::flush() noexcept
{
    // With no samples the queued sections are dropped and their states left untouched. This also
    // keeps the kernels from dividing by an n of 0.
    if (size == 0 || n <= 0)
    {
        size = 0;
        return;
    }

    // The wide kernel fills and drains its chain of sections at every run: on the shortest
    // runs (tiny host blocks) that costs more than it saves.
    constexpr int shortestWideRun = 16;

    switch (kernel)
    {
        case SectionKernel::scalar:   runScalar(); break;
        case SectionKernel::wide:     if (n >= shortestWideRun) runWide(); else runBaseline(); break;
        case SectionKernel::baseline: runBaseline(); break;
    }

    for (int k = 0; k < size; ++k)
    {
        for (std::size_t lane = 0; lane < 2; ++lane)
        {
            // Lanes that were filled by the identity section have no owner, so their states are
            // discarded.
            if (auto* s = owners[(size_t) k][lane])
            {
                const auto i = 2 * (size_t) k + lane;
                // The owner's states are out of date between add and this point. A section must
                // not be queued twice in one batch, because both entries would start from the same
                // old state.
                s->s1 = arrays.s1[i];
                s->s2 = arrays.s2[i];
                s->flushState();
            }
        }
    }

    // More sections can be added for the same frames without another begin.
    size = 0;
}
