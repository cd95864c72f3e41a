#include <gtest/gtest.h>

#include "engine/ListenFilter.h"
#include "engine/Parameters.h"
#include "ProcessorTestRig.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int chunkSize = 2048;
    // Frequencies with a whole number of cycles per chunk, so one chunk's RMS is exact.
    constexpr double binHz = rate / chunkSize;

    double expectedDb (int shape, double f, double fc, double q, double sampleRate = rate)
    {
        return quarl::test::listenResponseDb (shape, f, fc, q, sampleRate);
    }

    struct SineRun
    {
        ListenFilter filter;
        std::vector<float> left, right;
        double hz, sampleRate;
        long long position = 0;

        SineRun (double frequency, double sr = rate) : left (chunkSize), right (chunkSize), hz (frequency), sampleRate (sr)
        {
            filter.resetToIdentity();
        }

        // Processes `chunks` chunks and returns the gain in dB of the last one.
        double run (int chunks, const ListenFilter::Band* band)
        {
            double in = 0.0, out = 0.0;
            for (int k = 0; k < chunks; ++k)
            {
                in = out = 0.0;
                for (int i = 0; i < chunkSize; ++i, ++position)
                {
                    const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) position / sampleRate);
                    left[(size_t) i] = right[(size_t) i] = s;
                    in += (double) s * s;
                }

                float* channels[2] = { left.data(), right.data() };
                filter.process (channels, 2, chunkSize, band, sampleRate);

                for (int i = 0; i < chunkSize; ++i)
                    out += (double) left[(size_t) i] * left[(size_t) i];
            }
            EXPECT_EQ (left, right);
            return 10.0 * std::log10 (out / in);
        }
    };

    struct ResponseCase
    {
        int type;
        float bandQ;
        double designQ;   // Q the band-pass is built with
    };
}

TEST (ListenFilter, SettledResponseMatchesTheAnalyticSections)
{
    const double fc = 1000.0;
    const ResponseCase cases[] = {
        { shapeBell, 2.0f, 2.0 },
        { shapeBell, 10.0f, 10.0 },
        { shapeNotch, 0.3f, 1.0 },      // Q glide stops at 0.5, the band-pass uses at least 1
        { shapeLowShelf, 0.707f, 0.0 },
        { shapeLowPass, 3.0f, 0.0 },
        { shapeHighShelf, 0.707f, 0.0 },
        { shapeHighPass, 0.2f, 0.0 },
    };

    for (const auto& c : cases)
        for (int bin : { 8, 21, 43, 85, 171, 427 })
        {
            const double hz = bin * binHz;
            SineRun sine (hz);
            const ListenFilter::Band band { (float) fc, c.bandQ, c.type };

            const double measured = sine.run (90, &band);
            const double expected = expectedDb (c.type, hz, fc, c.designQ);

            EXPECT_NEAR (measured, expected, expected > -40.0 ? 0.05 : 0.5)
                << "type " << c.type << " q " << c.bandQ << " at " << hz << " Hz";
        }
}

TEST (ListenFilter, FadesInAndOutPerChunkWithFrozenSettings)
{
    SineRun sine (43 * binHz);
    const ListenFilter::Band band { 4000.0f, 4.0f, shapeBell };

    sine.run (1, &band);
    EXPECT_FLOAT_EQ (sine.filter.fade, 0.03f);
    sine.run (33, &band);
    EXPECT_FLOAT_EQ (sine.filter.fade, 1.0f);
    sine.run (60, &band);

    // Fully listening: the 1 kHz sine is far outside the 4 kHz band.
    const double listened = sine.run (1, &band);
    EXPECT_NEAR (listened, expectedDb (shapeBell, 43 * binHz, 4000.0, 4.0), 0.05);

    const float frozenFreq = sine.filter.freq;
    const float frozenQ = sine.filter.q;

    sine.run (17, nullptr);
    EXPECT_NEAR (sine.filter.fade, 1.0f - 17 * 0.03f, 1.0e-5f);
    EXPECT_EQ (sine.filter.freq, frozenFreq);
    EXPECT_EQ (sine.filter.q, frozenQ);
    EXPECT_EQ (sine.filter.shape, shapeBell);

    // After about 34 chunks the stage is idle and passes the signal untouched.
    sine.run (17, nullptr);
    EXPECT_EQ (sine.filter.fade, 0.0f);
    EXPECT_NEAR (sine.run (1, nullptr), 0.0, 1.0e-9);
}

TEST (ListenFilter, FollowsTheBandWithOneGlideStepPerChunk)
{
    SineRun sine (1000.0);

    const ListenFilter::Band first { 2000.0f, 4.0f, shapeHighPass };
    sine.run (1, &first);
    EXPECT_FLOAT_EQ (sine.filter.freq, 1000.0f + 0.15f * 1000.0f);
    EXPECT_FLOAT_EQ (sine.filter.q, 2.0f + 0.15f * 2.0f);
    EXPECT_EQ (sine.filter.shape, shapeHighPass);

    // Another band: the shape switches at once, frequency and Q glide on from where they are.
    const ListenFilter::Band second { 100.0f, 20.0f, shapeLowPass };
    const float before = sine.filter.freq;
    sine.run (1, &second);
    EXPECT_EQ (sine.filter.shape, shapeLowPass);
    EXPECT_FLOAT_EQ (sine.filter.freq, before + (100.0f - before) * 0.15f);

    sine.run (150, &second);
    EXPECT_NEAR (sine.filter.q, 12.0f, 1.0e-3f);   // Q is limited to 0.5..12
}

TEST (ListenFilter, FrequencyIsLimitedToTheAudibleRangeOfTheRate)
{
    {
        SineRun sine (1000.0, 44100.0);
        const ListenFilter::Band high { 25000.0f, 2.0f, shapeBell };
        sine.run (150, &high);
        EXPECT_NEAR (sine.filter.freq, 19845.0f, 0.05f);
    }
    {
        SineRun sine (1000.0);
        const ListenFilter::Band low { 10.0f, 2.0f, shapeBell };
        sine.run (150, &low);
        EXPECT_NEAR (sine.filter.freq, 20.0f, 1.0e-3f);
    }
}

TEST (ListenFilter, RatesBelow8kHzDesignAt8kHz)
{
    // At a reported 4 kHz the 1 kHz low-pass is designed as if the rate were 8 kHz:
    // a sine of a quarter of the design rate's Nyquist sits exactly at its corner.
    SineRun sine (500.0, 4000.0);
    const ListenFilter::Band band { 1000.0f, 1.0f, shapeLowPass };
    const double measured = sine.run (120, &band);
    EXPECT_NEAR (measured, expectedDb (shapeLowPass, 1000.0, 1000.0, 0.0, 8000.0), 0.05);
    EXPECT_NEAR (measured, -6.02, 0.05);
}

TEST (ListenFilter, BandPassPeaksAtZeroDecibels)
{
    for (float q : { 1.0f, 3.0f, 12.0f })
    {
        const auto s = ListenFilter::design (shapeBell, 3000.0f, q, 48000.0f);
        const double w = 2.0 * juce::MathConstants<double>::pi * 3000.0 / 48000.0;
        const std::complex<double> z = std::polar (1.0, -w);
        const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (s.a0 + s.a1 * z + s.a2 * z * z);
        EXPECT_NEAR (std::abs (h), 1.0, 1.0e-4) << q;
    }
}

// The band-pass is designed in double: its coefficients match the formulas worked in double to
// far better than float precision, where a float design is off by about 1e-7 or more.
TEST (ListenFilter, BandPassIsDesignedInDoublePrecision)
{
    struct Case { double f, q, rate; };
    const Case cases[] = { { 20.0, 12.0, 96000.0 }, { 33.3, 1.0, 44100.0 }, { 1000.0, 2.0, 48000.0 },
                           { 9876.5, 7.5, 192000.0 }, { 19845.0, 0.3, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.f << " Hz, Q " << c.q << ", " << c.rate << " Hz");

        // n = 1 / tan (pi f / rate), c1 = 1 / (1 + n / Q + n^2), Q at least 1.
        const double q = std::max (c.q, 1.0);
        const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * c.f / c.rate);
        const double c1 = 1.0 / (1.0 + n / q + n * n);
        const double expected[] = { c1 * n / q, 0.0, -c1 * n / q, 1.0, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - n / q + n * n) };

        const auto s = ListenFilter::design (shapeBell, c.f, c.q, c.rate);
        const double actual[] = { s.b0, s.b1, s.b2, s.a0, s.a1, s.a2 };

        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR (actual[k], expected[k], 1.0e-13 * std::max (1.0, std::abs (expected[k]))) << "coefficient " << k;

        // The pole radius is what float would spoil first at low frequencies and high Q.
        EXPECT_NEAR (std::sqrt (s.a2 / s.a0), std::sqrt (expected[5]), 1.0e-14);
    }
}
