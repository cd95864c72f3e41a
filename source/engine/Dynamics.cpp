/*
 * Measures the level of a block of audio and turns it into a gain offset. The input is reduced to
 * one channel, filtered around the band and followed by an attack/release envelope, whose final
 * value in dB is compared with a threshold. Times and filter design are cached against their last
 * arguments, so a new rate has to go through prepare first.
 */
#include "Dynamics.h"
#include "Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
    float timeCoefficient (float ms, double rate) noexcept
    {
        // One-pole step per sample: 10 ms at 48 kHz is 480 samples, giving about 0.00208. The 0.01
        // ms floor keeps the divisor above zero.
        return (float) (1.0 - std::exp (-1.0 / ((double) std::max (ms, 0.01f) * 0.001 * rate)));
    }
}

void DynamicsDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    clearState();
    lastAttackMs = 10.0f;
    lastReleaseMs = 120.0f;
    attackCoeff = timeCoefficient (lastAttackMs, sampleRate);
    releaseCoeff = timeCoefficient (lastReleaseMs, sampleRate);
    // Coefficients depend on the rate, so the next updateDesign must run even with unchanged
    // arguments.
    designed = false;
}

void DynamicsDetector::clearState() noexcept
{
    filter.clearState();
    envelope = 0.0f;
}

void DynamicsDetector::setTimes (float attackMs, float releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;
    attackCoeff = timeCoefficient (attackMs, sampleRate);
    releaseCoeff = timeCoefficient (releaseMs, sampleRate);
}

void DynamicsDetector::updateDesign (int type, float freq, float q) noexcept
{
    if (designed && type == lastType && (double) freq == lastFreq && q == lastQ)
        return;

    designed = true;
    lastType = type;
    lastFreq = (double) freq;
    lastQ = q;

    // A NaN frequency fails the comparison and becomes 10 Hz.
    const double f = freq >= 10.0f ? std::min ((double) freq, sampleRate * 0.5 * 0.95) : 10.0;

    if (type == shapeLowShelf || type == shapeHighShelf)
    {
        // Shelves listen to the side they act on, and q has no effect here.
        filter.setCoefficients (designButterworthSection (type == shapeHighShelf, f, sampleRate, damping707));
    }
    else
    {
        const double bandQ = q >= 0.5f ? std::min ((double) q, 8.0) : 0.5;
        const auto c = juce::dsp::IIR::ArrayCoefficients<double>::makeBandPass (sampleRate, f, bandQ);
        filter.setCoefficients ({ c[0], c[1], c[2], c[3], c[4], c[5] });
    }
}

float DynamicsDetector::process (const float* x, int n) noexcept
{
    // Local copies: the input could alias the members, which would keep them in memory.
    auto section = filter;
    float env = envelope;
    const float attack = attackCoeff;
    const float release = releaseCoeff;

    for (int j = 0; j < n; ++j)
    {
        const float level = (float) std::abs (section.process ((double) x[j]));
        env += (level - env) * (level > env ? attack : release);
    }

    section.flushState();
    filter = section;
    envelope = env;

    // Negated so that a NaN envelope is also reset instead of persisting into later blocks.
    if (! (envelope * envelope > 1.0e-30f))
    {
        envelope = 0.0f;
        return -120.0f;
    }

    return envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -120.0f) : -120.0f;
}

void makeDetectorInput (float* destination, const juce::AudioBuffer<float>& buffer, int start, int count, int placement) noexcept
{
    const float* c0 = buffer.getReadPointer (0, start);

    // With one channel the placement is ignored, so Side gets the signal itself, not silence.
    if (buffer.getNumChannels() < 2)
    {
        std::copy (c0, c0 + count, destination);
        return;
    }

    const float* c1 = buffer.getReadPointer (1, start);

    switch (placement)
    {
        case placeLeft:  std::copy (c0, c0 + count, destination); break;
        case placeRight: std::copy (c1, c1 + count, destination); break;
        case placeSide:  for (int j = 0; j < count; ++j) destination[j] = (c0[j] - c1[j]) * 0.5f; break;
        default:         for (int j = 0; j < count; ++j) destination[j] = (c0[j] + c1[j]) * 0.5f; break;
    }
}

float dynamicGainTarget (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    const float over = levelDb - thresholdDb;

    if (! (over > 0.0f))
        return 0.0f;

    // Level -10, threshold -20, range -3: half of the 10 dB excess is 5, limited to 3, returned as
    // -3.
    const float t = std::min (std::abs (rangeDb), over * 0.5f);
    return rangeDb >= 0.0f ? t : -t;
}
