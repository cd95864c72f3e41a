/*
 * Presses toolbar controls on a real processor and pins which of the resulting writes become undo
 * steps. User actions such as clicks, menu choices and presets open named steps that undo apart
 * from an earlier band edit, a host's write to bypass opens none, and a snapshot switch leaves an
 * empty history. Tests act on a ToolbarRig of their own, then compare raw parameter values with
 * the undo manager's descriptions and action counts. Parameter writes can reach the undo manager
 * late, through the parameter tree, so several checks flush them first.
 */
#include "ToolbarTestSupport.h"

using namespace quarl::test;
using pendra::ui::undoStep;

namespace
{
    // Stands for the band edit in these tests. It starts at 0 dB, so 6 means the edit is in place
    // and 0 that it was undone.
    const juce::String gain0 = makeBandParamId (0, bandGain);

    // A band edit as the graph makes it: a named step, then a write inside a gesture.
    void changeBandGain (ToolbarRig& rig, float value)
    {
        pendra::ui::beginUndoStep (rig.processor.undoManager, "Change gain");
        writeAsEditor (*rig.processor.apvts.getParameter (gain0), value);
    }

    // One row of the action table. The loop expects applied to be true after act and false again
    // after one undo, so it must not already hold in the starting state.
    struct ToolbarAction
    {
        const char* name;
        const char* stepName;
        std::function<void (ToolbarRig&)> act;
        std::function<bool (ToolbarRig&)> applied;   // the action's effect is in place
    };
}

TEST (ToolbarUndo, ToolbarWritesAreStepsOfTheirOwnAfterABandEdit)
{
    // The numbers are menu result ids: 102 sets quality to 2, 700 turns propQ on, and 802 sets
    // monoFreq to about 60 Hz and switches monoOn on, both within one step.
    const ToolbarAction actions[] = {
        { "bypass click", "Toggle bypass",
          [] (ToolbarRig& r) { r.toolbar.bypassChip.setToggleState (true, juce::sendNotification); },   // what a click does
          [] (ToolbarRig& r) { return r.raw ("bypass") > 0.5f; } },
        { "output double-click", "Change output",
          [] (ToolbarRig& r) { r.toolbar.outputSlider.mouseDoubleClick (mouseAt (r.toolbar.outputSlider, { 20.0f, 10.0f })); },
          [] (ToolbarRig& r) { return r.raw ("output") == 0.0f; } },
        { "output alt-click", "Change output",
          [] (ToolbarRig& r) { r.toolbar.outputSlider.mouseDown (mouseAt (r.toolbar.outputSlider, { 20.0f, 10.0f },
                                                                        juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
                               r.toolbar.outputSlider.mouseUp (mouseAt (r.toolbar.outputSlider, { 20.0f, 10.0f })); },
          [] (ToolbarRig& r) { return r.raw ("output") == 0.0f; } },
        { "tap switch", "Change analyzer tap",
          [] (ToolbarRig& r) { r.toolbar.setAnalyzerTap (0); },
          [] (ToolbarRig& r) { return r.raw ("analyzerPrePost") < 0.5f; } },
        { "option", "Toggle proportional Q",
          [] (ToolbarRig& r) { r.toolbar.handleOptionsResult (700); },
          [] (ToolbarRig& r) { return r.raw ("propQ") > 0.5f; } },
        { "quality", "Change quality",
          [] (ToolbarRig& r) { r.toolbar.handleOptionsResult (102); },
          [] (ToolbarRig& r) { return r.raw ("quality") == 2.0f; } },
        { "mono preset", "Change mono-maker frequency",
          [] (ToolbarRig& r) { r.toolbar.handleOptionsResult (802); },
          [] (ToolbarRig& r) { return std::abs (r.raw ("monoFreq") - 60.0f) < 0.01f && r.raw ("monoOn") > 0.5f; } },
        { "factory preset", "Load preset",
          [] (ToolbarRig& r) { r.toolbar.handlePresetResult (100 + 2, {}); },
          [] (ToolbarRig& r) { return std::abs (r.raw (makeBandParamId (3, bandFreq)) - 12000.0f) < 1.0f; } },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        ToolbarRig rig;
        // Moves the output off 0, so that the double-click and alt-click resets have something to
        // change and something for undo to bring back.
        rig.set ("output", 4.0f);
        // Has to come before the clear: a write still waiting here would reach the undo manager
        // afterwards and be recorded as part of a later step.
        quarl::test::flushParameterWrites (rig.processor.apvts);
        rig.processor.undoManager.clearUndoHistory();

        // The test flushes nothing between the band edit and the action, so keeping the two in
        // separate steps is left to the action's own path.
        changeBandGain (rig, 6.0f);
        action.act (rig);
        // Without this, an action that did nothing would pass the later check that its effect is
        // gone.
        ASSERT_TRUE (action.applied (rig));

        // The first undo takes back the toolbar's write alone ...
        quarl::test::flushParameterWrites (rig.processor.apvts);
        EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), action.stepName);
        ASSERT_TRUE (undoStep (rig.processor.undoManager));
        EXPECT_FALSE (action.applied (rig));
        EXPECT_FLOAT_EQ (rig.raw (gain0), 6.0f);

        // ... the next the band edit.
        EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "Change gain");
        ASSERT_TRUE (undoStep (rig.processor.undoManager));
        EXPECT_FLOAT_EQ (rig.raw (gain0), 0.0f);
    }
}

TEST (ToolbarUndo, HostSyncOfBypassOpensNoStep)
{
    ToolbarRig rig;
    changeBandGain (rig, 6.0f);

    // The host switches bypass: the chip follows, and the band edit's step stays open, holding
    // the band edit alone.
    rig.set ("bypass", 1.0f);
    EXPECT_TRUE (rig.toolbar.bypassChip.getToggleState());
    // Pushes the host's write through to where undo would record it; checked earlier, the count
    // below could miss it.
    quarl::test::flushParameterWrites (rig.processor.apvts);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions(), juce::StringArray ("Change gain"));
    // A recorded bypass write would join the open step under the band edit's name, so the
    // descriptions would look right and only this count would show it, as 2.
    EXPECT_EQ (rig.processor.undoManager.getNumActionsInCurrentTransaction(), 1);

    // Its undo takes back the gain and leaves the host's bypass.
    ASSERT_TRUE (undoStep (rig.processor.undoManager));
    EXPECT_FLOAT_EQ (rig.raw (gain0), 0.0f);
    EXPECT_FLOAT_EQ (rig.raw ("bypass"), 1.0f);
    EXPECT_TRUE (rig.toolbar.bypassChip.getToggleState());
}

TEST (ToolbarUndo, BypassClickWritesTheParameterInOneGesture)
{
    ToolbarRig rig;
    HostGestureRecorder host (rig.processor);

    rig.toolbar.bypassChip.setToggleState (true, juce::sendNotification);
    EXPECT_FLOAT_EQ (rig.raw ("bypass"), 1.0f);
    rig.toolbar.bypassChip.setToggleState (false, juce::sendNotification);
    EXPECT_FLOAT_EQ (rig.raw ("bypass"), 0.0f);

    // Two toggles give two begins and two ends. A second route writing the same parameter with its
    // own gesture would raise these counts.
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin, "bypass"), 2);
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::end, "bypass"), 2);
    EXPECT_TRUE (host.balanced());
}

TEST (ToolbarUndo, AFactoryPresetIsOneStepThatLeavesLaterAutomationAlone)
{
    ToolbarRig rig;
    // Puts the parameters away from their defaults, so an undo that merely reset them could not be
    // mistaken for one that restored the earlier values.
    moveEveryParameter (rig.processor, 0.3f);
    rig.processor.undoManager.clearUndoHistory();
    const auto before = rawValues (rig.processor);

    rig.toolbar.handlePresetResult (100 + 8, {});   // "De-Ess (Dynamic)": bands, dynamics, placements
    const auto loaded = rawValues (rig.processor);
    ASSERT_NE (loaded, before);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions(), juce::StringArray ("Load preset"));
    // The preset changes many parameters, yet they are held as a single undoable action.
    EXPECT_EQ (rig.processor.undoManager.getNumActionsInCurrentTransaction(), 1);

    // The host then automates the output, which no preset sets.
    rig.set ("output", -7.0f);

    ASSERT_TRUE (undoStep (rig.processor.undoManager));
    // The expected state is the one before the preset, except for the output, which keeps the
    // host's later -7. Restoring a complete copy of the old state would fail here.
    auto expected = before;
    const auto outputIndex = rig.processor.apvts.getParameter ("output")->getParameterIndex();
    expected[(size_t) outputIndex] = -7.0f;
    EXPECT_EQ (rawValues (rig.processor), expected);
    // One undo empties the history, so the host's write did not become a step either.
    EXPECT_FALSE (rig.processor.undoManager.canUndo());

    ASSERT_TRUE (pendra::ui::redoStep (rig.processor.undoManager));
    auto reloaded = loaded;
    // Redo, too, may touch only what the preset changed, so -7 survives in both directions.
    reloaded[(size_t) outputIndex] = -7.0f;
    EXPECT_EQ (rawValues (rig.processor), reloaded);
}

TEST (ToolbarUndo, ASnapshotSwitchStartsAFreshHistory)
{
    ToolbarRig rig;
    changeBandGain (rig, 6.0f);
    ASSERT_TRUE (rig.processor.undoManager.canUndo());

    rig.toolbar.switchSnapshot (1);
    EXPECT_FALSE (rig.processor.isSlotA());
    EXPECT_FALSE (rig.processor.undoManager.canUndo());

    // Nothing the switch wrote comes back as a step either.
    rig.toolbar.switchSnapshot (0);
    // The gain of 6 returns with slot A's contents, not through an undo.
    EXPECT_FLOAT_EQ (rig.raw (gain0), 6.0f);
    EXPECT_FALSE (rig.processor.undoManager.canUndo());
}
