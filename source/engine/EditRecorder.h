#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Fills the undo history with the editor's own edits and nothing else. The editor writes every
// single value on the message thread inside a change gesture it begins itself (a host never
// begins one of the plug-in's gestures), so each such gesture that really changes its parameter
// becomes one undoable action in the transaction open at that moment. Writes outside those
// gestures (host automation from any thread, a host's own controls, state loads) leave the
// history alone, and an undo or redo writes back only the values its own edit changed.
class EditRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    EditRecorder (juce::AudioProcessor& processor, juce::UndoManager& undoManager);
    ~EditRecorder() override;

    // Runs an edit that sets parameters without gestures (a factory preset) and adds every
    // parameter it changed to the open transaction as one action. Message thread only.
    void recordWholeEdit (const std::function<void()>& edit);

private:
    struct Change;
    class ChangeAction;

    // A gesture of ours on one parameter: its value when it began, and the change it made so far.
    struct Gesture
    {
        int depth = 0;
        float before = 0.0f;
        std::shared_ptr<Change> change;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Lock-free: compares with the message thread seen by the last gesture there.
    bool isOnMessageThread() const noexcept;
    // True while the history itself (undo, redo, a whole edit) writes parameters.
    bool isHistoryWriting() const noexcept;
    bool isInCurrentTransaction (const juce::UndoableAction* action) const;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::UndoManager& undoManager;
    std::vector<Gesture> gestures;   // by parameter index
    bool applyingWholeEdit = false;
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (EditRecorder)
};
