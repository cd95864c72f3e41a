#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "Parameters.h"

#include <array>
#include <atomic>

// One band's settings as plain values, copied from the parameters on every chunk.
struct BandParams
{
    bool active = false;
    bool on = true;
    int type = 0;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
    int slope = 0;
    int channel = 0;
    bool dyn = false;
    float dynThresh = -24.0f;
    float dynRange = 0.0f;
    float dynAttack = 10.0f;
    float dynRelease = 120.0f;
    bool dynSource = false;
};

// Placeholder interface of the 24-band engine; the filters come with the engine itself.
class EqEngine
{
public:
    EqEngine() = default;

    void prepare (double newSampleRate, int channels);
    float loadAllBands();
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sideChain);

    std::array<BandParams, numBands> bands {};

    bool propQ = false;
    bool autoGain = false;
    bool monoOn = false;
    float monoFreq = 120.0f;
    bool legacyDynamicsTiming = false;

    // [0..23] each band's dynamic gain in dB, [24] and [25] the smoothed auto gain in dB.
    std::array<std::atomic<float>, numBands + 2> displayValues {};

private:
    double sampleRate = 44100.0;
    int numChannels = 2;
};
