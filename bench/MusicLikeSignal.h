#pragma once

// A fixed music-like test signal, shared by the editor benchmark and the editor's reference pictures.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

// Chords of harmonic tones that change every two seconds, a kick on every beat and noisy
// hats on the off-beats, at about -14 dBFS: enough movement across the spectrum to keep
// the analyser's traces busy.
class MusicLikeSignal
{
public:
    explicit MusicLikeSignal (double rate) : sampleRate (rate) {}

    void render (juce::AudioBuffer<float>& buffer)
    {
        static constexpr double chords[4][3] = { { 220.0, 277.18, 329.63 }, { 196.0, 246.94, 293.66 },
                                                 { 174.61, 220.0, 261.63 }, { 164.81, 207.65, 246.94 } };
        const double beat = 0.5 * sampleRate;

        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            const auto& chord = chords[(n / (int64_t) (4 * beat)) % 4];
            const double t = (double) n / sampleRate;
            double tone = 0.0;

            for (double f : chord)
                for (int h = 1; h <= 5; ++h)
                    tone += std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) / (h * h);

            const double sinceBeat = std::fmod ((double) n, beat) / sampleRate;
            const double kick = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceBeat) * std::exp (-sinceBeat * 18.0);
            const double sinceOffBeat = std::fmod ((double) n + beat * 0.5, beat) / sampleRate;
            const double hat = (random.nextDouble() * 2.0 - 1.0) * std::exp (-sinceOffBeat * 60.0);

            const float left = (float) (0.05 * tone + 0.35 * kick + 0.08 * hat);
            const float right = (float) (0.05 * tone + 0.35 * kick - 0.08 * hat);
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }
    }

private:
    double sampleRate;
    int64_t n = 0;
    juce::Random random { 1234 };
};
