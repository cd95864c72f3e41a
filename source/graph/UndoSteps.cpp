#include "UndoSteps.h"

namespace pendra::ui
{
    void flushParameterWrites (juce::AudioProcessorValueTreeState& state)
    {
        // copyState() writes every changed parameter into the tree at once.
        [[maybe_unused]] const auto copy = state.copyState();
    }

    void beginUndoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager,
                        const juce::String& name)
    {
        flushParameterWrites (state);
        undoManager.beginNewTransaction (name);
    }

    bool undoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
    {
        flushParameterWrites (state);
        return undoManager.undo();
    }

    bool redoStep (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
    {
        flushParameterWrites (state);
        return undoManager.redo();
    }
}
