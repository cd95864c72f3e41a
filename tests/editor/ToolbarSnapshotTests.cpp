#include "ToolbarTestSupport.h"

using namespace quarl::test;

namespace
{
    const juce::String gain0 = makeBandParamId (0, bandGain);

    // A click on one segment of a switch: press and release at its horizontal centre.
    void clickSegment (pendra::ui::Toolbar::Segmented& s, int segment)
    {
        const juce::Point<float> at ((float) s.getWidth() * (segment == 0 ? 0.25f : 0.75f), (float) s.getHeight() * 0.5f);
        s.mouseDown (mouseAt (s, at));
        s.mouseUp (mouseAt (s, at));
    }

    // A session saved on B: A holds +5, B (live) -3.
    juce::MemoryBlock sessionSavedOnB()
    {
        ToolbarRig source;
        source.set (gain0, 5.0f);
        source.toolbar.switchSnapshot (1);
        source.set (gain0, -3.0f);
        return saveState (source.processor);
    }

    // The band 0 gain stored in a slot of a saved blob.
    float slotGain (const juce::MemoryBlock& blob, const char* slot)
    {
        const auto root = treeFromBlob (blob);
        return (float) paramChild (root.getChildWithName (slot).getChildWithName ("PARAMETERS"), gain0).getProperty ("value");
    }
}

TEST (ToolbarSnapshots, SwitchingStoresTheSlotBeingLeftAndRecallsTheOther)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;

    rig.set (gain0, 5.0f);
    clickSegment (t.abSwitch, 1);

    EXPECT_EQ (t.abSwitch.getIndex(), 1);
    EXPECT_FALSE (rig.processor.isSlotA());
    EXPECT_FLOAT_EQ (rig.raw (gain0), 0.0f) << "B holds the state of construction";
    EXPECT_EQ (rig.statesLoaded, 1);

    rig.set (gain0, -3.0f);
    const auto blob = saveState (rig.processor);
    EXPECT_FLOAT_EQ (slotGain (blob, "SLOT_A"), 5.0f);
    EXPECT_FALSE ((bool) treeFromBlob (blob).getProperty ("slotIsA"));

    // The saved session reopens on B, and A comes back from its slot.
    ToolbarRig reopened;
    loadState (reopened.processor, blob);
    reopened.toolbar.syncSnapshotSwitch();
    EXPECT_EQ (reopened.toolbar.abSwitch.getIndex(), 1);
    EXPECT_FLOAT_EQ (reopened.raw (gain0), -3.0f);

    clickSegment (reopened.toolbar.abSwitch, 0);
    EXPECT_FLOAT_EQ (reopened.raw (gain0), 5.0f);
    EXPECT_TRUE (reopened.processor.isSlotA());
    EXPECT_FLOAT_EQ (slotGain (saveState (reopened.processor), "SLOT_B"), -3.0f);
    EXPECT_EQ (reopened.statesLoaded, 1);
}

TEST (ToolbarSnapshots, AStaleSwitchNeverStoresIntoTheWrongSlot)
{
    const auto savedOnB = sessionSavedOnB();

    // The host loads it while the switch still shows A (its upkeep sync has not run yet).
    ToolbarRig rig;
    auto& t = rig.toolbar;
    loadState (rig.processor, savedOnB);
    ASSERT_EQ (t.abSwitch.getIndex(), 0);

    // A click on B asks for the slot already current: the switch only catches up.
    clickSegment (t.abSwitch, 1);
    EXPECT_EQ (t.abSwitch.getIndex(), 1);
    EXPECT_FLOAT_EQ (rig.raw (gain0), -3.0f);
    EXPECT_EQ (rig.statesLoaded, 0);
    EXPECT_FLOAT_EQ (slotGain (saveState (rig.processor), "SLOT_A"), 5.0f) << "A was not overwritten with B";

    // A click on A now stores B and brings A back.
    clickSegment (t.abSwitch, 0);
    EXPECT_FLOAT_EQ (rig.raw (gain0), 5.0f);
    EXPECT_FLOAT_EQ (slotGain (saveState (rig.processor), "SLOT_B"), -3.0f);
    EXPECT_EQ (rig.statesLoaded, 1);
}

TEST (ToolbarSnapshots, TheShortcutFlipsTheSlotThatIsCurrentEvenBeforeTheSwitchCaughtUp)
{
    const auto savedOnB = sessionSavedOnB();

    ToolbarRig rig;
    loadState (rig.processor, savedOnB);
    ASSERT_EQ (rig.toolbar.abSwitch.getIndex(), 0);

    rig.toolbar.toggleSnapshot();
    EXPECT_TRUE (rig.processor.isSlotA());
    EXPECT_EQ (rig.toolbar.abSwitch.getIndex(), 0);
    EXPECT_FLOAT_EQ (rig.raw (gain0), 5.0f);
    EXPECT_EQ (rig.statesLoaded, 1);

    rig.toolbar.toggleSnapshot();
    EXPECT_FALSE (rig.processor.isSlotA());
    EXPECT_FLOAT_EQ (rig.raw (gain0), -3.0f);
    EXPECT_EQ (rig.statesLoaded, 2);
}

TEST (ToolbarSnapshots, SyncShowsTheProcessorsSlotWithoutSwitching)
{
    ToolbarRig source;
    source.toolbar.switchSnapshot (1);
    const auto savedOnB = saveState (source.processor);

    ToolbarRig rig;
    int changes = 0;
    rig.toolbar.abSwitch.onChange = [&changes] (int) { ++changes; };
    loadState (rig.processor, savedOnB);

    rig.toolbar.syncSnapshotSwitch();
    EXPECT_EQ (rig.toolbar.abSwitch.getIndex(), 1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (rig.statesLoaded, 0);
}

TEST (ToolbarSwitch, ActsOnReleaseInsideTheOtherSegmentOnly)
{
    ToolbarRig rig;
    auto& s = rig.toolbar.abSwitch;
    std::vector<int> changes;
    s.onChange = [&changes] (int index) { changes.push_back (index); };

    const juce::Point<float> left (18.0f, 13.0f), right (54.0f, 13.0f), outside (54.0f, 60.0f);

    // A press alone does nothing.
    s.mouseDown (mouseAt (s, right));
    EXPECT_TRUE (changes.empty());

    // Pressed on B, released outside the switch: nothing.
    s.mouseUp (mouseAt (s, outside, juce::ModifierKeys::leftButtonModifier, right));
    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (s.getIndex(), 0);

    // Released on the selected segment: nothing.
    s.mouseUp (mouseAt (s, left));
    EXPECT_TRUE (changes.empty());

    // Released on the other: one change to it.
    s.mouseUp (mouseAt (s, right));
    EXPECT_EQ (changes, std::vector<int> ({ 1 }));

    // The middle column (x = width / 2 = 36) belongs to the right segment.
    EXPECT_EQ (s.segmentAt ({ 35, 5 }), 0);
    EXPECT_EQ (s.segmentAt ({ 36, 5 }), 1);
    EXPECT_EQ (s.segmentAt ({ 72, 5 }), -1);

    // Hover follows the mouse and leaves with it.
    s.mouseMove (mouseAt (s, left));
    EXPECT_EQ (s.getHover(), 0);
    s.mouseExit (mouseAt (s, outside));
    EXPECT_EQ (s.getHover(), -1);

    // Set from code: clamped, and silent unless asked.
    s.setIndex (-4, false);
    EXPECT_EQ (s.getIndex(), 0);
    s.setIndex (9, true);
    EXPECT_EQ (s.getIndex(), 1);
    EXPECT_EQ (changes, std::vector<int> ({ 1, 1 }));
}

TEST (ToolbarSwitch, TapSwitchWritesTheParameterInOneGestureAndFollowsIt)
{
    ToolbarRig rig;
    HostGestureRecorder host (rig.processor);
    auto& tap = rig.toolbar.tapSwitch;
    ASSERT_EQ (tap.getIndex(), 1) << "POST by default";

    clickSegment (tap, 0);
    EXPECT_FLOAT_EQ (rig.raw ("analyzerPrePost"), 0.0f);
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin, "analyzerPrePost"), 1);
    EXPECT_TRUE (host.balanced());

    // The host moves it back: the switch follows without writing anything.
    host.clear();
    rig.set ("analyzerPrePost", 1.0f);
    host.clear();
    EXPECT_EQ (tap.getIndex(), 1);
    EXPECT_TRUE (host.events.empty());
}
