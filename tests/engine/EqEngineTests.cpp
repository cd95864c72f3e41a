/*
 * Feeds synthetic sines to an EqEngine and measures the output to check which channel or mid/side
 * component a band acts on, how changed settings are smoothed, and how processing behaves under
 * real-time conditions. The usual path is prepare, writing the public band and mono fields,
 * loadAllBands, then process calls that overwrite the signal in place. Settings written once
 * processing has begun are picked up by the next process call without a reload, and these are what
 * the fades, glides and crossfades act on. Signals are vectors of channels, converted to and from
 * mid/side here and measured with the helpers of the support header.
 */
#include <gtest/gtest.h>

#include "EqEngineTestsSupport.h"
#include "TestSupport.h"

using namespace quarl::test;

namespace
{
    // At 48 kHz one period of 1 kHz is exactly 48 samples, so a window such as 4800 to 9600 holds
    // 100 whole periods and sineAmplitude measures it without leakage.
    constexpr double rate = 48000.0;

    std::vector<std::vector<float>> stereo (const std::vector<float>& l, const std::vector<float>& r)
    {
        return { l, r };
    }

    // Mid signal m and side signal s as left/right.
    std::vector<std::vector<float>> fromMidSide (const std::vector<float>& m, const std::vector<float>& s)
    {
        std::vector<std::vector<float>> out (2, std::vector<float> (m.size()));
        for (size_t i = 0; i < m.size(); ++i)
        {
            // There is no scaling here; midOf and sideOf carry the factor 0.5 instead. With m =
            // 0.2 and s = 0.1 left is 0.3 and right is 0.1, and midOf gives back (0.3 + 0.1) * 0.5
            // = 0.2. s must be at least as long as m.
            out[0][i] = m[i] + s[i];
            out[1][i] = m[i] - s[i];
        }
        return out;
    }

    std::vector<float> midOf (const std::vector<std::vector<float>>& x)
    {
        std::vector<float> m (x[0].size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = (x[0][i] + x[1][i]) * 0.5f;
        return m;
    }

    std::vector<float> sideOf (const std::vector<std::vector<float>>& x)
    {
        std::vector<float> s (x[0].size());
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (x[0][i] - x[1][i]) * 0.5f;
        return s;
    }

    // Fills the bands from index 0 in list order; bands beyond the list keep what the engine
    // already holds, so callers pass a new engine. loadAllBands comes last so that it sees the
    // bands just written.
    void prepareWith (EqEngine& engine, int channels, const std::vector<BandParams>& bandList)
    {
        engine.prepare (rate, channels);
        for (size_t i = 0; i < bandList.size(); ++i)
            engine.bands[i] = bandList[i];
        engine.loadAllBands();
    }
}

//==============================================================================
TEST (EqEnginePlacement, LeftBandLeavesRightChannelBitIdentical)
{
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeBell, 1000.0f, 9.0f, 2.0f, 0, placeLeft),
                              makeBand (shapeHighPass, 200.0f, 0.0f, 0.7f, 4, placeLeft) });

    const auto l = sine (900.0, rate, 4800, 0.5);
    const auto r = sine (150.0, rate, 4800, 0.4, 1.0);
    auto io = stereo (l, r);
    runEngine (engine, io, 300);

    // The comparison has no tolerance: a right channel that went through mid/side and back, or was
    // mixed with a copy of itself, could differ by rounding and fail here.
    EXPECT_EQ (io[1], r);
    EXPECT_NE (io[0], l);
}

TEST (EqEnginePlacement, RightBandLeavesLeftChannelBitIdentical)
{
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeLowShelf, 300.0f, -6.0f, 0.7f, 0, placeRight) });

    const auto l = sine (120.0, rate, 4800, 0.5);
    auto io = stereo (l, sine (100.0, rate, 4800, 0.5));
    runEngine (engine, io, 256);

    EXPECT_EQ (io[0], l);
}

TEST (EqEnginePlacement, MidBandLeavesPureSideUnchangedAndSideBandPureMid)
{
    // sideSignal selects the component that the band must not touch: a mid band is given pure
    // side, a side band pure mid.
    struct Case { int placement; bool sideSignal; };

    for (auto c : { Case { placeMid, true }, Case { placeSide, false } })
    {
        EqEngine engine;
        prepareWith (engine, 2, { makeBand (shapeBell, 500.0f, 12.0f, 1.0f, 0, c.placement),
                                  makeBand (shapeLowPass, 2000.0f, 0.0f, 0.7f, 2, c.placement) });

        const auto x = sine (500.0, rate, 4800, 0.3);
        const std::vector<float> zero (x.size(), 0.0f);
        // Pure side gives left x and right -x, whose sum is exactly zero; pure mid gives two equal
        // channels, whose difference is exactly zero. The band thus has only silence to filter,
        // which is why exact equality can be demanded.
        const auto input = c.sideSignal ? fromMidSide (zero, x) : fromMidSide (x, zero);
        auto io = input;
        runEngine (engine, io, 512);

        EXPECT_EQ (io, input) << "placement " << c.placement;

        // The same band does act on the other component.
        auto other = c.sideSignal ? fromMidSide (x, zero) : fromMidSide (zero, x);
        // runEngine overwrites its argument, so the input is kept for the comparison. The engine
        // still carries the state of the first run, which does not matter to a check that only
        // asks for a difference.
        const auto before = other;
        runEngine (engine, other, 512);
        EXPECT_NE (other, before);
    }
}

TEST (EqEnginePlacement, MidBandFiltersOnlyTheMid)
{
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeBell, 1000.0f, 6.0f, 1.0f, 0, placeMid) });

    const int length = 9600;
    const auto m = sine (1000.0, rate, length, 0.2);
    const auto s = sine (1000.0, rate, length, 0.1, 0.5);
    auto io = fromMidSide (m, s);
    runEngine (engine, io, 512);

    const int a = 4800, b = length;   // whole periods of 1 kHz
    // At its centre frequency a bell gives its full gain whatever its Q, so the mid has to rise by
    // 6 dB, from 0.2 to about 0.399, while the side stays at 0.1.
    EXPECT_NEAR (toDb (sineAmplitude (midOf (io), 1000.0, rate, a, b) / 0.2), 6.0, 0.01);
    EXPECT_NEAR (toDb (sineAmplitude (sideOf (io), 1000.0, rate, a, b) / 0.1), 0.0, 0.001);
}

// With the corner at 120 Hz the 50 Hz side tone must drop by about 30.4 dB: the frequency ratio is
// 0.417 and its 8th power, the 4th-order power response this far down, is about 0.0009.
TEST (EqEnginePlacement, MonoMakerRemovesLowSideContentOnly)
{
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.monoOn = true;
    engine.monoFreq = 120.0f;
    engine.loadAllBands();

    const int length = 48000;
    std::vector<float> mid (length), side (length);
    for (int i = 0; i < length; ++i)
    {
        // One tone lies below the corner and one far above it, so a single run shows both what is
        // removed and what is kept. The side has other phases, so it is not a copy of the mid.
        mid[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 50.0 * i / rate) + 0.2 * std::sin (2.0 * pi * 3000.0 * i / rate));
        side[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 50.0 * i / rate + 0.3) + 0.2 * std::sin (2.0 * pi * 3000.0 * i / rate + 1.1));
    }

    auto io = fromMidSide (mid, side);
    runEngine (engine, io, 480);

    const auto outMid = midOf (io);
    const auto outSide = sideOf (io);
    // Starting at the second half gives the filter 0.5 s to settle, and the window holds whole
    // periods of both tones: 25 of 50 Hz and 1500 of 3 kHz.
    const int a = 24000, b = 48000;

    // The mid is compared sample by sample, so a delay or phase shift fails as well as a level
    // change. The tolerance covers float rounding in forming left/right and recovering the mid.
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (outMid[(size_t) i], mid[(size_t) i], 1.0e-6f);

    // 4th-order Butterworth high-pass at 120 Hz.
    EXPECT_NEAR (toDb (sineAmplitude (outSide, 50.0, rate, a, b) / 0.3),
                 analyticBandDb (shapeHighPass, 120.0, 0.0, 0.707, 1, 50.0, rate), 0.05);
    EXPECT_NEAR (toDb (sineAmplitude (outSide, 3000.0, rate, a, b) / 0.2), 0.0, 0.01);
}

// A single channel has no left/right or mid/side split, so each placement must act on it as stereo
// does. The loop relies on the placement constants being consecutive integers.
TEST (EqEnginePlacement, MonoBufferRunsEveryPlacementOnTheOneChannel)
{
    for (int placement = placeStereo; placement <= placeSide; ++placement)
    {
        EqEngine engine;
        prepareWith (engine, 1, { makeBand (shapeBell, 1000.0f, 6.0f, 1.0f, 0, placement) });
        // The mono maker is on as well, and must leave the level of the tone alone when there is
        // no side signal.
        engine.monoOn = true;

        std::vector<std::vector<float>> io { sine (1000.0, rate, 9600, 0.2) };
        runEngine (engine, io, 512);

        EXPECT_NEAR (toDb (sineAmplitude (io[0], 1000.0, rate, 4800, 9600) / 0.2), 6.0, 0.01) << placement;
    }
}

//==============================================================================
namespace
{
    struct TransitionResult
    {
        // Starts as the input and is overwritten block by block by the engine whose bands change
        // midway.
        std::vector<std::vector<float>> output;
        std::vector<std::vector<float>> reference;   // a fresh engine with the final settings
    };

    // A steady two-tone signal; the change happens at changeAt, inside a block.
    TransitionResult runTransition (const std::vector<BandParams>& before, const std::vector<BandParams>& after,
                                    int changeAt, int length)
    {
        std::vector<float> l ((size_t) length), r ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            l[(size_t) i] = (float) (0.4 * std::sin (2.0 * pi * 700.0 * i / rate) + 0.2 * std::sin (2.0 * pi * 90.0 * i / rate));
            r[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 1300.0 * i / rate + 0.4) + 0.2 * std::sin (2.0 * pi * 60.0 * i / rate));
        }

        TransitionResult result { stereo (l, r), stereo (l, r) };

        EqEngine engine;
        prepareWith (engine, 2, before);
        // The callback runs only at block starts, here multiples of 100, so changeAt must be such
        // a multiple or the new bands are never applied. They are assigned without loadAllBands,
        // which leaves it to process to notice the change and smooth it.
        runEngine (engine, result.output, 100, nullptr, [&] (int start)
        {
            if (start == changeAt)
                for (size_t i = 0; i < after.size(); ++i)
                    engine.bands[i] = after[i];
        });

        EqEngine fresh;
        prepareWith (fresh, 2, after);
        runEngine (fresh, result.reference, 100);
        return result;
    }

    // Takes the larger step of the two channels, since a click in either one counts. x must have
    // at least two channels.
    float largestStepOfAll (const std::vector<std::vector<float>>& x, int start, int end)
    {
        return std::max (largestStep (x[0], start, end), largestStep (x[1], start, end));
    }
}

TEST (EqEngineTransitions, ChangesAreStepFreeAndSettleInTime)
{
    BandParams bell = makeBand (shapeBell, 700.0f, 12.0f, 1.0f);
    BandParams bellOff = bell;
    bellOff.on = false;
    BandParams highPass = makeBand (shapeHighPass, 700.0f, 12.0f, 1.0f, 1);   // only the shape differs from the bell
    BandParams highPassSteeper = highPass;
    highPassSteeper.slope = 4;
    BandParams highPassOff = highPass;
    highPassOff.on = false;
    BandParams bellLeft = bell;
    bellLeft.channel = placeLeft;
    BandParams bellSide = bell;
    bellSide.channel = placeSide;
    // active and on are separate flags with different transitions: clearing on lets a bell glide
    // for up to 250 ms, while clearing active has to be done within 20 ms.
    BandParams inactive = bell;
    inactive.active = false;

    struct Case
    {
        const char* name;
        BandParams before, after;
        double settleMs;   // after the change, the output equals a fresh engine's
    };

    // Even the slowest case leaves enough to compare: 250 ms is 12000 samples, so it counts as
    // settled at sample 16800 and 7200 samples remain.
    const Case cases[] = {
        { "shape Bell to High Pass",  bell,      highPass,        25.0 },
        { "slope 24 to 96 dB/oct",    highPass,  highPassSteeper, 25.0 },
        { "High Pass off",            highPass,  highPassOff,     20.0 },
        { "High Pass on",             highPassOff, highPass,      25.0 },
        { "Bell off (glides)",        bell,      bellOff,        250.0 },
        { "Bell on from resting flat", bellOff,  bell,           250.0 },
        { "placement Stereo to Left", bell,      bellLeft,        45.0 },
        { "placement Stereo to Side", bell,      bellSide,        45.0 },
        { "band removed",             bell,      inactive,        20.0 },
        { "band added",               inactive,  bell,            25.0 },
    };

    const int changeAt = 4800;   // 100 ms in, inside a 32-sample sub-block
    const int length = 24000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto t = runTransition ({ c.before }, { c.after }, changeAt, length);

        // The steady signal sets the yardstick: samples 2400 to 4800 for the old settings, past
        // the start-up, and the end of the reference for the new ones. A click shows as a step of
        // more than 1.5 times the larger of the two.
        const float stepBefore = largestStepOfAll (t.output, 2400, changeAt);
        const float stepAfter = largestStepOfAll (t.reference, 14400, length);
        // largestStep also compares the sample at changeAt with the one before it, so a jump right
        // at the change is caught.
        const float stepDuring = largestStepOfAll (t.output, changeAt, length);
        EXPECT_LE (stepDuring, 1.5f * std::max (stepBefore, stepAfter));

        // From here to the end both engines must agree; 25 ms gives 4800 + 1200 = 6000. The fresh
        // engine has run the new bands since sample 0, so its own start-up is over by then.
        const int settled = changeAt + (int) (c.settleMs * rate / 1000.0);
        float worst = 0.0f;
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = settled; i < length; ++i)
                worst = std::max (worst, std::abs (t.output[ch][(size_t) i] - t.reference[ch][(size_t) i]));

        EXPECT_LT (worst, 1.0e-3f);
    }
}

TEST (EqEngineTransitions, ShapeAndSlopeCrossfadeButFrequencyGainAndQDoNot)
{
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeHighPass, 100.0f, 0.0f, 0.707f, 4) });
    // 32 samples are exactly one sub-block, so each process call advances the smoothing and the
    // crossfade by one step.
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    engine.process (buffer, nullptr);

    // Slope index 4 is 96 dB/oct, which is order 16 and so eight second-order sections.
    EXPECT_EQ (engine.getFilter (0, 0).activeCascade().numSections, 8);

    engine.bands[0].freq = 200.0f;
    engine.bands[0].q = 3.0f;
    engine.process (buffer, nullptr);
    // A value of 1 or more means that no crossfade is running, so the new frequency and Q reached
    // the filter without starting one.
    EXPECT_GE (engine.getFilter (0, 0).crossfade, 1.0f);

    engine.bands[0].slope = 2;
    engine.process (buffer, nullptr);
    EXPECT_LT (engine.getFilter (0, 0).crossfade, 1.0f);
    // The active cascade is already the new design while the crossfade runs: order 8 in four
    // sections.
    EXPECT_EQ (engine.getFilter (0, 0).activeCascade().numSections, 4);

    // 15 ms at 48 kHz is 720 samples: finished within 23 sub-blocks.
    for (int i = 0; i < 23; ++i)
        engine.process (buffer, nullptr);
    EXPECT_GE (engine.getFilter (0, 0).crossfade, 1.0f);
}

TEST (EqEngineTransitions, FirstBlockAfterPrepareAppliesBandsAtFullLevel)
{
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.loadAllBands();
    // Written after loadAllBands but before any block. The output must equal that of the
    // reference, whose band was in place before loading, so no fade or glide from the earlier
    // state may appear.
    engine.bands[0] = makeBand (shapeBell, 1000.0f, -12.0f, 1.0f);

    std::vector<std::vector<float>> io { sine (1000.0, rate, 4800, 0.5), sine (1000.0, rate, 4800, 0.5) };
    const auto input = io;
    runEngine (engine, io, 4800);

    EqEngine reference;
    prepareWith (reference, 2, { makeBand (shapeBell, 1000.0f, -12.0f, 1.0f) });
    auto expected = input;
    runEngine (reference, expected, 4800);

    EXPECT_EQ (io, expected);
}

TEST (EqEngineTransitions, HundredSampleBlockIsFourSubBlocks)
{
    // 32 + 32 + 32 + 4 samples: four smoothing steps that together cover 100 samples of the
    // 20 ms time constant, and the enable fade advances 100 samples.
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeBell, 1000.0f, 0.0f, 1.0f) });
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    engine.process (buffer, nullptr);

    // Two kinds of change meet in one block: band 0 is running and glides to its new frequency,
    // while band 1 was unused and fades in.
    engine.bands[0].freq = 2000.0f;
    engine.bands[1] = makeBand (shapeHighPass, 100.0f);
    engine.process (buffer, nullptr);

    // The distance shrinks by exp(-n / 960) in a sub-block of n samples and the factors multiply,
    // so 32 + 32 + 32 + 4 equals one step of 100: 2000 - 1000 * 0.9011, about 1098.9 Hz.
    EXPECT_NEAR (engine.getRuntime (0).freq, 2000.0 - 1000.0 * std::exp (-100.0 / (rate * 0.02)), 0.01);

    // The band starts from silence in the first sub-block, so its fade covers all 100 samples.
    EXPECT_NEAR (engine.getRuntime (1).fadePosition, 100.0 / (rate * 0.015), 1.0e-5);
}

TEST (EqEngineTransitions, MonoMakerFadesInAndGlidesItsFrequency)
{
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.monoFreq = 120.0f;
    engine.loadAllBands();

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    engine.process (buffer, nullptr);
    EXPECT_EQ (engine.getMonoMaker().fadePosition, 0.0f);

    engine.monoOn = true;
    engine.process (buffer, nullptr);
    EXPECT_GT (engine.getMonoMaker().fadeGainEnd, 0.0f);

    engine.monoFreq = 500.0f;
    float previous = engine.getMonoMaker().smoothedFreq;
    int subBlocks = 0;

    // The exact comparison ends the loop only if the smoother lands on its target rather than
    // creeping towards it; the cap keeps the loop finite if it does not.
    while (engine.getMonoMaker().smoothedFreq != 500.0f && subBlocks < 1000)
    {
        engine.process (buffer, nullptr);
        ++subBlocks;
        // Strict growth up to 500 rules out stalled steps and overshoot. The check after it
        // requires the filter to be redesigned for the current frequency in each sub-block.
        EXPECT_GT (engine.getMonoMaker().smoothedFreq, previous);
        EXPECT_EQ (engine.getMonoMaker().designedFreq, engine.getMonoMaker().smoothedFreq);
        previous = engine.getMonoMaker().smoothedFreq;
    }

    // The one-pole smoothing of 20 ms: about 0.3 s to come within 0.01 Hz of a 380 Hz step.
    EXPECT_GT (subBlocks, 300);
    // The distance shrinks by exp(-32 / 960) per sub-block, so going from 380 Hz to 0.01 Hz takes
    // about 317 of them, inside both bounds.
    EXPECT_LT (subBlocks, 600);
}

//==============================================================================
TEST (EqEngineRealtime, ProcessAllocatesNothing)
{
    // The bands mix shapes, placements and dynamics with both dynSource settings, next to the mono
    // maker, propQ and autoGain, so that an allocation in one of these paths shows up.
    EqEngine engine;
    engine.prepare (rate, 2);
    engine.bands[0] = makeBand (shapeBell, 1000.0f, 6.0f, 1.0f);
    engine.bands[1] = makeBand (shapeHighPass, 60.0f, 0.0f, 0.7f, 4, placeMid);
    engine.bands[2] = makeBand (shapeHighShelf, 6000.0f, -4.0f, 0.7f, 0, placeLeft);
    engine.bands[3] = makeBand (shapeLowShelf, 200.0f, 3.0f, 0.7f, 0, placeSide);
    engine.bands[3].dyn = true;
    engine.bands[3].dynRange = -6.0f;
    engine.bands[4] = makeBand (shapeBell, 3000.0f, 0.0f, 2.0f);
    engine.bands[4].dyn = true;
    engine.bands[4].dynSource = true;
    engine.bands[4].dynRange = 6.0f;
    engine.monoOn = true;
    engine.propQ = true;
    engine.autoGain = true;
    engine.loadAllBands();

    // Allocated before any counting starts. A block of 1000 samples is 31 sub-blocks of 32 and one
    // of 8, so the short remainder is exercised too.
    juce::AudioBuffer<float> buffer (2, 1000), side (2, 1000);

    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
            {
                buffer.setSample (c, i, (float) std::sin (0.05 * (i + block * 1000) + c));
                side.setSample (c, i, (float) std::sin (0.3 * i));
            }

        // Changes of every kind while processing.
        engine.bands[0].freq = 1000.0f + 50.0f * (float) block;
        // Slope and placement each run through 0 to 4 four times in the 20 blocks, and band 2 is
        // off in blocks 0, 3, 6 and so on.
        engine.bands[1].slope = block % 5;
        engine.bands[2].on = (block % 3) != 0;
        engine.bands[4].channel = block % 5;
        engine.monoFreq = block % 2 == 0 ? 100.0f : 300.0f;

        // Created after the signals are filled and the settings changed, so that the engine calls
        // between it and the check are just process and reset.
        ScopedAllocationCounter counter;
        engine.process (buffer, &side);
        engine.reset();
        QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
        ASSERT_EQ (counter.count(), 0);
    }
}

TEST (EqEngineRealtime, NonFiniteInputRecoversAtTheNextBlock)
{
    EqEngine engine;
    prepareWith (engine, 2, { makeBand (shapeBell, 1000.0f, 6.0f, 1.0f), makeBand (shapeLowPass, 5000.0f, 0.0f, 0.7f, 2) });

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // Each channel gets one bad value. A recursive filter computes new output from its old state,
    // so a NaN that got into the state would otherwise stay there for good.
    buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 7, std::numeric_limits<float>::infinity());
    engine.process (buffer, nullptr);

    // The buffer is refilled with finite samples each time, so the check below sees the output of
    // the last of the four blocks.
    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 0.1f);

        engine.process (buffer, nullptr);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
