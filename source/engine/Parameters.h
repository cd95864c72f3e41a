#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

constexpr int numBands = 24;

// Keys of one band's parameters, in the order of the raw pointer table's rows.
enum BandKey
{
    bandActive, bandOn, bandGain, bandFreq, bandQ, bandType, bandSlope, bandChannel,
    bandDyn, bandDynThresh, bandDynRange, bandDynAttack, bandDynRelease, bandDynSource,
    numBandKeys
};

// Globals in the order of the processor's raw pointer table.
enum GlobalKey
{
    globalOutput, globalBypass, globalAnalyzerPrePost, globalQuality,
    globalPropQ, globalAutoGain, globalMonoOn, globalMonoFreq,
    numGlobalKeys
};

// Parameter key texts, indexed by BandKey and GlobalKey.
const std::array<const char*, numBandKeys>& bandKeyNames();
const std::array<const char*, numGlobalKeys>& globalParameterIds();

juce::String makeBandParamId (int bandIndex, const juce::String& key);
juce::String makeBandParamId (int bandIndex, BandKey key);
juce::String bandParameterName (int bandIndex, const juce::String& label);

const juce::StringArray& shapeChoices();
const juce::StringArray& slopeChoices();
const juce::StringArray& channelChoices();
const juce::StringArray& qualityChoices();

constexpr std::array<int, 5> slopeTable { 12, 24, 48, 72, 96 };

enum BandShape { shapeBell, shapeLowShelf, shapeHighShelf, shapeNotch, shapeHighPass, shapeLowPass };
enum BandPlacement { placeStereo, placeLeft, placeRight, placeMid, placeSide };

// One band of a layout or preset.
struct BandDefault
{
    float freq;
    float gainDb;
    float q;
    int type;
    int slope;
    int channel;
};

const std::vector<BandDefault>& defaultBandLayout();

// Pointers to the live atomic parameter values: the audio thread's only way to read parameters.
struct ParamPointerTable
{
    std::array<std::array<std::atomic<float>*, numBandKeys>, numBands> bands {};
    std::array<std::atomic<float>*, numGlobalKeys> globals {};

    float band (int b, BandKey k) const noexcept          { return bands[(size_t) b][(size_t) k]->load (std::memory_order_relaxed); }
    float global (GlobalKey k) const noexcept             { return globals[(size_t) k]->load (std::memory_order_relaxed); }
};
