// Whole-processor cost: the share of one core that real time needs, for stereo
// 512-sample blocks at 48 and 96 kHz, in the scenarios that matter most.
//
//   processor_bench [seconds of audio per run, default 4]

#include "engine/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
    constexpr int blockSize = 512;

    struct Scenario
    {
        const char* name;
        int quality;
        bool sideChain;
        double targetAt96k;                                               // share of one core, 0 = none
        std::function<void (PendraAudioProcessor&)> setUp;
        std::function<void (PendraAudioProcessor&, int changeIndex)> change;   // every 20 ms, or null
    };

    void set (PendraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void setBand (PendraAudioProcessor& p, int band, const char* key, float value)
    {
        set (p, makeBandParamId (band, key), value);
    }

    // 24 steep filters: the even bands high-pass below 200 Hz, the odd ones low-pass above 5 kHz.
    void steepFilters (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setBand (p, b, "active", 1.0f);
            setBand (p, b, "type", b % 2 == 0 ? (float) shapeHighPass : (float) shapeLowPass);
            setBand (p, b, "freq", b % 2 == 0 ? 20.0f + 8.0f * b : 5000.0f + 500.0f * b);
            setBand (p, b, "slope", 4.0f);
        }
    }

    void automateSteepFilters (PendraAudioProcessor& p, int changeIndex)
    {
        for (int b = 0; b < numBands; ++b)
        {
            const float sweep = 0.5f + 0.5f * std::sin (0.05f * (float) changeIndex + 0.3f * (float) b);
            setBand (p, b, "freq", b % 2 == 0 ? 20.0f + 400.0f * sweep : 3000.0f + 9000.0f * sweep);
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
            setBand (p, b, "freq", 40.0f * std::pow (2.0f, 0.4f * (float) b));
            setBand (p, b, "gain", b % 3 == 0 ? 4.0f : -3.0f);
            setBand (p, b, "q", 1.5f);
            setBand (p, b, "dyn", 1.0f);
            setBand (p, b, "dynThresh", -36.0f);
            setBand (p, b, "dynRange", b % 2 == 0 ? -6.0f : 4.0f);
            setBand (p, b, "dynSource", b % 2 == 0 ? 1.0f : 0.0f);
            if (b >= 16)
                setBand (p, b, "channel", b % 2 == 0 ? (float) placeMid : (float) placeSide);
        }

        set (p, "monoOn", 1.0f);
        set (p, "monoFreq", 150.0f);
        p.listenBand = 9;
    }

    struct Result
    {
        double best = 0.0, mean = 0.0;
    };

    Result measure (const Scenario& scenario, double rate, double seconds, int runs)
    {
        PendraAudioProcessor p;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (scenario.sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        p.setBusesLayout (layout);

        set (p, "quality", (float) scenario.quality);
        if (scenario.setUp)
            scenario.setUp (p);

        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1234);

        const int blocksPerChange = juce::jmax (1, juce::roundToInt (0.020 * rate / blockSize));
        const int blocksPerRun = (int) (seconds * rate / blockSize);
        const int warmUpBlocks = (int) (0.5 * rate / blockSize);
        int changeIndex = 0;

        const auto runBlocks = [&] (int count)
        {
            double busy = 0.0;
            for (int block = 0; block < count; ++block)
            {
                // Pink-ish programme: noise through a one-pole, side-chain a louder copy.
                for (int c = 0; c < channels; ++c)
                {
                    float* x = buffer.getWritePointer (c);
                    float state = 0.0f;
                    for (int i = 0; i < blockSize; ++i)
                    {
                        state = 0.9f * state + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
                        x[i] = (c < 2 ? 0.8f : 1.6f) * state;
                    }
                }

                if (scenario.change && block % blocksPerChange == 0)
                    scenario.change (p, changeIndex++);

                const auto start = std::chrono::steady_clock::now();
                p.processBlock (buffer, midi);
                busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            }
            return busy / (count * blockSize / rate);
        };

        runBlocks (warmUpBlocks);

        Result result;
        result.best = 1.0e9;
        for (int run = 0; run < runs; ++run)
        {
            const double share = runBlocks (blocksPerRun);
            result.best = std::min (result.best, share);
            result.mean += share / runs;
        }
        return result;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 4.0;
    const int runs = 3;

    const Scenario scenarios[] = {
        { "defaults, Zero Latency", 0, false, 0.0, nullptr, nullptr },
        { "24 HP/LP at 96 dB/oct, 4x", 2, false, 0.20, steepFilters, nullptr },
        { "  same, freq automated + slope toggled / 20 ms", 2, false, 0.50, steepFilters, automateSteepFilters },
        { "24 dynamic Bells (12 External), M/S, mono, listen, 4x", 2, true, 0.35, dynamicBells, nullptr },
    };

    std::printf ("Share of one core needed for real time (stereo, %d-sample blocks, best / mean of %d runs of %.1f s)\n\n",
                 blockSize, runs, seconds);
    std::printf ("%-56s %17s %17s %12s\n", "scenario", "48 kHz", "96 kHz", "96k target");

    bool allMet = true;
    for (const auto& s : scenarios)
    {
        const auto at48 = measure (s, 48000.0, seconds, runs);
        const auto at96 = measure (s, 96000.0, seconds, runs);

        char target[32] = "-";
        if (s.targetAt96k > 0.0)
        {
            const bool met = at96.best < s.targetAt96k;
            allMet = allMet && met;
            std::snprintf (target, sizeof (target), "< %.0f%% %s", 100.0 * s.targetAt96k, met ? "ok" : "MISSED");
        }

        std::printf ("%-56s %7.2f%% / %5.2f%% %7.2f%% / %5.2f%% %12s\n", s.name,
                     100.0 * at48.best, 100.0 * at48.mean, 100.0 * at96.best, 100.0 * at96.mean, target);
        std::fflush (stdout);
    }

    std::printf ("\n%s\n", allMet ? "All targets met." : "Some targets missed.");
    return 0;
}
