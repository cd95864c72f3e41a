#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "BandFilter.h"

// Level detector of one dynamic band: a filter around the band's frequency followed by an
// attack/release envelope. Its filter runs in double precision for the same reason as the bands'.
struct DynamicsDetector
{
    BiquadSection filter;   // normalised, transposed direct form II
    float envelope = 0.0f;
    float attackCoeff = 1.0f;
    float releaseCoeff = 1.0f;
    double sampleRate = 44100.0;
    bool designed = false;
    int lastType = 0;
    double lastFreq = 1000.0;
    float lastQ = 0.707f;
    float lastAttackMs = -1.0f;
    float lastReleaseMs = -1.0f;

    // New rate: zero state, 10 ms / 120 ms times for that rate, no filter design.
    void prepare (double newSampleRate) noexcept;
    void clearState() noexcept;

    void setTimes (float attackMs, float releaseMs) noexcept;

    // Redesigns the filter when the band's shape, frequency or Q differ from the current design.
    void updateDesign (int type, float freq, float q) noexcept;

    // Runs n samples through filter and envelope; returns the level in dB (-120 for silence).
    float process (const float* x, int n) noexcept;
};

// Mono detector signal for a placement (Left, Right, Side, else the mid sum) from a buffer.
void makeDetectorInput (float* destination, const juce::AudioBuffer<float>& buffer, int start, int count, int placement) noexcept;

// Fixed 2:1 above the threshold, limited to |range|; the range's sign says boost or cut.
float dynamicGainTarget (float levelDb, float thresholdDb, float rangeDb) noexcept;
