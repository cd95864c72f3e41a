#include "EqEngine.h"

void EqEngine::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = juce::jlimit (1, 2, channels);
}

float EqEngine::loadAllBands()          { return 0.0f; }
void EqEngine::reset()                  {}
void EqEngine::process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*) {}
