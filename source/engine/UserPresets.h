#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user preset folder ("Korvath/Quarl EQ/Presets" under the user's application
// data). It need not exist; it is an empty path when the user's folders cannot be found.
juce::File presetsFolder();

// The regular ".qrl" files of the preset folder (also through links), sorted; empty when the
// folder is missing. Pipes, devices, sockets and folders of that name are left out.
juce::Array<juce::File> listUserPresets();

// A preset file larger than this is neither read for its name nor loaded.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// The longest file name a preset gets, in bytes of UTF-8 without the ".qrl": the file system's
// 255-byte limit less the extension and what the writer appends to its temporary file
// ("_temp", up to eight hex digits, and a counter when that name is taken).
constexpr int maxPresetFileStemBytes = 255 - 4 - 16;

// The file a preset of this name is written to: its trimmed name made a legal file name by the
// framework (at most 128 characters), cut to whole characters within `maxPresetFileStemBytes`,
// plus ".qrl". An empty file when the name leaves no file name or there is no preset folder.
juce::File userPresetFile (const juce::String& name);

// Writes `state` as the preset `name`; returns an error text, or empty text on success.
juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state);

// The name stored in a preset file, or its file name without extension. Only the root
// element's start tag is parsed; nothing is read of a file that is not a regular one or is
// larger than `maxPresetFileBytes`, and a file that is not valid UTF-8 shows its file name.
juce::String readPresetName (const juce::File& file);

// The root element of a preset file as a tree, for loading into the live state; invalid when
// the file is not a regular file, is larger than `maxPresetFileBytes`, is not valid UTF-8 text
// or does not parse as XML.
juce::ValueTree readPresetTree (const juce::File& file);

void sortPresetFiles (juce::Array<juce::File>& files);
bool comparePresetFileNames (const juce::File& a, const juce::File& b);
