/*
 * Lets one band's region be heard alone by crossfading the signal with a filtered copy, in place.
 * Each chunk moves the fade, glides frequency and Q towards the band, designs one section and runs
 * it twice in series per channel. When listening stops, the last shape, frequency and Q stay in
 * use until the fade reaches 0.
 */
#include "ListenFilter.h"

#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"

// Keeps freq and q, so the next listen glides on from where the last one stood.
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

// Shelves share the design of the pass filter on their side and ignore Q; bell and notch get the
// band-pass.
BiquadCoefficients ListenFilter::design (int shapeIndex, double f, double qValue, double rate) noexcept
{
    const int s = juce::jmin (shapeIndex, (int) shapeLowPass);

    if (s == shapeLowShelf || s == shapeLowPass)
        return designButterworthSection (false, f, rate, damping707);

    if (s == shapeHighShelf || s == shapeHighPass)
        return designButterworthSection (true, f, rate, damping707);

    // Band-pass with a constant 0 dB peak, in double like every other design.
    const auto c = juce::dsp::IIR::ArrayCoefficients<double>::makeBandPass (rate, f, juce::jmax (qValue, 1.0));
    return { c[0], c[1], c[2], c[3], c[4], c[5] };
}

void ListenFilter::process (float* const* channels, int numChannels, int numSamples,
                            const Band* band, double hostSampleRate) noexcept
{
    const bool listening = band != nullptr;
    // At 0.03 per chunk a full fade takes 34 chunks, so its duration depends on the chunk length.
    fade = juce::jlimit (0.0f, 1.0f, fade + (listening ? fadeStepPerChunk : -fadeStepPerChunk));

    if (! listening && fade <= 0.0f)
        return;

    const auto rate = (float) juce::jmax (hostSampleRate, 8000.0);

    if (listening)
    {
        const float target = band->freq < 20.0f ? 20.0f : juce::jmin (band->freq, 0.45f * rate);
        // Covers 15% of the remaining distance per chunk: from 1000 towards 2000 Hz it reaches
        // 1150, then 1277.5.
        freq += (target - freq) * 0.15f;
        q += (juce::jlimit (0.5f, 12.0f, band->q) - q) * 0.15f;
        shape = band->type;
    }

    const auto coefficients = design (shape, (double) freq, (double) q, (double) rate);
    BiquadSection designed;
    designed.setCoefficients (coefficients);

    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        auto& pair = sections[(size_t) ch];

        for (auto& s : pair)
            s.copyCoefficientsFrom (designed);

        float* x = channels[ch];
        const double mix = fade;

        for (int i = 0; i < numSamples; ++i)
        {
            const double u = x[i];
            const double y = pair[1].process (pair[0].process (u));
            x[i] = (float) (u + (y - u) * mix);
        }

        for (auto& s : pair)
            s.flushState();
    }
}
