#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AnalyserFifo.h"
#include "EditRecorder.h"
#include "EqEngine.h"
#include "ListenFilter.h"
#include "Parameters.h"
#include "WholeSampleDelay.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PendraAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater
{
public:
    PendraAudioProcessor();
    ~PendraAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static BusesProperties makeBusesProperties();

    // Block processing, oversampling and latency.
    void processChunk (juce::AudioBuffer<float>& chunk, const juce::AudioBuffer<float>* sideChain);
    void setOversamplingFactor (int factor);
    int latencyForFactor (int factor) const;
    static int factorForQuality (int qualityIndex) noexcept;
    void applyBandListen (juce::AudioBuffer<float>& chunk, int numSamples, int numChannels);

    // Saved state, snapshots and presets.
    void storeSnapshot (bool toSlotB);
    void recallSnapshot (bool fromSlotB);
    bool isSlotA() const;
    // Makes the given slot current: the live state goes into the slot being left (as this
    // processor knows it, not as a switch shows it) and the other is recalled, under one hold
    // of the lock. Returns false, changing nothing, when that slot is already current.
    bool switchToSnapshot (bool toSlotB);
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    void loadFactoryPreset (int index);
    static juce::ValueTree readSlotParameters (const juce::ValueTree& loadedRoot, const juce::Identifier& slot);

    // Migrates a "PARAMETERS" tree and makes it the live state; parameters the tree does
    // not carry keep their values, and the undo history is cleared. Returns false, changing
    // nothing, for any other tree.
    bool replaceParameterState (const juce::ValueTree& tree);

    //==============================================================================
    // The parameter state records nothing itself: the undo history holds only the editor's
    // edits, which undoRecorder adds as they happen.
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;
    EditRecorder undoRecorder { *this, undoManager };

    // The undo history belongs to the message thread: a load on another thread clears it from there.
    void clearUndoHistoryOnMessageThread();

    AnalyserFifo postEqFifo;
    AnalyserFifo preEqFifo;

    std::atomic<int> listenBand { -1 };
    std::atomic<float> outputPeakDb { -100.0f };
    std::atomic<float> outputRmsDb { -100.0f };
    // Counts the chunks measured, so a meter tells stopped processing from a steady level.
    std::atomic<std::uint32_t> outputLevelUpdates { 0 };

    EqEngine engine;
    ListenFilter listenFilter;

    // The oversamplers run a chunk in slices of at most this many host samples (a multiple of
    // the engine's sub-block), so their buffers stay small and clearing them at a switch is cheap.
    static constexpr int oversampledSlice = 1024;

    std::unique_ptr<juce::dsp::Oversampling<float>> mainOversampler2x, mainOversampler4x;
    juce::dsp::Oversampling<float>* currentMainOversampler = nullptr;
    WholeSampleDelay oversampledAlignment;   // pads the main oversampler to whole host samples
    std::unique_ptr<juce::dsp::Oversampling<float>> sideOversampler2x, sideOversampler4x;
    juce::dsp::Oversampling<float>* currentSideOversampler = nullptr;

    juce::AudioBuffer<float> sideChainScratch;
    bool sideChainActive = false;

    int currentFactor = 1;
    std::atomic<int> qualityIndex { 0 };
    std::atomic<double> engineSampleRate { 44100.0 };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMixSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoGainSmoother { 0.0f };

    juce::AudioBuffer<float> dryDelayLine;
    int dryWriteIndex = 0;
    int internalLatency = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> workBufferA, workBufferB;
    bool wasBypassed = false;
    std::atomic<bool> legacyDynamicsTiming { false };

    ParamPointerTable paramPointers;

    juce::ValueTree slotA, slotB;
    bool slotIsA = true;
    // Guards slotA, slotB, slotIsA and the preset name (getPresetName / setPresetName) between the
    // host's state thread and the message thread.
    juce::CriticalSection snapshotLock;

    int maxBlockSize = 512;
    int processChannels = 2;

private:
    void cacheParameterPointers();

    struct UndoHistoryClearer : public juce::AsyncUpdater
    {
        explicit UndoHistoryClearer (juce::UndoManager& um) : undo (um) {}
        void handleAsyncUpdate() override   { undo.clearUndoHistory(); }
        juce::UndoManager& undo;
    };

    UndoHistoryClearer undoHistoryClearer { undoManager };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendraAudioProcessor)
};
