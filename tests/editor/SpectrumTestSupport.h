#pragma once

// Known signals for the spectrum display and the levels they must read, worked out
// independently of the display's FFT: a direct DFT in double of the Hann-windowed samples.

#include "editor/SpectrumAnalyzer.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace quarl::test::spectrum
{
    constexpr double twoPi = 6.283185307179586476925;

    // amplitude x sin (2 pi bin (start + i) / N + phase): a whole number of cycles per N samples,
    // so any N consecutive samples of it form the same window.
    inline std::vector<float> binSine (int bin, int fftSize, double amplitude, int count, double phase = 0.0, int start = 0)
    {
        std::vector<float> samples ((size_t) count);
        for (int i = 0; i < count; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (twoPi * bin * (double) (start + i) / fftSize + phase));
        return samples;
    }

    inline void push (AnalyserFifo& queue, const std::vector<float>& left, const std::vector<float>& right)
    {
        const float* channels[] = { left.data(), right.data() };
        queue.push ((int) left.size(), 2, channels);
    }

    inline void push (AnalyserFifo& queue, const std::vector<float>& both)
    {
        push (queue, both, both);
    }

    // 20 log10 (|X[k]| / (N / 2)) of the N samples under w(i) = 0.5 - 0.5 cos (2 pi i / (N - 1)).
    inline double windowedBinLevelDb (const float* samples, int fftSize, int bin)
    {
        std::complex<double> sum;
        for (int i = 0; i < fftSize; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (twoPi * i / (fftSize - 1));
            sum += w * (double) samples[i] * std::polar (1.0, -twoPi * bin * (double) i / fftSize);
        }
        return 20.0 * std::log10 (std::abs (sum) / (fftSize * 0.5));
    }

    inline double windowedBinLevelDb (const std::vector<float>& samples, int fftSize, int bin)
    {
        return windowedBinLevelDb (samples.data() + (samples.size() - (size_t) fftSize), fftSize, bin);
    }

    // Display point of a frequency: log2 (f / 10) x 24, halves away from zero.
    inline int pointOf (double hz)
    {
        return (int) std::round (std::log2 (hz / 10.0) * 24.0);
    }

    // x of display point p: log10 (10 x 2^(p/24)) - 1 = p log10 (2) / 24, over log10 (30000) - 1 = log10 (3000).
    inline double pointX (int p, double width)
    {
        return p * std::log10 (2.0) / 24.0 / std::log10 (3000.0) * width;
    }

    // Tilt in dB at a frequency: dB per octave above (and below) 1 kHz.
    inline double tiltDb (double tiltPerOctave, double hz)
    {
        return tiltPerOctave * std::log2 (hz / 1000.0);
    }

    // An analyser on two queues whose timer is stopped, so that the test drives every tick.
    struct Rig
    {
        explicit Rig (double rate, int width = 1200, int height = 676)
            : analyser (std::make_unique<pendra::ui::SpectrumAnalyzer> (&post, &pre, rate))
        {
            analyser->stopTimer();
            analyser->setSize (width, height);
        }

        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                analyser->timerCallback();
        }

        AnalyserFifo post, pre;
        std::unique_ptr<pendra::ui::SpectrumAnalyzer> analyser;
    };
}
