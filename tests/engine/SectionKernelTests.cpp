/*
 * Renders one fixed random automation run through the engine with the scalar section kernel, then
 * with the baseline kernel and, where the CPU has it, the wide one, and requires the outputs to
 * agree to within -120 dB. The seed is fixed, so two renders differ only in the kernel selected
 * beforehand. That selection belongs to no engine but is shared, so the comparison saves it first
 * and puts it back at the end; the check of the default reads the same selection.
 */
#include <gtest/gtest.h>

#include "EqEngineTestsSupport.h"
#include "engine/SectionKernels.h"

#include <cmath>
#include <vector>

using namespace quarl::test;

namespace
{
    // A random band of any shape, placement and dynamics.
    BandParams randomBand (juce::Random& random)
    {
        BandParams b;
        b.active = random.nextInt (5) != 0;
        b.on = random.nextInt (6) != 0;
        b.type = random.nextInt (6);
        // Spread evenly over octaves from 20 Hz to 20 kHz: a draw of 0.5 gives 20 x 1000^0.5 = 632
        // Hz.
        b.freq = 20.0f * std::pow (1000.0f, random.nextFloat());
        b.gain = random.nextFloat() * 36.0f - 18.0f;
        b.q = 0.2f * std::pow (60.0f, random.nextFloat());
        b.slope = random.nextInt (5);
        b.channel = random.nextInt (5);
        b.dyn = random.nextInt (3) == 0;
        b.dynThresh = -40.0f + 30.0f * random.nextFloat();
        b.dynRange = random.nextFloat() * 24.0f - 12.0f;
        b.dynAttack = 1.0f + 30.0f * random.nextFloat();
        b.dynRelease = 20.0f + 300.0f * random.nextFloat();
        return b;
    }

    // Two seconds at 96 kHz of noise through 24 random bands, with uneven blocks and a few
    // settings changed before most blocks: moves, crossfades, fades, glides and dynamics.
    std::vector<std::vector<float>> renderAutomated()
    {
        constexpr double rate = 96000.0;
        const int length = (int) (2.0 * rate);
        // One generator supplies noise, bands, block lengths and changes, so an extra draw
        // anywhere shifts everything after it, in every render alike.
        juce::Random random (20261217);

        std::vector<std::vector<float>> io (2, std::vector<float> ((size_t) length));
        for (auto& channel : io)
            for (auto& v : channel)
                v = 0.25f * (random.nextFloat() * 2.0f - 1.0f);

        EqEngine engine;
        engine.prepare (rate, 2);
        for (auto& b : engine.bands)
            b = randomBand (random);
        engine.monoOn = true;
        engine.monoFreq = 150.0f;
        engine.propQ = true;
        engine.autoGain = true;
        engine.loadAllBands();

        for (int start = 0; start < length;)
        {
            // Blocks run from 1 to 700 samples, the last one cut so that it ends exactly at the
            // end of the signal.
            const int n = std::min (1 + random.nextInt (700), length - start);

            for (int changes = random.nextInt (4); --changes >= 0;)
            {
                auto& b = engine.bands[(size_t) random.nextInt (numBands)];
                switch (random.nextInt (5))
                {
                    case 0:  b.freq = 20.0f * std::pow (1000.0f, random.nextFloat()); break;
                    case 1:  b.gain = random.nextFloat() * 36.0f - 18.0f; break;
                    case 2:  b.q = 0.2f * std::pow (60.0f, random.nextFloat()); break;
                    case 3:  b = randomBand (random); break;
                    default: engine.monoFreq = 40.0f + 300.0f * random.nextFloat(); break;
                }
            }

            // The view points into `io` without copying, so the engine overwrites the noise with
            // its output in place.
            float* channels[2] = { io[0].data() + start, io[1].data() + start };
            juce::AudioBuffer<float> view (channels, 2, n);
            engine.process (view, nullptr);
            start += n;
        }

        return io;
    }

    double residualDb (const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& reference)
    {
        double error = 0.0, signal = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < x[c].size(); ++i)
            {
                const double d = (double) x[c][i] - (double) reference[c][i];
                error += d * d;
                signal += (double) reference[c][i] * reference[c][i];
            }
        // An error energy of 1e-12 of the signal gives -120 dB. The floor keeps the logarithm
        // finite for identical renders. `error` has to stay the first argument: std::max then
        // passes a NaN through, and the caller's comparison fails on it.
        return 10.0 * std::log10 (std::max (error, 1.0e-300) / signal);
    }
}

// The baseline and the wide kernel give the plain scalar sections' output on random settings
// under automation, to within rounding far below anything audible.
TEST (SectionKernels, EveryKernelMatchesTheScalarReferenceUnderAutomation)
{
    const auto before = currentSectionKernel();

    setSectionKernel (SectionKernel::scalar);
    // Without this, a selection that did not take effect would let a kernel be compared with
    // itself.
    ASSERT_EQ (currentSectionKernel(), SectionKernel::scalar);
    const auto reference = renderAutomated();

    for (auto kernel : { SectionKernel::baseline, SectionKernel::wide })
    {
        if (kernel == SectionKernel::wide && ! wideSectionKernelAvailable())
            continue;

        SCOPED_TRACE (kernel == SectionKernel::wide ? "wide" : "baseline");
        setSectionKernel (kernel);
        ASSERT_EQ (currentSectionKernel(), kernel);
        EXPECT_LE (residualDb (renderAutomated(), reference), -120.0);
    }

    setSectionKernel (before);
}

// The default is the best kernel the CPU runs.
TEST (SectionKernels, DefaultIsTheWideKernelWhereTheCpuHasIt)
{
    EXPECT_EQ (currentSectionKernel(), wideSectionKernelAvailable() ? SectionKernel::wide : SectionKernel::baseline);
}
