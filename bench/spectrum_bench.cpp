// Cost of one spectrum display frame on the message thread at each resolution: the 16 ms tick
// (both queues read, two FFTs, the mapping and ballistics) and one paint of a 1200 x 676 display
// (paths, fill and strokes in the software renderer), as a share of one core at 62.5 frames a second.
//
//   xvfb-run -a spectrum_bench [frames per resolution, default 600]

#include "editor/SpectrumAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 768;           // 16 ms of audio at 48 kHz
    constexpr double framesPerSecond = 1000.0 / 16.0;

    using Clock = std::chrono::steady_clock;

    double microseconds (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    // Music-like material: noise falling with frequency plus a few steady tones, different per channel.
    struct Source
    {
        juce::Random random { 1234 };
        double phase[2] {};
        float lowPassed[2] {};
        std::vector<float> left = std::vector<float> (samplesPerTick), right = std::vector<float> (samplesPerTick);

        void next()
        {
            for (int i = 0; i < samplesPerTick; ++i)
            {
                float* out[] = { left.data(), right.data() };
                for (int c = 0; c < 2; ++c)
                {
                    lowPassed[c] += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowPassed[c]);
                    phase[c] += 2.0 * juce::MathConstants<double>::pi * (c == 0 ? 220.0 : 1760.0) / sampleRate;
                    out[c][i] = 0.5f * lowPassed[c] + 0.01f * (random.nextFloat() - 0.5f) + 0.2f * (float) std::sin (phase[c]);
                }
            }
        }
    };

    struct Result { double tickMean, tickWorst, paintMean, paintWorst; };

    Result run (int resolution, int frames)
    {
        auto post = std::make_unique<AnalyserFifo>();
        auto pre = std::make_unique<AnalyserFifo>();
        pendra::ui::SpectrumAnalyzer analyser (post.get(), pre.get(), sampleRate);
        analyser.stopTimer();
        analyser.setSize (1200, 676);
        analyser.setResolutionIndex (resolution);
        analyser.setShowBoth (true);

        juce::Image image (juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType());
        Source source;
        Result result {};
        constexpr int warmUp = 30;

        for (int frame = -warmUp; frame < frames; ++frame)
        {
            source.next();
            const float* channels[] = { source.left.data(), source.right.data() };
            post->push (samplesPerTick, 2, channels);
            pre->push (samplesPerTick, 2, channels);

            auto start = Clock::now();
            analyser.timerCallback();
            const double tick = microseconds (start);

            image.clear (image.getBounds());
            start = Clock::now();
            {
                juce::Graphics g (image);
                analyser.paint (g);
            }
            const double paint = microseconds (start);

            if (frame >= 0)
            {
                result.tickMean += tick / frames;
                result.paintMean += paint / frames;
                result.tickWorst = std::max (result.tickWorst, tick);
                result.paintWorst = std::max (result.paintWorst, paint);
            }
        }

        return result;
    }
}

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 600;
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Spectrum display, one frame (both taps, show both on, 1200 x 676), mean / worst of %d frames\n\n", frames);
    std::printf ("%-16s %22s %22s %18s\n", "resolution", "tick (us)", "paint (us)", "core at 62.5 Hz");

    const char* names[] = { "Low (4096)", "Medium (8192)", "High (16384)" };
    for (int resolution = 0; resolution < 3; ++resolution)
    {
        const auto r = run (resolution, frames);
        std::printf ("%-16s %10.1f / %9.1f %10.1f / %9.1f %17.2f%%\n", names[resolution],
                     r.tickMean, r.tickWorst, r.paintMean, r.paintWorst,
                     100.0 * (r.tickMean + r.paintMean) * 1.0e-6 * framesPerSecond);
    }

    return 0;
}
