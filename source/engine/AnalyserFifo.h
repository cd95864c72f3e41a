#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Lock-free single-producer single-consumer queue of two channels of audio,
// from the audio thread to the spectrum display.
struct AnalyserFifo
{
    static constexpr int size = 32768;

    AnalyserFifo() = default;
    JUCE_DECLARE_NON_COPYABLE (AnalyserFifo)

    juce::AbstractFifo fifo { size };
    std::array<float, size> channel0 {};
    std::array<float, size> channel1 {};

    // Writer side: audio thread only. Samples that do not fit are dropped.
    void push (int numSamples, int numChannels, const float* const* channels) noexcept;
};
