/*
 * Computes the decibel curve of a filter band at each column of the graph.
 * ResponseModel::rebuildForWidth lays out the column frequencies and sizes the caches,
 * ColumnPhases::update then derives the cosines and sines for a sample rate, and
 * BandResponseCache::update evaluates a band's sections from them. That order matters: a cache
 * whose size differs from the phases is not computed.
 */
#include "BandResponseModel.h"

#include "GraphCoordinateMap.h"

#include "engine/BandFilter.h"

#include <cmath>

namespace pendra::ui
{
    const std::array<GridFrequency, 11> gridFrequencies { {
        { 10.0, true }, { 20.0, false }, { 50.0, false }, { 100.0, true }, { 200.0, false }, { 500.0, false },
        { 1000.0, true }, { 2000.0, false }, { 5000.0, false }, { 10000.0, true }, { 30000.0, true } } };

    const std::array<FrequencyLabel, 10> frequencyLabels { {
        { 20.0, "20" }, { 50.0, "50" }, { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" },
        { 1000.0, "1k" }, { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" } } };

    const std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    void ColumnPhases::update (const std::vector<double>& frequencies, double rate)
    {
        // Only the number of columns is compared, not their frequencies, so whoever changes the
        // frequencies must clear the phases first, as rebuildForWidth does.
        if (rate == sampleRate && cos1.size() == frequencies.size())
            return;

        sampleRate = rate;

        for (auto* v : { &cos1, &sin1, &cos2, &sin2 })
            v->resize (frequencies.size());

        constexpr double twoPi = 6.283185307179586476925286766559;

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            // Columns above half the sample rate repeat the response at that limit: at 44100 Hz, a
            // 30000 Hz column is evaluated at 22050 Hz.
            const double f = juce::jlimit (0.0, rate * 0.5, frequencies[i]);
            const double w = twoPi * f / rate;
            cos1[i] = std::cos (w);
            sin1[i] = std::sin (w);
            cos2[i] = std::cos (2.0 * w);
            sin2[i] = std::sin (2.0 * w);
        }
    }

    bool BandResponseCache::update (const ColumnPhases& phases, int shape, double frequency, float gain,
                                    float qValue, int slopeIndex)
    {
        const double rate = phases.sampleRate;

        if (magnitudeDb.size() != phases.cos1.size())
            return false;

        if (valid && type == shape && freq == frequency && gainDb == gain && q == qValue
            && slope == slopeIndex && sampleRate == rate)
            return false;

        const int sectionCount = bandSectionCount (shape, slopeIndex);
        std::array<BiquadCoefficients, maxSectionsPerBand> sections;

        for (int k = 0; k < sectionCount; ++k)
        {
            auto c = designBandSection (shape, frequency, gain, qValue, slopeIndex, k, rate);

            // Dividing by a0 lets the loop below take it as 1. A section with a0 of zero cannot be
            // scaled; it keeps the zero as a mark and is passed over there.
            if (c.a0 != 0.0)
                c = { c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, 1.0, c.a1 / c.a0, c.a2 / c.a0 };

            sections[(size_t) k] = c;
        }

        for (size_t i = 0; i < magnitudeDb.size(); ++i)
        {
            const double c1 = phases.cos1[i], s1 = phases.sin1[i], c2 = phases.cos2[i], s2 = phases.sin2[i];
            double product = 1.0;

            for (int k = 0; k < sectionCount; ++k)
            {
                const auto& c = sections[(size_t) k];

                if (c.a0 == 0.0)
                    continue;

                // The section's denominator at e^(jw), with the sign of the imaginary part dropped
                // because it is squared. At w = 0 it comes to (1 + a1 + a2) squared.
                const double denRe = 1.0 + c.a1 * c1 + c.a2 * c2;
                const double denIm = c.a1 * s1 + c.a2 * s2;
                const double den = denRe * denRe + denIm * denIm;

                // A pole right on the unit circle at this column would divide by zero; the section
                // then counts as a gain of 1.
                if (den <= 0.0)
                    continue;

                const double numRe = c.b0 + c.b1 * c1 + c.b2 * c2;
                const double numIm = c.b1 * s1 + c.b2 * s2;
                product *= std::sqrt ((numRe * numRe + numIm * numIm) / den);
            }

            // Cascaded sections multiply, so one logarithm per column is enough: a product of 0.5
            // gives about -6 dB. Zero and NaN both fail the test and land on the -120 dB floor,
            // which keeps infinities out of the curve.
            magnitudeDb[i] = product > 0.0 ? (float) std::max (20.0 * std::log10 (product), -120.0) : -120.0f;
        }

        type = shape;
        freq = frequency;
        gainDb = gain;
        q = qValue;
        slope = slopeIndex;
        sampleRate = rate;
        valid = true;
        return true;
    }

    void ResponseModel::rebuildForWidth (float width)
    {
        if (width == frequencyWidth)
            return;

        frequencyWidth = width;
        frequencies.clear();

        if (width > 1.0f)
        {
            // A width of 800 gives 801 columns, the last exactly on the right edge; 800.5 gives
            // 802, the last slightly beyond it.
            const auto n = (size_t) std::ceil (width) + 1;
            const double decades = GraphCoordinateMap::decades();
            frequencies.resize (n);

            for (size_t i = 0; i < n; ++i)
                frequencies[i] = std::pow (10.0, (double) i / width * decades + 1.0);
        }

        sumDb.assign (frequencies.size(), 0.0f);
        // Widths 800.2 and 800.7 both give 802 columns at different frequencies, so without this
        // reset the size test in ColumnPhases::update would keep the old phases.
        phases = {};

        for (auto* set : { &displayedResponses, &staticResponses })
        {
            for (auto& cache : *set)
            {
                cache.magnitudeDb.resize (frequencies.size());
                cache.valid = false;
            }
        }
    }

    // (::bandActive is the parameter key; this file's bandActive is the helper of the same name.)
    bool bandActive (const RawParameterTable& table, int band) noexcept    { return table.bandSwitch (band, ::bandActive); }

    int firstFreeBand (const RawParameterTable& table) noexcept
    {
        // The lowest free index wins: with bands 0, 1 and 3 active, the result is 2.
        for (int b = 0; b < numBands; ++b)
            if (! bandActive (table, b))
                return b;

        return -1;
    }
}
