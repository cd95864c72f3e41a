/*
 * Sets up and describes the processor: its buses, construction, buffers for playback, and the
 * handling of quality changes. The constructor caches the parameter pointers before anything reads
 * through them, and prepareToPlay rebuilds the oversamplers, delay line and smoothers for the
 * given rate and block size. A quality change passes through the atomic qualityIndex, which
 * prepareToPlay also reads, and its latency is reported to the host later from the message thread.
 */
#include "PluginProcessor.h"

namespace
{
    // Each stage doubles the rate, so one stage gives 2x and two give 4x. The result still needs
    // initProcessing before use.
    std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int channels, int stages)
    {
        using Oversampling = juce::dsp::Oversampling<float>;
        auto oversampler = std::make_unique<Oversampling> ((size_t) channels);

        // The framework's maximum-quality half-band equiripple stages.
        if (stages >= 1)
            oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
        if (stages >= 2)
            oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple, 0.10f, -80.0f, 0.12f, -65.0f);

        // Leaves the filters' latency fractional; oversampledAlignment makes up the rest to a
        // whole sample.
        oversampler->setUsingIntegerLatency (false);
        return oversampler;
    }
}

//==============================================================================
juce::AudioProcessor::BusesProperties PendraAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_AAX)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PendraAudioProcessor::PendraAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    cacheParameterPointers();

    // Set before the copies, so both slots carry the property and start out identical.
    apvts.state.setProperty ("quarlVersion", 3, nullptr);
    slotA = apvts.copyState();
    slotB = apvts.copyState();

    apvts.addParameterListener ("quality", this);
    // The listener reports only later changes, so the starting quality has to be read once here.
    qualityIndex.store ((int) paramPointers.global (globalQuality), std::memory_order_relaxed);
}

PendraAudioProcessor::~PendraAudioProcessor()
{
    // Detached before cancelling; the other way round, a change in between could queue a new
    // update for an object being destroyed.
    apvts.removeParameterListener ("quality", this);
    cancelPendingUpdate();
}

//==============================================================================
const juce::String PendraAudioProcessor::getName() const            { return "Quarl EQ"; }
double PendraAudioProcessor::getTailLengthSeconds() const           { return 0.05; }
bool PendraAudioProcessor::acceptsMidi() const                      { return false; }
bool PendraAudioProcessor::producesMidi() const                     { return false; }
bool PendraAudioProcessor::hasEditor() const                        { return true; }
// One program is reported because some hosts cope badly with zero. Program changes do nothing, so
// a host cannot alter settings this way.
int PendraAudioProcessor::getNumPrograms()                          { return 1; }
int PendraAudioProcessor::getCurrentProgram()                       { return 0; }
void PendraAudioProcessor::setCurrentProgram (int)                  {}
const juce::String PendraAudioProcessor::getProgramName (int)       { return "Default"; }
void PendraAudioProcessor::changeProgramName (int, const juce::String&) {}
void PendraAudioProcessor::releaseResources()                       {}

// Hands the host the plug-in's own parameter, so both bypass controls are one and the same.
juce::AudioProcessorParameter* PendraAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

//==============================================================================
bool PendraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (layouts.inputBuses.size() < 1 || layouts.inputBuses.size() > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& mainIn = layouts.inputBuses.getReference (0);
    const auto& mainOut = layouts.outputBuses.getReference (0);

    // Mono to stereo is refused because both sides must match. A disabled main bus fails too,
    // being neither mono nor stereo.
    if (mainIn != mainOut || ! isMonoOrStereo (mainOut))
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        // The sidechain may be disabled, mono or stereo, whatever the main bus uses.
        if (! side.isDisabled() && ! isMonoOrStereo (side))
            return false;
    }

    return true;
}

//==============================================================================
void PendraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 16);
    processChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());

    // Ramp lengths are whole samples: 20 ms at 44100 Hz is 882, and the 12 ms below is 529.2,
    // floored to 529. Output gain jumps to its existing target, so playback does not start with a
    // ramp.
    outputGainSmoother.reset ((int) std::floor (0.020 * sampleRate));
    outputGainSmoother.setCurrentAndTargetValue (outputGainSmoother.getTargetValue());

    autoGainSmoother.reset ((int) std::floor (0.050 * sampleRate));
    autoGainSmoother.setCurrentAndTargetValue (1.0f);

    bypassMixSmoother.reset ((int) std::floor (0.012 * sampleRate));
    bypassMixSmoother.setCurrentAndTargetValue (1.0f);

    mainOversampler2x = makeOversampler (processChannels, 1);
    mainOversampler4x = makeOversampler (processChannels, 2);
    sideOversampler2x = makeOversampler (2, 1);
    sideOversampler4x = makeOversampler (2, 2);
    // The oversamplers these pointers referred to have just been destroyed by the assignments
    // above.
    currentMainOversampler = nullptr;
    currentSideOversampler = nullptr;

    // Buffers hold at least 65536 samples, even when the host announces blocks of 512.
    const int g = juce::jmax (maxBlockSize, 65536);

    for (auto* oversampler : { mainOversampler2x.get(), mainOversampler4x.get(), sideOversampler2x.get(), sideOversampler4x.get() })
    {
        // Prepared for slices of 1024 host samples, not whole blocks, so callers must split longer
        // chunks.
        oversampler->initProcessing ((size_t) oversampledSlice);
        oversampler->reset();
    }

    sideChainScratch.setSize (2, g);
    sideChainScratch.clear();
    dryBuffer.setSize (2, g);
    dryBuffer.clear();

    workBufferA.assign ((size_t) g, 0.0f);
    workBufferB.assign ((size_t) g, 0.0f);

    // Sized for the larger of the 2x and 4x latencies, so switching between them needs no
    // reallocation.
    const int maxLatency = juce::jmax (latencyForFactor (2), latencyForFactor (4));
    dryDelayLine.setSize (2, maxLatency + g + 8);
    dryDelayLine.clear();
    dryWriteIndex = 0;

    listenFilter.resetToIdentity();

    // No real factor is -1, so the old one cannot pass for current after the rebuild.
    currentFactor = -1;
    setOversamplingFactor (factorForQuality (qualityIndex.load (std::memory_order_relaxed)));

    setLatencySamples (internalLatency);
    engine.reset();
    wasBypassed = false;
}

//==============================================================================
void PendraAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "quality")
        return;

    // Can be called on the audio thread during automation, so it only stores the index and leaves
    // the host notification to handleAsyncUpdate. The value is the choice index itself, 2 for "4x
    // Oversampled".
    qualityIndex.store (juce::jlimit (0, 2, (int) newValue), std::memory_order_relaxed);
    triggerAsyncUpdate();
}

// Several quick changes may collapse into one call, which is why the index is read afresh here.
// Only the reported latency changes; the oversampler is not switched here.
void PendraAudioProcessor::handleAsyncUpdate()
{
    const int factor = factorForQuality (qualityIndex.load (std::memory_order_relaxed));
    setLatencySamples (latencyForFactor (factor));
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PendraAudioProcessor();
}
