/*
 * Provides the two sides of a filter test: the response a band should have by formula, and the
 * response or level measured on real output. makeBand builds the settings and runEngine pushes a
 * signal through the engine in blocks, overwriting it. impulseResponse uses runEngine to record a
 * decaying response, which responseDb turns into decibels at one frequency for comparison with
 * analyticBandDb. sineAmplitude and largestStep measure a processed signal directly, for level and
 * for clicks.
 */
#pragma once

// Shared helpers of the band filter, engine and dynamics tests: analytic responses of the
// bilinear-transform designs and measurements on the engine's output.

#include "engine/EqEngine.h"

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace quarl::test
{
    constexpr double pi = 3.14159265358979323846;

    // Takes an amplitude ratio, not a power: 2 gives about 6.02 dB, and 0 gives minus infinity.
    inline double toDb (double gain)     { return 20.0 * std::log10 (gain); }

    // Analytic magnitude in dB of one band at frequency f: the analog prototype evaluated at the
    // pre-warped frequency Omega = tan(pi f / rate) / tan(pi f0 / rate).
    inline double analyticBandDb (int shape, double f0, double gainDb, double q, int slopeIndex, double f, double rate)
    {
        // w is 1 at f0, below 1 under it and above 1 over it. f and f0 must lie below rate / 2,
        // where the tangent has its pole.
        const double w = std::tan (pi * f / rate) / std::tan (pi * f0 / rate);
        const double w2 = w * w;
        // The fourth root of the power gain. A bell at w = 1 has power a^4, so with 12 dB a is
        // about 1.995 and the result is 10 * log10(a^4) = 12 dB.
        const double a = std::pow (10.0, gainDb / 40.0);
        double power = 1.0;

        switch (shape)
        {
            case shapeBell:
                power = (std::pow (1.0 - w2, 2.0) + std::pow (a * w / q, 2.0))
                      / (std::pow (1.0 - w2, 2.0) + std::pow (w / (a * q), 2.0));
                break;
            case shapeLowShelf:
                // At w = 0 this is a^4, the full gain, and for large w it tends to 1. The high
                // shelf below swaps numerator and denominator inside the fraction, which mirrors
                // the two ends.
                power = a * a * (std::pow (a - w2, 2.0) + a * w2 / (q * q))
                      / (std::pow (1.0 - a * w2, 2.0) + a * w2 / (q * q));
                break;
            case shapeHighShelf:
                power = a * a * (std::pow (1.0 - a * w2, 2.0) + a * w2 / (q * q))
                      / (std::pow (a - w2, 2.0) + a * w2 / (q * q));
                break;
            case shapeNotch:
                // The power is 0 at w = 1, so the result at exactly f0 is minus infinity; compare
                // beside the centre.
                power = std::pow (1.0 - w2, 2.0) / (std::pow (1.0 - w2, 2.0) + w2 / (q * q));
                break;
            case shapeHighPass:
            case shapeLowPass:
            {
                // Gain and Q play no part in these two shapes. 24 dB/oct gives order 4, and at w =
                // 1 x is 1 for any order, so the power is 1/2, or about -3 dB. slopeIndex must be
                // a valid index of slopeTable.
                const int order = slopeTable[(size_t) slopeIndex] / 6;   // 2m
                const double x = std::pow (w, 2.0 * order);
                power = shape == shapeHighPass ? x / (1.0 + x) : 1.0 / (1.0 + x);
                break;
            }
            // An unlisted shape keeps power 1 and so counts as flat, 0 dB.
            default:
                break;
        }

        return 10.0 * std::log10 (power);
    }

    // Fields not set here, such as on and the dynamics, keep the defaults of BandParams.
    inline BandParams makeBand (int shape, float freq, float gainDb = 0.0f, float q = 0.707f, int slope = 0, int channel = placeStereo)
    {
        BandParams b;
        b.active = true;
        b.type = shape;
        b.freq = freq;
        b.gain = gainDb;
        b.q = q;
        b.slope = slope;
        b.channel = channel;
        return b;
    }

    // Runs a whole signal through the engine in blocks of the given size.
    inline void runEngine (EqEngine& engine, std::vector<std::vector<float>>& channels, int blockSize,
                           const std::vector<std::vector<float>>* sideChain = nullptr,
                           const std::function<void (int)>& beforeBlock = {})
    {
        // Channel 0 sets the length, so there must be at least one channel, and the others and the
        // side chain must not be shorter.
        const int total = (int) channels[0].size();

        for (int start = 0; start < total; start += blockSize)
        {
            // The last block may be shorter: 4800 samples in blocks of 512 end with one of 192.
            const int n = std::min (blockSize, total - start);
            std::vector<float*> ptrs;
            for (auto& c : channels)
                ptrs.push_back (c.data() + start);

            // This buffer refers to the vectors' own memory instead of copying it, which is how
            // the engine's output ends up in channels.
            juce::AudioBuffer<float> view (ptrs.data(), (int) ptrs.size(), n);

            // Called before process, so settings changed in the callback already apply to the
            // block that begins at start.
            if (beforeBlock)
                beforeBlock (start);

            if (sideChain != nullptr)
            {
                std::vector<float*> sc;
                // AudioBuffer takes pointers to non-const samples, hence the cast; the side
                // chain's memory is handed over directly, without a copy.
                for (auto& c : const_cast<std::vector<std::vector<float>>&> (*sideChain))
                    sc.push_back (c.data() + start);

                juce::AudioBuffer<float> scView (sc.data(), (int) sc.size(), n);
                engine.process (view, &scView);
            }
            else
            {
                engine.process (view, nullptr);
            }
        }
    }

    // Impulse response of channel 0 (the impulse goes into every channel), long enough that its
    // tail has decayed below 1e-10 of its peak.
    inline std::vector<std::vector<float>> impulseResponse (EqEngine& engine, int numChannels, double rate)
    {
        const int chunk = 8192;
        // A cap of 4 s for a tail that never falls far enough. Whole chunks are run, so at 48 kHz
        // the result can reach 24 * 8192 = 196608 samples.
        const int maxLength = (int) (rate * 4.0);
        std::vector<std::vector<float>> out ((size_t) numChannels);
        float peak = 0.0f;

        for (int start = 0; start < maxLength; start += chunk)
        {
            // Each chunk starts as silence and only the first holds the impulse; the engine's
            // state carries the tail across chunks, so nothing may reset it in between.
            std::vector<std::vector<float>> block ((size_t) numChannels, std::vector<float> ((size_t) chunk, 0.0f));

            if (start == 0)
                for (auto& c : block)
                    c[0] = 1.0f;

            runEngine (engine, block, chunk);

            float blockPeak = 0.0f;
            for (float v : block[0])
                blockPeak = std::max (blockPeak, std::abs (v));

            peak = std::max (peak, blockPeak);

            for (size_t c = 0; c < block.size(); ++c)
                out[c].insert (out[c].end(), block[c].begin(), block[c].end());

            // Only channel 0 decides when to stop, although all channels are returned. An output
            // that is silent throughout never meets the strict comparison and runs to the cap.
            if (start > 0 && blockPeak < peak * 1.0e-10f)
                break;
        }

        return out;
    }

    // Magnitude in dB of a response at frequency f (its discrete-time Fourier transform).
    inline double responseDb (const std::vector<float>& h, double f, double rate)
    {
        const double w = 2.0 * pi * f / rate;
        // Multiplying by this turns the phasor by one sample, which saves a sine and cosine per
        // sample in the loop.
        const std::complex<double> step (std::cos (w), -std::sin (w));
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (size_t i = 0; i < h.size(); ++i)
        {
            sum += (double) h[i] * phasor;
            phasor *= step;

            // Repeated multiplication lets the phasor's length drift by rounding, so it is set
            // back to 1 after every 1024 samples.
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }

        return toDb (std::abs (sum));
    }

    inline std::vector<float> sine (double freq, double rate, int length, double amplitude, double phase = 0.0)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * freq * i / rate + phase));
        return s;
    }

    // Amplitude of the frequency-f component over [start, end) of a signal (a whole number of
    // periods makes this exact for a steady sine).
    inline double sineAmplitude (const std::vector<float>& x, double f, double rate, int start, int end)
    {
        double re = 0.0, im = 0.0;
        for (int i = start; i < end; ++i)
        {
            const double ph = 2.0 * pi * f * i / rate;
            re += x[(size_t) i] * std::cos (ph);
            im += x[(size_t) i] * std::sin (ph);
        }
        // A sine of amplitude A over N samples correlates to A * N / 2, hence the factor 2 / N:
        // 0.2 over 4800 samples gives 480 and comes back as 0.2. Squaring both parts makes the
        // phase irrelevant. end must be greater than start.
        return 2.0 * std::sqrt (re * re + im * im) / (end - start);
    }

    inline float largestStep (const std::vector<float>& x, int start, int end)
    {
        float largest = 0.0f;
        // The step into start counts too, since each sample is compared with the one before it;
        // sample 0 has none, so the loop begins at 1 at the earliest.
        for (int i = std::max (start, 1); i < end; ++i)
            largest = std::max (largest, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
        return largest;
    }
}
