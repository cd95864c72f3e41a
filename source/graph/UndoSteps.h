#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendra::ui
{
    // The one road for the editor's named undo steps. The processor records each of the editor's
    // gestures that changes a value into the transaction open at that moment, so a step opened
    // before an edit's first write holds exactly that edit; host writes are never recorded.

    // Opens the named step; it appears in the history with the edit's first change.
    void beginUndoStep (juce::UndoManager& undoManager, const juce::String& name);

    // Undoes or redoes one step; returns what the undo manager returned.
    bool undoStep (juce::UndoManager& undoManager);
    bool redoStep (juce::UndoManager& undoManager);

    // Writes one value as a whole host gesture (begin, write, end), for a single discrete edit.
    void setParameterAsGesture (juce::RangedAudioParameter& parameter, float normalisedValue);
}
