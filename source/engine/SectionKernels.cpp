// The wide section kernel, compiled by Highway for AVX2 (with FMA) and chosen at run time;
// nothing in the product is built for a newer CPU than x86-64 itself.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SectionKernels.cpp"
#ifndef HWY_DISABLED_TARGETS
 #define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3 | HWY_AVX3_DL)
#endif
#include <hwy/foreach_target.h>   // re-includes this file once per target
#include <hwy/highway.h>

#include "engine/SectionKernels.h"

#include <algorithm>


HWY_BEFORE_NAMESPACE();
namespace quarl_sections
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_AVX2
    using D = hn::Full128<double>;
    using V = hn::Vec<D>;

    // G sections, one vector each holding both signals. Every section works one sample behind
    // the section before it, so at each step every section's input is the previous step's
    // output of the section before: the G recursions run side by side instead of waiting on
    // each other, and no lane ever changes place. The first and last G - 1 steps fill and
    // drain the chain; there only the sections holding a real sample move.
    template <int G, bool gliding, bool edge>
    HWY_INLINE void step (const double* HWY_RESTRICT c, double* HWY_RESTRICT frames, int n, double invN, int t,
                          V (&y)[G], V (&s1)[G], V (&s2)[G])
    {
        const D d;
        constexpr size_t stride = sectionArrayStride;

        // From the last section down, so each takes the previous step's output of the one before.
        for (int g = G - 1; g >= 0; --g)
        {
            const int j = t - g;   // the sample this section is at

            if (edge && (j < 0 || j >= n))
                continue;

            const V x = g == 0 ? hn::LoadU (d, frames + 2 * t) : y[g - 1];
            const double* k = c + 2 * g;
            V b0 = hn::LoadU (d, k), b1 = hn::LoadU (d, k + stride), b2 = hn::LoadU (d, k + 2 * stride);
            V a1 = hn::LoadU (d, k + 3 * stride), a2 = hn::LoadU (d, k + 4 * stride);

            if constexpr (gliding)
            {
                const V w = hn::Set (d, (double) (j + 1) * invN);
                b0 = hn::MulAdd (hn::LoadU (d, k + 5 * stride), w, b0);
                b1 = hn::MulAdd (hn::LoadU (d, k + 6 * stride), w, b1);
                b2 = hn::MulAdd (hn::LoadU (d, k + 7 * stride), w, b2);
                a1 = hn::MulAdd (hn::LoadU (d, k + 8 * stride), w, a1);
                a2 = hn::MulAdd (hn::LoadU (d, k + 9 * stride), w, a2);
            }

            const V out = hn::MulAdd (b0, x, s1[g]);
            s1[g] = hn::NegMulAdd (a1, out, hn::MulAdd (b1, x, s2[g]));
            s2[g] = hn::NegMulAdd (a2, out, hn::Mul (b2, x));
            y[g] = out;

            if (g == G - 1)
                hn::StoreU (out, d, frames + 2 * j);
        }
    }

    template <int G, bool gliding>
    HWY_NOINLINE void runPass (const SectionArrays& a, int first, double* HWY_RESTRICT frames, int n)
    {
        const D d;
        const double* HWY_RESTRICT c = a.b0 + 2 * first;
        double* s1p = a.s1 + 2 * first;
        double* s2p = a.s2 + 2 * first;
        const double invN = 1.0 / n;
        V y[G], s1[G], s2[G];

        for (int g = 0; g < G; ++g)
        {
            s1[g] = hn::LoadU (d, s1p + 2 * g);
            s2[g] = hn::LoadU (d, s2p + 2 * g);
            y[g] = hn::Zero (d);
        }

        int t = 0;
        for (; t < std::min (G - 1, n); ++t)
            step<G, gliding, true> (c, frames, n, invN, t, y, s1, s2);
        for (; t < n; ++t)
            step<G, gliding, false> (c, frames, n, invN, t, y, s1, s2);
        for (; t < n + G - 1; ++t)
            step<G, gliding, true> (c, frames, n, invN, t, y, s1, s2);

        for (int g = 0; g < G; ++g)
        {
            hn::StoreU (s1[g], d, s1p + 2 * g);
            hn::StoreU (s2[g], d, s2p + 2 * g);
        }
    }

    template <int G>
    void runPass (const SectionArrays& a, int first, bool gliding, double* frames, int n)
    {
        if (gliding)
            runPass<G, true> (a, first, frames, n);
        else
            runPass<G, false> (a, first, frames, n);
    }

    void RunSections (const SectionArrays& a, int first, int count, bool gliding, double* frames, int n)
    {
        if (count <= 0 || n <= 0)
            return;

        switch (count)
        {
            case 1:  runPass<1> (a, first, gliding, frames, n); break;
            case 2:  runPass<2> (a, first, gliding, frames, n); break;
            case 3:  runPass<3> (a, first, gliding, frames, n); break;
            default: runPass<4> (a, first, gliding, frames, n); break;
        }
    }
#else
    // Never chosen: the caller runs the baseline kernel on CPUs without AVX2.
    void RunSections (const SectionArrays&, int, int, bool, double*, int) {}
#endif
}  // namespace HWY_NAMESPACE
}  // namespace quarl_sections
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>

namespace quarl_sections
{
    HWY_EXPORT (RunSections);

    std::atomic<SectionKernel>& chosenKernel() noexcept
    {
        static std::atomic<SectionKernel> kernel { wideSectionKernelAvailable() ? SectionKernel::wide
                                                                                 : SectionKernel::baseline };
        return kernel;
    }
}

bool wideSectionKernelAvailable() noexcept
{
    static const bool available = (hwy::SupportedTargets() & HWY_AVX2) != 0;
    return available;
}

void setSectionKernel (SectionKernel kernel) noexcept
{
    if (kernel == SectionKernel::wide && ! wideSectionKernelAvailable())
        kernel = SectionKernel::baseline;

    quarl_sections::chosenKernel().store (kernel, std::memory_order_relaxed);
}

SectionKernel currentSectionKernel() noexcept
{
    return quarl_sections::chosenKernel().load (std::memory_order_relaxed);
}

void prepareSectionKernels() noexcept
{
    // The first dispatch picks the target and the kernel choice is made once; both happen here,
    // away from the audio thread.
    currentSectionKernel();

    if (wideSectionKernelAvailable())
        runSectionsWide ({}, 0, 0, false, nullptr, 0);
}

void runSectionsWide (const SectionArrays& arrays, int first, int count, bool gliding, double* frames, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (quarl_sections::RunSections) (arrays, first, count, gliding, frames, n);
}
#endif
