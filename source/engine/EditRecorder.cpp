#include "EditRecorder.h"

#include <utility>

// One parameter's values around an edit. The action that holds it may be deleted by the undo
// manager at any time, so the gesture still writing it shares it and asks the action's address.
struct EditRecorder::Change
{
    juce::AudioProcessorParameter& parameter;
    float before, after;
    const juce::UndoableAction* action = nullptr;   // null once the undo manager let go of it
};

class EditRecorder::ChangeAction : public juce::UndoableAction
{
public:
    explicit ChangeAction (std::vector<std::shared_ptr<Change>> changesToHold) : changes (std::move (changesToHold))
    {
        for (auto& c : changes)
            c->action = this;
    }

    ~ChangeAction() override
    {
        for (auto& c : changes)
            if (c->action == this)
                c->action = nullptr;
    }

    // The values are already in place when the action is recorded; later calls are redos.
    bool perform() override
    {
        if (std::exchange (recorded, true))
            for (auto& c : changes)
                write (c->parameter, c->after);

        return true;
    }

    bool undo() override
    {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            write ((*it)->parameter, (*it)->before);

        return true;
    }

    int getSizeInUnits() override   { return 10 * (int) changes.size(); }

private:
    // As any edit writes: inside a host gesture of its own.
    static void write (juce::AudioProcessorParameter& parameter, float value)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
    }

    std::vector<std::shared_ptr<Change>> changes;
    bool recorded = false;
};

//==============================================================================
EditRecorder::EditRecorder (juce::AudioProcessor& processor, juce::UndoManager& um)
    : parameters (processor.getParameters()), undoManager (um), gestures ((size_t) parameters.size())
{
    for (auto* p : parameters)
        p->addListener (this);
}

EditRecorder::~EditRecorder()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

bool EditRecorder::isOnMessageThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed);
}

bool EditRecorder::isHistoryWriting() const noexcept
{
    return applyingWholeEdit || undoManager.isPerformingUndoRedo();
}

bool EditRecorder::isInCurrentTransaction (const juce::UndoableAction* action) const
{
    if (action == nullptr)
        return false;

    juce::Array<const juce::UndoableAction*> current;
    undoManager.getActionsInCurrentTransaction (current);
    return current.contains (action);
}

void EditRecorder::parameterGestureChanged (int index, bool starting)
{
    // Only the editor calls this, and its gestures begin on the message thread before any value
    // change that counts, so the thread is known by the time the audio thread compares with it.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    if (onMessageThread)
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // Hosts and the history's own writes begin no gesture of ours.
    if (! onMessageThread || isHistoryWriting() || ! juce::isPositiveAndBelow (index, (int) gestures.size()))
        return;

    auto& g = gestures[(size_t) index];

    if (starting)
    {
        if (g.depth++ == 0)
        {
            g.before = parameters.getUnchecked (index)->getValue();
            g.change.reset();
        }
    }
    else if (g.depth > 0 && --g.depth == 0)
    {
        g.change.reset();
    }
}

void EditRecorder::parameterValueChanged (int index, float)
{
    // Host automation calls this on the audio thread: it leaves here, after comparing thread ids
    // (the message manager's own check takes a lock).
    if (! isOnMessageThread() || ! juce::isPositiveAndBelow (index, (int) gestures.size()))
        return;

    auto& g = gestures[(size_t) index];

    if (g.depth == 0)
        return;

    const auto value = parameters.getUnchecked (index)->getValue();

    // Undo, redo or a preset moved the value under an open gesture: its edit starts from here.
    if (isHistoryWriting())
    {
        g.before = value;
        g.change.reset();
        return;
    }

    if (g.change != nullptr && isInCurrentTransaction (g.change->action))
    {
        g.change->after = value;
        return;
    }

    // The gesture's first change, or its first since another step was opened.
    const auto before = g.change != nullptr ? g.change->after : g.before;

    if (value == before)
        return;

    g.change = std::make_shared<Change> (Change { *parameters.getUnchecked (index), before, value });
    undoManager.perform (new ChangeAction ({ g.change }));
}

void EditRecorder::recordWholeEdit (const std::function<void()>& edit)
{
    std::vector<float> before;
    before.reserve ((size_t) parameters.size());

    for (auto* p : parameters)
        before.push_back (p->getValue());

    {
        const juce::ScopedValueSetter<bool> applying (applyingWholeEdit, true);
        edit();
    }

    std::vector<std::shared_ptr<Change>> changes;

    for (int i = 0; i < parameters.size(); ++i)
        if (const auto after = parameters.getUnchecked (i)->getValue(); after != before[(size_t) i])
            changes.push_back (std::make_shared<Change> (Change { *parameters.getUnchecked (i), before[(size_t) i], after }));

    if (! changes.empty())
        undoManager.perform (new ChangeAction (std::move (changes)));
}
