// The section kernels alone: 24 Bell sections on two interleaved signals, per stereo frame,
// for each kernel the CPU runs and for a few run lengths (32 is the engine's sub-block,
// 256 its stretch while nothing moves).

#include "engine/BandFilter.h"
#include "engine/Parameters.h"
#include "engine/SectionKernels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    constexpr int numSections = 24;
    std::vector<BiquadSection> left (numSections), right (numSections);
    for (int i = 0; i < numSections; ++i)
    {
        // The divisor 23.0 is numSections - 1, so the last section lands on 16 kHz; it has to
        // follow numSections.
        left[(size_t) i].setCoefficients (designBandSection (shapeBell, 30.0 * std::pow (16000.0 / 30.0, i / 23.0),
                                                             i % 2 == 0 ? 6.0 : -6.0, 1.0, 0, 0, 48000.0));
        // Same coefficients, but a separate object, so each signal keeps its own state.
        right[(size_t) i] = left[(size_t) i];
    }

    // Left and right samples alternate, hence two values per frame. The size fits the longest run
    // below, 256 frames, and the alignment matches a 32-byte AVX register.
    alignas (32) static double frames[2 * 256];
    StereoSectionRun run;

    std::printf ("%d Bell sections on two signals: ns per stereo frame (best of 15 runs)\n\n", numSections);
    std::printf ("%-22s %10s %10s\n", "kernel", "32 frames", "256 frames");

    for (auto kernel : { SectionKernel::scalar, SectionKernel::baseline, SectionKernel::wide })
    {
        if (kernel == SectionKernel::wide && ! wideSectionKernelAvailable())
            continue;

        setSectionKernel (kernel);
        std::printf ("%-22s", kernel == SectionKernel::wide ? "wide (AVX2, FMA)"
                              : kernel == SectionKernel::baseline ? "baseline (SSE2)" : "scalar reference");

        for (int n : { 32, 256 })
        {
            double best = 1.0e9;
            // Keeps the work per repetition nearly equal: 6250 blocks of 32 frames or 781 of 256.
            const int blocks = 200000 / n;

            for (int rep = 0; rep < 15; ++rep)
            {
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < blocks; ++b)
                {
                    // New input for each block, between -0.1 and 0.1. It is written inside the
                    // timed span, so each kernel's figure includes the same refill.
                    for (int j = 0; j < 2 * n; ++j)
                        frames[j] = ((j * 7919 + b * 104729) % 2001) * 1.0e-4 - 0.1;

                    run.begin (frames, n);
                    for (size_t i = 0; i < (size_t) numSections; ++i)
                        run.add (&left[i], &right[i]);
                    run.flush();
                }
                const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
                // The minimum drops repetitions that other activity on the machine slowed down.
                best = std::min (best, ns / ((double) blocks * n));
            }

            std::printf (" %10.2f", best);
        }

        std::printf ("\n");
    }

    return 0;
}
