#include <gtest/gtest.h>

#include "ProcessorTestRig.h"
#include "TestSupport.h"

#include <functional>

using quarl::test::ProcessorRig;
using quarl::test::multiSine;
using quarl::test::sine;

//==============================================================================
// The latency a host sees, pinned as numbers: the oversamplers' filters have a fixed length
// in samples, so the same values hold at every rate.
TEST (ProcessorLatencyValues, ReportedLatencyIsPinnedAtEveryRate)
{
    struct Case { int quality; int latency; };
    const Case cases[] = { { 0, 0 }, { 1, 49 }, { 2, 60 } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, quality " << c.quality);

            // Reported by the preparation itself ...
            ProcessorRig rig (rate, 512, c.quality);
            EXPECT_EQ (rig.processor->getLatencySamples(), c.latency);

            // ... and by the asynchronous report after a quality change from another mode.
            rig.setParameter ("quality", (float) ((c.quality + 1) % 3));
            rig.setParameter ("quality", (float) c.quality);
            quarl::test::pumpMessages (20);
            EXPECT_TRUE (quarl::test::pumpUntil ([&] { return ! rig.processor->isUpdatePending(); }, 2000));
            EXPECT_EQ (rig.processor->getLatencySamples(), c.latency);

            // The bypassed output is the input delayed by exactly that many samples.
            rig.setParameter ("bypass", 1.0f);
            const auto input = multiSine (rate, 4096);
            const auto output = rig.run (input);
            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 2048; i < input.getNumSamples(); ++i)
                    if (output.getSample (ch, i) != input.getSample (ch, i - c.latency))
                        ++mismatches;
            EXPECT_EQ (mismatches, 0);
        }
}

//==============================================================================
// Every stage switched in and out while audio runs; the counter sees every heap call,
// the C functions JUCE's buffers use included.
TEST (ProcessorRealtime, NoHeapCallAcrossEveryStageAndSetting)
{
    ProcessorRig rig (48000.0, 512, 0, 2, 2);
    rig.setBand (3, "dyn", 1.0f);
    rig.setBand (3, "dynRange", -6.0f);

    const auto main = multiSine (48000.0, 512 * 8);
    const auto side = sine (48000.0, 512 * 8, 2500.0, 0.5f);
    juce::AudioBuffer<float> output (2, main.getNumSamples());

    const auto step = [&] (const std::function<void()>& change, bool withSide)
    {
        change();
        rig.process (main, output, 0, main.getNumSamples(), 512, withSide ? &side : nullptr);
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        step ([&] { rig.setBand (5, "active", 1.0f); rig.setBand (5, "type", (float) shapeLowPass); rig.setBand (5, "slope", 4.0f); }, false);
        step ([&] { rig.setBand (5, "type", (float) shapeHighShelf); rig.setBand (5, "gain", -9.0f); rig.setBand (5, "freq", 3000.0f); }, false);
        step ([&] { rig.setParameter ("quality", 2.0f); rig.setBand (3, "dynSource", 1.0f); }, true);
        step ([&] { rig.setParameter ("autoGain", 1.0f); rig.setParameter ("propQ", 1.0f); rig.processor->listenBand = 5; }, true);
        step ([&] { rig.setParameter ("monoOn", 1.0f); rig.setParameter ("output", -12.0f); }, false);
        step ([&] { rig.processor->legacyDynamicsTiming = round == 0; rig.setParameter ("quality", 1.0f); }, true);
        step ([&] { rig.setParameter ("bypass", 1.0f); rig.processor->listenBand = 3; }, true);
        step ([&] { rig.setParameter ("bypass", 0.0f); rig.setBand (5, "slope", 0.0f); }, false);
        step ([&] { rig.setParameter ("autoGain", 0.0f); rig.setParameter ("monoOn", 0.0f); rig.setBand (5, "active", 0.0f);
                    rig.processor->listenBand = -1; rig.setParameter ("quality", 0.0f); rig.setBand (3, "dynSource", 0.0f); }, false);
    }

    EXPECT_EQ (rig.allocations, 0);
}
