/*
 * Builds a processor with a chosen bus layout, sets its parameters in real units and feeds it
 * audio block by block, counting the heap calls made while it processes. The layout and quality
 * are fixed first, then the processor is prepared, and after that tests change parameters and run
 * audio in any order. The free functions make the test tones and reduce the results to levels in
 * dB, and a small reader empties the analyser queue. The processor keeps its state between runs,
 * so a second run continues where the first one stopped.
 */
#pragma once

// A processor driven the way a host drives it: layout, rate, parameters, blocks.

#include "engine/PluginProcessor.h"
#include "TestSupport.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace quarl::test
{
    class ProcessorRig
    {
    public:
        ProcessorRig (double rate, int blockSize, int quality, int channels = 2, int sideChainChannels = 0)
            : sampleRate (rate), block (blockSize)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            // A missing side-chain stays in the layout as a disabled bus, so the number of input
            // buses is the same in both cases.
            layout.inputBuses.add (sideChainChannels == 0 ? juce::AudioChannelSet::disabled()
                                                           : juce::AudioChannelSet::canonicalChannelSet (sideChainChannels));
            layout.outputBuses.add (set);
            processor->setBusesLayout (layout);

            setParameter ("quality", (float) quality);
            prepare();
        }

        void prepare()
        {
            // prepareToPlay does not store the rate and block size in the base class, so without
            // this call getSampleRate() and getBlockSize() would not return them.
            processor->setRateAndBufferSizeDetails (sampleRate, block);
            processor->prepareToPlay (sampleRate, block);
        }

        void setParameter (const juce::String& id, float value)
        {
            // The id must exist, since getParameter returns null for an unknown one. The value is
            // given in the parameter's own units and mapped to the 0 to 1 scale that
            // setValueNotifyingHost expects.
            auto* param = processor->apvts.getParameter (id);
            jassert (param != nullptr);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        void setBand (int band, const char* key, float value)   { setParameter (makeBandParamId (band, key), value); }

        // Runs [start, start + length) of main (and side-chain) audio through processBlock in
        // blocks of `blockSize` samples and writes the main output to the same place of `output`.
        void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int start, int length,
                      int blockSize = -1, const juce::AudioBuffer<float>* side = nullptr)
        {
            if (blockSize <= 0)
                blockSize = block;

            const int mainChannels = processor->getMainBusNumOutputChannels();
            // JUCE passes inputs and outputs in one buffer, sized for the larger side: stereo with
            // a mono side-chain has 3 inputs and 2 outputs, so 3 channels.
            const int total = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
            juce::AudioBuffer<float> io (total, blockSize);
            juce::MidiBuffer midi;

            for (int pos = start; pos < start + length; pos += blockSize)
            {
                const int n = juce::jmin (blockSize, start + length - pos);
                // The last block may be shorter: 24000 samples in blocks of 512 end with one of
                // 448. The final argument reuses the memory already held. Clearing afterwards
                // leaves silence in a side-chain for which no audio was given.
                io.setSize (total, n, false, false, true);
                io.clear();

                for (int c = 0; c < mainChannels; ++c)
                    io.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), pos, n);

                if (side != nullptr)
                    for (int c = mainChannels; c < total; ++c)
                        io.copyFrom (c, 0, *side, juce::jmin (c - mainChannels, side->getNumChannels() - 1), pos, n);

                {
                    // The inner scope keeps the rig's own copying out of the count.
                    ScopedAllocationCounter counter;
                    processor->processBlock (io, midi);
                    allocations += counter.count();
                }

                // The output is not shifted to make up for latency, so it lags the input by the
                // processor's delay.
                for (int c = 0; c < mainChannels; ++c)
                    output.copyFrom (c, pos, io, c, 0, n);
            }
        }

        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize = -1,
                                      const juce::AudioBuffer<float>* side = nullptr)
        {
            juce::AudioBuffer<float> output (processor->getMainBusNumOutputChannels(), input.getNumSamples());
            process (input, output, 0, input.getNumSamples(), blockSize, side);
            return output;
        }

        std::unique_ptr<PendraAudioProcessor> processor = std::make_unique<PendraAudioProcessor>();
        double sampleRate;
        int block;
        long long allocations = 0;   // heap allocations made inside processBlock
    };

    // What the display's read protocol takes out of a queue: copy what is ready in up to
    // two runs, then release it.
    struct DrainedQueue
    {
        std::vector<float> left, right;

        void takeFrom (AnalyserFifo& queue, int maxSamples = AnalyserFifo::size)
        {
            int start1, size1, start2, size2;
            // The queue is a ring, so the ready samples may wrap. With a capacity of 8, a read
            // position of 6 and 5 samples ready, the runs are 6 to 7 and 0 to 2. The second is
            // empty when nothing wraps.
            queue.fifo.prepareToRead (maxSamples, start1, size1, start2, size2);
            for (auto [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
                for (int i = 0; i < size; ++i)
                {
                    left.push_back (queue.channel0[(size_t) (start + i)]);
                    right.push_back (queue.channel1[(size_t) (start + i)]);
                }
            queue.fifo.finishedRead (size1 + size2);
        }
    };

    // Sum of sines at logarithmically spaced frequencies, the same on every channel.
    inline juce::AudioBuffer<float> multiSine (double rate, int numSamples, int channels = 2,
                                               double lowHz = 50.0, double highHz = 12000.0, int tones = 16)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();

        for (int t = 0; t < tones; ++t)
        {
            // Neighbouring tones keep a constant ratio, about 1.44 with the defaults, from lowHz
            // up to highHz. At least two tones are needed, because one would divide zero by zero.
            const double f = lowHz * std::pow (highHz / lowHz, t / (double) (tones - 1));
            // The uneven phases keep the tones from starting in step. Even if all 16 peaks met,
            // the sum would stay at 0.8.
            const double phase = 0.7 * t * t;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = (float) (0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate + phase));
                for (int c = 0; c < channels; ++c)
                    buffer.addSample (c, i, s);
            }
        }

        return buffer;
    }

    inline juce::AudioBuffer<float> sine (double rate, int numSamples, double hz, float amplitude = 1.0f, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, s);
        }
        return buffer;
    }

    // Level in dB of (output - reference delayed by `delay`) relative to the reference, over [start, end).
    inline double residualDb (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference,
                              int delay, int start, int end)
    {
        double error = 0.0, signal = 0.0;
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = start; i < end; ++i)
            {
                // Positions before the delayed reference begins count as silence.
                const double r = i - delay >= 0 ? reference.getSample (juce::jmin (c, reference.getNumChannels() - 1), i - delay) : 0.0;
                const double d = output.getSample (c, i) - r;
                error += d * d;
                signal += r * r;
            }

        // The floors avoid a division by zero and the logarithm of zero when the signals are
        // identical or silent.
        return 10.0 * std::log10 (juce::jmax (error, 1.0e-30) / juce::jmax (signal, 1.0e-30));
    }

    // RMS level in dB of one channel over [start, end).
    inline double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        double sum = 0.0;
        for (int i = start; i < end; ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
        // Silence and an empty range both give -300 dB. A full-scale sine gives about -3 dB, not
        // 0.
        return 10.0 * std::log10 (juce::jmax (sum / juce::jmax (end - start, 1), 1.0e-30));
    }

    // Level in dB of the band listen's two identical sections (Butterworth low- or high-pass
    // at Q 0.707, or a 0 dB peak band-pass at `q`) at f for a band at fc, from the analogue
    // prototypes mapped through the bilinear transform.
    inline double listenResponseDb (int shape, double f, double fc, double q, double sampleRate)
    {
        // Frequency relative to the band after the bilinear transform's warping, so w is 1 at fc.
        // Both f and fc must lie below half the sample rate.
        const double w = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                       / std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
        const double damping = 1.0 / 0.707;
        const double poles = (1.0 - w * w) * (1.0 - w * w);
        double power;

        switch (shape)
        {
            case shapeLowShelf: case shapeLowPass:   power = 1.0 / (poles + damping * damping * w * w); break;
            case shapeHighShelf: case shapeHighPass: power = w * w * w * w / (poles + damping * damping * w * w); break;
            default:                                 power = (w / q) * (w / q) / (poles + (w / q) * (w / q)); break;
        }

        // The factor is 20 although power is already squared, because two equal sections double
        // the dB value. A low-pass at fc has power 0.5 per section, which gives about -6 dB for
        // the pair.
        return 20.0 * std::log10 (power);
    }
}
