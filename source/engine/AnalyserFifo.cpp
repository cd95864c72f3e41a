/*
 * Copies a block of audio into the ring buffers of the queue, in one or two pieces, without
 * locking or allocating. The reader sees the samples only after finishedWrite.
 */
#include "AnalyserFifo.h"

void AnalyserFifo::push (int numSamples, int numChannels, const float* const* channels) noexcept
{
    if (numSamples <= 0 || numChannels <= 0 || channels == nullptr)
        return;

    const float* source0 = channels[0];
    // With one channel this is channel 0 again, so both buffers are always filled.
    const float* source1 = channels[juce::jmin (1, numChannels - 1)];

    int start1, size1, start2, size2;
    // AbstractFifo::prepareToWrite already leaves one slot free.
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 + size2 <= 0)
        return;

    if (size1 > 0)
    {
        std::copy (source0, source0 + size1, channel0.begin() + start1);
        std::copy (source1, source1 + size1, channel1.begin() + start1);
    }

    // The second piece exists when the free space wraps past the end of the buffer, and it
    // continues where the first stopped.
    if (size2 > 0)
    {
        std::copy (source0 + size1, source0 + size1 + size2, channel0.begin() + start2);
        std::copy (source1 + size1, source1 + size1 + size2, channel1.begin() + start2);
    }

    fifo.finishedWrite (size1 + size2);
}
