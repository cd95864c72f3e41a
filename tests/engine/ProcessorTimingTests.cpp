#include <gtest/gtest.h>

#include "ProcessorTestRig.h"

#include <cmath>
#include <vector>

using namespace quarl::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double tone = 1000.0;
    constexpr int period = 48;   // samples of one 1 kHz period at 48 kHz

    // Amplitude of the 1 kHz tone over the period that ends before sample `end` of channel 0.
    double toneAmplitude (const juce::AudioBuffer<float>& x, int end)
    {
        double re = 0.0, im = 0.0;
        for (int i = end - period; i < end; ++i)
        {
            const double ph = 2.0 * juce::MathConstants<double>::pi * tone * i / rate;
            re += x.getSample (0, i) * std::cos (ph);
            im += x.getSample (0, i) * std::sin (ph);
        }
        return 2.0 * std::sqrt (re * re + im * im) / period;
    }

    // Drives the processor in host blocks of `blockSize`; `atBlock` runs before each block with
    // the block's first sample.
    juce::AudioBuffer<float> drive (ProcessorRig& rig, const juce::AudioBuffer<float>& input, int blockSize,
                                    const std::function<void (int)>& atBlock)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
        {
            atBlock (pos);
            rig.process (input, output, pos, juce::jmin (blockSize, input.getNumSamples() - pos), blockSize);
        }
        return output;
    }
}

// A 0 -> 12 dB step of a Bell's gain glides with the 20 ms time constant: measured at the
// band's centre, the output comes within 1 dB of +12 dB after 20 ms x ln(12 / 1) = 49.7 ms,
// whatever size the host's blocks are.
TEST (ProcessorTiming, GainGlideTakesTheSameTimeForAnyHostBlockSize)
{
    const double expectedMs = 20.0 * std::log (12.0);
    const int length = (int) (0.3 * rate);
    const int changeAt = (int) (0.1 * rate);
    const auto input = sine (rate, length, tone, 0.25f);
    const double reached = 0.25 * std::pow (10.0, 11.0 / 20.0);

    double glideAt32 = 0.0;

    for (int blockSize : { 32, 1, 7, 100, 512 })
    {
        SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks");
        ProcessorRig rig (rate, blockSize, 0);
        rig.setBand (6, "active", 1.0f);
        rig.setBand (6, "type", (float) shapeBell);
        rig.setBand (6, "freq", (float) tone);
        rig.setBand (6, "q", 1.0f);

        int changedAt = -1;
        const auto output = drive (rig, input, blockSize, [&] (int pos)
        {
            if (changedAt < 0 && pos >= changeAt)
            {
                rig.setBand (6, "gain", 12.0f);
                changedAt = pos;
            }
        });

        ASSERT_GE (changedAt, 0);
        EXPECT_NEAR (toneAmplitude (output, changedAt), 0.25, 0.001);   // flat before the change

        int end = changedAt + period;
        while (end < length && toneAmplitude (output, end) < reached)
            ++end;

        ASSERT_LT (end, length);
        const double glideMs = 1000.0 * (end - changedAt) / rate;
        EXPECT_NEAR (glideMs, expectedMs, 0.05 * expectedMs);

        if (blockSize == 32)
            glideAt32 = glideMs;
        else
            EXPECT_NEAR (glideMs, glideAt32, 0.05 * glideAt32);

        EXPECT_NEAR (toneAmplitude (output, length), 0.25 * std::pow (10.0, 12.0 / 20.0), 0.002);
    }
}

// The band listen fades in by time: 0.03 per 512 samples of 44.1 kHz, so after 0.2 s at
// 48 kHz it stands at 0.2 x 44100 / 512 x 0.03 = 0.517 whatever the blocks.
TEST (ProcessorTiming, ListenFadeAdvancesByTime)
{
    const int length = (int) (0.2 * rate);
    const auto input = sine (rate, length, tone, 0.25f);
    const double expected = 0.2 * 44100.0 / 512.0 * 0.03;

    for (int blockSize : { 1, 7, 64, 480 })
    {
        SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks");
        ProcessorRig rig (rate, blockSize, 0);
        rig.processor->listenBand = 2;
        rig.run (input, blockSize);
        EXPECT_NEAR (rig.processor->listenFilter.fade, expected, 0.002);
    }
}

// Only 1, 2 and 4 have an oversampler: any other factor selects the nearest lower of those,
// and the engine rate, the oversampler and the latency always belong together.
TEST (ProcessorTiming, OversamplingFactorIsOneTwoOrFour)
{
    ProcessorRig rig (rate, 512, 0);
    auto& p = *rig.processor;

    struct Case { int asked, factor; };
    const Case cases[] = { { 3, 2 }, { 1, 1 }, { 4, 4 }, { 0, 1 }, { 2, 2 }, { -5, 1 }, { 8, 4 }, { 5, 4 }, { 3, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "asked for " << c.asked);
        p.setOversamplingFactor (c.asked);
        EXPECT_EQ (p.currentFactor, c.factor);
        EXPECT_EQ (p.engineSampleRate.load(), c.factor * rate);
        EXPECT_EQ (p.engine.getSampleRate(), c.factor * rate);
        EXPECT_EQ (p.internalLatency, p.latencyForFactor (c.factor));
        EXPECT_EQ (p.currentMainOversampler, c.factor == 4 ? p.mainOversampler4x.get()
                                           : c.factor == 2 ? p.mainOversampler2x.get() : nullptr);
        EXPECT_EQ (p.internalLatency == 0, c.factor == 1);
    }
}
