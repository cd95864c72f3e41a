#include "ListenFilter.h"

#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"

void ListenFilter::resetToIdentity() noexcept
{
    for (auto& channel : sections)
        for (auto& s : channel)
            s.setIdentity();

    shape = -1;
    fade = 0.0f;
}

void ListenFilter::clearState() noexcept
{
    for (auto& channel : sections)
        for (auto& s : channel)
            s.clearState();
}

BiquadSection ListenFilter::design (int shapeIndex, float f, float qValue, float rate) noexcept
{
    // 1 / 0.707 in float: the Butterworth sections' damping.
    constexpr float damping = 1.4144272f;
    constexpr float pi = 3.1415927f;

    float b0, b1, b2, a0 = 1.0f, a1, a2;
    const int s = juce::jmin (shapeIndex, (int) shapeLowPass);

    if (s == shapeLowShelf || s == shapeLowPass)
    {
        const float g = 1.0f / std::tan (pi * f / rate);
        const float w = 1.0f / (1.0f + damping * g + g * g);
        b0 = w; b1 = 2.0f * w; b2 = w;
        a1 = 2.0f * w * (1.0f - g * g);
        a2 = w * (1.0f - damping * g + g * g);
    }
    else if (s == shapeHighShelf || s == shapeHighPass)
    {
        const float k = std::tan (pi * f / rate);
        const float w = 1.0f / (1.0f + damping * k + k * k);
        b0 = w; b1 = -2.0f * w; b2 = w;
        a1 = 2.0f * w * (k * k - 1.0f);
        a2 = w * (1.0f - damping * k + k * k);
    }
    else
    {
        const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass ((double) rate, f, juce::jmax (qValue, 1.0f));
        b0 = c[0]; b1 = c[1]; b2 = c[2]; a0 = c[3]; a1 = c[4]; a2 = c[5];
    }

    const float norm = a0 != 0.0f ? 1.0f / a0 : 0.0f;

    BiquadSection section;
    section.b0 = b0 * norm;
    section.b1 = b1 * norm;
    section.b2 = b2 * norm;
    section.a1 = a1 * norm;
    section.a2 = a2 * norm;
    return section;
}

void ListenFilter::process (float* const* channels, int numChannels, int numSamples,
                            const Band* band, double hostSampleRate) noexcept
{
    const bool listening = band != nullptr;
    fade = juce::jlimit (0.0f, 1.0f, fade + (listening ? fadeStepPerChunk : -fadeStepPerChunk));

    if (! listening && fade <= 0.0f)
        return;

    const auto rate = (float) juce::jmax (hostSampleRate, 8000.0);

    if (listening)
    {
        const float target = band->freq < 20.0f ? 20.0f : juce::jmin (band->freq, 0.45f * rate);
        freq += (target - freq) * 0.15f;
        q += (juce::jlimit (0.5f, 12.0f, band->q) - q) * 0.15f;
        shape = band->type;
    }

    const auto coefficients = design (shape, freq, q, rate);

    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        auto& pair = sections[(size_t) ch];

        for (auto& s : pair)
        {
            s.b0 = coefficients.b0; s.b1 = coefficients.b1; s.b2 = coefficients.b2;
            s.a1 = coefficients.a1; s.a2 = coefficients.a2;
        }

        float* x = channels[ch];
        const double mix = fade;

        for (int i = 0; i < numSamples; ++i)
        {
            const double u = x[i];
            const double y = pair[1].process (pair[0].process (u));
            x[i] = (float) (u + (y - u) * mix);
        }

        for (auto& s : pair)
        {
            if (s.s1 * s.s1 <= 1.0e-30) s.s1 = 0.0;
            if (s.s2 * s.s2 <= 1.0e-30) s.s2 = 0.0;
        }
    }
}
