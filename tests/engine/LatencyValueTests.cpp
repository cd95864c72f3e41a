#include <gtest/gtest.h>

#include "ProcessorTestRig.h"
#include "TestSupport.h"

using quarl::test::ProcessorRig;
using quarl::test::multiSine;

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

