// Whole-processor cost, driven as a host drives it (processBlock on stereo blocks):
//  1. ns per stereo frame at 48 kHz, 512-sample blocks, Zero Latency, next to a plain scalar
//     double-precision cascade of the same sections run in the same program;
//  2. the share of one core that real time needs at 96 kHz for the heavy settings.
//
//   processor_bench [runs, default 5] [kernel: scalar | baseline | wide | best (default)] [frames]
//
// With "frames" only the first measurement runs.
//
// Every figure is the median of the runs; each run processes several seconds of audio.

#include "engine/PluginProcessor.h"
#include "engine/SectionKernels.h"
#include "BenchSupport.h"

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
    using Clock = std::chrono::steady_clock;

    // The value is in the parameter's own units, such as Hz, dB or a choice index; convertTo0to1
    // maps it to the 0..1 range that setValueNotifyingHost takes. The id must name an existing
    // parameter, as the pointer is used at once.
    void set (PendraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void setBand (PendraAudioProcessor& p, int band, const char* key, float value)
    {
        set (p, makeBandParamId (band, key), value);
    }

    // Neighbouring bands differ by an equal ratio: the exponent runs from 0 to 1, so band 0 gets
    // 30 Hz and the last one 16 kHz, with a factor of about 1.31 per step for 24 bands. The cast
    // keeps the division in floating point.
    float bellFrequency (int band)     { return 30.0f * std::pow (16000.0f / 30.0f, (float) band / (numBands - 1)); }

    // 24 Bells of +-6 dB at Q 1, spread from 30 Hz to 16 kHz.
    void staticBells (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setBand (p, b, "active", 1.0f);
            setBand (p, b, "type", (float) shapeBell);
            setBand (p, b, "freq", bellFrequency (b));
            // main repeats this alternation and the Q of 1 when it designs the reference cascade,
            // so a change here has to be made there too, or the two figures no longer compare the
            // same filters.
            setBand (p, b, "gain", b % 2 == 0 ? 6.0f : -6.0f);
            setBand (p, b, "q", 1.0f);
        }
    }

    // The default layout has active bands, so the inactive case has to switch them off explicitly.
    void noBands (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
            setBand (p, b, "active", 0.0f);
    }

    // 24 steep filters: the even bands high-pass below 200 Hz, the odd ones low-pass above 5 kHz.
    void steepFilters (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setBand (p, b, "active", 1.0f);
            setBand (p, b, "type", b % 2 == 0 ? (float) shapeHighPass : (float) shapeLowPass);
            // Even bands run from 20 Hz (band 0) to 196 Hz (band 22), odd ones from 5.5 kHz (band
            // 1) to 16.5 kHz (band 23).
            setBand (p, b, "freq", b % 2 == 0 ? 20.0f + 8.0f * b : 5000.0f + 500.0f * b);
            setBand (p, b, "slope", 4.0f);
        }
    }

    void automateSteepFilters (PendraAudioProcessor& p, int changeIndex)
    {
        for (int b = 0; b < numBands; ++b)
        {
            // The sweep stays within 0..1 and takes about 126 changes per cycle (2 pi / 0.05). The
            // 0.3 radian offset per band keeps the bands at different points of it.
            const float sweep = 0.5f + 0.5f * std::sin (0.05f * (float) changeIndex + 0.3f * (float) b);
            setBand (p, b, "freq", b % 2 == 0 ? 20.0f + 400.0f * sweep : 3000.0f + 9000.0f * sweep);
            // The slope differs from the previous call's each time, so a change brings new slopes
            // as well as new frequencies.
            setBand (p, b, "slope", changeIndex % 2 == 0 ? 4.0f : 3.0f);
        }
    }

    // 24 dynamic Bells, half listening to the side-chain, the upper eight on Mid or Side,
    // with the mono maker on and one band listened to.
    void dynamicBells (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setBand (p, b, "active", 1.0f);
            setBand (p, b, "type", (float) shapeBell);
            // Steps of 0.4 octave: 40 Hz at band 0 and about 23.5 kHz at band 23, still below half
            // of the 96 kHz rate this case runs at.
            setBand (p, b, "freq", 40.0f * std::pow (2.0f, 0.4f * (float) b));
            setBand (p, b, "gain", b % 3 == 0 ? 4.0f : -3.0f);
            setBand (p, b, "q", 1.5f);
            setBand (p, b, "dyn", 1.0f);
            setBand (p, b, "dynThresh", -36.0f);
            setBand (p, b, "dynRange", b % 2 == 0 ? -6.0f : 4.0f);
            // The even bands take the side-chain, so a case using this set-up needs
            // Scenario::sideChain true; otherwise measure disables that bus.
            setBand (p, b, "dynSource", b % 2 == 0 ? 1.0f : 0.0f);
            if (b >= 16)
                setBand (p, b, "channel", b % 2 == 0 ? (float) placeMid : (float) placeSide);
        }

        set (p, "monoOn", 1.0f);
        set (p, "monoFreq", 150.0f);
        p.listenBand = 9;
    }

    // measure applies quality and setUp before it prepares the processor, and calls change between
    // blocks while audio runs. A null setUp leaves the default layout in place.
    struct Scenario
    {
        const char* name;
        int quality;
        bool sideChain;
        std::function<void (PendraAudioProcessor&)> setUp;
        std::function<void (PendraAudioProcessor&, int changeIndex)> change;   // every 20 ms, or null
    };

    // Programme material made once: noise through a one-pole, so each block costs only a copy.
    const std::vector<float>& programme()
    {
        // Built once, on the first call. That call comes from fill, which both measurements keep
        // outside their timed spans. The fixed seed gives the same material in every run of the
        // program.
        static const std::vector<float> table = []
        {
            juce::Random random (1234);
            std::vector<float> t (1 << 18);
            float state = 0.0f;
            for (auto& v : t)
            {
                // The weights 0.9 and 0.1 add up to 1, so input within -1..1 keeps the state
                // within -1..1 and the stored samples within +-0.8.
                state = 0.9f * state + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
                v = 0.8f * state;
            }
            return t;
        }();
        return table;
    }

    // Processing overwrites the buffer in place, so it needs new input before each block.
    void fill (juce::AudioBuffer<float>& buffer, long long block)
    {
        const auto& t = programme();
        const int n = buffer.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            // Each block starts 393 samples further on and each channel 1,037,389 further, wrapped
            // so that offset + n stays inside the table. With n = 512, block 0 reads channel 0
            // from 0 and channel 1 from 252,493. The block must be shorter than the table, or the
            // divisor is no longer positive.
            const auto offset = (size_t) ((block * 3 + c * 7919) * 131) % (t.size() - (size_t) n);
            std::copy (t.begin() + (long) offset, t.begin() + (long) offset + n, buffer.getWritePointer (c));
            if (c >= 2)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), 2.0f, n);
        }
    }

    // Seconds of processBlock per second of audio, one value per run.
    std::vector<double> measure (const Scenario& scenario, double rate, int blockSize, double seconds, int runs)
    {
        // A new processor for each scenario, so no parameter or filter state carries over from the
        // one before.
        PendraAudioProcessor p;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (scenario.sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // The layout has to be set before prepareToPlay and before the channel counts are read
        // below.
        p.setBusesLayout (layout);

        set (p, "quality", (float) scenario.quality);
        if (scenario.setUp)
            scenario.setUp (p);

        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        // One buffer carries input and output, so it needs the larger count: 4 channels with a
        // side-chain (4 in, 2 out), otherwise 2.
        const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;

        // Changes fall on block boundaries, so 20 ms is rounded to whole blocks: at 96 kHz and 512
        // samples 3.75 becomes 4, or 21.3 ms. At least 1, as it is used as a divisor.
        const int blocksPerChange = juce::jmax (1, juce::roundToInt (0.020 * rate / blockSize));
        const int blocksPerRun = (int) (seconds * rate / blockSize);
        // Both counters carry on through the warm-up and all runs, so the programme and the
        // automation don't restart with each run.
        long long blockIndex = 0;
        int changeIndex = 0;

        // Returns processing time over audio time: 0.08 means 8 % of one core.
        const auto runBlocks = [&] (int count)
        {
            Clock::duration busy {};
            for (int b = 0; b < count; ++b, ++blockIndex)
            {
                fill (buffer, blockIndex);

                if (scenario.change && blockIndex % blocksPerChange == 0)
                    scenario.change (p, changeIndex++);

                // The clock covers processBlock alone. Filling the buffer and setting parameters
                // stay outside it, but whatever processBlock does in response to a change is
                // counted.
                const auto start = Clock::now();
                p.processBlock (buffer, midi);
                busy += Clock::now() - start;
            }
            return std::chrono::duration<double> (busy).count() / (count * blockSize / rate);
        };

        // Half a second of warm-up with its result dropped, so start-up costs stay out of the
        // runs.
        runBlocks ((int) (0.5 * rate / blockSize));

        std::vector<double> shares;
        for (int run = 0; run < runs; ++run)
            shares.push_back (runBlocks (blocksPerRun));
        return shares;
    }

    // The plain reference: the same designs as a scalar double transposed-direct-form-II
    // cascade per channel, section after section over the block, as most equalisers run them.
    double referenceNsPerFrame (const std::vector<BiquadCoefficients>& designs, double rate, int blockSize,
                                double seconds, int runs)
    {
        struct Section { double b0, b1, b2, a1, a2, s1 = 0.0, s2 = 0.0; };
        std::vector<std::vector<Section>> chain (2);
        // Each channel has its own sections because each keeps its own state. Dividing by a0 here
        // leaves no division for the timed loop.
        for (auto& sections : chain)
            for (const auto& c : designs)
                sections.push_back ({ c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0 });

        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<double> work ((size_t) blockSize);
        const int blocksPerRun = (int) (seconds * rate / blockSize);
        std::vector<double> results;
        long long blockIndex = 0;

        for (int run = 0; run <= runs; ++run)
        {
            Clock::duration busy {};
            for (int b = 0; b < blocksPerRun; ++b, ++blockIndex)
            {
                fill (buffer, blockIndex);
                const auto start = Clock::now();

                for (int ch = 0; ch < 2; ++ch)
                {
                    float* x = buffer.getWritePointer (ch);
                    for (int j = 0; j < blockSize; ++j)
                        work[(size_t) j] = x[j];

                    for (auto& s : chain[(size_t) ch])
                    {
                        for (auto& v : work)
                        {
                            // The order matters: y needs the old s1, and s1 needs the old s2,
                            // which is updated last. Writing y back to v makes it the next
                            // section's input.
                            const double y = s.b0 * v + s.s1;
                            s.s1 = s.b1 * v - s.a1 * y + s.s2;
                            s.s2 = s.b2 * v - s.a2 * y;
                            v = y;
                        }
                        // State of magnitude 1e-15 or less is set to zero once per block. The
                        // negated comparison also resets a NaN, which a plain "less than" test
                        // would let through.
                        if (! (s.s1 * s.s1 > 1.0e-30)) s.s1 = 0.0;
                        if (! (s.s2 * s.s2 > 1.0e-30)) s.s2 = 0.0;
                    }

                    for (int j = 0; j < blockSize; ++j)
                        x[j] = (float) work[(size_t) j];
                }

                // The time includes the conversions from float to double and back, not the fill.
                busy += Clock::now() - start;
            }

            if (run > 0)   // the first run warms up
                results.push_back (std::chrono::duration<double> (busy).count() * 1.0e9 / ((double) blocksPerRun * blockSize));
        }

        return bench::median (results);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Lasts for all of main, so the reference cascade runs under the same denormal setting as the
    // processor.
    juce::ScopedNoDenormals noDenormals;
    // atoi gives 0 for text that isn't a number, which the limit turns into 1 run.
    const int runs = argc > 1 ? juce::jlimit (1, 50, std::atoi (argv[1])) : 5;

    // Without a name, or with "best", the engine's own choice stands. A name that matches none of
    // the others selects wide.
    if (argc > 2 && juce::String (argv[2]) != "best")
        setSectionKernel (juce::String (argv[2]) == "scalar" ? SectionKernel::scalar
                          : juce::String (argv[2]) == "baseline" ? SectionKernel::baseline : SectionKernel::wide);

    const auto kernel = currentSectionKernel();
    std::printf ("Section kernel: %s\n\n", kernel == SectionKernel::wide ? "wide (AVX2, FMA)"
                                       : kernel == SectionKernel::baseline ? "baseline (SSE2)" : "scalar reference");

    // 1. ns per stereo frame.
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        constexpr double seconds = 3.0;

        struct FrameCase { Scenario scenario; double target; };
        const FrameCase cases[] = {
            { { "24 static Bells +-6 dB, Q 1, 30 Hz-16 kHz", 0, false, staticBells, nullptr }, 26.0 },
            { { "all 24 bands inactive", 0, false, noBands, nullptr }, 4.0 },
            { { "default layout (6 flat bands)", 0, false, nullptr, nullptr }, 8.0 },
        };

        std::printf ("Processor at 48 kHz, stereo, %d-sample blocks, Zero Latency: ns per stereo frame "
                     "(median of %d runs of %.0f s)\n\n", block, runs, seconds);
        std::printf ("%-48s %10s %10s\n", "setting", "ns/frame", "target");

        for (const auto& c : cases)
        {
            // Seconds per second of audio, divided by the frames in a second: a share of 0.001 at
            // 48 kHz is 20.8 ns per frame.
            const double ns = bench::median (measure (c.scenario, rate, block, seconds, runs)) * 1.0e9 / rate;
            std::printf ("%-48s %10.2f %8.0f %s\n", c.scenario.name, ns, c.target, ns <= c.target ? "ok" : "MISSED");
            std::fflush (stdout);
        }

        std::vector<BiquadCoefficients> bells;
        for (int b = 0; b < numBands; ++b)
            bells.push_back (designBandSection (shapeBell, bellFrequency (b), b % 2 == 0 ? 6.0 : -6.0, 1.0, 0, 0, rate));

        std::printf ("%-48s %10.2f\n", "plain scalar double cascade, same 24 Bells",
                     referenceNsPerFrame (bells, rate, block, seconds, runs));
    }

    // Looked for only as the third argument, so runs and kernel have to be given before it.
    if (argc > 3 && juce::String (argv[3]) == "frames")
        return 0;

    // 2. Share of one core at 96 kHz.
    {
        constexpr double rate = 96000.0;
        constexpr int block = 512;
        constexpr double seconds = 4.0;

        // Targets are fractions of a core, so 0.08 prints as 8 %. A target of 0 means none is set,
        // and the row shows a dash instead of a verdict.
        struct ShareCase { Scenario scenario; double target; };
        const ShareCase cases[] = {
            { { "24 HP/LP at 96 dB/oct, 4x", 2, false, steepFilters, nullptr }, 0.08 },
            { { "  same, freq automated + slope toggled / 20 ms", 2, false, steepFilters, automateSteepFilters }, 0.25 },
            { { "24 dynamic Bells (12 External), M/S, mono, listen, 4x", 2, true, dynamicBells, nullptr }, 0.0 },
        };

        std::printf ("\nShare of one core for real time at 96 kHz, stereo, %d-sample blocks (median of %d runs of %.0f s)\n\n",
                     block, runs, seconds);
        std::printf ("%-56s %9s %10s\n", "setting", "share", "target");

        for (const auto& c : cases)
        {
            const double share = bench::median (measure (c.scenario, rate, block, seconds, runs));
            if (c.target > 0.0)
                std::printf ("%-56s %8.2f%% %8.0f%% %s\n", c.scenario.name, 100.0 * share, 100.0 * c.target,
                             share <= c.target ? "ok" : "MISSED");
            else
                std::printf ("%-56s %8.2f%% %10s\n", c.scenario.name, 100.0 * share, "-");
            // Shows each row as soon as it is measured, even when the output is piped, as a case
            // takes many seconds.
            std::fflush (stdout);
        }
    }

    return 0;
}
