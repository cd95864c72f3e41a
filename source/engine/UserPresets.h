#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user preset folder ("Korvath/Quarl EQ/Presets" under the user's application
// data). It need not exist; it is an empty path when the user's folders cannot be found.
juce::File presetsFolder();

// The ".qrl" files of the preset folder, sorted; empty when the folder is missing.
juce::Array<juce::File> listUserPresets();

// The file a preset of this name is written to (its trimmed name made a legal file name);
// an empty file when the name leaves no file name or there is no preset folder.
juce::File userPresetFile (const juce::String& name);

// Writes `state` as the preset `name`; returns an error text, or empty text on success.
juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state);

// The name stored in a preset file, or its file name without extension.
juce::String readPresetName (const juce::File& file);

// The root element of a preset file as a tree, for loading into the live state; invalid when
// the file is missing, is not valid UTF-8 text or does not parse as XML.
juce::ValueTree readPresetTree (const juce::File& file);

void sortPresetFiles (juce::Array<juce::File>& files);
bool comparePresetFileNames (const juce::File& a, const juce::File& b);
