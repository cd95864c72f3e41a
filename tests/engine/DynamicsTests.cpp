#include <gtest/gtest.h>

#include "EqEngineTestsSupport.h"

using namespace quarl::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;        // one second: far longer than any attack and release
    constexpr int measureFrom = 38400;   // last 200 ms, a whole number of 1 kHz periods

    BandParams dynamicBand (int shape, float freq, float gain, float threshold, float range)
    {
        auto b = makeBand (shape, freq, gain, 1.0f);
        b.dyn = true;
        b.dynThresh = threshold;
        b.dynRange = range;
        return b;
    }

    struct DynamicRun
    {
        float dynamicGainDb;
        double gainAt1kDb;   // measured on the output, channel 0
    };

    DynamicRun runDynamic (const BandParams& band, double amplitude, const std::vector<std::vector<float>>* sideChain = nullptr,
                           bool legacy = false)
    {
        EqEngine engine;
        engine.prepare (rate, 2);
        engine.bands[0] = band;
        engine.legacyDynamicsTiming = legacy;
        engine.loadAllBands();

        std::vector<std::vector<float>> io { sine (1000.0, rate, length, amplitude), sine (1000.0, rate, length, amplitude) };
        runEngine (engine, io, 480, sideChain);

        return { engine.displayValues[0].load(), toDb (sineAmplitude (io[0], 1000.0, rate, measureFrom, length) / amplitude) };
    }
}

TEST (Dynamics, LoudSineIsLimitedToExactlyTheRange)
{
    for (float range : { -8.0f, 5.0f })
    {
        const auto r = runDynamic (dynamicBand (shapeBell, 1000.0f, 2.0f, -40.0f, range), 0.5);
        EXPECT_EQ (r.dynamicGainDb, range);
        // At a bell's centre the response is its gain: static + dynamic.
        EXPECT_NEAR (r.gainAt1kDb, 2.0 + range, 0.02);
    }
}

TEST (Dynamics, HalfTheExcessAboveThreshold)
{
    // A steady 1 kHz sine through the band-pass detector settles on an envelope between the mean
    // and the peak of |y|; the 2:1 rule gives half the excess over the threshold.
    const double amplitude = 0.25;
    const auto r = runDynamic (dynamicBand (shapeBell, 1000.0f, 0.0f, -30.0f, -24.0f), amplitude);

    const double meanDb = toDb (amplitude * 2.0 / pi);
    const double peakDb = toDb (amplitude);
    EXPECT_LT (r.dynamicGainDb, -0.5 * (meanDb + 30.0) + 0.2);
    EXPECT_GT (r.dynamicGainDb, -0.5 * (peakDb + 30.0) - 0.2);
    EXPECT_NEAR (r.gainAt1kDb, r.dynamicGainDb, 0.3);
}

TEST (Dynamics, NoDynamicGainBelowThresholdWithRangeZeroOrOnPassFilters)
{
    const std::vector<std::vector<float>> silentSide (2, std::vector<float> ((size_t) length, 0.0f));

    struct Case
    {
        const char* name;
        BandParams band;
        bool withSideChain;
    };

    auto external = dynamicBand (shapeBell, 1000.0f, 0.0f, -40.0f, -8.0f);
    external.dynSource = true;
    auto highPass = dynamicBand (shapeHighPass, 100.0f, 0.0f, -40.0f, -8.0f);
    highPass.slope = 1;

    const Case cases[] = {
        { "below threshold",          dynamicBand (shapeBell, 1000.0f, 0.0f, -3.0f, -8.0f), false },
        { "range 0",                  dynamicBand (shapeLowShelf, 1000.0f, 0.0f, -60.0f, 0.0f), false },
        { "High Pass",                highPass, false },
        { "External, no side-chain",  external, false },
        { "External, silent side-chain", external, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = runDynamic (c.band, 0.5, c.withSideChain ? &silentSide : nullptr);
        EXPECT_EQ (r.dynamicGainDb, 0.0f);

        if (c.band.type == shapeBell)
        {
            EXPECT_NEAR (r.gainAt1kDb, 0.0, 0.01);
        }
    }
}

TEST (Dynamics, SideChainDrivesAnExternalBand)
{
    auto band = dynamicBand (shapeBell, 1000.0f, 0.0f, -40.0f, -6.0f);
    band.dynSource = true;

    // Quiet main signal, loud side-chain: the side-chain sets the gain.
    const std::vector<std::vector<float>> loudSide { sine (1000.0, rate, length, 0.8), sine (1000.0, rate, length, 0.8) };
    const auto driven = runDynamic (band, 0.001, &loudSide);
    EXPECT_EQ (driven.dynamicGainDb, -6.0f);
    EXPECT_NEAR (driven.gainAt1kDb, -6.0, 0.02);

    // A mono side-chain feeds the detector as well.
    const std::vector<std::vector<float>> monoSide { sine (1000.0, rate, length, 0.8) };
    EXPECT_EQ (runDynamic (band, 0.001, &monoSide).dynamicGainDb, -6.0f);

    // Loud main signal, quiet side-chain: nothing moves.
    const std::vector<std::vector<float>> quietSide { sine (1000.0, rate, length, 0.001), sine (1000.0, rate, length, 0.001) };
    EXPECT_EQ (runDynamic (band, 0.8, &quietSide).dynamicGainDb, 0.0f);
}

TEST (Dynamics, SwitchingDynamicsOffGlidesBackToStaticGain)
{
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.bands[0] = dynamicBand (shapeBell, 1000.0f, 0.0f, -40.0f, -8.0f);
    engine.loadAllBands();

    std::vector<std::vector<float>> io { sine (1000.0, rate, 9600, 0.5), sine (1000.0, rate, 9600, 0.5) };
    runEngine (engine, io, 480);
    ASSERT_EQ (engine.displayValues[0].load(), -8.0f);

    engine.bands[0].dyn = false;
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    engine.process (buffer, nullptr);

    // One sub-block of the 20 ms smoothing: 1 - exp(-32 / 960) of the way.
    const float expected = -8.0f * (float) std::exp (-32.0 / (rate * 0.02));
    EXPECT_NEAR (engine.displayValues[0].load(), expected, 1.0e-4f);

    for (int i = 0; i < 400; ++i)
        engine.process (buffer, nullptr);
    EXPECT_EQ (engine.displayValues[0].load(), 0.0f);
}

TEST (Dynamics, GainMovesWithoutStepsAndLegacyTimingIsSlower)
{
    // A burst that jumps from quiet to loud: the dynamic gain of a fast detector moves the output
    // without clicks (coefficients glide per sample), and legacy timing follows more slowly.
    auto band = dynamicBand (shapeBell, 1000.0f, 0.0f, -40.0f, -12.0f);
    band.dynAttack = 0.5f;

    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) ((i < length / 2 ? 0.005 : 0.5) * std::sin (2.0 * pi * 1000.0 * i / rate));

    auto countSubBlocksToTarget = [&] (bool legacy)
    {
        EqEngine engine;
        engine.prepare (rate, 1);
        engine.bands[0] = band;
        engine.legacyDynamicsTiming = legacy;
        engine.loadAllBands();

        int subBlocks = 0;
        std::vector<std::vector<float>> io { x };
        runEngine (engine, io, 32, nullptr, [&] (int start)
        {
            if (start >= length / 2 && engine.displayValues[0].load() > -12.0f)
                ++subBlocks;
        });

        // Largest step after the jump: no larger than the loud sine's own steps.
        const float ownStep = (float) (0.5 * 2.0 * std::sin (pi * 1000.0 / rate));
        EXPECT_LE (largestStep (io[0], length / 2 + 1, length), 1.05f * ownStep);

        // Coefficients that glide per sample leave the curve as smooth as the sine's own (second
        // difference); coefficient steps at each sub-block would kink it.
        if (! legacy)
        {
            double curvature = 0.0;
            for (int i = length / 2 + 1; i < length - 1; ++i)
                curvature = std::max (curvature, (double) std::abs (io[0][(size_t) i + 1] - 2.0f * io[0][(size_t) i] + io[0][(size_t) i - 1]));

            EXPECT_LE (curvature, 1.1 * 0.5 * std::pow (2.0 * pi * 1000.0 / rate, 2.0));
        }
        return subBlocks;
    };

    const int current = countSubBlocksToTarget (false);
    const int legacy = countSubBlocksToTarget (true);
    EXPECT_LT (current, 40);
    EXPECT_GT (legacy, 3 * current);
}

//==============================================================================
namespace
{
    // The auto-gain rule, written out independently: each gain band's gain times the share of
    // the 20 Hz..20 kHz octaves it covers, summed and negated.
    double expectedAutoGain (const std::vector<BandParams>& bandList)
    {
        const double octaves = std::log2 (20000.0 / 20.0);
        double sum = 0.0;

        for (const auto& b : bandList)
        {
            if (! b.active || ! b.on || b.type > 2 || std::abs (b.gain) < 0.01)
                continue;

            const double f = std::min (std::max ((double) b.freq, 20.0), 20000.0);
            double share = 0.0;

            if (b.type == shapeBell)
                share = 2.0 * std::asinh (1.0 / (2.0 * b.q)) / std::log (2.0) / octaves;   // bandwidth in octaves
            else if (b.type == shapeLowShelf)
                share = std::log2 (f / 20.0) / octaves;
            else
                share = std::log2 (20000.0 / f) / octaves;

            sum += b.gain * std::min (std::max (share, 0.0), 1.0);
        }

        return -sum;
    }

    float autoGainFor (const std::vector<BandParams>& bandList, bool on = true)
    {
        EqEngine engine;
        engine.prepare (rate, 2);
        engine.autoGain = on;
        for (size_t i = 0; i < bandList.size(); ++i)
            engine.bands[i] = bandList[i];
        return engine.loadAllBands();
    }
}

TEST (AutoGain, EstimateFollowsBandwidthAndShelfShare)
{
    // One octave-wide +6 dB bell: about -0.60 dB; a +6 dB low shelf at 200 Hz: -2.0 dB.
    EXPECT_NEAR (autoGainFor ({ makeBand (shapeBell, 1000.0f, 6.0f, 1.41f) }), -0.60, 0.01);
    EXPECT_NEAR (autoGainFor ({ makeBand (shapeLowShelf, 200.0f, 6.0f) }), -2.0, 0.001);

    const std::vector<BandParams> mix { makeBand (shapeBell, 300.0f, -4.0f, 0.5f),
                                        makeBand (shapeHighShelf, 5000.0f, 3.5f),
                                        makeBand (shapeLowShelf, 5.0f, 10.0f),
                                        makeBand (shapeHighPass, 80.0f, 12.0f),
                                        makeBand (shapeBell, 2000.0f, 0.005f, 1.0f) };
    EXPECT_NEAR (autoGainFor (mix), expectedAutoGain (mix), 1.0e-4);

    auto off = makeBand (shapeBell, 1000.0f, 6.0f, 1.0f);
    off.on = false;
    auto inactive = off;
    inactive.on = true;
    inactive.active = false;
    EXPECT_EQ (autoGainFor ({ off, inactive }), 0.0f);
    EXPECT_EQ (autoGainFor ({ makeBand (shapeBell, 1000.0f, 6.0f, 1.0f) }, false), 0.0f);
}

TEST (AutoGain, DisplayValuesFollowTheEstimateSmoothly)
{
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.autoGain = true;
    engine.bands[0] = makeBand (shapeLowShelf, 200.0f, 6.0f);
    engine.loadAllBands();
    EXPECT_NEAR (engine.displayValues[24].load(), -2.0f, 0.001f);

    engine.bands[0].gain = 0.0f;
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    engine.process (buffer, nullptr);
    const float first = engine.displayValues[24].load();
    EXPECT_GT (first, -2.0f);
    EXPECT_LT (first, -1.8f);
    EXPECT_EQ (engine.displayValues[24].load(), engine.displayValues[25].load());

    for (int i = 0; i < 1000; ++i)
        engine.process (buffer, nullptr);
    EXPECT_EQ (engine.displayValues[24].load(), 0.0f);
}
