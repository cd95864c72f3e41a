#include "SpectrumTestSupport.h"

#include "TestSupport.h"
#include "engine/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarl::test::spectrum;
using pendra::ui::spectrumPointCount;

namespace
{
    constexpr float floorAtDefaultRange = 6.0f - 90.0f;

    // Index of the loudest display point of the latest analysis.
    int loudestPoint (const pendra::ui::AnalyserTap& tap)
    {
        return (int) (std::max_element (tap.targetDb.begin(), tap.targetDb.end()) - tap.targetDb.begin());
    }
}

// At 48 kHz and 8192 points a bin is 48000 / 8192 = 5.859375 Hz: bin 512 is 3000 Hz, bin 171 is
// 1001.953125 Hz. Left carries 0.5 at 3 kHz, right 0.25 at 1002 Hz, through the processor's blocks.
TEST (SpectrumAnalyzer, SinesThroughTheProcessorQueuesReadAtTheirPointsAndLevels)
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    quarl::test::ProcessorRig rig (rate, 512, 0);

    const int length = 2 * n;
    const auto left = binSine (512, n, 0.5, length);
    const auto right = binSine (171, n, 0.25, length, 0.3);
    juce::AudioBuffer<float> input (2, length);
    std::copy (left.begin(), left.end(), input.getWritePointer (0));
    std::copy (right.begin(), right.end(), input.getWritePointer (1));
    const auto output = rig.run (input);

    pendra::ui::SpectrumAnalyzer analyser (&rig.processor->postEqFifo, &rig.processor->preEqFifo, rate);
    analyser.stopTimer();
    analyser.setSize (1200, 676);
    ASSERT_EQ (analyser.getFftSize(), n);
    analyser.timerCallback();

    EXPECT_EQ (rig.processor->preEqFifo.fifo.getNumReady(), 0);
    EXPECT_EQ (rig.processor->postEqFifo.fifo.getNumReady(), 0);

    // 3000 Hz: log2 (300) x 24 = 197.49 -> point 197; 1001.95 Hz: log2 (100.195) x 24 = 159.54 -> point 160.
    const int p3k = 197, p1k = 160;
    ASSERT_EQ (pointOf (3000.0), p3k);
    ASSERT_EQ (pointOf (171 * rate / n), p1k);

    // Default tilt 4.5 dB/oct: +4.5 log2 (3) = +7.13 dB at 3 kHz, +0.0127 dB at 1002 Hz.
    const double tilt3k = tiltDb (4.5, 3000.0), tilt1k = tiltDb (4.5, 171 * rate / n);

    struct Case { const char* name; const pendra::ui::AnalyserTap& tap; std::vector<float> l, r; };
    const Case cases[] = {
        { "pre", analyser.getPreTap(), left, right },
        { "post", analyser.getPostTap(),
          std::vector<float> (output.getReadPointer (0), output.getReadPointer (0) + length),
          std::vector<float> (output.getReadPointer (1), output.getReadPointer (1) + length) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The louder channel at each bin; the other one is far below it there.
        const double at3k = std::max (windowedBinLevelDb (c.l, n, 512), windowedBinLevelDb (c.r, n, 512)) + tilt3k;
        const double at1k = std::max (windowedBinLevelDb (c.l, n, 171), windowedBinLevelDb (c.r, n, 171)) + tilt1k;

        EXPECT_NEAR (c.tap.targetDb[p3k], at3k, 0.01);
        EXPECT_NEAR (c.tap.targetDb[p1k], at1k, 0.01);
        EXPECT_EQ (loudestPoint (c.tap), p3k);

        // First tick at "Medium": the drawn level goes half way up from the floor.
        EXPECT_NEAR (c.tap.displayDb[p3k], floorAtDefaultRange + 0.5 * (at3k - floorAtDefaultRange), 0.01);
    }

    // The input's own levels, by the window's gain: 0.5 x (N/2 - 1/2) / (N/2) -> 20 log10 (0.25) = -12.04 dB
    // for 0.5 full scale, -18.06 dB for 0.25.
    EXPECT_NEAR (analyser.getPreTap().targetDb[p3k], -12.04 + tilt3k, 0.02);
    EXPECT_NEAR (analyser.getPreTap().targetDb[p1k], -18.06 + tilt1k, 0.02);

    // x of point 197 across 1200 px: 197 x 0.30103 / 24 / log10 (3000) x 1200 = 2.47095 / 3.47712 x 1200 = 852.76 px.
    EXPECT_NEAR (analyser.getDisplayX()[p3k], pointX (p3k, 1200.0), 0.01);
    EXPECT_NEAR (analyser.getDisplayX()[p3k], 852.76, 0.02);
}

// Left a sin, right b cos of one frequency: the packed sum Z = L + jR has |Z| = |a -+ b| N/4 at
// that bin, so only a true separation reads max (a, b).
TEST (SpectrumAnalyzer, PackedChannelsSeparate)
{
    constexpr double rate = 64000.0;     // 7.8125 Hz bins at 8192 points
    constexpr int n = 8192;

    struct Case { const char* name; double a, b; int binL, binR; };
    const Case cases[] = {
        { "quadrature, left louder", 0.5, 0.125, 256, 256 },
        { "quadrature, right louder", 0.0625, 0.7, 256, 256 },
        { "different sines", 0.5, 0.05, 128, 1024 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate);
        const auto left = binSine (c.binL, n, c.a, n);
        const auto right = binSine (c.binR, n, c.b, n, twoPi / 4.0);
        push (rig.pre, left, right);
        rig.tick();

        const auto& tap = rig.analyser->getPreTap();
        const auto pL = (size_t) pointOf (c.binL * rate / n), pR = (size_t) pointOf (c.binR * rate / n);
        EXPECT_NEAR (tap.targetDb[pL], std::max (windowedBinLevelDb (left, n, c.binL), windowedBinLevelDb (right, n, c.binL))
                                         + tiltDb (4.5, c.binL * rate / n), 0.01);
        EXPECT_NEAR (tap.targetDb[pR], std::max (windowedBinLevelDb (left, n, c.binR), windowedBinLevelDb (right, n, c.binR))
                                         + tiltDb (4.5, c.binR * rate / n), 0.01);

        // The louder of the two is 20 log10 (max (a, b)) - 6.02 dB (window gain), whatever the phase.
        if (c.binL == c.binR)
        {
            EXPECT_NEAR (tap.targetDb[pL], 20.0 * std::log10 (std::max (c.a, c.b)) - 6.02 + tiltDb (4.5, c.binL * rate / n), 0.02);
        }
    }
}

// At 64 kHz and 8192 points 1 kHz is bin 128 exactly, 4 kHz bin 512 and 250 Hz bin 32.
TEST (SpectrumAnalyzer, FullScaleSineLevelWithEveryTilt)
{
    constexpr double rate = 64000.0;
    constexpr int n = 8192;
    const double tilts[] = { 0.0, 3.0, 4.5, 6.0 };

    struct Tone { double hz; double binOffset; double expectedAtZeroTilt; double tolerance; };
    const Tone tones[] = {
        { 1000.0, 0.0, -6.02, 0.01 },     // bin centre: the window halves the peak
        { 4000.0, 0.0, -6.02, 0.01 },
        { 250.0, 0.0, -6.02, 0.01 },
        { 4000.0, 0.5, -6.02 - 1.42, 0.03 },   // half way between bins: the Hann scalloping loss
    };

    for (auto& tone : tones)
    {
        SCOPED_TRACE (tone.hz + tone.binOffset * rate / n);
        Rig rig (rate);
        const double bin = tone.hz * n / rate + tone.binOffset;
        std::vector<float> samples ((size_t) n);
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = (float) std::sin (twoPi * bin * i / n);
        push (rig.pre, samples);
        rig.tick();

        const int p = pointOf (std::floor (bin) * rate / n);

        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE (tilts[t]);
            // A new tilt applies at the next analysis, also without new samples.
            rig.analyser->setTiltIndex (t);
            rig.tick();
            const auto& tap = rig.analyser->getPreTap();

            // The point holds the loudest of the bins that land on it.
            double direct = -1000.0;
            for (int k = (int) bin - 3; k <= (int) bin + 3; ++k)
                if (pointOf (k * rate / n) == p)
                    direct = std::max (direct, windowedBinLevelDb (samples, n, k) + tiltDb (tilts[t], k * rate / n));
            EXPECT_NEAR (tap.targetDb[(size_t) p], direct, 0.01);
            EXPECT_NEAR (tap.targetDb[(size_t) p], tone.expectedAtZeroTilt + tiltDb (tilts[t], tone.hz), tone.tolerance + 0.1 * tilts[t] / 6.0);
        }
    }
}

TEST (SpectrumAnalyzer, PointsTakeTheLoudestBinInterpolateBetweenHitsAndStayAtTheFloorOutside)
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    Rig rig (rate);
    push (rig.post, binSine (3, n, 0.5, n));
    rig.tick();
    const auto& tap = rig.analyser->getPostTap();
    const float floorDb = rig.analyser->getFloorDb();

    // Bin 1 (5.86 Hz) lies below 10 Hz; bin 2 (11.72 Hz): log2 (1.1719) x 24 = 5.49 -> point 5;
    // bin 3 (17.58 Hz): log2 (1.7578) x 24 = 19.53 -> point 20; nothing lands in between.
    EXPECT_EQ (pointOf (2 * rate / n), 5);
    EXPECT_EQ (pointOf (3 * rate / n), 20);
    for (int p = 0; p < 5; ++p)
    {
        EXPECT_EQ (tap.hit[(size_t) p], 0) << p;
        EXPECT_EQ (tap.targetDb[(size_t) p], floorDb) << p;
    }
    EXPECT_EQ (tap.hit[5], 1);
    EXPECT_EQ (tap.hit[20], 1);
    const auto window = binSine (3, n, 0.5, n);
    const double at5 = windowedBinLevelDb (window, n, 2) + tiltDb (4.5, 2 * rate / n);
    const double at20 = windowedBinLevelDb (window, n, 3) + tiltDb (4.5, 3 * rate / n);
    EXPECT_NEAR (tap.targetDb[5], at5, 0.01);
    EXPECT_NEAR (tap.targetDb[20], at20, 0.01);

    for (int p = 6; p < 20; ++p)
    {
        EXPECT_EQ (tap.hit[(size_t) p], 0) << p;
        EXPECT_NEAR (tap.targetDb[(size_t) p], at5 + (p - 5) * (at20 - at5) / 15.0, 0.01) << p;
    }

    // Bins stop below 24 kHz: every point above log2 (2400) x 24 = 269.6 stays at the floor.
    for (int p = 270; p < spectrumPointCount; ++p)
    {
        EXPECT_EQ (tap.hit[(size_t) p], 0) << p;
        EXPECT_EQ (tap.targetDb[(size_t) p], floorDb) << p;
    }
    EXPECT_EQ (tap.hit[269], 1);
}

// Rise, fall and peak hold per speed, tick by tick against
//   d_n = T + (d_0 - T) (1 - c)^n  (set to T once within 0.01 dB),   peak_n = max (d_n, peak_0 - 0.3 n).
TEST (SpectrumAnalyzer, BallisticsFollowTheirClosedFormsAtEverySpeed)
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    constexpr int bin = 512;    // 3 kHz, point 197
    const int p = pointOf (bin * rate / n);
    const double rises[] = { 0.3, 0.5, 0.8 };
    const double falls[] = { 0.07, 0.16, 0.34 };

    auto expectLevel = [] (double actual, double target, double gapAtZero, double coefficient, int ticks)
    {
        const double gap = gapAtZero * std::pow (1.0 - coefficient, ticks);
        if (std::abs (gap) < 0.0095)
        {
            EXPECT_EQ (actual, (float) target) << "tick " << ticks;
        }
        else if (std::abs (gap) > 0.0105)
        {
            EXPECT_NEAR (actual, target + gap, 0.002) << "tick " << ticks;
        }
    };

    for (int speed = 0; speed < 3; ++speed)
    {
        SCOPED_TRACE (speed);
        Rig rig (rate);
        rig.analyser->setSpeedIndex (speed);
        const auto& tap = rig.analyser->getPostTap();
        const double floorDb = rig.analyser->getFloorDb();

        // The same window every tick: the target stays put while the trace rises.
        const auto loud = binSine (bin, n, 0.5, n);
        push (rig.post, loud);
        rig.tick();
        const double high = tap.targetDb[(size_t) p];
        ASSERT_NEAR (high, windowedBinLevelDb (loud, n, bin) + tiltDb (4.5, 3000.0), 0.01);

        for (int t = 1; t <= 60; ++t)
        {
            expectLevel (tap.displayDb[(size_t) p], high, floorDb - high, rises[speed], t);
            EXPECT_EQ (tap.peakDb[(size_t) p], tap.displayDb[(size_t) p]);
            push (rig.post, loud);
            rig.tick();
        }
        ASSERT_EQ (tap.displayDb[(size_t) p], (float) high);

        // 30 dB quieter (amplitude x 10^-1.5): the trace falls at the fall speed, the peak line by 0.3 dB
        // a tick, and meets the trace after 30 / 0.3 = 100 ticks.
        const auto quiet = binSine (bin, n, 0.5 * std::pow (10.0, -1.5), n);
        double low = 0.0;
        for (int t = 1; t <= 110; ++t)
        {
            push (rig.post, quiet);
            rig.tick();
            if (t == 1)
            {
                low = tap.targetDb[(size_t) p];
                ASSERT_NEAR (low, high - 30.0, 0.001);
            }

            expectLevel (tap.displayDb[(size_t) p], low, high - low, falls[speed], t);
            EXPECT_NEAR (tap.peakDb[(size_t) p], std::max ((double) tap.displayDb[(size_t) p], high - 0.3 * t), 0.003) << t;

            if (t == 99)
            {
                EXPECT_GT (tap.peakDb[(size_t) p], tap.displayDb[(size_t) p] + 0.2);
            }
            if (t == 100)
            {
                EXPECT_NEAR (tap.peakDb[(size_t) p], tap.displayDb[(size_t) p], 0.01);
            }
        }
    }
}

// Without samples the last analysis holds for 24 ticks (about 400 ms); from the 25th the targets are
// the floor and the trace falls to it at the fall speed, the peak line 0.3 dB a tick.
TEST (SpectrumAnalyzer, IdleQueueDecaysToTheFloorAfterTwentyFourTicks)
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    const int p = 197;
    Rig rig (rate);
    const auto& tap = rig.analyser->getPostTap();
    const auto loud = binSine (512, n, 0.5, n);

    for (int t = 0; t < 40; ++t)
    {
        push (rig.post, loud);
        rig.tick();
    }

    const float high = tap.displayDb[(size_t) p];
    ASSERT_EQ (high, tap.targetDb[(size_t) p]);
    const double floorDb = rig.analyser->getFloorDb();

    for (int idle = 1; idle <= 24; ++idle)
    {
        rig.tick();
        EXPECT_EQ (tap.idleTicks, idle);
        EXPECT_EQ (tap.displayDb[(size_t) p], high) << idle;
    }

    for (int t = 1; t <= 400; ++t)
    {
        rig.tick();
        EXPECT_EQ (tap.targetDb[(size_t) p], (float) floorDb);
        const double gap = (high - floorDb) * std::pow (1.0 - 0.16, t);
        if (gap > 0.0105)
        {
            EXPECT_NEAR (tap.displayDb[(size_t) p], floorDb + gap, 0.002) << t;
        }
        else if (gap < 0.0095)
        {
            EXPECT_EQ (tap.displayDb[(size_t) p], (float) floorDb) << t;
        }
        EXPECT_NEAR (tap.peakDb[(size_t) p], std::max ((double) tap.displayDb[(size_t) p], high - 0.3 * t), 0.005) << t;
    }

    EXPECT_EQ (tap.peakDb[(size_t) p], (float) floorDb);
    EXPECT_TRUE (tap.hasData);
}

TEST (SpectrumAnalyzer, FreezeKeepsTheTracesAndDrainsTheQueues)
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    Rig rig (rate);
    const auto& tap = rig.analyser->getPostTap();
    const int p3k = 197, p750 = pointOf (128 * rate / n);    // bin 128 = 750 Hz

    const auto first = binSine (512, n, 0.5, n);
    for (int t = 0; t < 6; ++t)
    {
        push (rig.post, first);
        push (rig.pre, first);
        rig.tick();
    }

    const auto display = tap.displayDb, peak = tap.peakDb, target = tap.targetDb;
    const auto preDisplay = rig.analyser->getPreTap().displayDb;
    rig.analyser->setFrozen (true);

    const auto second = binSine (128, n, 0.25, n);
    for (int t = 0; t < 5; ++t)
    {
        push (rig.post, second);
        push (rig.pre, second);
        rig.tick();
        EXPECT_EQ (rig.post.fifo.getNumReady(), 0);
        EXPECT_EQ (rig.pre.fifo.getNumReady(), 0);
    }

    // A full queue (32767 samples) is taken in one tick too.
    push (rig.post, binSine (128, n, 0.25, 40000));
    EXPECT_EQ (rig.post.fifo.getNumReady(), AnalyserFifo::size - 1);
    rig.tick();
    EXPECT_EQ (rig.post.fifo.getNumReady(), 0);

    EXPECT_TRUE (tap.displayDb == display);
    EXPECT_TRUE (tap.peakDb == peak);
    EXPECT_TRUE (tap.targetDb == target);
    EXPECT_TRUE (rig.analyser->getPreTap().displayDb == preDisplay);

    // Unfrozen, the next tick analyses the newest samples even though none came.
    rig.analyser->setFrozen (false);
    rig.tick();
    EXPECT_NEAR (tap.targetDb[(size_t) p750], windowedBinLevelDb (second, n, 128) + tiltDb (4.5, 750.0), 0.01);
    EXPECT_LT (tap.targetDb[(size_t) p3k], target[(size_t) p3k] - 60.0f);
}

TEST (SpectrumAnalyzer, ResolutionChangeBlanksBothTraces)
{
    constexpr double rate = 48000.0;
    Rig rig (rate);
    const auto signal = binSine (512, 8192, 0.5, 8192);
    for (int t = 0; t < 10; ++t)
    {
        push (rig.post, signal);
        push (rig.pre, signal);
        rig.tick();
    }

    struct Case { int index; int expectedSize; bool timerRunning; };
    const Case cases[] = { { 2, 16384, false }, { 0, 4096, true }, { 9, 16384, true }, { -3, 4096, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        ASSERT_GT (rig.analyser->getPostTap().displayDb[197], -20.0f);
        if (c.timerRunning)
            rig.analyser->startTimer (50);
        else
            rig.analyser->stopTimer();

        rig.analyser->setResolutionIndex (c.index);
        EXPECT_EQ (rig.analyser->getFftSize(), c.expectedSize);
        EXPECT_EQ (rig.analyser->isTimerRunning(), c.timerRunning);
        if (c.timerRunning)
        {
            EXPECT_EQ (rig.analyser->getTimerInterval(), 16);
        }
        rig.analyser->stopTimer();

        const float floorDb = rig.analyser->getFloorDb();
        for (auto* tap : { &rig.analyser->getPostTap(), &rig.analyser->getPreTap() })
        {
            EXPECT_FALSE (tap->hasData);
            EXPECT_EQ ((int) tap->window0.size(), c.expectedSize);
            EXPECT_EQ ((int) tap->spectrumPower.size(), c.expectedSize / 2);
            for (int p = 0; p < spectrumPointCount; ++p)
            {
                EXPECT_EQ (tap->displayDb[(size_t) p], floorDb);
                EXPECT_EQ (tap->peakDb[(size_t) p], floorDb);
                EXPECT_EQ (tap->hit[(size_t) p], 0);
            }
        }

        // Nothing comes back until samples arrive, then at the new resolution.
        rig.tick();
        EXPECT_EQ (rig.analyser->getPostTap().displayDb[197], floorDb);

        const int n = c.expectedSize;
        const auto fresh = binSine (512 * n / 8192, n, 0.5, n);
        for (int t = 0; t < 20; ++t)
        {
            push (rig.post, fresh);
            rig.tick();
        }
        EXPECT_NEAR (rig.analyser->getPostTap().displayDb[197], windowedBinLevelDb (fresh, n, 512 * n / 8192) + tiltDb (4.5, 3000.0), 0.01);
    }

    // The same index again changes nothing.
    const auto before = rig.analyser->getPostTap().displayDb;
    rig.analyser->setResolutionIndex (rig.analyser->getResolutionIndex());
    EXPECT_TRUE (rig.analyser->getPostTap().displayDb == before);
}

TEST (SpectrumAnalyzer, WindowsSlideOverTheNewestSamples)
{
    Rig rig (48000.0);
    rig.analyser->setResolutionIndex (0);   // 4096
    std::vector<float> all;
    const int chunks[] = { 3000, 1000, 2500, 5000, 100 };

    for (int size : chunks)
    {
        std::vector<float> chunk ((size_t) size);
        for (auto& s : chunk)
            s = (float) all.size() + (float) (&s - chunk.data());
        std::vector<float> negated (chunk);
        for (auto& s : negated)
            s = -s;
        push (rig.pre, chunk, negated);
        all.insert (all.end(), chunk.begin(), chunk.end());
        rig.tick();

        const auto& tap = rig.analyser->getPreTap();
        for (int i = 0; i < 4096; ++i)
        {
            const int source = (int) all.size() - 4096 + i;
            const float expected = source < 0 ? 0.0f : all[(size_t) source];
            ASSERT_EQ (tap.window0[(size_t) i], expected) << size << " " << i;
            ASSERT_EQ (tap.window1[(size_t) i], -expected) << size << " " << i;
        }
    }
}

TEST (SpectrumAnalyzer, RangeSetsTheFloorAndKeepsTheValues)
{
    Rig rig (48000.0);
    push (rig.post, binSine (512, 8192, 0.5, 8192));
    rig.tick();
    const auto display = rig.analyser->getPostTap().displayDb;

    struct Case { int index; int stored; float floorDb; };
    const Case cases[] = { { 2, 2, -114.0f }, { 0, 0, -54.0f }, { 1, 1, -84.0f }, { 7, 2, -114.0f }, { -1, 0, -54.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        rig.analyser->setRangeIndex (c.index);
        EXPECT_EQ (rig.analyser->getRangeIndex(), c.stored);
        EXPECT_EQ (rig.analyser->getFloorDb(), c.floorDb);
        EXPECT_EQ (rig.analyser->getTopDb(), 6.0f);
        EXPECT_TRUE (rig.analyser->getPostTap().displayDb == display);

        // The top 2 px below the top edge, the floor on the bottom edge of 676 px; half way is 339.
        EXPECT_FLOAT_EQ (rig.analyser->dbToY (6.0f), 2.0f);
        EXPECT_FLOAT_EQ (rig.analyser->dbToY (30.0f), 2.0f);
        EXPECT_FLOAT_EQ (rig.analyser->dbToY (c.floorDb), 676.0f);
        EXPECT_FLOAT_EQ (rig.analyser->dbToY (c.floorDb - 50.0f), 676.0f);
        EXPECT_FLOAT_EQ (rig.analyser->dbToY ((6.0f + c.floorDb) * 0.5f), 339.0f);
    }
}

TEST (SpectrumAnalyzer, SettersClampAndConstructionDefaults)
{
    pendra::ui::SpectrumAnalyzer analyser (nullptr, nullptr, 0.0);
    EXPECT_EQ (analyser.sampleRate, 48000.0);
    EXPECT_TRUE (analyser.isTimerRunning());
    EXPECT_EQ (analyser.getTimerInterval(), 16);
    EXPECT_FALSE (analyser.isOpaque());
    bool selfClicks = true, childClicks = true;
    analyser.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
    EXPECT_EQ (analyser.getFftSize(), 8192);
    EXPECT_EQ (analyser.getFloorDb(), -84.0f);
    EXPECT_EQ (analyser.getTiltIndex(), 2);
    EXPECT_EQ (analyser.getSpeedIndex(), 1);
    EXPECT_FALSE (analyser.isMainTapPre());

    analyser.setOpacity (1.7f);
    EXPECT_EQ (analyser.getOpacity(), 1.0f);
    analyser.setOpacity (-0.2f);
    EXPECT_EQ (analyser.getOpacity(), 0.0f);
    analyser.setTiltIndex (9);
    EXPECT_EQ (analyser.getTiltIndex(), 3);
    analyser.setSpeedIndex (-4);
    EXPECT_EQ (analyser.getSpeedIndex(), 0);

    // Null queues give no samples: the traces stay blank and the idle count runs.
    analyser.stopTimer();
    for (int t = 0; t < 30; ++t)
        analyser.timerCallback();
    EXPECT_FALSE (analyser.getPostTap().hasData);
    EXPECT_EQ (analyser.getPreTap().idleTicks, 30);
    EXPECT_EQ (analyser.getPostTap().displayDb[100], -84.0f);

    // Points at 10 x 2^(i/24) Hz, laid over the width (1 px below a width of 2).
    EXPECT_DOUBLE_EQ (analyser.getDisplayFreqs()[0], 10.0);
    EXPECT_NEAR (analyser.getDisplayFreqs()[278], 30685.3, 0.1);
    analyser.setSize (1, 10);
    EXPECT_NEAR (analyser.getDisplayX()[278], pointX (278, 1.0), 1.0e-6);
    analyser.setSize (960, 10);
    EXPECT_NEAR (analyser.getDisplayX()[278], pointX (278, 960.0), 1.0e-3);
    EXPECT_GT (analyser.getDisplayX()[278], 960.0f);
}

// Samples that are not finite read as silence, and the traces recover once good samples follow.
TEST (SpectrumAnalyzer, NonFiniteSamplesDoNotStickInTheTraces)
{
    Rig rig (48000.0);
    const auto& tap = rig.analyser->getPostTap();
    std::vector<float> bad (8192, std::numeric_limits<float>::quiet_NaN());
    bad[100] = std::numeric_limits<float>::infinity();
    push (rig.post, bad);
    rig.tick();
    for (int p = 0; p < spectrumPointCount; ++p)
        ASSERT_TRUE (std::isfinite (tap.displayDb[(size_t) p]) && std::isfinite (tap.peakDb[(size_t) p])) << p;

    const auto good = binSine (512, 8192, 0.5, 8192);
    for (int t = 0; t < 30; ++t)
    {
        push (rig.post, good);
        rig.tick();
    }
    EXPECT_NEAR (tap.displayDb[197], windowedBinLevelDb (good, 8192, 512) + tiltDb (4.5, 3000.0), 0.01);
}

TEST (SpectrumAnalyzer, TicksAllocateNothing)
{
    Rig rig (48000.0);
    rig.analyser->setResolutionIndex (2);
    const auto chunk = binSine (512, 8192, 0.5, 800);
    push (rig.post, chunk);
    push (rig.pre, chunk);
    rig.tick (2);

    long long allocations = 0;
    for (int t = 0; t < 50; ++t)
    {
        push (rig.post, chunk);
        push (rig.pre, chunk);
        quarl::test::ScopedAllocationCounter counter;
        rig.tick();
        allocations += counter.count();
    }
    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    EXPECT_EQ (allocations, 0);
}
