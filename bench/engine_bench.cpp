// Times the EQ engine at 48 kHz stereo in 512-sample host blocks against a plain scalar
// float biquad cascade with the same number of sections per channel.

#include "engine/EqEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 512;
    constexpr double secondsPerRun = 0.3;
    constexpr int repeats = 7;

    using Clock = std::chrono::steady_clock;

    // Best of several runs of the time per stereo frame, in ns (the least disturbed by other
    // work on the machine); each run processes enough blocks to last about secondsPerRun.
    double timePerFrame (int blockSize, const std::function<void (int block)>& processBlock)
    {
        // Untimed warm-up: it fills the caches and has the noise table built before the first
        // measured run.
        for (int i = 0; i < 200; ++i)
            processBlock (i);

        std::vector<double> results;
        // Kept outside the loop over repeats, so the length found in the first run carries over
        // and later runs seldom have to search again.
        int blocksPerRun = 64;

        for (int r = 0; r < repeats; ++r)
        {
            for (;;)
            {
                const auto start = Clock::now();
                for (int i = 0; i < blocksPerRun; ++i)
                    processBlock (i);
                const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

                // Runs under 0.15 s are thrown away and repeated with twice the blocks: 64 blocks
                // in 2 ms lead to 8192 blocks in about 256 ms. The upper limit ends the search for
                // very cheap callbacks and keeps the doubling within int.
                if (seconds >= secondsPerRun * 0.5 || blocksPerRun > (1 << 24))
                {
                    // The cast makes the product a double, since blocks times block size could
                    // exceed int.
                    results.push_back (seconds * 1.0e9 / ((double) blocksPerRun * blockSize));
                    break;
                }

                blocksPerRun *= 2;
            }
        }

        return *std::min_element (results.begin(), results.end());
    }

    // Input noise, made once so that producing a block costs only a copy.
    const std::vector<float>& noiseTable()
    {
        // Built on the first call and only read afterwards. Values stay within +/-0.25, and the
        // fixed seed gives each program run the same input.
        static const std::vector<float> table = []
        {
            juce::Random random (7);
            std::vector<float> t (1 << 16);
            for (auto& v : t)
                v = random.nextFloat() * 0.5f - 0.25f;
            return t;
        }();
        return table;
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, int block)
    {
        const auto& table = noiseTable();
        const int n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            // Blocks and channels start at different places: block 3, channel 1 starts at 7 * 1031
            // = 7217. The modulus leaves n samples after any start, so the copy stays inside the
            // table as long as n is below 65536.
            const size_t offset = (size_t) ((block * 2 + c) * 1031) % (table.size() - (size_t) n);
            std::copy (table.begin() + (long) offset, table.begin() + (long) offset + n, buffer.getWritePointer (c));
        }
    }

    // The factor multiplies both rate and block size, standing for oversampling. An empty setUp
    // borrows that of the first scenario, and an empty automate leaves the bands static.
    struct Scenario
    {
        const char* name;
        int factor;
        std::function<void (EqEngine&)> setUp;
        std::function<void (EqEngine&, int block)> automate;
    };

    // One channel's plain float transposed-direct-form-II cascade.
    struct PlainSection
    {
        float b0, b1, b2, a1, a2, s1 = 0.0f, s2 = 0.0f;
    };

    // Each channel gets its own copy of the sections because they hold filter state. Dividing by
    // a0 here leaves five multiplications per sample in the loop.
    double timeReference (const std::vector<BiquadCoefficients>& designs, int blockSize)
    {
        std::vector<std::vector<PlainSection>> channels (2);

        for (auto& sections : channels)
            for (const auto& c : designs)
                sections.push_back ({ (float) (c.b0 / c.a0), (float) (c.b1 / c.a0), (float) (c.b2 / c.a0),
                                      (float) (c.a1 / c.a0), (float) (c.a2 / c.a0) });

        juce::AudioBuffer<float> buffer (2, blockSize);

        return timePerFrame (blockSize, [&] (int block)
        {
            fillNoise (buffer, block);

            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = buffer.getWritePointer (ch);

                // One section runs over the whole block before the next starts, and the state
                // carries on into the next block. This loop is the yardstick for every ratio, so
                // changing it shifts all results.
                for (auto& s : channels[(size_t) ch])
                {
                    for (int j = 0; j < blockSize; ++j)
                    {
                        const float in = x[j];
                        const float y = s.b0 * in + s.s1;
                        s.s1 = s.b1 * in - s.a1 * y + s.s2;
                        s.s2 = s.b2 * in - s.a2 * y;
                        x[j] = y;
                    }

                    // Clears state below about 1e-15 once per block. Written as a negated
                    // comparison, it also resets a NaN, for which a plain "less than" would be
                    // false.
                    if (! (s.s1 * s.s1 > 1.0e-30f)) s.s1 = 0.0f;
                    if (! (s.s2 * s.s2 > 1.0e-30f)) s.s2 = 0.0f;
                }
            }
        });
    }

    // The cost of the input alone, timed by the same method so that it can be subtracted from the
    // other two times.
    double timeNoiseOnly (int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        return timePerFrame (blockSize, [&] (int block) { fillNoise (buffer, block); });
    }

    // Steps of 0.4 octave: band 0 at 30 Hz, band 23 at about 17.6 kHz. Even raised by 30 % in the
    // automated scenario that is about 22.9 kHz, under the 24 kHz limit at 1x.
    float bandFrequency (int band)    { return 30.0f * std::pow (2.0f, (float) band * 0.4f); }
}

int main (int argc, char** argv)
{
    // An optional argument runs only the scenario of that number (1..4), e.g. for profiling.
    const int only = argc > 1 ? std::atoi (argv[1]) : 0;

    juce::ScopedNoDenormals noDenormals;

    const Scenario scenarios[] = {
        { "24 static Bell bands, 1x", 1,
          [] (EqEngine& e)
          {
              for (int b = 0; b < numBands; ++b)
              {
                  auto& p = e.bands[(size_t) b];
                  p.active = true;
                  p.type = shapeBell;
                  p.freq = bandFrequency (b);
                  // Runs over -5, -3, -1, 1, 3, 5 and 7. The added 1 avoids a gain of 0, at which
                  // a Bell would do nothing.
                  p.gain = (float) ((b % 7) - 3) * 2.0f + 1.0f;
                  p.q = 0.5f + 0.25f * (float) (b % 5);
              }
          }, {} },
        { "24 static Bell bands, 4x", 4, nullptr, {} },
        { "24 High/Low Pass 96 dB/oct, 4x", 4,
          [] (EqEngine& e)
          {
              for (int b = 0; b < numBands; ++b)
              {
                  auto& p = e.bands[(size_t) b];
                  p.active = true;
                  p.type = b % 2 == 0 ? shapeHighPass : shapeLowPass;
                  // High passes sit between 10 and 32 Hz, low passes between 19900 and 17700 Hz,
                  // so most of the spectrum still gets through the whole chain.
                  p.freq = b % 2 == 0 ? 10.0f + (float) b : 20000.0f - 100.0f * (float) b;
                  p.slope = 4;
              }
          }, {} },
        { "24 Bells, frequency automated every block, 1x", 1, nullptr,
          [] (EqEngine& e, int block)
          {
              // Swings each band by up to 30 % around its base frequency, with a phase of its own,
              // so all bands have a new frequency in every block.
              for (int b = 0; b < numBands; ++b)
                  e.bands[(size_t) b].freq = bandFrequency (b) * (1.0f + 0.3f * std::sin (0.05f * (float) block + (float) b));
          } },
    };

    std::printf ("EQ engine, 48 kHz stereo, %d-sample host blocks; ns per stereo frame at the engine rate\n\n", hostBlock);
    std::printf ("%-48s %8s %10s %10s %10s %7s\n", "scenario", "sections", "engine", "reference", "ns/host fr", "ratio");

    const double noise1 = timeNoiseOnly (hostBlock);
    // Measured separately because copying 2048 samples at a time can cost a different amount per
    // frame than copying 512.
    const double noise4 = timeNoiseOnly (hostBlock * 4);
    bool allMet = true;

    for (size_t s = 0; s < std::size (scenarios); ++s)
    {
        const auto& sc = scenarios[s];

        if (only > 0 && (size_t) only != s + 1)
            continue;
        const auto& setUp = sc.setUp != nullptr ? sc.setUp : scenarios[0].setUp;
        const int blockSize = hostBlock * sc.factor;
        const double engineRate = hostRate * sc.factor;

        auto engine = std::make_unique<EqEngine>();
        // The order counts: the engine learns its rate and channels, then the bands are filled in,
        // then loadAllBands takes them over before the first block.
        engine->prepare (engineRate, 2);
        setUp (*engine);
        engine->loadAllBands();

        std::vector<BiquadCoefficients> designs;
        // Lists the sections of the active bands at the engine's rate, so the reference runs the
        // same number of them. The list is made once: in the automated scenario the reference
        // keeps fixed coefficients, and the cost of following the changes falls on the engine
        // alone.
        for (const auto& p : engine->bands)
            if (p.active)
                for (int i = 0; i < bandSectionCount (p.type, p.slope); ++i)
                    designs.push_back (designBandSection (p.type, p.freq, p.gain, p.q, p.slope, i, engineRate));

        juce::AudioBuffer<float> buffer (2, blockSize);

        const double engineNs = timePerFrame (blockSize, [&] (int block)
        {
            // Runs inside the timed callback, so writing the new frequencies counts towards the
            // engine's time.
            if (sc.automate)
                sc.automate (*engine, block);

            fillNoise (buffer, block);
            engine->process (buffer, nullptr);
        });

        const double referenceNs = timeReference (designs, blockSize);
        const double noise = sc.factor == 1 ? noise1 : noise4;
        // With 12 ns for the engine, 32 for the reference and 2 for noise, this is 10 / 30 =
        // 0.333, just within the target. Leaving the noise in would pull the ratio towards 1.
        const double ratio = (engineNs - noise) / (referenceNs - noise);
        allMet = allMet && ratio <= 0.35;

        // At 4x one host frame becomes four engine frames, so 5 ns per engine frame appear as 20
        // in the host column.
        std::printf ("%-48s %8d %10.2f %10.2f %10.2f %7.3f\n", sc.name, (int) designs.size(),
                     engineNs - noise, referenceNs - noise, (engineNs - noise) * sc.factor, ratio);
    }

    std::printf ("\n(input generation, %.2f ns per frame, is subtracted from both columns)\n", noise1);
    std::printf ("target: every ratio at most 0.35 -> %s\n", allMet ? "met" : "NOT met");
    return 0;
}
