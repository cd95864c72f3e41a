#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Names of the saved-state trees and their properties.
namespace stateIds
{
    extern const juce::Identifier root;          // "QUARLEQ"
    extern const juce::Identifier parameters;    // "PARAMETERS"
    extern const juce::Identifier slotA;         // "SLOT_A"
    extern const juce::Identifier slotB;         // "SLOT_B"
    extern const juce::Identifier slotIsA;       // "slotIsA"
    extern const juce::Identifier dynTiming;     // "dynTiming"
    extern const juce::Identifier quarlVersion;  // "quarlVersion"
    extern const juce::Identifier presetName;    // "presetName"
    extern const juce::Identifier param;         // "PARAM": one parameter of a "PARAMETERS" tree
    extern const juce::Identifier paramId;       // "id"
    extern const juce::Identifier paramValue;    // "value"
}

// Format version written into every saved state.
constexpr int savedStateVersion = 3;

// Brings a loaded "PARAMETERS" tree up to date: adds the parameters that older states lack,
// keeps only what the processor knows (one entry per parameter with a finite value, the
// format version, the preset name and the editor's display settings, each in its type) and
// drops everything else. Returns an invalid tree for anything that is not a "PARAMETERS" tree.
juce::ValueTree migrateParameterState (const juce::ValueTree& tree);
