// Dynamics and auto gain seen from the host side: the processor's side-chain routing,
// its oversampled side-chain and its auto-gain output stage around the real engine.

#include <gtest/gtest.h>

#include "ProcessorTestRig.h"

#include <limits>

using quarl::test::ProcessorRig;
using quarl::test::rmsDb;
using quarl::test::sine;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int band = 3;               // the default layout's Bell at 2500 Hz
    constexpr double bandHz = 2500.0;
    constexpr int length = 24000;         // 0.5 s
    // At 48 kHz these 0.2 s hold 500 periods of 2500 Hz and 20 periods of 100 Hz, so the RMS does
    // not depend on where a period starts. The 0.3 s before them give the gain time to settle.
    constexpr int window = 9600;          // the last 0.2 s: whole periods of every tone used here

    // Only writes parameters, so audio has to run afterwards for them to show. It leaves the
    // band's type, frequency and static gain alone but sets q to 1, which a rig used for
    // comparison has to match.
    void makeDynamic (ProcessorRig& rig, float thresholdDb, float rangeDb, bool external)
    {
        rig.setBand (band, "q", 1.0f);
        rig.setBand (band, "dyn", 1.0f);
        rig.setBand (band, "dynThresh", thresholdDb);
        rig.setBand (band, "dynRange", rangeDb);
        rig.setBand (band, "dynAttack", 1.0f);
        rig.setBand (band, "dynRelease", 50.0f);
        rig.setBand (band, "dynSource", external ? 1.0f : 0.0f);
    }

    // Settled level change in dB between input and output over the last window.
    double settledGainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        const int end = input.getNumSamples();
        // The oversampled qualities delay the output, yet both windows cover the same positions: a
        // steady tone has the same RMS at any offset when the window holds whole periods.
        return rmsDb (output, 0, end - window, end) - rmsDb (input, 0, end - window, end);
    }

    float displayedDynamicGain (ProcessorRig& rig)
    {
        return rig.processor->engine.displayValues[(size_t) band].load();
    }
}

TEST (ProcessorDynamics, LoudToneThroughARangeLimitedBellMovesItByExactlyTheRange)
{
    for (int quality : { 0, 2 })
        for (float range : { -6.0f, 4.0f })
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", range " << range);

            ProcessorRig rig (rate, 512, quality);
            // Amplitude 0.5 is about -6 dB peak and -9 dB RMS, some 30 dB above the threshold, so
            // the range and not the overshoot decides the gain. The positive range checks that the
            // band can also boost.
            makeDynamic (rig, -40.0f, range, false);

            // A bell at its centre frequency changes the level by exactly its gain.
            const auto input = sine (rate, length, bandHz, 0.5f);
            const auto output = rig.run (input);

            EXPECT_NEAR (settledGainDb (input, output), range, 0.05);
            EXPECT_NEAR (displayedDynamicGain (rig), range, 0.01f);
        }
}

TEST (ProcessorDynamics, QuietToneBelowTheThresholdIsLeftAlone)
{
    ProcessorRig rig (rate, 512, 0);
    // The 0.01 tone peaks at -40 dB, 30 dB under this threshold, and the wide range makes any
    // unwanted gain easy to see.
    makeDynamic (rig, -10.0f, -12.0f, false);

    const auto input = sine (rate, length, bandHz, 0.01f);
    const auto output = rig.run (input);

    EXPECT_NEAR (settledGainDb (input, output), 0.0, 0.01);
    EXPECT_EQ (displayedDynamicGain (rig), 0.0f);
}

TEST (ProcessorDynamics, CasesWithoutDynamicGainSoundAsIfDynamicsWereOff)
{
    struct Case
    {
        const char* name;
        float range;
        int type;
        bool external;
        int sideChainChannels;
        float sideValue;     // constant side-chain sample, when there is a bus
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "range 0", 0.0f, shapeBell, false, 0, 0.0f },
        { "High Pass", -12.0f, shapeHighPass, false, 0, 0.0f },
        { "External without a side-chain bus", -12.0f, shapeBell, true, 0, 0.0f },
        { "External with a silent side-chain", -12.0f, shapeBell, true, 2, 0.0f },
        { "External with a NaN side-chain", -12.0f, shapeBell, true, 1, nan },
    };

    // Loud enough to pass the -40 dB threshold: if an External case fell back to the main signal,
    // the band would cut and the comparison would fail.
    const auto input = sine (rate, length, bandHz, 0.5f);

    for (const auto& c : cases)
        for (int quality : { 0, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", quality " << quality);

            ProcessorRig dynamic (rate, 512, quality, 2, c.sideChainChannels);
            ProcessorRig reference (rate, 512, quality);
            for (auto* rig : { &dynamic, &reference })
            {
                rig->setBand (band, "type", (float) c.type);
                rig->setBand (band, "gain", 3.0f);
            }
            makeDynamic (dynamic, -40.0f, c.range, c.external);
            reference.setBand (band, "q", 1.0f);

            juce::AudioBuffer<float> side (2, length);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (side.getWritePointer (ch), c.sideValue, length);

            const auto withDynamics = dynamic.run (input, 512, c.sideChainChannels > 0 ? &side : nullptr);
            const auto withoutDynamics = reference.run (input);

            EXPECT_EQ (displayedDynamicGain (dynamic), 0.0f);
            // The delay is 0 because both rigs run at the same quality and so have the same
            // latency. The limit of -100 dB allows an error of 1/100000 of the signal's amplitude.
            // A NaN that reached the output would fail here too, because it carries through the
            // sums and no comparison with NaN is true.
            EXPECT_LE (quarl::test::residualDb (withDynamics, withoutDynamics, 0, length - window, length), -100.0);
        }
}

TEST (ProcessorDynamics, SideChainNotTheMainSignalDrivesAnExternalBand)
{
    struct Case { float mainLevel, sideLevel; float expectedDb; };
    // The -30 dB threshold lies between the two levels of each row: 0.01 peaks at -40 dB, 0.5 at
    // -6 dB and 0.001 at -60 dB. A band keyed by the wrong input would give the opposite result in
    // both rows.
    const Case cases[] = {
        { 0.01f, 0.5f, -6.0f },    // quiet programme, loud key: the band cuts
        { 0.5f, 0.001f, 0.0f },    // loud programme, quiet key: nothing happens
    };

    for (int quality : { 0, 1, 2 })
        for (int sideChannels : { 1, 2 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << "quality " << quality << ", " << sideChannels
                                                 << " side-chain channels, key " << c.sideLevel);

                ProcessorRig rig (rate, 512, quality, 2, sideChannels);
                makeDynamic (rig, -30.0f, -6.0f, true);

                const auto input = sine (rate, length, bandHz, c.mainLevel);
                const auto side = sine (rate, length, bandHz, c.sideLevel);
                const auto output = rig.run (input, 512, &side);

                EXPECT_NEAR (settledGainDb (input, output), c.expectedDb, 0.05);
                EXPECT_NEAR (displayedDynamicGain (rig), c.expectedDb, 0.01f);
            }
}

//==============================================================================
TEST (ProcessorAutoGain, CompensatesTheBandsShareOfTheAudibleRange)
{
    const double octaves = std::log2 (1000.0);   // 20 Hz to 20 kHz
    // Bandwidth in octaves of a bell with the given Q. For 1.41 this is 2 * asinh(0.355) / ln 2,
    // about 1.003 octaves, so +6 dB should be answered with -6 * 1.003 / 9.966, about -0.60 dB.
    const auto bellOctaves = [] (double q) { return 2.0 * std::asinh (1.0 / (2.0 * q)) / std::log (2.0); };

    struct Case
    {
        const char* name;
        int type;
        float freq, gain, q;
        bool on, autoGain;
        double expectedDb;
    };

    // A shelf counts from its corner to the end of the range it moves: 20 to 200 Hz is log2(10) of
    // log2(1000) octaves, one third, so +6 dB asks for -2 dB. The -4 dB shelf covers two octaves,
    // 5 to 20 kHz, and asks for about +0.80 dB.
    const Case cases[] = {
        { "Bell +6 dB, one octave", shapeBell, 1000.0f, 6.0f, 1.41f, true, true, -6.0 * bellOctaves (1.41) / octaves },
        { "Low Shelf +6 dB at 200 Hz", shapeLowShelf, 200.0f, 6.0f, 0.707f, true, true, -6.0 * std::log2 (10.0) / octaves },
        { "High Shelf -4 dB at 5 kHz", shapeHighShelf, 5000.0f, -4.0f, 0.707f, true, true, 4.0 * std::log2 (4.0) / octaves },
        { "switched-off Bell", shapeBell, 1000.0f, 6.0f, 1.41f, false, true, 0.0 },
        { "auto gain off", shapeBell, 1000.0f, 6.0f, 1.41f, true, false, 0.0 },
    };

    // Two processors with the same EQ, one compensating: their ratio is the compensation alone.
    const auto input = sine (rate, length, 100.0, 0.25f);

    for (const auto& c : cases)
        for (int quality : { 0, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", quality " << quality);

            ProcessorRig compensated (rate, 512, quality), plain (rate, 512, quality);
            for (auto* rig : { &compensated, &plain })
            {
                rig->setBand (band, "type", (float) c.type);
                rig->setBand (band, "freq", c.freq);
                rig->setBand (band, "gain", c.gain);
                rig->setBand (band, "q", c.q);
                rig->setBand (band, "on", c.on ? 1.0f : 0.0f);
            }
            compensated.setParameter ("autoGain", c.autoGain ? 1.0f : 0.0f);

            const auto a = compensated.run (input);
            const auto b = plain.run (input);

            // The EQ's own gain at 100 Hz is in both levels and cancels.
            EXPECT_NEAR (rmsDb (a, 0, length - window, length) - rmsDb (b, 0, length - window, length), c.expectedDb, 0.01);
        }
}

TEST (ProcessorAutoGain, CompensationGlidesInWithoutAStep)
{
    // Blocks of 480 samples are 10 ms, so the 9600 samples before the switch are 20 full blocks.
    // Quality 0 adds no latency, so output and input can be compared at the same position.
    ProcessorRig rig (rate, 480, 0);
    rig.setBand (band, "type", (float) shapeLowShelf);
    rig.setBand (band, "freq", 200.0f);
    rig.setBand (band, "gain", 6.0f);

    // Measured at 10 kHz, far above the shelf: only the compensation moves the level.
    const int total = 36000;
    const auto input = sine (rate, total, 10000.0, 0.25f);
    juce::AudioBuffer<float> output (2, total);
    rig.process (input, output, 0, 9600);
    rig.setParameter ("autoGain", 1.0f);
    rig.process (input, output, 9600, total - 9600);

    const auto levelAfter = [&] (int ms)
    {
        const int at = 9600 + ms * 48;
        return rmsDb (output, 0, at, at + 96) - rmsDb (input, 0, at, at + 96);   // 2 ms: whole periods
    };

    const double target = -6.0 * std::log2 (10.0) / std::log2 (1000.0);
    EXPECT_NEAR (levelAfter (0), 0.0, 0.05);
    // The target is -2 dB. Spread evenly over 50 ms that is 0.08 dB per 2 ms step, inside the
    // limit, while a jump to the target would far exceed it.
    for (int ms = 0; ms < 100; ms += 2)
        EXPECT_LT (std::abs (levelAfter (ms + 2) - levelAfter (ms)), 0.15) << ms;

    EXPECT_LT (levelAfter (20), -0.3);            // on its way...
    EXPECT_GT (levelAfter (20), target + 0.3);    // ...but not there yet
    // The 50 ms ramp restarts while the engine's estimate still glides, so it settles later.
    EXPECT_NEAR (levelAfter (500), target, 0.01);
}
