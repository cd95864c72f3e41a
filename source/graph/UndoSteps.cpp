#include "UndoSteps.h"

namespace pendra::ui
{
    void flushParameterWrites (juce::AudioProcessorValueTreeState& state)
    {
        // copyState() writes every changed parameter into the tree at once.
        [[maybe_unused]] const auto copy = state.copyState();
    }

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
}
