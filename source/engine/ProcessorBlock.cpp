/*
 * Runs the equaliser on each host block. processBlock picks the main output bus and the optional
 * side-chain bus and cuts long blocks into chunks that fit the work buffers. processChunk then
 * takes a chunk through the whole path: quality switch, delayed dry copy, bypass decision,
 * parameter reading, engine run (oversampled or not), band listen, gains and crossfade, meters.
 * The chunks must run in time order, because the dry ring, the filters and the ramps carry state
 * from one to the next. setOversamplingFactor keeps the oversamplers, the latency, the alignment
 * delay and the engine's rate in step with one factor.
 */
#include "PluginProcessor.h"

#include "framework/Tolerance.h"

namespace
{
    bool isOn (float rawValue) noexcept            { return rawValue > 0.5f; }

    // Converts dB to a linear factor: 20 dB gives 10, -20 dB gives 0.1. From -100 dB down the
    // result is exactly 0, so the bottom of the range is true silence.
    float decibelsToFactor (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    // A target equal to the current one within float tolerance does not restart the ramp.
    void setRampTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, float target) noexcept
    {
        if (! orvex::approximatelyEqual (ramp.getTargetValue(), target))
            ramp.setTargetValue (target);
    }

    // Inverse of decibelsToFactor with the same -100 dB floor: 0.1 gives -20 dB. Zero is tested
    // first because its logarithm would be minus infinity.
    float levelToDecibels (float level) noexcept
    {
        return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
    }

    // Peak of all channels and the largest per-channel RMS, in dB.
    void measureLevels (const juce::AudioBuffer<float>& chunk, int n, int c,
                        std::atomic<float>& peakDb, std::atomic<float>& rmsDb) noexcept
    {
        float peak = 0.0f, rms = 0.0f;

        for (int k = 0; k < c; ++k)
        {
            peak = juce::jmax (peak, chunk.getMagnitude (k, 0, n));

            const float* x = chunk.getReadPointer (k);
            // Summed in double, since adding many small squares to a growing float total would
            // lose their low bits.
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += (double) x[i] * x[i];
            // The mean is taken per channel and the loudest channel wins, so a silent second
            // channel does not pull the reading down. The lower bound of 1 keeps an empty chunk
            // from dividing by zero.
            rms = juce::jmax (rms, (float) std::sqrt (sum / juce::jmax (n, 1)));
        }

        peakDb.store (levelToDecibels (peak), std::memory_order_relaxed);
        rmsDb.store (levelToDecibels (rms), std::memory_order_relaxed);
    }

    // The main oversampler's delay made whole in host samples. Its half-band stages are
    // linear-phase, so the delay is a whole number of oversampled samples; a few more of
    // those (fewer than the factor) round it up to whole host samples.
    struct AlignedLatency
    {
        int hostSamples = 0;
        int paddingSamples = 0;   // at the oversampled rate
    };

    // Splits the oversampler's delay into whole host samples plus padding. At factor 4, a delay of
    // 10.5 host samples is 42 oversampled ones; (42 + 3) / 4 gives 11 host samples, and 11 * 4 -
    // 42 leaves 2 samples of padding. Without an oversampler, or at factor 1, both are 0.
    AlignedLatency alignedLatency (const juce::dsp::Oversampling<float>* oversampler, int factor) noexcept
    {
        if (oversampler == nullptr || factor <= 1)
            return {};

        const auto exact = (double) oversampler->getLatencyInSamples() * factor;
        const int oversampled = juce::roundToInt (exact);
        // The rounding may only remove floating-point noise; a real fraction here would mean that
        // the delay cannot be padded to a whole host sample.
        jassert (std::abs (exact - oversampled) < 1.0e-3);

        const int host = (oversampled + factor - 1) / factor;
        return { host, host * factor - oversampled };
    }

    // A view of some channels of a buffer from a sample offset; refers to the data, allocates nothing.
    juce::AudioBuffer<float> viewOf (float* const* channels, int numChannels, int startSample, int numSamples)
    {
        return juce::AudioBuffer<float> (channels, numChannels, startSample, numSamples);
    }
}

//==============================================================================
void PendraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filter tails end in denormal numbers, which are very slow on many CPUs; they are
    // flushed to zero for the length of this call.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    auto main = getBusBuffer (buffer, false, 0);

    juce::AudioBuffer<float> side;
    const juce::AudioBuffer<float>* sideChain = nullptr;
    if (getBusCount (true) > 1)
    {
        side = getBusBuffer (buffer, true, 1);
        // A disabled bus has no channels, and the pointer then stays null, so the code below has
        // just one test for a missing side-chain.
        if (side.getNumChannels() > 0)
            sideChain = &side;
    }

    // The smaller work buffer sets the longest chunk. A length of 0 means the buffers are not
    // sized yet; the block then goes whole to processChunk, which has its own size check.
    const int chunkLength = (int) juce::jmin (workBufferA.size(), workBufferB.size());

    if (chunkLength < 1 || chunkLength >= numSamples)
    {
        processChunk (main, sideChain);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        // The last chunk takes what is left: 1200 samples with a chunk length of 512 run as 512,
        // 512 and 176. The views point into the host's buffer, so processing a chunk writes the
        // result in place.
        const int length = juce::jmin (chunkLength, numSamples - start);
        auto mainChunk = viewOf (main.getArrayOfWritePointers(), main.getNumChannels(), start, length);

        if (sideChain != nullptr)
        {
            auto sideChunk = viewOf (side.getArrayOfWritePointers(), side.getNumChannels(), start, length);
            processChunk (mainChunk, &sideChunk);
        }
        else
        {
            processChunk (mainChunk, nullptr);
        }
    }
}

//==============================================================================
void PendraAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk, const juce::AudioBuffer<float>* sideChain)
{
    const int n = chunk.getNumSamples();
    const int c = juce::jmin (chunk.getNumChannels(), processChannels);

    // Nothing to do on an empty chunk; before the first prepareToPlay the block passes unchanged.
    if (n <= 0 || c <= 0 || dryBuffer.getNumSamples() < n)
        return;

    // 1. Quality switch.
    const int factor = factorForQuality (qualityIndex.load (std::memory_order_relaxed));
    // The switch comes before the dry path because it changes internalLatency, which sets how far
    // back the dry signal is read.
    if (factor != currentFactor)
        setOversamplingFactor (factor);

    // 14-15. Post-EQ feed and meters, also for fully bypassed chunks.
    const auto feedAnalyserAndMeters = [&]
    {
        postEqFifo.push (n, c, chunk.getArrayOfReadPointers());
        measureLevels (chunk, n, c, outputPeakDb, outputRmsDb);
        outputLevelUpdates.fetch_add (1, std::memory_order_relaxed);
    };

    // 2-3. Bypass flag, pre-EQ feed.
    const bool bypass = isOn (paramPointers.global (globalBypass));
    // Pushed before anything writes to the chunk, so the analyser gets the untouched input.
    preEqFifo.push (n, c, chunk.getArrayOfReadPointers());

    // 4-5. Latency-aligned dry path.
    const int ringLength = dryDelayLine.getNumSamples();
    const int dryChannels = juce::jmin (c, dryDelayLine.getNumChannels(), dryBuffer.getNumChannels());

    // The ring is filled even at zero latency, so a later switch to a factor with latency finds
    // past samples in it. With 1000 samples, write index 900 and n = 256, 100 go to the end and
    // 156 to the start, and the index becomes 156.
    if (ringLength > 0)
    {
        const int first = juce::jmin (n, ringLength - dryWriteIndex);
        for (int k = 0; k < dryChannels; ++k)
        {
            dryDelayLine.copyFrom (k, dryWriteIndex, chunk, k, 0, first);
            if (first < n)
                dryDelayLine.copyFrom (k, 0, chunk, k, first, n - first);
        }
        dryWriteIndex = (dryWriteIndex + n) % ringLength;
    }

    if (internalLatency >= 1 && ringLength > 0)
    {
        // The write index already stands after this chunk, so going back n gives the chunk's start
        // and internalLatency more gives the delayed start. Continuing the example with a latency
        // of 60: 156 - 60 - 256 = -160, which wraps to 840, 60 before the old index 900. The ring
        // must hold at least n + internalLatency samples, or the newest input would overwrite what
        // is read here.
        int r = dryWriteIndex - internalLatency - n;
        while (r < 0)
            r += ringLength;

        const int first = juce::jmin (n, ringLength - r);
        for (int k = 0; k < dryChannels; ++k)
        {
            dryBuffer.copyFrom (k, 0, dryDelayLine, k, r, first);
            if (first < n)
                dryBuffer.copyFrom (k, first, dryDelayLine, k, 0, n - first);
        }
    }
    else
    {
        // With no delay to match, the dry signal is the chunk itself, copied now because the
        // engine overwrites it in place.
        for (int k = 0; k < juce::jmin (c, dryBuffer.getNumChannels()); ++k)
            dryBuffer.copyFrom (k, 0, chunk, k, 0, n);
    }

    // 6. Bypass: once the crossfade has reached the dry side, skip the processing entirely.
    if (bypass)
    {
        // The mix is 1 for processed and 0 for dry. While it still falls, the chunk goes through
        // the full processing below, which the crossfade needs.
        setRampTarget (bypassMixSmoother, 0.0f);

        if (bypassMixSmoother.getCurrentValue() <= 0.0001f)
        {
            // The gain ramps move on by the skipped samples, so they keep real time during bypass
            // and do not resume from an old position.
            bypassMixSmoother.skip (n);
            outputGainSmoother.skip (n);
            autoGainSmoother.skip (n);
            listenFilter.fade = 0.0f;

            // The bypassed output keeps the delay of the processed one, so the timing does not
            // jump on a switch. At zero latency the chunk already holds the dry signal.
            if (internalLatency >= 1)
                for (int k = 0; k < juce::jmin (c, dryBuffer.getNumChannels()); ++k)
                    chunk.copyFrom (k, 0, dryBuffer, k, 0, n);

            wasBypassed = true;
            feedAnalyserAndMeters();
            return;
        }
    }
    else
    {
        setRampTarget (bypassMixSmoother, 1.0f);
    }

    // 7. Coming back from a full bypass: start from clean signal state.
    if (wasBypassed)
    {
        // The filters and delays still hold sound from before the bypass, which would otherwise
        // leak into the first new samples. The side oversampler is covered by clearing
        // sideChainActive: step 9 resets it when the side-chain is next needed.
        engine.reset();
        listenFilter.clearState();
        if (currentMainOversampler != nullptr)
            currentMainOversampler->reset();
        oversampledAlignment.reset();
        sideChainActive = false;
    }

    // 8. Band parameters.
    bool needsSideChain = false;
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = engine.bands[(size_t) b];
        p.active = isOn (paramPointers.band (b, bandActive));
        p.on = isOn (paramPointers.band (b, bandOn));
        p.type = (int) paramPointers.band (b, bandType);
        p.freq = paramPointers.band (b, bandFreq);
        p.gain = paramPointers.band (b, bandGain);
        p.q = paramPointers.band (b, bandQ);
        p.slope = (int) paramPointers.band (b, bandSlope);
        p.channel = (int) paramPointers.band (b, bandChannel);
        p.dyn = isOn (paramPointers.band (b, bandDyn));
        p.dynThresh = paramPointers.band (b, bandDynThresh);
        p.dynRange = paramPointers.band (b, bandDynRange);
        p.dynAttack = paramPointers.band (b, bandDynAttack);
        p.dynRelease = paramPointers.band (b, bandDynRelease);
        p.dynSource = isOn (paramPointers.band (b, bandDynSource));

        // The side-chain is copied and oversampled only if some band would use it: active, on,
        // dynamic, set to that source and of a type up to shapeHighShelf.
        if (p.dynSource && p.dyn && p.active && p.on && p.type <= shapeHighShelf)
            needsSideChain = true;
    }

    // 9. Side-chain: a clean two-channel copy, silence when there is none.
    if (needsSideChain)
    {
        // After a pause the side oversampler's filters hold old signal, so it is reset on the
        // first chunk that needs it again, but not between consecutive ones.
        if (! sideChainActive && currentSideOversampler != nullptr)
            currentSideOversampler->reset();

        const int sideChannels = sideChain != nullptr ? sideChain->getNumChannels() : 0;
        for (int j = 0; j < 2; ++j)
        {
            float* dest = sideChainScratch.getWritePointer (j);
            if (sideChannels == 0)
            {
                juce::FloatVectorOperations::clear (dest, n);
                continue;
            }

            // A mono side-chain feeds both copies: for j = 1 and one channel the index is min (1,
            // 0) = 0. Channels past the second are not used.
            const float* src = sideChain->getReadPointer (juce::jmin (j, sideChannels - 1));
            for (int i = 0; i < n; ++i)
                dest[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
        }
    }
    sideChainActive = needsSideChain;

    // 10. Global inputs.
    engine.propQ = isOn (paramPointers.global (globalPropQ));
    engine.autoGain = isOn (paramPointers.global (globalAutoGain));
    engine.monoOn = isOn (paramPointers.global (globalMonoOn));
    engine.monoFreq = paramPointers.global (globalMonoFreq);
    engine.legacyDynamicsTiming = legacyDynamicsTiming.load (std::memory_order_relaxed);

    // 11. Engine run, oversampled when a main oversampler is selected.
    const int sideViewChannels = sideChain != nullptr ? juce::jmin (sideChain->getNumChannels(), 2) : 1;

    if (currentMainOversampler != nullptr)
    {
        juce::dsp::AudioBlock<float> mainBlock (chunk.getArrayOfWritePointers(), (size_t) c, (size_t) n);
        // The returned block is the oversampler's own memory. The engine and the alignment delay
        // work on it in place, and processSamplesDown reads the result from there, so the three
        // steps must keep this order.
        auto up = currentMainOversampler->processSamplesUp (mainBlock);
        const int upSamples = (int) up.getNumSamples();

        // In mono, c - 1 is 0 and both entries point to the same channel; the view has only c
        // channels, so it is processed once. The two-entry array needs c to be 1 or 2.
        float* upChannels[2] = { up.getChannelPointer (0), up.getChannelPointer ((size_t) (c - 1)) };
        auto upView = viewOf (upChannels, c, 0, upSamples);

        if (needsSideChain && currentSideOversampler != nullptr)
        {
            juce::dsp::AudioBlock<float> sideBlock (sideChainScratch.getArrayOfWritePointers(), 2, (size_t) n);
            auto sideUp = currentSideOversampler->processSamplesUp (sideBlock);
            float* sideChannels[2] = { sideUp.getChannelPointer (0), sideUp.getChannelPointer (1) };
            auto sideView = viewOf (sideChannels, sideViewChannels, 0, (int) sideUp.getNumSamples());
            engine.process (upView, &sideView);
        }
        else
        {
            engine.process (upView, nullptr);
        }

        // Adds the padding from alignedLatency at the oversampled rate, before going down, where a
        // fraction of a host sample is still a whole number of samples. In the example there, 42 +
        // 2 = 44 samples make exactly 11 host samples, the delay the dry path uses.
        oversampledAlignment.process (upChannels, c, upSamples);
        currentMainOversampler->processSamplesDown (mainBlock);
    }
    else
    {
        auto mainView = viewOf (chunk.getArrayOfWritePointers(), c, 0, n);

        if (needsSideChain)
        {
            auto sideView = viewOf (sideChainScratch.getArrayOfWritePointers(), sideViewChannels, 0, n);
            engine.process (mainView, &sideView);
        }
        else
        {
            engine.process (mainView, nullptr);
        }
    }

    // 12. Band listen at the host rate.
    applyBandListen (chunk, n, c);

    // 13. Output gain, auto gain and the bypass crossfade against the aligned dry signal.
    setRampTarget (outputGainSmoother, decibelsToFactor (paramPointers.global (globalOutput)));
    // Read after the engine run; index numBands holds the auto gain in dB.
    setRampTarget (autoGainSmoother, decibelsToFactor (engine.displayValues[numBands].load (std::memory_order_relaxed)));

    const bool ramping = outputGainSmoother.isSmoothing() || autoGainSmoother.isSmoothing() || bypassMixSmoother.isSmoothing();

    // With all ramps at rest and the mix fully on the processed side, one constant gain does for
    // the whole chunk. A gain of exactly 1 leaves the samples untouched.
    if (! ramping && bypassMixSmoother.getCurrentValue() >= 1.0f)
    {
        const float gain = outputGainSmoother.getCurrentValue() * autoGainSmoother.getCurrentValue();
        if (gain != 1.0f)
            for (int k = 0; k < c; ++k)
                juce::FloatVectorOperations::multiply (chunk.getWritePointer (k), gain, n);
    }
    else
    {
        float* wet[2] = { chunk.getWritePointer (0), chunk.getWritePointer (c - 1) };
        const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

        for (int i = 0; i < n; ++i)
        {
            // The ramps advance once per frame, outside the channel loop; inside it, stereo would
            // run them at double speed and give the channels different gains.
            const float a = autoGainSmoother.getNextValue();
            const float o = outputGainSmoother.getNextValue();
            const float m = bypassMixSmoother.getNextValue();

            for (int k = 0; k < c; ++k)
            {
                const float d = dry[k][i];
                // Both gains act on the processed side only. With dry 0.2, gained wet 0.6 and a
                // mix of 0.25, the result is 0.2 + 0.4 * 0.25 = 0.3.
                wet[k][i] = d + (wet[k][i] * o * a - d) * m;
            }
        }
    }

    wasBypassed = false;

    feedAnalyserAndMeters();
}

//==============================================================================
void PendraAudioProcessor::applyBandListen (juce::AudioBuffer<float>& chunk, int numSamples, int numChannels)
{
    // Loaded once, so the range check and the parameter reads below use the same index even if
    // another thread changes it meanwhile.
    const int index = listenBand.load (std::memory_order_relaxed);

    ListenFilter::Band band;
    // The range is tested first, so an index outside the bands means no listening and is not used
    // to look up a parameter.
    const bool listening = index >= 0 && index < numBands && isOn (paramPointers.band (index, bandActive));

    if (listening)
    {
        band.freq = paramPointers.band (index, bandFreq);
        band.q = paramPointers.band (index, bandQ);
        band.type = (int) paramPointers.band (index, bandType);
    }

    listenFilter.process (chunk.getArrayOfWritePointers(), numChannels, numSamples,
                          listening ? &band : nullptr, getSampleRate());
}

//==============================================================================
void PendraAudioProcessor::setOversamplingFactor (int factor)
{
    factor = juce::jlimit (1, 4, factor);
    if (factor == currentFactor)
        return;

    currentFactor = factor;

    if (factor == 2 || factor == 4)
    {
        // These pointers only borrow oversamplers that the members own, so a switch allocates
        // none. The resets below drop the signal left from the last time each was selected.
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
    // The whole-sample latency and the padding come from the same calculation and must change
    // together, or the dry and processed signals would drift apart and comb-filter in the
    // crossfade.
    internalLatency = latencyForFactor (factor);
    oversampledAlignment.setLength (alignedLatency (currentMainOversampler, factor).paddingSamples);

    // Before a sample rate is set it reads 0, which would give the engine a rate of 0; 44100
    // stands in until then.
    const double hostRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    engineSampleRate.store (factor * hostRate, std::memory_order_relaxed);

    // Filter coefficients depend on the rate the engine runs at, so each change of factor prepares
    // it again: factor 4 at 48000 Hz means 192000 Hz.
    engine.prepare (engineSampleRate.load (std::memory_order_relaxed), processChannels);
    engine.loadAllBands();
}

// Maps index 1 to factor 2 and index 2 to factor 4. Every other index, negative ones included,
// gives 1, which means no oversampling.
int PendraAudioProcessor::factorForQuality (int index) noexcept
{
    return index == 1 ? 2 : (index == 2 ? 4 : 1);
}

// Gives the latency in host samples of a factor without selecting it. It depends only on that
// factor's main oversampler and is 0 if that does not exist. The rounding is the one
// setOversamplingFactor uses for the padding, so the two values fit together.
int PendraAudioProcessor::latencyForFactor (int factor) const
{
    if (factor <= 1)
        return 0;

    const int f = factor == 4 ? 4 : 2;
    return alignedLatency (f == 4 ? mainOversampler4x.get() : mainOversampler2x.get(), f).hostSamples;
}
