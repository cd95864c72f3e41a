#pragma once

#include "Parameters.h"

#include <vector>

// A built-in preset: its band k is loaded into band k.
struct FactoryPreset
{
    juce::String name;
    std::vector<BandDefault> bands;
};

// Dynamics of one band of a factory preset.
struct FactoryDynamicRow
{
    int presetIndex;
    int bandIndex;
    float thresholdDb;
    float rangeDb;
    float attackMs;
    float releaseMs;
};

const std::vector<FactoryPreset>& factoryPresets();
const std::vector<FactoryDynamicRow>& factoryDynamicRows();

// Sets the live parameters to factory preset `index` (nothing for an unknown index).
// Each value is set with host notification, without gestures or an undo transaction.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index);
