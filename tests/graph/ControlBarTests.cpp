/*
 * Drives the plate through a PanelRig and checks its geometry, hit areas, parameter binding, undo
 * steps and clean-up. Changes reach the plate in two ways. Host writes show up on a timer, so
 * tests wait for them with withinTicks, while setBand, setScale, selectTab and the selectors'
 * onChange are checked straight after the call. Clicks sent with triggerClick arrive as messages,
 * so the queue is pumped before their results are read. Undo histories are compared as lists of
 * step names, newest first, and HostGestureRecorder checks that each begun host gesture is also
 * ended.
 */
#include "PanelTestSupport.h"

#include "graph/ThemePalette.h"

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    using R = juce::Rectangle<int>;

    // Each test gets its own rig, so bindings, history and remembered tabs do not carry over from
    // one test to the next.
    struct ControlBarTest : public ::testing::Test
    {
        PanelRig rig;
        // Bound to the object the rig owns, so rig must stay declared above it. Resetting
        // rig.panel would leave this reference dangling, which is why the destruction test uses a
        // rig of its own.
        ControlBar& panel = *rig.panel;
        int layoutChanges = 0;

        void SetUp() override
        {
            panel.onLayoutChanged = [this] { ++layoutChanges; };
        }

        // One timer period is 66 ms; a generous bound keeps a loaded machine from failing.
        bool withinTicks (const std::function<bool()>& condition)
        {
            // 2000 / 66 allows about 30 timer periods. The wait is for the condition, so a passing
            // test does not normally spend the whole bound.
            return pumpUntil (condition, 2000);
        }

        // Leaves exactly the listed bands active, whatever was active before. Clearing them all
        // first matters because a band's title number depends on how many active bands come before
        // it.
        void activateOnly (std::initializer_list<int> bands)
        {
            for (int b = 0; b < numBands; ++b)
                rig.hostSet (b, bandActive, 0.0f);

            for (auto b : bands)
                rig.hostSet (b, bandActive, 1.0f);
        }
    };
}

//==============================================================================
TEST_F (ControlBarTest, LayoutAtScaleOneAndOneAndAHalfRoundsEachScaledCoordinateToEven)
{
    // The ring appears only once the timer has seen dynamics switched on. Without this wait the
    // "ring" row below would fail its visibility check, so the test stops here if it never shows.
    panel.setBand (1);
    rig.hostSet (1, bandDyn, 1.0f);
    ASSERT_TRUE (withinTicks ([&] { return panel.rangeControl.knob.isVisible(); }));

    // One row pairs a child with its expected bounds at both scales. The same child may be in both
    // tables: rangeControl.knob is the 90 x 90 ring on the EQ tab and an ordinary 66 x 66 knob on
    // the DYN tab, and the solo and dyn buttons move as well.
    struct Case { const char* name; juce::Component* child; R atOne; R atOneAndHalf; };

    // Every rectangle (x, y, w, h) of unscaled pixels becomes (round(1.5x), round(1.5y), ...),
    // halves to even: 97.5 -> 98, 589.5 -> 590, 496.5 -> 496, 22.5 -> 22.
    const Case eqTab[] = {
        { "title", &panel.title, { 12, 7, 49, 16 }, { 18, 10, 74, 24 } },              // 10.5 -> 10, 73.5 -> 74
        { "on", &panel.onButton, { 65, 6, 33, 18 }, { 98, 9, 50, 27 } },                // 97.5 -> 98, 49.5 -> 50
        { "solo", &panel.soloButton, { 15, 90, 50, 20 }, { 22, 135, 75, 30 } },
        { "dyn", &panel.dynButton, { 335, 90, 76, 20 }, { 502, 135, 114, 30 } },        // 502.5 -> 502
        { "close", &panel.closeButton, { 393, 5, 18, 18 }, { 590, 8, 27, 27 } },
        { "dynTab", &panel.dynamicsTab, { 358, 6, 29, 18 }, { 537, 9, 44, 27 } },       // 43.5 -> 44
        { "eqTab", &panel.eqTab, { 331, 6, 24, 18 }, { 496, 9, 36, 27 } },
        // FREQ (x 88, width 72, knob top 37, knob 66): caption y = 37 - 13, knob x = 88 + (72 - 66) / 2 = 91.
        { "freq caption", &panel.freqControl.caption, { 88, 24, 72, 12 }, { 132, 36, 108, 18 } },
        { "freq knob", &panel.freqControl.knob, { 91, 37, 66, 66 }, { 136, 56, 99, 99 } },   // 136.5 -> 136, 55.5 -> 56
        { "freq label", &panel.freqControl.label, { 86, 104, 76, 22 }, { 129, 156, 114, 33 } },
        // GAIN (x 167, width 82, knob top 25, knob 80): knob x = 167 + 1; caption moved to (167, 10, 82, 11).
        { "gain caption", &panel.gainControl.caption, { 167, 10, 82, 11 }, { 250, 15, 123, 16 } }, // 250.5 -> 250, 16.5 -> 16
        { "gain knob", &panel.gainControl.knob, { 168, 25, 80, 80 }, { 252, 38, 120, 120 } },      // 37.5 -> 38
        { "gain label", &panel.gainControl.label, { 165, 104, 86, 22 }, { 248, 156, 129, 33 } },   // 247.5 -> 248
        { "width knob", &panel.widthControl.knob, { 259, 37, 66, 66 }, { 388, 56, 99, 99 } },      // 388.5 -> 388
        { "width label", &panel.widthControl.label, { 254, 104, 76, 22 }, { 381, 156, 114, 33 } },
        { "shape", panel.shapeSelector.get(), { 12, 38, 61, 44 }, { 18, 57, 92, 66 } },            // 91.5 -> 92
        { "placement", panel.channelSelector.get(), { 342, 38, 62, 44 }, { 513, 57, 93, 66 } },
        // The range ring around the gain knob, centred on it: (163 + 45, 20 + 45) = (168 + 40, 25 + 40).
        { "ring", &panel.rangeControl.knob, { 163, 20, 90, 90 }, { 244, 30, 135, 135 } },          // 244.5 -> 244
        { "ring label", &panel.rangeControl.label, { 335, 108, 78, 18 }, { 502, 162, 117, 27 } },
    };

    // DYN tab: knob k at 20 + 101k + (73 - 66) / 2 = 23.5 + 101k -> 24, 124, 226, 326 at scale 1
    // and 35.25, 186.75, 338.25, 489.75 -> 35, 187, 338, 490 at 1.5.
    const Case dynTab[] = {
        { "solo", &panel.soloButton, { 251, 6, 44, 18 }, { 376, 9, 66, 27 } },          // 376.5 -> 376
        { "dyn", &panel.dynButton, { 103, 6, 76, 18 }, { 154, 9, 114, 27 } },          // 154.5 -> 154
        { "thr caption", &panel.thresholdControl.caption, { 20, 24, 73, 12 }, { 30, 36, 110, 18 } }, // 109.5 -> 110
        { "thr knob", &panel.thresholdControl.knob, { 24, 37, 66, 66 }, { 35, 56, 99, 99 } },
        { "rng knob", &panel.rangeControl.knob, { 124, 37, 66, 66 }, { 187, 56, 99, 99 } },
        { "atk knob", &panel.attackControl.knob, { 226, 37, 66, 66 }, { 338, 56, 99, 99 } },
        { "rel knob", &panel.releaseControl.knob, { 326, 37, 66, 66 }, { 490, 56, 99, 99 } },
        { "rel label", &panel.releaseControl.label, { 321, 104, 77, 22 }, { 482, 156, 116, 33 } },  // 481.5 -> 482, 115.5 -> 116
    };

    // Both tabs are checked at each scale on the same plate, so the second pass also proves that
    // bounds are worked out afresh and not scaled up from the previous ones.
    for (auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        panel.setScale (scale);
        // The preferred size follows the scale, so setScale has to come first: 416 x 1.5 = 624 and
        // 128 x 1.5 = 192.
        panel.setSize (panel.preferredWidth(), panel.preferredHeight());
        EXPECT_EQ (panel.getWidth(), scale == 1.0f ? 416 : 624);
        EXPECT_EQ (panel.getHeight(), scale == 1.0f ? 128 : 192);

        // Needed on the second pass, because the first one ends on the DYN tab.
        panel.selectTab (0);
        for (const auto& c : eqTab)
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (c.child->getBounds(), scale == 1.0f ? c.atOne : c.atOneAndHalf);
            EXPECT_TRUE (c.child->isVisible());
        }

        panel.selectTab (1);
        for (const auto& c : dynTab)
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (c.child->getBounds(), scale == 1.0f ? c.atOne : c.atOneAndHalf);
            EXPECT_TRUE (c.child->isVisible());
        }

        // Still on the DYN tab here: controls that belong to the EQ tab alone must be hidden, not
        // just covered.
        EXPECT_FALSE (panel.freqControl.knob.isVisible());
        EXPECT_FALSE (panel.shapeSelector->isVisible());
        EXPECT_EQ (panel.dynamicsTab.getButtonText(), "DYN");
        EXPECT_TRUE (panel.dynamicsTab.getToggleState());
        EXPECT_FALSE (panel.eqTab.getToggleState());
    }
}

// Right and bottom distances are taken from the full width and height, not from the last pixel. So
// (415, 127) is 1 + 1 = 2 away from its corner, and x 408 on the top row is just inside with (416
// - 408) + 0 = 8.
TEST_F (ControlBarTest, OctagonHitTestCutsEachCornerAtFortyFiveDegrees)
{
    struct Case { float scale; int x, y; bool inside; };
    // e = round(8 s): 8 at scale 1, 12 at 1.5. Inside when x + y >= e and so on for each corner.
    const Case cases[] = {
        { 1.0f, 0, 7, false }, { 1.0f, 0, 8, true }, { 1.0f, 4, 4, true }, { 1.0f, 3, 4, false },
        { 1.0f, 408, 0, true }, { 1.0f, 409, 0, false },                    // (416 - 409) + 0 = 7
        { 1.0f, 415, 127, false }, { 1.0f, 411, 124, true },                // 5 + 4 = 9
        { 1.0f, 0, 120, true }, { 1.0f, 0, 121, false },                    // (128 - 121) + 0 = 7
        { 1.0f, -1, 50, false }, { 1.0f, 416, 50, false }, { 1.0f, 200, 128, false },
        { 1.5f, 5, 6, false }, { 1.5f, 6, 6, true }, { 1.5f, 612, 0, true }, { 1.5f, 613, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " " + juce::String (c.x) + "," + juce::String (c.y));
        // The cut depends on the scale and on the current size, so both are set before each query.
        // At 1.5 the plate is 624 wide: x 612 gives 12 and is inside, x 613 gives 11 and is not.
        panel.setScale (c.scale);
        panel.setSize (panel.preferredWidth(), panel.preferredHeight());
        EXPECT_EQ (panel.hitTest (c.x, c.y), c.inside);
    }
}

// The ring's bounds enclose the whole gain knob, so only its hit test keeps the knob usable. The
// test asks the ring directly first and then goes through the plate, where the stacking order of
// the two also counts.
TEST_F (ControlBarTest, RangeRingTakesOnlyItsRingAndLetsTheGainKnobHaveTheMiddle)
{
    panel.setBand (1);
    rig.hostSet (1, bandDyn, 1.0f);
    ASSERT_TRUE (withinTicks ([&] { return panel.rangeControl.knob.isVisible(); }));
    auto& ring = panel.rangeControl.knob;
    // The knob must carry the ring marking before its hit area is worth testing, hence an
    // assertion that stops the test.
    ASSERT_TRUE ((bool) ring.getProperties()["quarlRangeRing"]);

    // 90 x 90: centre (45, 45), r = 45, the ring from 0.865 r = 38.9 to 45, not within 45 degrees of straight down.
    struct Case { int x, y; bool hit; };
    // Points are local to the ring. (45, 2) and (45, 88) are both 43 from the centre and so within
    // the band, but the second lies straight down, in the gap.
    const Case cases[] = {
        { 45, 45, false }, { 45, 2, true }, { 2, 45, true }, { 88, 45, true }, { 45, 88, false },
        { 45, 10, false },           // d = 35: inside the ring
        { 76, 75, true },            // dx 31 > dy 30
        { 75, 76, false },           // dy 31 > dx 30: the gap below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (ring.hitTest (c.x, c.y), c.hit);
    }

    // In the plate: the gain knob's centre (168 + 40, 25 + 40) reaches the gain knob; the top of the
    // ring reaches the ring; straight below the centre on the ring reaches the gain knob again.
    EXPECT_EQ (panel.getComponentAt (208, 65), &panel.gainControl.knob);
    // In the ring's own coordinates this is (208 - 163, 22 - 20) = (45, 2). It is also above the
    // gain knob, whose top is at 25, so only the ring can answer here.
    EXPECT_EQ (panel.getComponentAt (208, 22), &ring);
    // The gain knob spans y 25 to 104, so it can still take this point once the ring lets it
    // through.
    EXPECT_EQ (panel.getComponentAt (208, 103), &panel.gainControl.knob);
}

TEST_F (ControlBarTest, EachBandReopensOnTheTabItWasLeftOn)
{
    panel.setBand (3);
    panel.selectTab (1);
    panel.setBand (5);
    // Band 5 was never switched to the DYN tab, so it opens on EQ although band 3 was left on DYN.
    EXPECT_FALSE (panel.isDynamicsTabShown());
    panel.setBand (3);
    EXPECT_TRUE (panel.isDynamicsTabShown());
    EXPECT_TRUE (panel.thresholdControl.knob.isVisible());

    // Anything outside 0..23 is no band: hidden, nothing remembered out of bounds.
    for (auto bad : { 24, 1000, -2, -1000 })
    {
        SCOPED_TRACE (bad);
        // 24 is the first index past the end, and the larger values would land far outside any
        // per-band storage. All of them must read back as -1, the same value that unbinding uses.
        panel.setBand (bad);
        EXPECT_EQ (panel.getBand(), -1);
        EXPECT_FALSE (panel.isVisible());
        EXPECT_FALSE (panel.isDynamicsTabShown());
    }

    // The invalid bands in between must not have overwritten what was remembered for band 3.
    panel.setBand (3);
    EXPECT_TRUE (panel.isDynamicsTabShown());
}

// Binding a control to another band sets its displayed value, and that must not travel back to the
// host as an edit. Values and gestures are both watched, since a gesture that rewrote the same
// value would leave the snapshot unchanged.
TEST_F (ControlBarTest, SwitchingBandsManyTimesNeverWritesAParameter)
{
    // Bands that differ in every value the controls show, including pass shapes and dynamics.
    for (int b = 0; b < numBands; ++b)
    {
        // Rises with the band index, from 50 for band 0 to 9250 for band 23, so no two bands share
        // a frequency.
        rig.hostSet (b, bandFreq, 50.0f + 400.0f * (float) b);
        rig.hostSet (b, bandGain, (float) (b % 13) - 6.0f);
        rig.hostSet (b, bandQ, 0.3f + 0.2f * (float) b);
        rig.hostSet (b, bandType, (float) (b % 6));
        rig.hostSet (b, bandSlope, (float) (b % 5));
        rig.hostSet (b, bandDyn, (float) (b % 2));
        rig.hostSet (b, bandDynThresh, -3.0f * (float) b);
        rig.hostSet (b, bandDynRange, (float) b - 12.0f);
        rig.hostSet (b, bandDynAttack, 1.0f + 5.0f * (float) b);
        rig.hostSet (b, bandDynRelease, 10.0f + 50.0f * (float) b);
        // Changes every two bands while bandDyn changes every band, so each run of four bands
        // covers all four on/off combinations of the two.
        rig.hostSet (b, bandOn, (float) ((b / 2) % 2));
    }

    const auto before = rig.snapshot();
    // Pins the size first, because two empty snapshots would compare equal and prove nothing. The
    // number has to be updated when the set of values in the snapshot changes.
    ASSERT_EQ (before.size(), 344u);
    // Created after the set-up writes, so only what the switching causes is recorded.
    HostGestureRecorder gestures (rig.processor);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    juce::Random random (1234);

    for (int i = 0; i < 300; ++i)
    {
        // nextInt (25) - 1 gives -1 to 23, so unbinding the plate is part of the mix.
        panel.setBand (random.nextInt (numBands + 1) - 1);

        if (i % 7 == 0)
            panel.selectTab (random.nextInt (2));

        // Happens at i = 0, 50, ... 250. 80 ms is longer than one 66 ms period, so the timer gets
        // its turn between fast switches.
        if (i % 50 == 0)
            pumpMessages (80); // let the timer rebind Q/SLOPE and relayout too
    }

    EXPECT_EQ (rig.snapshot(), before);
    EXPECT_TRUE (gestures.events.empty());
}

// Walks one band from bell to high-pass, notch and back to bell, with every change coming from the
// host. Only one property is waited for at each stage; the checks after it are immediate, so the
// rest has to be updated in the same tick.
TEST_F (ControlBarTest, HostShapeChangesSwapQAndSlopeAndShowStoredDynamicsWithinATick)
{
    panel.setBand (1);
    EXPECT_EQ (panel.widthControl.caption.getText(), "Q");
    EXPECT_EQ (panel.widthControl.label.getText(), "0.71");

    rig.hostSet (1, bandType, (float) shapeHighPass);
    EXPECT_TRUE (withinTicks ([&] { return panel.widthControl.caption.getText() == "SLOPE"; }));
    EXPECT_TRUE (panel.isWidthSlope());
    EXPECT_EQ (panel.widthControl.label.getText(), "12 dB/oct");
    // The readout's undo name must change with the binding, or a slope edit would be listed in the
    // history under the name used for Q.
    EXPECT_EQ (panel.widthControl.label.undoName, "Change slope");

    rig.hostSet (1, bandType, (float) shapeNotch);
    EXPECT_TRUE (withinTicks ([&] { return panel.widthControl.caption.getText() == "Q"; }));
    // A notch keeps the dynamics switch on but does not process it. The button therefore says so,
    // and the ring disappears while its readout stays visible but disabled.
    rig.hostSet (1, bandDyn, 1.0f);
    EXPECT_TRUE (withinTicks ([&] { return panel.dynButton.getButtonText() == "DYN STORED"; }));
    EXPECT_TRUE ((bool) panel.dynButton.getProperties()["korvathInactiveToggle"]);
    EXPECT_TRUE (panel.dynButton.getTooltip().startsWith ("Dynamics settings are stored."));
    EXPECT_FALSE (panel.gainControl.knob.isEnabled());
    EXPECT_FALSE (panel.gainControl.label.isEnabled());
    EXPECT_FALSE (panel.rangeControl.knob.isVisible());
    EXPECT_TRUE (panel.rangeControl.label.isVisible());
    EXPECT_FALSE (panel.rangeControl.label.isEnabled());

    rig.hostSet (1, bandType, (float) shapeBell);
    EXPECT_TRUE (withinTicks ([&] { return panel.dynButton.getButtonText() == "DYN ON"; }));
    EXPECT_TRUE (withinTicks ([&] { return panel.rangeControl.knob.isVisible(); }));
    EXPECT_FALSE ((bool) panel.dynButton.getProperties()["korvathInactiveToggle"]);
    EXPECT_TRUE (panel.gainControl.knob.isEnabled());
    EXPECT_TRUE (panel.rangeControl.label.isEnabled());
    EXPECT_GE (layoutChanges, 2); // bound, then dynamics switched on
}

// Calls the selectors' onChange directly, as a user's pick would, and checks the result with no
// pumping in between. A choice made on the plate must not wait for the timer the way a host change
// does.
TEST_F (ControlBarTest, ShapeChoiceRebindsTheThirdControlAtOnceAsOneNamedStep)
{
    panel.setBand (2);
    // Empties the history, so the list of step names below holds the three choices and nothing
    // from the set-up.
    rig.flushAndClearUndo();
    HostGestureRecorder gestures (rig.processor);

    panel.shapeSelector->onChange (shapeHighPass);
    EXPECT_EQ (panel.widthControl.caption.getText(), "SLOPE");
    EXPECT_EQ (rig.table.bandChoice (2, bandType), (int) shapeHighPass);
    EXPECT_EQ (panel.shapeSelector->getSelectedIndex(), (int) shapeHighPass);

    panel.shapeSelector->onChange (shapeBell);
    EXPECT_EQ (panel.widthControl.caption.getText(), "Q");

    panel.channelSelector->onChange (placeSide);
    EXPECT_EQ (rig.table.bandChoice (2, bandChannel), (int) placeSide);
    EXPECT_EQ (panel.channelSelector->getSelectedIndex(), (int) placeSide);

    // The next gesture opens its own unnamed step before the state's timer has run: each choice's
    // write is already in its own named step.
    rig.undo.beginNewTransaction();
    // Newest first: the placement, then the change to bell, then the change to high-pass.
    EXPECT_EQ (rig.undoNames(), juce::StringArray ({ "Change placement", "Change shape", "Change shape" }));
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (gestures.count (HostGestureRecorder::Kind::begin), 3);

    // Takes back the placement alone. The shape stays on bell, which shows that the two choices
    // were not merged into one step.
    undoStep (rig.undo);
    EXPECT_EQ (rig.table.bandChoice (2, bandChannel), (int) placeStereo);
    EXPECT_EQ (rig.table.bandChoice (2, bandType), (int) shapeBell);

    // Undoing back to the pass shape rebinds the third control to slope on the panel's timer.
    undoStep (rig.undo);
    EXPECT_EQ (rig.table.bandChoice (2, bandType), (int) shapeHighPass);
    EXPECT_TRUE (withinTicks ([&] { return panel.widthControl.caption.getText() == "SLOPE"; }));
    EXPECT_TRUE (panel.isWidthSlope());
}

// Clicking a switch must open its named step before the parameter is written. Otherwise the write
// would join whatever step is open, here "Move band", and one undo would take back both.
TEST_F (ControlBarTest, SwitchStepsOpenBeforeAnyListenerWhateverTheListenerOrder)
{
    // Listeners the framework may call before or after the attachment's: one added before the
    // panel binds the band (so before the attachment), one after. Whichever is called first
    // runs ahead of the attachment in either calling order, and must find the step already open
    // and nothing written yet.
    struct Probe : public juce::Button::Listener
    {
        juce::UndoManager& undo;
        std::vector<std::pair<int, juce::String>>& seen;   // actions in the open step, last step's name
        Probe (juce::UndoManager& u, std::vector<std::pair<int, juce::String>>& s) : undo (u), seen (s) {}
        // Captures the history at the moment of the call. A count of 0 together with the previous
        // step's name means that a new step has begun and holds no action yet.
        void buttonClicked (juce::Button*) override { seen.emplace_back (undo.getNumActionsInCurrentTransaction(), undo.getUndoDescription()); }
    };

    // Each row has its own frequency, so the "Move band" write is a real change on the second pass
    // too and does not repeat a value already set.
    struct Case { const char* name; juce::Button& button; BandKey key; const char* step; float freq; };
    const Case cases[] = {
        { "ON", panel.onButton, bandOn, "Toggle band", 333.0f },
        { "DYN", panel.dynButton, bandDyn, "Toggle dynamic", 444.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<int, juce::String>> seen;
        Probe before (rig.undo, seen), after (rig.undo, seen);

        // The plate is unbound first, so that the first probe is registered ahead of the
        // attachment that setBand (1) creates.
        panel.setBand (-1);
        c.button.addListener (&before);
        panel.setBand (1);
        c.button.addListener (&after);

        // An edit of the graph just before, already in the history.
        rig.flushAndClearUndo();
        beginUndoStep (rig.undo, "Move band");
        rig.hostSet (1, bandFreq, c.freq);

        // The host flips the switch: the button follows and opens no step, so a write that joins
        // the open step (as a knob's does) still lands in "Move band".
        auto& p = rig.param (1, c.key);
        // Always the opposite of the current value, so the host write is a real change. ON starts
        // on: the host turns it off and the click below turns it on again. DYN goes the other way
        // round.
        const auto hostValue = p.getValue() < 0.5f;
        p.setValueNotifyingHost (hostValue ? 1.0f : 0.0f);
        pumpMessages (30);
        EXPECT_EQ (c.button.getToggleState(), hostValue);
        writeAsEditor (rig.param (1, bandGain), c.freq / 100.0f);
        EXPECT_EQ (rig.undoNames().joinIntoString ("|"), "Move band");

        // Drops whatever the probes saw while the button followed the host, so that only the click
        // is counted.
        seen.clear();
        c.button.triggerClick();
        pumpMessages (30);
        // The probes are locals of this pass and the button outlives them, so they have to be
        // removed before the pass ends.
        c.button.removeListener (&before);
        c.button.removeListener (&after);

        EXPECT_NE (rig.table.bandSwitch (1, c.key), hostValue);
        // One entry per probe. Only the first is compared, because the attachment may already have
        // written by the time the second is called.
        ASSERT_EQ (seen.size(), 2u);
        EXPECT_EQ (seen.front(), std::make_pair (0, juce::String ("Move band")));
        EXPECT_EQ (rig.undoNames().joinIntoString ("|"), juce::String (c.step) + "|Move band");

        // One undo takes back the switch alone.
        undoStep (rig.undo);
        EXPECT_EQ (rig.table.bandSwitch (1, c.key), hostValue);
        EXPECT_NEAR (rig.value (1, bandFreq), c.freq, 0.01f);
        EXPECT_EQ (rig.undoNames().joinIntoString ("|"), "Move band");
    }
}

// Solo lives in the processor's listenBand and not in a parameter, so it must leave no trace in
// the history, while ON and DYN get one step each.
TEST_F (ControlBarTest, SwitchesOpenTheirOwnNamedStepsAndSoloNone)
{
    panel.setBand (1);

    // A graph edit whose writes are still pending when ON is clicked stays in its own step.
    beginUndoStep (rig.undo, "Move band");
    rig.hostSet (1, bandFreq, 333.0f);
    HostGestureRecorder gestures (rig.processor);

    panel.onButton.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (rig.table.bandSwitch (1, bandOn));
    EXPECT_TRUE (withinTicks ([&] { return panel.onButton.getButtonText() == "OFF"; }));

    // Taken just before the click, so the check below demands exactly one relayout for switching
    // dynamics on.
    const auto changesBefore = layoutChanges;
    panel.dynButton.triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (rig.table.bandSwitch (1, bandDyn));
    EXPECT_EQ (layoutChanges, changesBefore + 1);
    EXPECT_TRUE (panel.rangeControl.knob.isVisible());

    panel.soloButton.triggerClick();
    pumpMessages (30);
    // listenBand holds the index of the soloed band, or -1 for none. The second click on the same
    // band clears it.
    EXPECT_EQ (rig.processor.listenBand.load(), 1);
    panel.soloButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (rig.processor.listenBand.load(), -1);

    EXPECT_EQ (rig.undoNames(), juce::StringArray ({ "Toggle dynamic", "Toggle band", "Move band" }));
    EXPECT_TRUE (gestures.balanced());

    // Two undos take back DYN and then ON. The frequency edit made before them must survive, as it
    // belongs to a step of its own.
    undoStep (rig.undo);
    undoStep (rig.undo);
    EXPECT_FALSE (rig.table.bandSwitch (1, bandDyn));
    EXPECT_TRUE (rig.table.bandSwitch (1, bandOn));
    EXPECT_NEAR (rig.value (1, bandFreq), 333.0f, 0.01f);
}

TEST_F (ControlBarTest, SoloFollowsTheProcessorsListenBand)
{
    panel.setBand (4);
    panel.soloButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (rig.processor.listenBand.load(), 4);
    // Counts the callbacks from the plate. The value must stay at 1 when the switch later follows
    // the processor, or an update from outside would echo back as a user action.
    EXPECT_EQ (rig.listenCalls, 1);

    // The editor clears it (band removed): the switch turns off without calling back.
    rig.processor.listenBand.store (-1);
    EXPECT_TRUE (withinTicks ([&] { return ! panel.soloButton.getToggleState(); }));
    EXPECT_EQ (rig.listenCalls, 1);

    rig.processor.listenBand.store (2);
    // Binding reads listenBand at once, so no tick is awaited here: band 2 shows solo on, band 3
    // shows it off.
    panel.setBand (2);
    EXPECT_TRUE (panel.soloButton.getToggleState());
    panel.setBand (3);
    EXPECT_FALSE (panel.soloButton.getToggleState());
    EXPECT_TRUE (rig.undoNames().isEmpty());
}

// The number and the colour come from the band's place among the active bands, not from its index.
// With 0, 2 and 7 active, band 7 is the third; once band 2 is switched off it is the second and
// takes that colour too.
TEST_F (ControlBarTest, TitleAndColourFollowTheDisplayOrdinal)
{
    activateOnly ({ 0, 2, 7 });
    panel.setBand (7);
    EXPECT_EQ (panel.title.getText(), "BAND 3");
    EXPECT_EQ (panel.freqControl.knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xFFE8C24A));

    rig.hostSet (2, bandActive, 0.0f);
    EXPECT_TRUE (withinTicks ([&] { return panel.title.getText() == "BAND 2"; }));
    EXPECT_EQ (panel.freqControl.knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xFFF0883C));
    EXPECT_EQ (panel.shapeSelector->getAccentColour(), juce::Colour (0xFFF0883C));
}

TEST_F (ControlBarTest, PlateDragReportsWantedPlacesAndTheGripUnpins)
{
    panel.setBand (1);
    // Starts away from the origin, so that a place reported relative to the plate would be
    // noticed: (40, 300) + (30, -20) = (70, 280).
    panel.setTopLeftPosition (40, 300);
    std::vector<juce::Point<int>> moves;
    int gripClicks = 0;
    panel.onPlateMoved = [&] (juce::Point<int> p) { moves.push_back (p); };
    panel.onGripDoubleClicked = [&] { ++gripClicks; };

    const juce::Point<float> press { 200.0f, 60.0f };
    panel.mouseDown (mouseAt (panel, press, leftButton, press));
    panel.mouseDrag (mouseAt (panel, press + juce::Point<float> (30.0f, -20.0f), leftButton, press));
    panel.mouseUp (mouseAt (panel, press + juce::Point<float> (30.0f, -20.0f), leftButton, press));
    // Press and release report nothing; only the single drag does.
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0], juce::Point<int> (70, 280));

    // A right press starts no drag.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    panel.mouseDown (mouseAt (panel, press, right, press));
    panel.mouseDrag (mouseAt (panel, press + juce::Point<float> (5.0f, 5.0f), right, press));
    EXPECT_EQ (moves.size(), 1u);

    // The grip: x 184..231, y 0..16 at scale 1.
    struct Case { float x, y; juce::ModifierKeys mods; int expected; };
    // The grip is 48 wide around the middle of the 416 wide plate: 208 - 24 = 184 is the first
    // column inside and 208 + 24 = 232 the first outside.
    const Case cases[] = {
        { 184.0f, 0.0f, leftButton, 1 }, { 231.0f, 16.0f, leftButton, 1 }, { 232.0f, 5.0f, leftButton, 0 },
        { 200.0f, 17.0f, leftButton, 0 }, { 183.0f, 5.0f, leftButton, 0 }, { 200.0f, 5.0f, right, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        gripClicks = 0;
        panel.mouseDoubleClick (mouseAt (panel, { c.x, c.y }, c.mods, { c.x, c.y }, 2));
        EXPECT_EQ (gripClicks, c.expected);
    }
}

TEST_F (ControlBarTest, UnbindingHidesThePlateAndDiscardsADraft)
{
    panel.setBand (1);
    panel.gainControl.label.openEditor();
    ASSERT_TRUE (panel.isUserInteracting());
    // The text is set without a change notification and never committed, so it exists only in the
    // open editor.
    panel.gainControl.label.getCurrentTextEditor()->setText ("12", false);

    // Unbinding must close the editor without writing. If the draft were committed, the gain would
    // read 12 and not the 0 checked below.
    panel.setBand (-1);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (panel.gainControl.label.isBeingEdited());
    EXPECT_FALSE (panel.isUserInteracting());
    EXPECT_FLOAT_EQ (rig.value (1, bandGain), 0.0f);
    EXPECT_EQ (panel.gainControl.label.parameter, nullptr);
    EXPECT_FALSE (panel.title.isVisible());
    EXPECT_FALSE (panel.shapeSelector->isVisible());
    EXPECT_EQ (panel.shapeSelector->getSelectedIndex(), -1);
}

TEST_F (ControlBarTest, CloseButtonAndFinishAllEdits)
{
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.setBand (1);
    panel.closeButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (closes, 1);

    HostGestureRecorder gestures (rig.processor);
    auto& knob = panel.gainControl.knob;
    const juce::Point<float> c { 40.0f, 40.0f };
    knob.mouseDown (mouseAt (knob, c, leftButton, c));
    knob.mouseDrag (mouseAt (knob, { 40.0f, 20.0f }, leftButton, c));
    // No mouseUp was sent, so the drag is still in progress. Finishing all edits has to release
    // the knob and end its host gesture by itself.
    panel.finishAllEdits();
    EXPECT_FALSE (knob.pressed);
    EXPECT_TRUE (gestures.balanced());
}

// Leaves a knob drag and a readout drag unfinished and then destroys the plate. A host gesture
// that was begun but never ended would stay open after the controls are gone, so their destruction
// has to end it.
TEST (ControlBarLifetime, DestroyingThePlateMidEditLeavesEveryHostGestureClosed)
{
    PanelRig rig;
    // Attached to the processor and not to the plate, so it still records while the plate is being
    // destroyed.
    HostGestureRecorder gestures (rig.processor);
    rig.panel->setBand (1);

    auto& knob = rig.panel->freqControl.knob;
    // Gives the knob a known size, which makes the press at (33, 33) its centre.
    knob.setBounds (0, 0, 66, 66);
    const juce::Point<float> c { 33.0f, 33.0f };
    knob.mouseDown (mouseAt (knob, c, leftButton, c));
    knob.mouseDrag (mouseAt (knob, { 33.0f, 10.0f }, leftButton, c));

    auto& label = rig.panel->gainControl.label;
    const juce::Point<float> p { 30.0f, 50.0f };
    label.mouseDown (mouseAt (label, p, leftButton, p));
    label.mouseDrag (mouseAt (label, { 30.0f, 40.0f }, leftButton, p));
    // Confirms that both gestures really are open; without this the balance check after the reset
    // could pass with nothing to close.
    EXPECT_EQ (gestures.openGestures(), 2);

    rig.panel.reset();
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (ControlBarTest, ScaleRenewsFontsAndIgnoresTinyOrRepeatedScales)
{
    panel.setBand (1);
    panel.setScale (1.5f);
    EXPECT_FLOAT_EQ (panel.gainControl.label.getFont().getHeight(), 21.0f);     // 14 x 1.5
    EXPECT_TRUE (panel.gainControl.label.getFont().isBold());
    EXPECT_FLOAT_EQ (panel.gainControl.caption.getFont().getHeight(), 15.0f);   // 10 x 1.5
    // Kerning is a proportion of the font height, so it stays at 0.06 while the height scales.
    EXPECT_FLOAT_EQ (panel.gainControl.caption.getFont().getExtraKerningFactor(), 0.06f);
    EXPECT_FLOAT_EQ (panel.title.getFont().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (panel.shapeSelector->getScale(), 1.5f);
    EXPECT_FLOAT_EQ (panel.gainControl.label.scale, 1.5f);

    panel.setScale (0.0f);
    // A scale of 0 is raised to 0.05, so the plate never shrinks to an empty size.
    EXPECT_FLOAT_EQ (panel.getScale(), 0.05f);
    EXPECT_EQ (panel.preferredWidth(), 21);   // 416 x 0.05 = 20.8
}

TEST_F (ControlBarTest, ReadoutKeysOpenTheEditorMoveFocusOrStep)
{
    panel.setBand (1);
    auto& label = panel.gainControl.label;

    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (panel.isUserInteracting());
    // Closes the editor without a commit, so it must add no step to the history checked at the
    // end.
    label.abandonEdit();
    EXPECT_FALSE (label.isBeingEdited());

    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    // Shift makes the step a fine one: a single press takes the gain from 0 to -0.1.
    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (rig.value (1, bandGain), -0.1f, 1e-4f);
    // Key steps are gathered into one gesture, which is ended here by hand so that it is not still
    // open for the checks below.
    label.coalescer.endGesture();

    label.setEnabled (false);
    EXPECT_FALSE (label.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Only the arrow key changed a value. Opening and abandoning the editor, Tab and the key on
    // the disabled readout must leave nothing in the history.
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change gain"));
}

TEST_F (ControlBarTest, TooltipsAndPropertyKeysForTheLook)
{
    panel.setBand (1);
    EXPECT_EQ (panel.onButton.getTooltip(), juce::String::fromUTF8 ("ON \xe2\x80\x94 enables this band; Alt-click its node does the same"));
    EXPECT_EQ (panel.freqControl.knob.getTooltip(), panel.freqControl.label.getTooltip());
    // The literal is split after \x93 because a hex escape takes in every hex digit that follows,
    // so the 3 and 0 of "30 kHz" would become part of it.
    EXPECT_TRUE (panel.freqControl.label.getTooltip().contains (juce::String::fromUTF8 ("10 Hz\xe2\x80\x93" "30 kHz")));

    // The casts give the buttons one common pointer type, which a braced list in a range-for needs
    // when its elements may differ in class.
    for (auto* b : { (juce::Component*) &panel.onButton, (juce::Component*) &panel.soloButton, (juce::Component*) &panel.dynButton,
                     (juce::Component*) &panel.eqTab, (juce::Component*) &panel.dynamicsTab, (juce::Component*) &panel.closeButton })
        EXPECT_TRUE ((bool) b->getProperties()["quarlPlate"]);

    for (auto* k : { &panel.freqControl.knob, &panel.gainControl.knob, &panel.releaseControl.knob })
    {
        EXPECT_TRUE ((bool) k->getProperties()["quarlCompact"]);
        EXPECT_EQ (k->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k->getTextBoxPosition(), juce::Slider::NoTextBox);
    }

    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_FALSE (panel.isOpaque());
}
