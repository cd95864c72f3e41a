#include "PluginProcessor.h"

// Until the block pipeline exists the processor passes its audio through unchanged.
void PendraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    juce::ignoreUnused (buffer);
}

void PendraAudioProcessor::processChunk (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*)
{
}

void PendraAudioProcessor::setOversamplingFactor (int factor)
{
    factor = juce::jlimit (1, 4, factor);
    if (factor == currentFactor)
        return;

    currentFactor = factor;

    if (factor == 2 || factor == 4)
    {
        currentMainOversampler = factor == 4 ? mainOversampler4x.get() : mainOversampler2x.get();
        currentSideOversampler = factor == 4 ? sideOversampler4x.get() : sideOversampler2x.get();

        if (currentMainOversampler != nullptr) currentMainOversampler->reset();
        if (currentSideOversampler != nullptr) currentSideOversampler->reset();
    }
    else
    {
        currentMainOversampler = nullptr;
        currentSideOversampler = nullptr;
    }

    sideChainActive = false;
    internalLatency = latencyForFactor (factor);

    const double hostRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    engineSampleRate.store (factor * hostRate, std::memory_order_relaxed);

    engine.prepare (engineSampleRate.load (std::memory_order_relaxed), processChannels);
    engine.loadAllBands();
}

int PendraAudioProcessor::latencyForFactor (int factor) const
{
    if (factor <= 1)
        return 0;

    const auto* oversampler = factor == 4 ? mainOversampler4x.get() : mainOversampler2x.get();
    return oversampler != nullptr ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;
}
