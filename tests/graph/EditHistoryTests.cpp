// The undo history holds the editor's own edits and nothing a host writes: automation from
// another thread, a host's own controls on the message thread, or a loaded state.

#include "EqCurveTestSupport.h"
#include "engine/StateTestSupport.h"

#include <thread>

using namespace pendra::ui;
using quarl::test::BandSetup;
using quarl::test::mouseAt;

namespace
{
    // The roads by which a host's values reach a parameter.
    enum class HostRoad
    {
        automationThread,    // the host's own thread, through the notifying setter
        wrapperCallbacks,    // a plug-in wrapper's audio thread: set, then tell the listeners
        hostControl,         // the host's own parameter control, on the message thread, no gesture
    };

    const HostRoad allRoads[] = { HostRoad::automationThread, HostRoad::wrapperCallbacks, HostRoad::hostControl };

    const char* nameOf (HostRoad road)
    {
        switch (road)
        {
            case HostRoad::automationThread: return "automation thread";
            case HostRoad::wrapperCallbacks: return "wrapper callbacks";
            case HostRoad::hostControl:      return "host control";
        }

        return "";
    }

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;

    struct EditHistoryTest : public quarl::test::GraphFixture
    {
        const juce::String gain3 = makeBandParamId (3, bandGain);
        const juce::String freq3 = makeBandParamId (3, bandFreq);
        const juce::String gain5 = makeBandParamId (5, bandGain);

        EditHistoryTest() { reset(); }

        // Band 3 a flat bell at 1 kHz and selected, band 5 flat at 5 kHz, no history.
        void reset()
        {
            deactivateAll();
            setBand (3, { shapeBell, 1000.0f, 0.0f });
            setBand (5, { shapeBell, 5000.0f, 0.0f });
            graph->setSelectedBand (3);

            // The recorder knows the message thread only once an editor gesture ran there; until
            // then it ignores every write, and the host's writes on that thread would test nothing.
            quarl::test::writeAsEditor (parameter (gain5), 0.0f);

            quarl::test::flushParameterWrites (processor.apvts);
            processor.undoManager.clearUndoHistory();
        }

        void hostWrite (HostRoad road, const juce::String& id, float value)
        {
            auto& p = parameter (id);
            const auto normalised = p.convertTo0to1 (value);

            const auto write = [&p, normalised, road]
            {
                if (road == HostRoad::wrapperCallbacks)
                {
                    p.setValue (normalised);
                    p.sendValueChangedMessageToListeners (normalised);
                }
                else
                {
                    p.setValueNotifyingHost (normalised);
                }
            };

            if (road == HostRoad::hostControl)
                write();
            else
                std::thread (write).join();

            // Whatever the parameter state would write into its tree later, it writes now.
            quarl::test::flushParameterWrites (processor.apvts);
        }

        bool key (int code, int modifierFlags = 0)
        {
            return graph->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifierFlags), 0));
        }

        juce::StringArray undoNames() const   { return processor.undoManager.getUndoDescriptions(); }
        juce::StringArray redoNames() const   { return processor.undoManager.getRedoDescriptions(); }
    };
}

TEST_F (EditHistoryTest, UndoTakesBackTheEditAloneWhateverTheHostWroteAfterIt)
{
    for (auto road : allRoads)
    {
        SCOPED_TRACE (nameOf (road));
        reset();

        // The user raises band 3's gain by one nudge: 0 -> 0.5 dB.
        ASSERT_TRUE (key (juce::KeyPress::upKey));
        ASSERT_FLOAT_EQ (band (3, "gain"), 0.5f);

        // The host then automates the same gain and another band's gain.
        hostWrite (road, gain3, 4.0f);
        hostWrite (road, gain5, -6.0f);
        EXPECT_EQ (undoNames(), juce::StringArray ("Nudge band"));

        ASSERT_TRUE (key ('z', cmd));
        EXPECT_FLOAT_EQ (band (3, "gain"), 0.0f);    // the value before the edit
        EXPECT_FLOAT_EQ (band (5, "gain"), -6.0f);   // the automation stays
        EXPECT_FLOAT_EQ (band (3, "freq"), 1000.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());

        // The host moves band 5 again; redo puts back the edit's own value and nothing else.
        hostWrite (road, gain5, 3.0f);
        ASSERT_TRUE (key ('z', cmd | juce::ModifierKeys::shiftModifier));
        EXPECT_FLOAT_EQ (band (3, "gain"), 0.5f);
        EXPECT_FLOAT_EQ (band (5, "gain"), 3.0f);
        EXPECT_EQ (undoNames(), juce::StringArray ("Nudge band"));
        EXPECT_TRUE (redoNames().isEmpty());
    }
}

TEST_F (EditHistoryTest, HostWritesAloneNeverMakeAStep)
{
    for (auto road : allRoads)
    {
        SCOPED_TRACE (nameOf (road));
        reset();

        hostWrite (road, gain3, 4.0f);
        hostWrite (road, freq3, 2000.0f);
        hostWrite (road, "output", -3.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());

        // Nor does a host write land in a step the editor has opened but not yet written.
        beginUndoStep (processor.undoManager, "Change gain");
        hostWrite (road, gain5, 2.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());
    }
}

TEST_F (EditHistoryTest, ALoadedStateMakesNoStepOnAnyThread)
{
    PendraAudioProcessor other;
    quarl::test::setRaw (other, gain3, 7.0f);
    quarl::test::setRaw (other, freq3, 3000.0f);
    const auto saved = quarl::test::saveState (other);

    for (bool onAnotherThread : { false, true })
    {
        SCOPED_TRACE (onAnotherThread ? "host thread" : "message thread");
        reset();

        // An edit before the load, which no undo may write back over it.
        ASSERT_TRUE (key (juce::KeyPress::upKey));
        ASSERT_TRUE (processor.undoManager.canUndo());

        const auto load = [&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); };

        if (onAnotherThread)
            std::thread (load).join();
        else
            load();

        EXPECT_FLOAT_EQ (band (3, "gain"), 7.0f);
        quarl::test::flushParameterWrites (processor.apvts);

        // A load on the message thread clears at once; one from the host's thread, once the
        // message thread has run.
        if (! onAnotherThread)
            EXPECT_FALSE (processor.undoManager.canUndo());

        quarl::test::pumpMessages (20);
        EXPECT_FALSE (processor.undoManager.canUndo());
        graph->undoLastStep();
        EXPECT_FLOAT_EQ (band (3, "gain"), 7.0f);
    }
}

TEST_F (EditHistoryTest, AutomationDuringADragStaysOutOfTheMoveStep)
{
    const auto node = graph->bandPosition (3);
    const auto end = node + juce::Point<float> (80.0f, -60.0f);
    const auto m = juce::ModifierKeys (left);

    graph->mouseDown (mouseAt (*graph, node, m));
    graph->mouseDrag (mouseAt (*graph, node + juce::Point<float> (40.0f, -30.0f), m, true, node));
    graph->mouseDrag (mouseAt (*graph, end, m, true, node));

    const auto movedGain = band (3, "gain");
    const auto movedFreq = band (3, "freq");
    EXPECT_GT (movedGain, 0.0f);
    EXPECT_GT (movedFreq, 1000.0f);

    // After the last move, with the drag still held, the host automates the dragged band's gain
    // from its thread, and another band's; the release writes nothing over them.
    hostWrite (HostRoad::automationThread, gain3, -9.0f);
    hostWrite (HostRoad::automationThread, gain5, 5.0f);
    graph->mouseUp (mouseAt (*graph, end, juce::ModifierKeys(), true, node));
    ASSERT_FLOAT_EQ (band (3, "gain"), -9.0f);
    EXPECT_EQ (undoNames(), juce::StringArray ("Move band"));

    graph->undoLastStep();
    EXPECT_FLOAT_EQ (band (3, "gain"), 0.0f);
    EXPECT_NEAR (band (3, "freq"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (band (5, "gain"), 5.0f);

    // The step holds the user's values, not the host's.
    graph->redoLastStep();
    EXPECT_FLOAT_EQ (band (3, "gain"), movedGain);
    EXPECT_FLOAT_EQ (band (3, "freq"), movedFreq);
}

TEST_F (EditHistoryTest, UndoAndRedoAreNotRecordedThemselves)
{
    ASSERT_TRUE (key (juce::KeyPress::upKey));
    graph->toggleBand (3);
    EXPECT_EQ (undoNames(), juce::StringArray ({ "Toggle band", "Nudge band" }));

    graph->undoLastStep();
    EXPECT_EQ (undoNames(), juce::StringArray ("Nudge band"));
    EXPECT_EQ (redoNames(), juce::StringArray ("Toggle band"));

    graph->undoLastStep();
    EXPECT_TRUE (undoNames().isEmpty());
    EXPECT_EQ (redoNames(), juce::StringArray ({ "Nudge band", "Toggle band" }));

    graph->redoLastStep();
    graph->redoLastStep();
    EXPECT_EQ (undoNames(), juce::StringArray ({ "Toggle band", "Nudge band" }));
    EXPECT_TRUE (redoNames().isEmpty());
    EXPECT_FLOAT_EQ (band (3, "gain"), 0.5f);
    EXPECT_FLOAT_EQ (band (3, "on"), 0.0f);
}

TEST_F (EditHistoryTest, AGestureThatChangesNothingLeavesNoStep)
{
    auto& gain = parameter (gain3);

    // An editor gesture that writes the value it already has.
    beginUndoStep (processor.undoManager, "Change gain");
    gain.beginChangeGesture();
    gain.setValueNotifyingHost (gain.getValue());
    gain.endChangeGesture();
    EXPECT_FALSE (processor.undoManager.canUndo());

    // A plain click on a node selects it and writes nothing.
    const auto node = graph->bandPosition (3);
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseUp (mouseAt (*graph, node, juce::ModifierKeys(), false, node));
    EXPECT_FALSE (processor.undoManager.canUndo());

    // The step opened without a write takes the next edit's change and its name stays.
    quarl::test::writeAsEditor (gain, 2.0f);
    EXPECT_EQ (undoNames(), juce::StringArray ("Change gain"));
}

TEST_F (EditHistoryTest, OneGestureIsOneActionWhoseValueFollowsItToTheEnd)
{
    auto& gain = parameter (gain3);

    beginUndoStep (processor.undoManager, "Change gain");
    gain.beginChangeGesture();

    for (float v : { 1.0f, 2.0f, 3.0f })
        gain.setValueNotifyingHost (gain.convertTo0to1 (v));

    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 1);
    gain.endChangeGesture();

    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_FLOAT_EQ (band (3, "gain"), 0.0f);
    ASSERT_TRUE (redoStep (processor.undoManager));
    EXPECT_FLOAT_EQ (band (3, "gain"), 3.0f);
}

TEST_F (EditHistoryTest, HostWritesOffTheMessageThreadAllocateNothing)
{
    auto& gain = parameter (gain3);
    auto& freq = parameter (freq3);
    long long allocations = -1;

    // The editor holds gestures on the very parameters the host writes: a recorder that let the
    // host's thread in would reach the code that records a change.
    beginUndoStep (processor.undoManager, "Move band");
    gain.beginChangeGesture();
    freq.beginChangeGesture();
    gain.setValueNotifyingHost (gain.convertTo0to1 (2.0f));

    std::thread ([&]
    {
        const quarl::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 100; ++i)
        {
            gain.setValueNotifyingHost ((float) (i % 10) / 10.0f);
            freq.setValue ((float) (i % 7) / 7.0f);
            freq.sendValueChangedMessageToListeners (freq.getValue());
        }

        allocations = counter.count();
    }).join();

    freq.endChangeGesture();
    gain.endChangeGesture();

    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (undoNames(), juce::StringArray ("Move band"));
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 1);
}
