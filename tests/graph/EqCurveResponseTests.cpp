/*
 * Holds the drawn response against sound: one band at a time is set and painted, then sines at the
 * frequencies of chosen columns run through the same processor, and their measured gain is
 * compared with the decibels the graph cached. The second test calls BandResponseCache directly
 * and watches its return value, which tells whether it computed anew. That cache keeps its key
 * from call to call, so the order of the calls there matters.
 */
#include "EqCurveTestSupport.h"

#include <cmath>

using namespace pendra::ui;
using quarl::test::BandSetup;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    // Runs a steady sine through the whole processor and returns its gain in dB, measured over a
    // whole number of periods after the filters have settled.
    double measuredGainDb (PendraAudioProcessor& processor, double frequency)
    {
        constexpr int blockSize = 512;
        constexpr double amplitude = 0.25;
        const int settle = (int) rate;   // 1 s: long pass-band tails have decayed
        // Whole periods covering at least 0.2 s: at 26 Hz, 5.2 is raised to 6. A cut-off period
        // would leave a remainder in the sums below.
        const int periods = (int) std::ceil (frequency * 0.2);
        const int measure = (int) std::lround (periods * rate / frequency);
        // Rounded up to whole blocks, which lengthens the settling and not the measured stretch.
        // At 1 kHz, 200 periods are 9600 samples, 57600 becomes 113 x 512 = 57856, and measuring
        // starts at sample 48256.
        const int total = (settle + measure + blockSize - 1) / blockSize * blockSize;

        processor.reset();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double re = 0.0, im = 0.0;
        const int measureStart = total - measure;

        for (int start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // start + i runs on across block borders; a phase restarting with each block would
                // put jumps into the sine.
                const auto x = (float) (amplitude * std::sin (2.0 * pi * frequency * (start + i) / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            processor.processBlock (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
            {
                const int n = start + i;

                if (n < measureStart)
                    continue;

                // Correlating with both cosine and sine makes the result independent of the phase
                // shift the filters add.
                const double phase = 2.0 * pi * frequency * n / rate;
                re += buffer.getSample (0, i) * std::cos (phase);
                im += buffer.getSample (0, i) * std::sin (phase);
            }
        }

        // Over whole periods the root comes to amplitude x measure / 2, hence the factor 2. An
        // output amplitude of 0.5 against 0.25 sent in reads 20 log10 (2) = +6.02 dB.
        const double measuredAmplitude = 2.0 * std::sqrt (re * re + im * im) / measure;
        return 20.0 * std::log10 (measuredAmplitude / amplitude);
    }

    struct ResponseTest : public quarl::test::GraphFixture {};

    struct ShapeCase
    {
        const char* name;
        BandSetup band;
    };
}

TEST_F (ResponseTest, DrawnResponseIsWhatTheEngineMeasurablyPlays)
{
    // The block size equals the one measuredGainDb plays, and the graph is given the engine's rate
    // because a digital filter's response depends on it.
    processor.setPlayConfigDetails (2, 2, rate, 512);
    processor.prepareToPlay (rate, 512);
    graph->setSampleRate (rate);
    graph->setSize (960, 400);

    // The fifth value of the pass filters is a slope index: 0 is 12 dB/oct, 2 is 48 and 3 is 72.
    // Rows without it keep BandSetup's default of 0.
    const ShapeCase cases[] {
        { "Bell 1 kHz +9 dB Q 1.4",       { shapeBell, 1000.0f, 9.0f, 1.4f } },
        { "Low Shelf 200 Hz -6 dB",       { shapeLowShelf, 200.0f, -6.0f, 0.707f } },
        { "High Shelf 5 kHz +4.5 dB",     { shapeHighShelf, 5000.0f, 4.5f, 0.9f } },
        { "Notch 2 kHz Q 2",              { shapeNotch, 2000.0f, 0.0f, 2.0f } },
        { "High Pass 300 Hz 12 dB/oct",   { shapeHighPass, 300.0f, 0.0f, 0.707f, 0 } },
        { "High Pass 300 Hz 48 dB/oct",   { shapeHighPass, 300.0f, 0.0f, 0.707f, 2 } },
        { "Low Pass 3 kHz 12 dB/oct",     { shapeLowPass, 3000.0f, 0.0f, 0.707f, 0 } },
        { "Low Pass 3 kHz 72 dB/oct",     { shapeLowPass, 3000.0f, 0.0f, 0.707f, 3 } },
    };

    // Columns spread over the axis, from about 26 Hz to 18 kHz.
    const int columns[] { 40, 120, 230, 330, 430, 552, 640, 730, 830, 900 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        deactivateAll();
        setBand (0, c.band);
        (void) render();

        const auto& model = graph->responseModel();
        const auto& cache = model.displayedResponses[0];
        ASSERT_TRUE (cache.valid);

        int compared = 0;

        for (int column : columns)
        {
            const double f = model.frequencies[(size_t) column];
            const float drawn = cache.magnitudeDb[(size_t) column];

            // Deep stop bands are below what a float signal path can measure.
            if (drawn < -50.0f)
                continue;

            SCOPED_TRACE ("column " + juce::String (column) + " at " + juce::String (f, 1) + " Hz");
            EXPECT_NEAR (drawn, measuredGainDb (processor, f), 0.05);
            ++compared;
        }

        // Keeps the stop-band skip from hollowing out a case: at least half of the ten columns
        // must have been measured.
        EXPECT_GE (compared, 5);

        // With only one band the sum is that band.
        for (int column : columns)
            EXPECT_FLOAT_EQ (model.sumDb[(size_t) column], cache.magnitudeDb[(size_t) column]);
    }

    processor.releaseResources();
}

TEST (BandResponseCache, RecomputesOnlyWhenItsKeyChanges)
{
    const std::vector<double> frequencies { 100.0, 1000.0, 10000.0 };
    const auto phasesAt = [&frequencies] (double sampleRate)
    {
        ColumnPhases phases;
        phases.update (frequencies, sampleRate);
        return phases;
    };
    const auto phases = phasesAt (48000.0);
    BandResponseCache cache;

    // Not sized to the grid: left alone.
    EXPECT_FALSE (cache.update (phases, shapeBell, 1000.0, 6.0f, 1.0f, 0));

    cache.magnitudeDb.resize (frequencies.size());
    EXPECT_TRUE (cache.update (phases, shapeBell, 1000.0, 6.0f, 1.0f, 0));
    // A peak filter reaches its gain at its centre frequency.
    EXPECT_NEAR (cache.magnitudeDb[1], 6.0f, 1e-4);
    EXPECT_FALSE (cache.update (phases, shapeBell, 1000.0, 6.0f, 1.0f, 0));

    struct Change { const char* what; int type; double freq; float gain; float q; int slope; double rate; };
    // Each row differs from the one before in a single value, the first from the Bell above, so a
    // recompute can only be due to that value. The rate reaches the cache through the phases.
    const Change changes[] {
        { "type",  shapeLowShelf, 1000.0, 6.0f, 1.0f, 0, 48000.0 },
        { "freq",  shapeLowShelf, 1001.0, 6.0f, 1.0f, 0, 48000.0 },
        { "gain",  shapeLowShelf, 1001.0, 5.0f, 1.0f, 0, 48000.0 },
        { "q",     shapeLowShelf, 1001.0, 5.0f, 2.0f, 0, 48000.0 },
        { "slope", shapeLowShelf, 1001.0, 5.0f, 2.0f, 1, 48000.0 },
        { "rate",  shapeLowShelf, 1001.0, 5.0f, 2.0f, 1, 96000.0 },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const auto changed = phasesAt (c.rate);
        EXPECT_TRUE (cache.update (changed, c.type, c.freq, c.gain, c.q, c.slope));
        EXPECT_FALSE (cache.update (changed, c.type, c.freq, c.gain, c.q, c.slope));
    }

    // A 96 dB/oct low pass at 1 kHz: 8 Butterworth sections, -3.01 dB at the corner
    // (10 log10 (1/2)), and a decade above at least 16 x 10 log10 (10) = 160 dB down, which the
    // cache holds at its floor of -120 dB.
    EXPECT_TRUE (cache.update (phases, shapeLowPass, 1000.0, 0.0f, 0.707f, 4));
    EXPECT_NEAR (cache.magnitudeDb[1], -3.0103f, 1e-3);
    EXPECT_FLOAT_EQ (cache.magnitudeDb[2], -120.0f);
}
