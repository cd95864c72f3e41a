#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendra::ui
{
    // The parameter state records parameter writes into the undo manager on its own timer,
    // 20-500 ms late, into whatever transaction is open then. These flush those pending writes
    // first, so each named step holds exactly its own edits and undo never skips the last one.

    // Flushes pending writes into the open transaction, then opens the named one.
    void beginUndoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager,
                        const juce::String& name);

    // Flushes, then undoes or redoes one step; returns what the undo manager returned.
    bool undoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);
    bool redoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);

    // Records pending parameter writes into the open transaction now.
    void flushParameterWrites (juce::AudioProcessorValueTreeState& state);
}
