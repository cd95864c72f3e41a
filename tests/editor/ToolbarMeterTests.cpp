#include "ToolbarTestSupport.h"

#include "framework/GlassTestImages.h"

#include <array>
#include <cmath>

using namespace quarl::test;

namespace
{
    // One 33 ms tick after the processor measured a chunk with these levels.
    void tickWithLevels (ToolbarRig& rig, float peakDb, float rmsDb)
    {
        rig.processor.outputPeakDb = peakDb;
        rig.processor.outputRmsDb = rmsDb;
        ++rig.processor.outputLevelUpdates;
        rig.toolbar.timerCallback();
    }

    // One tick with no chunk measured since the last.
    void tickWithoutChunk (ToolbarRig& rig)
    {
        rig.toolbar.timerCallback();
    }

    constexpr float tolerance = 1.0e-3f;
}

TEST (ToolbarMeter, PeakRisesHoldsForThirtyTicksThenFallsByPointEightPerTick)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;

    // Rise to 0 dB from -100: P(n) = 0 + (-100 - 0) x (1 - 0.85)^n.
    for (int n = 1; n <= 12; ++n)
    {
        tickWithLevels (rig, 0.0f, -100.0f);
        const auto expected = -100.0f * std::pow (0.15f, (float) n);
        ASSERT_NEAR (t.peakDisplayDb, expected, tolerance) << "tick " << n;
        ASSERT_NEAR (t.peakHoldDb, expected, tolerance) << "the hold follows a rising peak";
        ASSERT_EQ (t.peakHoldTicks, 30);
    }

    const auto held = t.peakHoldDb;   // about -1.3e-8 dB

    // Silence: P(k) = -100 + (P0 + 100) x (1 - 0.22)^k; the hold stays for 30 ticks ...
    const auto p0 = t.peakDisplayDb;
    int k = 0;

    for (; k < 30; ++k)
    {
        tickWithLevels (rig, -100.0f, -100.0f);
        ASSERT_NEAR (t.peakDisplayDb, -100.0f + (p0 + 100.0f) * std::pow (0.78f, (float) (k + 1)), tolerance) << "tick " << k;
        ASSERT_FLOAT_EQ (t.peakHoldDb, held);
        ASSERT_EQ (t.peakHoldTicks, 29 - k);
    }

    // ... then falls by 0.8 dB per tick, never below the peak display.
    for (int j = 1; j <= 20; ++j)
    {
        ++k;
        tickWithLevels (rig, -100.0f, -100.0f);
        const auto peak = -100.0f + (p0 + 100.0f) * std::pow (0.78f, (float) k);
        ASSERT_NEAR (t.peakDisplayDb, peak, tolerance);
        ASSERT_NEAR (t.peakHoldDb, std::max (held - 0.8f * (float) j, peak), 10.0f * tolerance) << "fall tick " << j;
    }

    // Far into the silence (0.8 dB a tick takes 125 ticks to 100 dB) the hold has met the
    // falling peak and rides on it.
    for (int j = 0; j < 200; ++j)
        tickWithLevels (rig, -100.0f, -100.0f);

    EXPECT_FLOAT_EQ (t.peakHoldDb, t.peakDisplayDb);
}

TEST (ToolbarMeter, RmsRisesByHalfAndFallsByFourteenPercentOfTheDistance)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;

    // Rise to -20: R(n) = -20 + (-100 + 20) x 0.5^n.
    for (int n = 1; n <= 8; ++n)
    {
        tickWithLevels (rig, -100.0f, -20.0f);
        ASSERT_NEAR (t.rmsDisplayDb, -20.0f - 80.0f * std::pow (0.5f, (float) n), tolerance);
    }

    const auto r0 = t.rmsDisplayDb;

    // Fall towards -100: R(k) = -100 + (R0 + 100) x 0.86^k.
    for (int k = 1; k <= 8; ++k)
    {
        tickWithLevels (rig, -100.0f, -100.0f);
        ASSERT_NEAR (t.rmsDisplayDb, -100.0f + (r0 + 100.0f) * std::pow (0.86f, (float) k), tolerance);
    }
}

TEST (ToolbarMeter, StoppedProcessingCountsAsSilenceWhileASteadyLevelStays)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;

    // Not prepared: the wait is the minimum of three ticks.
    ASSERT_EQ (t.meterStallTicks(), 3);

    for (int n = 0; n < 40; ++n)
        tickWithLevels (rig, -6.0f, -9.0f);

    ASSERT_NEAR (t.peakDisplayDb, -6.0f, tolerance);
    ASSERT_NEAR (t.rmsDisplayDb, -9.0f, tolerance);

    // Processing stops: the levels stay in the processor, unchanged. Two quiet ticks change nothing ...
    tickWithoutChunk (rig);
    tickWithoutChunk (rig);
    EXPECT_NEAR (t.peakDisplayDb, -6.0f, tolerance);
    EXPECT_NEAR (t.rmsDisplayDb, -9.0f, tolerance);

    // ... the third counts as silence and the display starts to fall: -6 + (-100 + 6) x 0.22.
    tickWithoutChunk (rig);
    EXPECT_NEAR (t.peakDisplayDb, -6.0f - 94.0f * 0.22f, tolerance);
    EXPECT_NEAR (t.rmsDisplayDb, -9.0f - 91.0f * 0.14f, tolerance);

    for (int n = 0; n < 200; ++n)
        tickWithoutChunk (rig);

    EXPECT_LT (t.peakDisplayDb, -99.0f);
    EXPECT_LT (t.peakHoldDb, -99.0f);

    // A chunk arrives again: its level counts at once.
    tickWithLevels (rig, -6.0f, -9.0f);
    EXPECT_GT (t.peakDisplayDb, -100.0f + 94.0f * 0.85f - tolerance);
}

TEST (ToolbarMeter, WaitsLongerThanTwoOfTheProcessorsBlocks)
{
    ToolbarRig rig;

    // 8192 samples at 44.1 kHz last 185.8 ms: two of them are 371.5 ms, 11.26 ticks -> 12.
    rig.processor.setRateAndBufferSizeDetails (44100.0, 8192);
    ASSERT_EQ (rig.toolbar.meterStallTicks(), 12);

    for (int n = 0; n < 40; ++n)
        tickWithLevels (rig, -6.0f, -9.0f);

    for (int n = 0; n < 11; ++n)
        tickWithoutChunk (rig);

    EXPECT_NEAR (rig.toolbar.peakDisplayDb, -6.0f, tolerance);
    tickWithoutChunk (rig);
    EXPECT_LT (rig.toolbar.peakDisplayDb, -20.0f);
}

TEST (ToolbarMeter, ReadsTheLevelsTheProcessorMeasures)
{
    ToolbarRig rig;
    auto& p = rig.processor;
    prepareFlat (p);
    const auto sine = halfScaleSineBlock();
    juce::MidiBuffer midi;

    float expectedPeak = -100.0f;

    for (int tick = 1; tick <= 6; ++tick)
    {
        for (int n = 0; n < 3; ++n)
        {
            auto block = sine;
            p.processBlock (block, midi);
        }

        rig.toolbar.timerCallback();

        const auto measured = p.outputPeakDb.load();
        ASSERT_NEAR (measured, 20.0f * std::log10 (0.5f), 0.05f);
        expectedPeak = expectedPeak + (measured - expectedPeak) * 0.85f;
        EXPECT_NEAR (rig.toolbar.peakDisplayDb, expectedPeak, tolerance) << "tick " << tick;
    }

    EXPECT_NEAR (p.outputRmsDb.load(), 20.0f * std::log10 (0.5f / std::sqrt (2.0f)), 0.05f);
    p.releaseResources();
}

// The meter repaints only its track, a small part of its well, and every pixel a tick changes
// lies there: the bars rising, the hold mark at full scale, everything falling back. A tick that
// moves a level by half a dB (most of a pixel of the 60 dB track) changes pixels and asks for them.
TEST (ToolbarMeter, ATickRepaintsOnlyTheTrackAndEveryPixelItChanges)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;
    t.setVisible (true);    // a hidden component asks for no repaints
    auto* requests = new RepaintRequests (t);
    t.setCachedComponentImage (requests);

    const juce::Rectangle<int> meter = t.meterArea;
    ASSERT_FALSE (meter.isEmpty());

    const std::pair<float, float> levels[] { { -12.0f, -20.0f }, { 0.0f, -3.0f }, { 0.0f, -3.0f }, { 0.0f, -3.0f },
                                             { 0.0f, -3.0f }, { -100.0f, -100.0f }, { -30.0f, -40.0f }, { -6.0f, -9.0f } };

    const auto shownLevels = [&t] { return std::array<float, 3> { t.peakDisplayDb, t.rmsDisplayDb, t.peakHoldDb }; };
    int ticksThatMoved = 0;

    for (const float scale : { 1.0f, 1.5f })
    {
        for (const auto& [peak, rms] : levels)
        {
            SCOPED_TRACE (juce::String (peak) + " dB at " + juce::String (scale));
            const auto before = t.createComponentSnapshot (meter, true, scale);
            const auto levelsBefore = shownLevels();
            requests->areas.clear();
            requests->everything = false;
            tickWithLevels (rig, peak, rms);
            const auto after = t.createComponentSnapshot (meter, true, scale);
            const auto levelsAfter = shownLevels();

            ASSERT_FALSE (requests->everything);
            EXPECT_LT (requests->areas.getBounds().getHeight() * 3, meter.getHeight());

            int changedPixels = 0;

            for (int y = 0; y < after.getHeight(); ++y)
            {
                for (int x = 0; x < after.getWidth(); ++x)
                {
                    if (before.getPixelAt (x, y) == after.getPixelAt (x, y))
                        continue;

                    ++changedPixels;
                    const auto point = meter.getTopLeft() + (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) / scale).toInt();
                    ASSERT_TRUE (requests->areas.containsPoint (point)) << point.toString();
                }
            }

            bool moved = false;

            for (size_t i = 0; i < levelsBefore.size(); ++i)
                moved = moved || (std::abs (levelsAfter[i] - levelsBefore[i]) >= 0.5f && std::max (levelsAfter[i], levelsBefore[i]) > -60.0f);

            if (moved)
            {
                ++ticksThatMoved;
                EXPECT_GT (changedPixels, 0);
                EXPECT_FALSE (requests->areas.isEmpty());
            }
        }
    }

    EXPECT_GE (ticksThatMoved, 12);   // the table moves the levels on nearly every tick
    t.setCachedComponentImage (nullptr);
}
