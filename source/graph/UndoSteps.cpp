/*
 * Thin wrappers over the undo manager and a parameter's gesture calls; an edit opens its step
 * first, then writes.
 */
#include "UndoSteps.h"

namespace pendra::ui
{
    void beginUndoStep (juce::UndoManager& undoManager, const juce::String& name)
    {
        undoManager.beginNewTransaction (name);
    }

    bool undoStep (juce::UndoManager& undoManager)
    {
        return undoManager.undo();
    }

    bool redoStep (juce::UndoManager& undoManager)
    {
        return undoManager.redo();
    }

    void setParameterAsGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        // Begin and end must stay paired around the write, whose value is normalised to 0..1.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }
}
