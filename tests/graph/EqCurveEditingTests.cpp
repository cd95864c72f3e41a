/*
 * Drives the EQ curve editor through synthetic mouse, wheel, key and menu input and checks the
 * parameter values, the begin and end events the host would see, and the undo history. Tests set
 * bands up through parameters, usually call startClean so that only what follows is recorded, then
 * send events with the fixture's helpers. The recorder is attached to the processor, not to the
 * graph, so it still sees gestures close while a graph is destroyed. The recurring rule is that a
 * finished interaction leaves no gesture open and makes one named undo step. Expected numbers come
 * from a logarithmic frequency axis starting at 10 Hz and a 36 dB gain axis, mostly at 960 x 400.
 */
#include "EqCurveTestSupport.h"

using namespace pendra::ui;
using quarl::test::BandSetup;
using quarl::test::HostGestureRecorder;
using quarl::test::mouseAt;
using quarl::test::wheelNotch;

namespace
{
    // Plain flag values rather than ModifierKeys objects, so tests can join them with | and pass
    // them on as an int. The cmd flag is the Command key on macOS and Ctrl on other platforms.
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Records what the graph reports while a test edits bands. The recorder is a member, so it is
    // built after the base fixture with its processor and destroyed before it.
    struct EditingTest : public quarl::test::GraphFixture
    {
        HostGestureRecorder recorder { processor };
        juce::Array<int> selections, removals;

        EditingTest()
        {
            // Tests rely on free slots: one that adds a band expects it in the lowest inactive
            // slot, which is 0 unless the test fills it first.
            deactivateAll();
            // The callbacks append, so the arrays keep order and repeats and show a band reported
            // twice. They are set on the graph that exists now; tests that call makeGraph
            // afterwards do not look at these arrays.
            graph->onBandSelected = [this] (int b) { selections.add (b); };
            graph->onBandRemoved = [this] (int b) { removals.add (b); };
        }

        // Starts each scenario with no undo history and no recorded host events.
        void startClean()
        {
            // The flush has to come first. Setup writes that are still pending would otherwise
            // enter the undo history after it was cleared and appear as an extra step in the test.
            quarl::test::flushParameterWrites (processor.apvts);
            processor.undoManager.clearUndoHistory();
            recorder.clear();
            selections.clear();
            removals.clear();
        }

        // A press, a drag through the given points and a release, all with the given modifiers.
        void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> through, int modifierFlags = 0)
        {
            // The left button is added here, so callers pass only the keyboard modifiers.
            const auto m = juce::ModifierKeys (modifierFlags | left);
            graph->mouseDown (mouseAt (*graph, from, m));

            for (auto p : through)
                graph->mouseDrag (mouseAt (*graph, p, m, true, from));

            // The release happens at the last drag point and no longer carries the left button.
            // The list must hold at least one point, because end() - 1 of an empty list points
            // before its start.
            graph->mouseUp (mouseAt (*graph, *(through.end() - 1), juce::ModifierKeys (modifierFlags), true, from));
        }

        void doubleClick (juce::Point<float> at, int modifierFlags = 0)
        {
            const auto down = juce::ModifierKeys (modifierFlags | left);
            const auto up = juce::ModifierKeys (modifierFlags);
            // The first pair is an ordinary click with the default click count; the second pair
            // carries the count 2. Both are needed because the graph acts on the second press
            // itself, before the double-click callback arrives.
            graph->mouseDown (mouseAt (*graph, at, down));
            graph->mouseUp (mouseAt (*graph, at, up));
            graph->mouseDown (mouseAt (*graph, at, down, false, {}, 2));
            graph->mouseUp (mouseAt (*graph, at, up, false, {}, 2));
            // As the framework sends it: after the second release, with the modifiers of the press.
            graph->mouseDoubleClick (mouseAt (*graph, at, down, false, {}, 2));
        }

        bool key (int code, int modifierFlags = 0)
        {
            // The text character is 0, so the graph has only the key code and the modifiers to go
            // by.
            return graph->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifierFlags), 0));
        }

        void wheel (juce::Point<float> at, float delta, int modifierFlags, juce::int64 timeMs)
        {
            // The event time comes from the test, not from the clock, so the spacing of wheel
            // events inside a burst is the same on every run.
            graph->mouseWheelMove (mouseAt (*graph, at, juce::ModifierKeys (modifierFlags), false, {}, 1,
                                            juce::Time (timeMs)),
                                   wheelNotch (delta));
        }

        bool balanced() const { return recorder.balanced(); }
    };

    // Makes JUCE's global modifier state say that the left button is down, for one scope. A
    // double-click event carries the modifiers of its press even when the button is already up, so
    // the event alone cannot show whether the button is still held.
    struct ScopedButtonHeld
    {
        // The member initialiser runs before the constructor body, so this holds the state from
        // before the override. Restoring it in the destructor keeps the held button from leaking
        // into later tests.
        juce::ModifierKeys saved = juce::ModifierKeys::currentModifiers;
        ScopedButtonHeld()  { juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier; }
        ~ScopedButtonHeld() { juce::ModifierKeys::currentModifiers = saved; }
    };

    // Every item of a menu, submenus included, by id; submenus by name.
    struct MenuContents
    {
        std::map<int, juce::PopupMenu::Item> items;
        std::map<juce::String, juce::PopupMenu::Item> subMenus;
        juce::StringArray headers;

        explicit MenuContents (const juce::PopupMenu& menu)
        {
            // The argument true makes the iterator descend into submenus, so nested entries such
            // as the single shapes end up in the same id map as the top-level ones.
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            {
                auto& item = it.getItem();

                // The order matters: headers and submenus are sorted out before ids are looked at,
                // and separators, with id 0 and none of these traits, are dropped. Items are
                // stored as copies, so the contents outlive a temporary menu passed to the
                // constructor. If an id or submenu name occurs twice, the later one wins.
                if (item.isSectionHeader)
                    headers.add (item.text);
                else if (item.subMenu != nullptr)
                    subMenus[item.text] = item;
                else if (item.itemID != 0)
                    items[item.itemID] = item;
            }
        }

        bool has (int id) const { return items.count (id) > 0; }
    };
}

//==============================================================================
TEST_F (EditingTest, AClickSelectsWithoutAnUndoStepAndTheFirstMovementOpensMoveBand)
{
    setBand (2, { shapeBell, 1000.0f, 0.5f });
    startClean();

    // Node at x = 552.18, y = (0.5 - 0.5/36) x 400 = 194.44.
    const auto node = graph->nodeCentre (2);
    // L in the frequency formulas of these tests is about 3.477, the number of decades across the
    // width: 1000 Hz is 2 decades above 10 Hz and sits at 552.18 of 960 px, so L = 2 x 960 /
    // 552.18.
    EXPECT_NEAR (node.y, 194.444f, 1e-3);

    // Press and release at the same point: the band is selected and reported once, but no
    // parameter gesture begins, so neither the host nor the undo history notices a mere click.
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseUp (mouseAt (*graph, node, {}));
    EXPECT_EQ (graph->getSelectedBand(), 2);
    EXPECT_EQ (selections, juce::Array<int> ({ 2 }));
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Pressed but not yet past the drag threshold: nothing is written.
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    // The argument false marks the pointer as not having left the click tolerance, so this 1 px
    // movement must not count as a drag.
    graph->mouseDrag (mouseAt (*graph, node.translated (1.0f, 1.0f), juce::ModifierKeys (left), false, node));
    EXPECT_TRUE (recorder.events.empty());

    // Down 5 px: (0.5 - 199.44/400) x 36 = +0.05 dB, within 0.35 of 0: exactly 0.
    graph->mouseDrag (mouseAt (*graph, node.translated (0.0f, 5.0f), juce::ModifierKeys (left), true, node));
    EXPECT_EQ (band (2, "gain"), 0.0f);
    EXPECT_NEAR (band (2, "freq"), 1000.0f, 0.05f);
    // The movement was purely vertical, yet frequency and gain both get a gesture. A drag opens
    // the pair together and only once, which is why two are open until the release.
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::begin, makeBandParamId (2, bandFreq)), 1);
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::begin, makeBandParamId (2, bandGain)), 1);
    EXPECT_EQ (recorder.openGestures(), 2);

    graph->mouseUp (mouseAt (*graph, node.translated (0.0f, 5.0f), {}, true, node));
    EXPECT_TRUE (balanced());
    EXPECT_EQ (undoName(), "Move band");

    // The band started at 0.5 dB and the drag snapped it to 0, so getting 0.5 back shows that the
    // undo restores the value from before the press.
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_FLOAT_EQ (band (2, "gain"), 0.5f);
    EXPECT_NEAR (band (2, "freq"), 1000.0f, 0.05f);
}

TEST_F (EditingTest, DraggedGainSnapsToZeroAndWholeDecibelsButNotWhenFine)
{
    // Two snapping zones are covered: 0.35 dB around zero and 0.15 dB around the other whole
    // decibels. That is why 0.3 dB snaps to 0, while 3.3 dB, equally far from 3, stays.
    struct Case { const char* what; float targetY; int flags; float expectedGain; };

    // y of a gain g at 400 px and 18 dB: (0.5 - g/36) x 400. Start at 0 dB (y = 200).
    const Case cases[] {
        { "near +3.1 dB snaps to +3",       165.556f, 0,   3.0f },    // (0.5 - 3.1/36) x 400
        { "near +3.3 dB stays",             163.333f, 0,   3.3f },    // 0.3 from 3: beyond 0.15
        { "+0.3 dB snaps to 0",             196.667f, 0,   0.0f },    // within 0.35 of 0
        { "fine: a quarter of 20 px, no snap", 180.0f, cmd, 0.45f },  // 5 px = 0.45 dB
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setBand (2, { shapeBell, 1000.0f, 0.0f });
        startClean();
        const auto node = graph->nodeCentre (2);
        // The first point, 1 px away, starts the drag and the second sets the result. In the fine
        // case the pointer ends 20 px above the press, and a quarter of that is 5 px or 5/400 x 36
        // = 0.45 dB; at full speed it would be 1.8 dB.
        drag (node, { node.translated (0.0f, 1.0f), juce::Point<float> (node.x, c.targetY) }, c.flags);
        EXPECT_NEAR (band (2, "gain"), c.expectedGain, 0.006f);
        EXPECT_TRUE (balanced());
    }

    // Fine horizontally: 40 px of pointer moves the band 10 px: f = 10^((552.18 + 10) / 960 x L + 1) = 1086.98 Hz.
    setBand (2, { shapeBell, 1000.0f, 0.0f });
    const auto node = graph->nodeCentre (2);
    // Fine mode scales the horizontal movement by the same quarter as the vertical one.
    drag (node, { node.translated (40.0f, 0.0f) }, cmd);
    EXPECT_NEAR (band (2, "freq"), 1086.98f, 0.05f);

    // Releasing the fine key mid-drag continues from where the band is: 10 px fine, then 10 px at full speed.
    setBand (2, { shapeBell, 1000.0f, 0.0f });
    const auto m = juce::ModifierKeys (left | cmd);
    graph->mouseDown (mouseAt (*graph, node, m));
    graph->mouseDrag (mouseAt (*graph, node.translated (20.0f, 0.0f), m, true, node));       // +5 px
    // Only the 5 px since the last event count at full speed, added to the 5 px already gained.
    // Scaling the whole 25 px from the press anew would make the band jump to about 1232 Hz.
    graph->mouseDrag (mouseAt (*graph, node.translated (25.0f, 0.0f), juce::ModifierKeys (left), true, node)); // +5 px
    graph->mouseUp (mouseAt (*graph, node.translated (25.0f, 0.0f), {}, true, node));
    EXPECT_NEAR (band (2, "freq"), 1086.98f, 0.05f);
}

TEST_F (EditingTest, ShiftLocksGainAndAltShiftLocksFrequency)
{
    setBand (2, { shapeBell, 1000.0f, 2.0f });
    auto node = graph->nodeCentre (2);
    // The pointer moves diagonally, so without the lock the gain would drop by 3.6 dB along with
    // the frequency change.
    drag (node, { node.translated (60.0f, 40.0f) }, shift);
    EXPECT_FLOAT_EQ (band (2, "gain"), 2.0f);
    // The full 60 px lead to about 1649 Hz; the loose bound only checks that the frequency is free
    // to move while the gain is locked.
    EXPECT_GT (band (2, "freq"), 1100.0f);

    setBand (2, { shapeBell, 1000.0f, 2.0f });
    node = graph->nodeCentre (2);
    // Alt alone on a node switches the band on press, so this also shows that Alt together with
    // Shift starts a drag instead.
    drag (node, { node.translated (60.0f, 40.0f) }, shift | alt);
    EXPECT_FLOAT_EQ (band (2, "freq"), 1000.0f);
    // 40 px down: 2 - 40/400 x 36 = -1.6 dB.
    EXPECT_NEAR (band (2, "gain"), -1.6f, 0.006f);
    EXPECT_TRUE (balanced());
}

TEST_F (EditingTest, DraggedFrequencyIsLimitedByTheDesignRate)
{
    // A new graph is made for 44.1 kHz, because the upper frequency limit follows the rate: 0.475
    // times the rate, which is below the right end of the axis.
    makeGraph (960, 400, 44100.0);
    setBand (2, { shapeBell, 10000.0f, 0.0f });
    const auto node = graph->nodeCentre (2);
    // 10 kHz sits at about x = 828, so 200 px more go past the right edge at 960 and the limit
    // decides the value.
    drag (node, { node.translated (200.0f, 0.0f) }, shift);
    EXPECT_FLOAT_EQ (band (2, "freq"), 20947.5f);   // 0.475 x 44100

    // The node is looked up again because the band has moved. Its y is still the old one, since
    // Shift kept the gain. The target left of the view runs into the lower limit of 10 Hz.
    drag (graph->nodeCentre (2), { juce::Point<float> (-300.0f, node.y) }, shift);
    EXPECT_FLOAT_EQ (band (2, "freq"), 10.0f);
}

TEST_F (EditingTest, AltClickSwitchesTheBandAndSelectsIt)
{
    setBand (4, { shapeBell, 500.0f });
    startClean();
    const auto node = graph->nodeCentre (4);
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left | alt)));
    graph->mouseUp (mouseAt (*graph, node, juce::ModifierKeys (alt)));
    // The switch happens without any pointer movement, and the Alt press arms no drag, so a later
    // movement cannot shift the band.
    EXPECT_EQ (band (4, "on"), 0.0f);
    EXPECT_EQ (graph->getSelectedBand(), 4);
    EXPECT_EQ (selections, juce::Array<int> ({ 4 }));
    EXPECT_EQ (undoName(), "Toggle band");
    EXPECT_TRUE (balanced());
    EXPECT_EQ (graph->getDragBand(), -1);
}

TEST_F (EditingTest, DoubleClickOnEmptySpaceAddsOneBandWithBalancedGestures)
{
    setBand (0, { shapeBell, 100.0f });
    setBand (1, { shapeBell, 200.0f });
    setBand (5, { shapeBell, 5000.0f });
    // Written while slot 2 is still inactive, to see whether adding a band there keeps what the
    // slot already holds.
    set (makeBandParamId (2, bandDynThresh), -40.0f);
    startClean();

    // At (300, 120): f = 10^(300/960 x L + 1) = 122.07 Hz, g = (0.5 - 120/400) x 36 = +7.2 dB.
    doubleClick ({ 300.0f, 120.0f }, alt);

    EXPECT_EQ (band (2, "active"), 1.0f);   // the lowest free slot, though band 5 is above it
    EXPECT_NEAR (band (2, "freq"), 122.068f, 0.01f);
    EXPECT_NEAR (band (2, "gain"), 7.2f, 0.006f);
    EXPECT_EQ (band (2, "type"), 0.0f);
    EXPECT_NEAR (band (2, "q"), 0.707f, 1e-4);
    EXPECT_EQ (band (2, "dyn"), 1.0f);      // Alt: dynamic
    EXPECT_EQ (band (2, "on"), 1.0f);
    EXPECT_EQ (band (2, "dynThresh"), -40.0f);   // the slot's dynamics settings stay
    EXPECT_EQ (graph->getSelectedBand(), 2);
    // Only the last report is compared; what the clicks before the add may have reported is left
    // open.
    EXPECT_EQ (selections.getLast(), 2);

    // The button is already up: no drag is armed, every gesture has closed.
    EXPECT_TRUE (balanced());
    EXPECT_FALSE (graph->areDragGesturesOpen());
    EXPECT_EQ (graph->getDragBand(), -1);
    // A stray drag event after the release must not move the new band, which is why the frequency
    // is checked again.
    graph->mouseDrag (mouseAt (*graph, { 400.0f, 200.0f }, juce::ModifierKeys (left), true, { 300.0f, 120.0f }));
    EXPECT_NEAR (band (2, "freq"), 122.068f, 0.01f);

    EXPECT_EQ (undoName(), "Add band");
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (band (2, "active"), 0.0f);
    // Adding writes several parameters, but one undo empties the history, so they all belong to a
    // single step.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (EditingTest, DoubleClickWithTheButtonStillDownDragsTheNewBandInsideAddBand)
{
    startClean();
    {
        ScopedButtonHeld held;
        // The double-click callback arrives alone here, without the presses before it, so it has
        // to add the band itself. With the global state showing the button down, it also arms a
        // drag.
        graph->mouseDoubleClick (mouseAt (*graph, { 300.0f, 120.0f }, juce::ModifierKeys (left), false, {}, 2));
    }

    EXPECT_EQ (graph->getDragBand(), 0);
    // The gestures are open before any movement, unlike a drag of an existing node, which opens
    // them on the first real movement.
    EXPECT_TRUE (graph->areDragGesturesOpen());

    // 100 px right of the click: f = 10^(400/960 x L + 1) = 10^2.44880 = 281.06 Hz.
    graph->mouseDrag (mouseAt (*graph, { 400.0f, 120.0f }, juce::ModifierKeys (left), true, { 300.0f, 120.0f }));
    EXPECT_NEAR (band (0, "freq"), 281.06f, 0.05f);
    EXPECT_NEAR (band (0, "gain"), 7.2f, 0.006f);
    graph->mouseUp (mouseAt (*graph, { 400.0f, 120.0f }, {}, true, { 300.0f, 120.0f }));

    EXPECT_TRUE (balanced());
    // The movement after the add does not become a step called Move band; a single undo takes away
    // the band together with its new position.
    EXPECT_EQ (undoName(), "Add band");
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (band (0, "active"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (EditingTest, DoubleClickHeldOnEmptySpaceAddsTheBandAtTheSecondPressAndDragsIt)
{
    // Press (300, 120): f = 10^(300/960 x L + 1) = 122.07 Hz, g = (0.5 - 120/400) x 36 = +7.2 dB.
    // Release (400, 80): f = 10^(400/960 x L + 1) = 281.06 Hz, g = (0.5 - 80/400) x 36 = +10.8 dB
    // (0.2 dB from 11: no snap).
    struct Case
    {
        // The last three values are what band 0 must hold at the end. For the case released in
        // place they are simply the values of the press position.
        const char* name;
        int modifierFlags;
        juce::Point<float> release;
        float freq, gain, dyn;
    };

    const juce::Point<float> press (300.0f, 120.0f);
    const Case cases[] = {
        { "held and moved", 0, { 400.0f, 80.0f }, 281.06f, 10.8f, 0.0f },
        { "held and moved with Alt", alt, { 400.0f, 80.0f }, 281.06f, 10.8f, 1.0f },
        { "released in place", 0, press, 122.068f, 7.2f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Frees slot 0 for this case, since the new band is expected in the lowest free slot each
        // time.
        deactivateAll();
        setBand (4, { shapeBell, 8000.0f });
        // Another band is selected beforehand, so the selection has to move to the new one for the
        // check below to pass.
        graph->setSelectedBand (4);
        startClean();

        const auto down = juce::ModifierKeys (c.modifierFlags | left);
        const auto up = juce::ModifierKeys (c.modifierFlags);
        graph->mouseDown (mouseAt (*graph, press, down));
        graph->mouseUp (mouseAt (*graph, press, up));
        // The first click of the pair must not add anything; otherwise an ordinary click on empty
        // space would leave a band behind.
        EXPECT_EQ (band (0, "active"), 0.0f);

        // The second press adds the band where it is, selected and held.
        graph->mouseDown (mouseAt (*graph, press, down, false, {}, 2));
        EXPECT_EQ (band (0, "active"), 1.0f);
        EXPECT_NEAR (band (0, "freq"), 122.068f, 0.01f);
        EXPECT_NEAR (band (0, "gain"), 7.2f, 0.006f);
        EXPECT_EQ (graph->getSelectedBand(), 0);
        EXPECT_EQ (graph->getDragBand(), 0);

        if (c.release != press)
        {
            graph->mouseDrag (mouseAt (*graph, { 350.0f, 100.0f }, down, true, press, 2));
            graph->mouseDrag (mouseAt (*graph, c.release, down, true, press, 2));
            // Only frequency and gain stay open during the movement; the gestures for the other
            // values written by the add have already closed.
            EXPECT_EQ (recorder.openGestures(), 2);
        }

        graph->mouseUp (mouseAt (*graph, c.release, up, c.release != press, press, 2));
        // As the framework sends it after the second release: over the new node now.
        graph->mouseDoubleClick (mouseAt (*graph, c.release, down, c.release != press, press, 2));

        EXPECT_NEAR (band (0, "freq"), c.freq, 0.05f);
        EXPECT_NEAR (band (0, "gain"), c.gain, 0.006f);
        EXPECT_EQ (band (0, "dyn"), c.dyn);
        EXPECT_EQ (band (1, "active"), 0.0f);    // no second band
        // The callback now lands on a node, where a double click normally opens the value bubble.
        // The bubble is created on demand, so a null pointer counts as not shown.
        EXPECT_TRUE (graph->getValueBubble() == nullptr || ! graph->getValueBubble()->isVisible());
        EXPECT_EQ (graph->getDragBand(), -1);
        EXPECT_TRUE (balanced());

        // The add and the drag are one step.
        EXPECT_EQ (undoName(), "Add band");
        EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ("Add band"));
        ASSERT_TRUE (undoStep (processor.undoManager));
        EXPECT_EQ (band (0, "active"), 0.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());
        // The undo must take back only the new band and leave the one that was there before.
        EXPECT_EQ (band (4, "active"), 1.0f);
    }
}

TEST_F (EditingTest, ArrowKeysAndGainWheelDuringADragOfTheBandOpenNoSecondGesture)
{
    setBand (3, { shapeBell, 1000.0f, 0.0f });
    graph->setSelectedBand (3);
    startClean();

    const auto node = graph->nodeCentre (3);
    const auto m = juce::ModifierKeys (left);
    graph->mouseDown (mouseAt (*graph, node, m));
    // 40 px up are 40/400 x 36 = +3.6 dB, which is 0.4 from 4 and so does not snap.
    graph->mouseDrag (mouseAt (*graph, node.translated (0.0f, -40.0f), m, true, node));
    const auto gainWhileHeld = band (3, "gain");

    // The keys are reported as used although they change nothing: the drag already holds the gain
    // and frequency gestures of this band, and a second begin inside them would count as a nesting
    // error.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    wheel (node.translated (0.0f, -40.0f), 0.1f, juce::ModifierKeys::commandModifier, 5000);
    EXPECT_EQ (band (3, "gain"), gainWhileHeld);
    EXPECT_EQ (recorder.nestingErrors, 0);

    graph->mouseUp (mouseAt (*graph, node.translated (0.0f, -40.0f), {}, true, node));
    EXPECT_TRUE (balanced());
    EXPECT_EQ (undoName(), "Move band");

    // Released, the keys nudge again.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    // 3.6 + 0.5 = 4.1 dB: the nudge starts from where the drag left the band and adds its step
    // without snapping.
    EXPECT_FLOAT_EQ (band (3, "gain"), gainWhileHeld + 0.5f);
    EXPECT_EQ (undoName(), "Nudge band");
    EXPECT_TRUE (balanced());
}

TEST_F (EditingTest, NothingIsAddedWhenEveryBandIsActive)
{
    // The frequencies lie close together near the left edge, which keeps (700, 50) clear of nodes,
    // so the double click really lands on empty space.
    for (int b = 0; b < numBands; ++b)
        setBand (b, { shapeBell, 20.0f + (float) b });
    startClean();

    // addBand returns the slot it used, or -1 when none is free. A failed add must leave no
    // gesture and no undo step behind.
    EXPECT_EQ (graph->addBand ({ 700.0f, 50.0f }, false), -1);
    doubleClick ({ 700.0f, 50.0f });
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (processor.undoManager.canUndo());

    const MenuContents menu (graph->buildBandMenu (graph->makeBandMenuContext (-1, { 700.0f, 50.0f })));
    ASSERT_TRUE (menu.has (EqCurve::addBandHereId));
    // The entry stays in the menu but greyed out, so the menu keeps its layout when all slots are
    // taken.
    EXPECT_FALSE (menu.items.at (EqCurve::addBandHereId).isEnabled);
}

TEST_F (EditingTest, RemovingSelectsTheNearestBandBelowFirst)
{
    for (int b : { 2, 5, 9 })
        setBand (b, { shapeBell, 100.0f * (float) (b + 1) });

    graph->setSelectedBand (5);
    startClean();

    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (band (5, "active"), 0.0f);
    EXPECT_EQ (removals, juce::Array<int> ({ 5 }));
    // Band 2 was the last one below, so removing it next leaves only band 9 above to select.
    EXPECT_EQ (graph->getSelectedBand(), 2);   // 3 below before 4 above
    EXPECT_EQ (undoName(), "Remove band");

    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (graph->getSelectedBand(), 9);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (graph->getSelectedBand(), -1);
    // With nothing selected, the key is reported as unused, which lets a parent component handle
    // it.
    EXPECT_FALSE (key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (balanced());

    // Each removal is its own step.
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (band (9, "active"), 1.0f);
    // Undo works backwards from the latest removal: band 9 returns while band 2, removed before
    // it, stays away.
    EXPECT_EQ (band (2, "active"), 0.0f);
}

TEST_F (EditingTest, ArrowKeysNudgeBySteppedAmounts)
{
    struct Case { int keyCode; int flags; const char* param; float expected; };

    // Bell at 1 kHz, 0 dB: up 0.5 dB, Cmd 3 dB, Shift 0.1 dB (Shift wins over Cmd);
    // right x 1.0059, Cmd x 1.0595, Shift x 1.0005; left divides.
    const Case cases[] {
        { juce::KeyPress::upKey,    0,           "gain", 0.5f },
        { juce::KeyPress::upKey,    cmd,         "gain", 3.0f },
        { juce::KeyPress::upKey,    shift,       "gain", 0.1f },
        { juce::KeyPress::upKey,    shift | cmd, "gain", 0.1f },
        { juce::KeyPress::downKey,  0,           "gain", -0.5f },
        { juce::KeyPress::rightKey, 0,           "freq", 1005.9f },
        { juce::KeyPress::rightKey, cmd,         "freq", 1059.5f },
        { juce::KeyPress::rightKey, shift,       "freq", 1000.5f },
        { juce::KeyPress::leftKey,  0,           "freq", 1000.0f / 1.0059f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " " + juce::String (c.flags));
        // Each case starts again from the same band, because nudges are relative and would
        // otherwise add up.
        setBand (3, { shapeBell, 1000.0f, 0.0f });
        graph->setSelectedBand (3);
        startClean();
        EXPECT_TRUE (key (c.keyCode, c.flags));
        // One tolerance serves both units. It is small enough to tell the Shift step of 0.5 Hz
        // from the plain step of 5.9 Hz.
        EXPECT_NEAR (band (3, c.param), c.expected, 0.006f);
        EXPECT_EQ (undoName(), "Nudge band");
        EXPECT_TRUE (balanced());
    }

    // The design rate limits the frequency: x 1.0595 from 20900 Hz at 44.1 kHz stops at 20947.5.
    makeGraph (960, 400, 44100.0);
    setBand (3, { shapeBell, 20900.0f, 0.0f });
    graph->setSelectedBand (3);
    // Unlimited, the step would give 20900 x 1.0595 = 22143.6 Hz.
    key (juce::KeyPress::rightKey, cmd);
    EXPECT_FLOAT_EQ (band (3, "freq"), 20947.5f);

    // Without an active selection the arrows change nothing.
    graph->setSelectedBand (-1);
    startClean();
    // The arrow still counts as used with no selection, unlike the delete key, which is passed on.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (EditingTest, TabCyclesActiveBandsAndEscapeClearsTheSelection)
{
    for (int b : { 2, 5, 9 })
        setBand (b, { shapeBell, 100.0f * (float) (b + 1) });

    // Without a selection Tab takes the second active band, Shift+Tab the last.
    EXPECT_TRUE (key (juce::KeyPress::tabKey));
    // With nothing selected, Tab acts as if the first active band, 2, were the current one and
    // moves on to 5; Shift+Tab from the same state wraps round to 9, as checked further down.
    EXPECT_EQ (graph->getSelectedBand(), 5);
    EXPECT_TRUE (key (juce::KeyPress::tabKey));
    EXPECT_EQ (graph->getSelectedBand(), 9);
    EXPECT_TRUE (key (juce::KeyPress::tabKey));
    // Past the last active band the cycle wraps to the first, and Shift+Tab wraps back the other
    // way.
    EXPECT_EQ (graph->getSelectedBand(), 2);
    EXPECT_TRUE (key (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (graph->getSelectedBand(), 9);
    EXPECT_EQ (selections, juce::Array<int> ({ 5, 9, 2, 9 }));

    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (graph->getSelectedBand(), -1);
    // Escape is used only while there is a selection to clear, so a second press can reach a
    // parent, for instance to close a window.
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
    EXPECT_TRUE (key (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (graph->getSelectedBand(), 9);

    EXPECT_FALSE (key ('q'));
}

TEST_F (EditingTest, WheelRunsAreOneStepEachAndTargetTheRightValue)
{
    setBand (1, { shapeBell, 200.0f, 0.3f });
    setBand (3, { shapeBell, 3000.0f, 0.0f, 0.707f });
    graph->setSelectedBand (3);
    startClean();

    // Cmd + wheel over band 1 (not selected): gain to the next whole dB, 0.3 -> 1.
    wheel (graph->nodeCentre (1), 0.1f, cmd, 1000);
    // The wheel goes to the next whole decibel instead of adding one, which would give 1.3. The
    // band under the pointer is the target, and it is changed without becoming selected.
    EXPECT_FLOAT_EQ (band (1, "gain"), 1.0f);
    EXPECT_EQ (graph->getSelectedBand(), 3);

    // A burst of Q steps over empty space moves the selected band along 1.12^k:
    // 0.707 = 1.12^-3.06 -> 1.12^-3 = 0.7118 -> 1.12^-2 = 0.7972 -> 1.12^-1 = 0.8929.
    const juce::Point<float> empty (100.0f, 50.0f);
    // The three notches are 50 ms apart and share one gesture. Multiplying 0.707 by 1.12 three
    // times without first moving onto the grid would end at 0.993 instead of 0.893.
    wheel (empty, 0.1f, 0, 1100);
    wheel (empty, 0.1f, 0, 1150);
    wheel (empty, 0.1f, 0, 1200);
    EXPECT_NEAR (band (3, "q"), 0.89286f, 1e-4);
    // The gain run ended when the target changed.
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::begin, makeBandParamId (1, bandGain)), 1);
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::end, makeBandParamId (1, bandGain)), 1);
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::begin, makeBandParamId (3, bandQ)), 1);

    // Gain right after Q: a separate step.
    wheel (empty, 0.1f, cmd, 1300);
    EXPECT_FLOAT_EQ (band (3, "gain"), 1.0f);
    // Closes the gain run that is still open, so the test need not wait for the pause that would
    // end it.
    graph->cancelInteraction();
    EXPECT_TRUE (balanced());

    // Three runs left three steps, undone in reverse: gain of band 3, its Q, then the gain of band
    // 1. The last two checks read the history between the undos to see that none were joined.
    EXPECT_EQ (undoName(), "Change gain");
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Change Q");
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_NEAR (band (3, "q"), 0.707f, 1e-4);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Change gain");   // band 1's run

    // Alt + wheel: the dynamic range, only for a band whose dynamics are on.
    startClean();
    wheel (graph->nodeCentre (3), 0.1f, alt, 2000);
    EXPECT_TRUE (recorder.events.empty());
    set (makeBandParamId (3, bandDyn), 1.0f);
    // Switching the dynamics on is itself a parameter write, so the history and the events are
    // cleared again before the wheel is tested.
    startClean();
    wheel (graph->nodeCentre (3), -0.1f, alt, 2100);
    EXPECT_FLOAT_EQ (band (3, "dynRange"), -1.0f);
    graph->cancelInteraction();
    EXPECT_EQ (undoName(), "Change dynamic range");

    // Nothing selected and nothing under the pointer: nothing happens.
    graph->setSelectedBand (-1);
    startClean();
    // With no band under the pointer the wheel falls back to the selected band, and here there is
    // none.
    wheel (empty, 0.1f, 0, 3000);
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (EditingTest, WheelRunEndsOnItsOwnAfterAPause)
{
    setBand (3, { shapeBell, 3000.0f });
    startClean();
    wheel (graph->nodeCentre (3), 0.1f, 0, 1000);
    EXPECT_EQ (recorder.openGestures(), 1);
    // Nothing cancels the run here. The message loop has to run for real until the run closes
    // itself, because the made-up event times do not let any time pass; after 3 seconds the test
    // gives up.
    EXPECT_TRUE (quarl::test::pumpUntil ([this] { return balanced(); }, 3000));
    EXPECT_EQ (undoName(), "Change Q");
}

TEST_F (EditingTest, UndoDuringAWheelRunOrADragEndsItFirst)
{
    setBand (3, { shapeBell, 3000.0f, 0.0f, 0.707f });
    startClean();

    const auto node = graph->nodeCentre (3);
    // The two notches take Q from 0.707 to 0.7118 and on to 0.7972, inside one gesture that is
    // still open when the undo key arrives.
    wheel (node, 0.1f, 0, 1000);
    wheel (node, 0.1f, 0, 1050);
    EXPECT_EQ (recorder.openGestures(), 1);

    EXPECT_TRUE (key ('Z', cmd));
    EXPECT_TRUE (balanced());
    // The run has to be closed before the undo. Both notches then go back together, and the empty
    // history shows that they were one step.
    EXPECT_NEAR (band (3, "q"), 0.707f, 1e-4);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Redo brings the run back as one step.
    EXPECT_TRUE (key ('Z', cmd | shift));
    EXPECT_NEAR (band (3, "q"), 0.79719f, 1e-4);
    EXPECT_TRUE (key ('Y', cmd));   // nothing more to redo: still used

    // A drag in progress: the undo ends its gestures and takes back what it moved.
    startClean();
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseDrag (mouseAt (*graph, node.translated (30.0f, 0.0f), juce::ModifierKeys (left), true, node));
    EXPECT_EQ (recorder.openGestures(), 2);
    // The lower-case code is used this time, so both spellings of the key are covered.
    EXPECT_TRUE (key ('z', cmd));
    EXPECT_TRUE (balanced());
    EXPECT_EQ (graph->getDragBand(), -1);
    EXPECT_NEAR (band (3, "freq"), 3000.0f, 0.1f);

    // The rest of that drag writes nothing.
    recorder.clear();
    // The button is still down as far as these events tell, but the undo has ended the drag, so
    // the rest of the movement is ignored until a new press.
    graph->mouseDrag (mouseAt (*graph, node.translated (60.0f, 0.0f), juce::ModifierKeys (left), true, node));
    graph->mouseUp (mouseAt (*graph, node.translated (60.0f, 0.0f), {}, true, node));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (EditingTest, GesturesCloseWhenTheDraggedBandIsRemovedOrTheGraphGoes)
{
    setBand (3, { shapeBell, 3000.0f });
    auto node = graph->nodeCentre (3);
    startClean();

    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseDrag (mouseAt (*graph, node.translated (30.0f, 0.0f), juce::ModifierKeys (left), true, node));
    EXPECT_EQ (recorder.openGestures(), 2);
    // The drag has to end its own gestures here: once the band is gone, no node is left whose
    // release could close them.
    graph->removeBand (3);
    EXPECT_TRUE (balanced());
    EXPECT_EQ (graph->getDragBand(), -1);

    // A resize cancels a drag.
    setBand (3, { shapeBell, 3000.0f });
    node = graph->nodeCentre (3);
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseDrag (mouseAt (*graph, node.translated (30.0f, 0.0f), juce::ModifierKeys (left), true, node));
    // Node positions depend on the size, so after a resize the press point no longer matches the
    // node and the drag is given up.
    graph->setSize (900, 400);
    EXPECT_TRUE (balanced());

    // Destroyed mid-drag and mid-wheel run.
    graph->setSize (960, 400);
    // Looked up again because the width went from 900 back to 960 and the node moved with it.
    node = graph->nodeCentre (3);
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left)));
    graph->mouseDrag (mouseAt (*graph, node.translated (30.0f, 0.0f), juce::ModifierKeys (left), true, node));
    // The processor and the recorder outlive the graph. A gesture left open by the destroyed graph
    // would stay open for the host, since nothing else could end it.
    graph.reset();
    EXPECT_TRUE (balanced());

    // Bands live in the processor's parameters, so the new graph shows band 3 without another
    // setBand.
    makeGraph (960, 400, 48000.0);
    wheel (graph->nodeCentre (3), 0.1f, 0, 1000);
    EXPECT_EQ (recorder.openGestures(), 1);
    graph.reset();
    EXPECT_TRUE (balanced());
}

//==============================================================================
TEST_F (EditingTest, BandMenuOffersWhatTheShapeAllows)
{
    // The flags tell whether the menu offers slopes, which only the two pass shapes have, and
    // whether dynamics can be switched, which only the bell and the shelves allow.
    struct Case { int shape; bool slope; bool dynamic; };
    const Case cases[] { { shapeBell, false, true }, { shapeLowShelf, false, true }, { shapeHighShelf, false, true },
                         { shapeNotch, false, false }, { shapeHighPass, true, false }, { shapeLowPass, true, false } };

    setBand (0, { shapeBell, 100.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (shapeChoices()[c.shape]);
        setBand (4, { c.shape, 1000.0f, 0.0f, 0.707f, 3, placeMid, true });
        // Set to external, so that item 501 must be ticked and 500 must not.
        set (makeBandParamId (4, bandDynSource), 1.0f);
        const MenuContents menu (graph->buildBandMenu (graph->makeBandMenuContext (4, graph->nodeCentre (4))));

        // The header counts active bands: slot 4 is the second active one after slot 0, hence Band
        // 2.
        EXPECT_EQ (menu.headers, juce::StringArray ("Band 2"));
        EXPECT_EQ (menu.subMenus.count ("Shape"), 1u);
        EXPECT_EQ (menu.subMenus.count ("Slope"), c.slope ? 1u : 0u);
        EXPECT_EQ (menu.subMenus.count ("Stereo placement"), 1u);
        ASSERT_EQ (menu.subMenus.count ("Dynamic source"), 1u);   // the processor has a side-chain bus
        // The submenu is greyed out for shapes without dynamics but not left out, while the slope
        // submenu disappears altogether.
        EXPECT_EQ (menu.subMenus.at ("Dynamic source").isEnabled, c.dynamic);

        for (int i = 0; i < 6; ++i)
        {
            // Item ids are a base plus the choice index: 100 for shapes, 200 for slopes, 300 for
            // placements. The presence check must stop the test, because at() throws when the id
            // is missing.
            ASSERT_TRUE (menu.has (100 + i));
            EXPECT_EQ (menu.items.at (100 + i).text, shapeChoices()[i]);
            EXPECT_EQ (menu.items.at (100 + i).isTicked, i == c.shape);
        }

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (menu.has (200 + i), c.slope);
            ASSERT_TRUE (menu.has (300 + i));
            EXPECT_EQ (menu.items.at (300 + i).text, channelChoices()[i]);
            EXPECT_EQ (menu.items.at (300 + i).isTicked, i == placeMid);
        }

        if (c.slope)
        {
            // The band was set up with slope index 3, so 200 + 3 is the ticked item.
            EXPECT_EQ (menu.items.at (203).text, "72 dB/oct");
            EXPECT_TRUE (menu.items.at (203).isTicked);
            EXPECT_FALSE (menu.items.at (202).isTicked);
        }

        EXPECT_EQ (menu.items.at (401).text, "Dynamic");
        EXPECT_EQ (menu.items.at (401).isEnabled, c.dynamic);
        // The tick shows the stored setting even where the item is disabled, so a notch keeps its
        // dynamic flag visible.
        EXPECT_TRUE (menu.items.at (401).isTicked);
        EXPECT_EQ (menu.items.at (500).text, "Internal");
        EXPECT_FALSE (menu.items.at (500).isTicked);
        EXPECT_EQ (menu.items.at (501).text, "External sidechain");
        EXPECT_TRUE (menu.items.at (501).isTicked);
        EXPECT_EQ (menu.items.at (400).text, "Bypass band");
        EXPECT_EQ (menu.items.at (403).text, "Reset band");
        EXPECT_EQ (menu.items.at (402).text, juce::String::fromUTF8 (u8"Remove band   ⌫"));
        // Item 404 adds a band and belongs to the menu for empty space, not to the menu of a band.
        EXPECT_FALSE (menu.has (404));
    }

    set (makeBandParamId (4, bandOn), 0.0f);
    const MenuContents offMenu (graph->buildBandMenu (graph->makeBandMenuContext (4, {})));
    EXPECT_EQ (offMenu.items.at (400).text, "Enable band");
}

TEST_F (EditingTest, MenuUndoItemsNameTheLastStep)
{
    setBand (2, { shapeBell, 1000.0f });
    startClean();

    MenuContents empty (graph->buildBandMenu (graph->makeBandMenuContext (-1, { 10.0f, 10.0f })));
    EXPECT_TRUE (empty.items.at (404).isEnabled);
    EXPECT_EQ (empty.items.at (404).text, "Add band here");
    // Right after startClean there is nothing to undo or redo, so both items are disabled and
    // their text names no step.
    EXPECT_FALSE (empty.items.at (405).isEnabled);
    EXPECT_FALSE (empty.items.at (406).isEnabled);
    EXPECT_EQ (empty.items.at (405).text, juce::String::fromUTF8 (u8"Undo    ⌘Z"));

    const auto node = graph->nodeCentre (2);
    drag (node, { node.translated (20.0f, 20.0f) });
    // The menu reads the undo history, so the move has to be recorded there before the menu is
    // built.
    quarl::test::flushParameterWrites (processor.apvts);

    MenuContents afterMove (graph->buildBandMenu (graph->makeBandMenuContext (2, node)));
    EXPECT_TRUE (afterMove.items.at (405).isEnabled);
    EXPECT_EQ (afterMove.items.at (405).text, juce::String::fromUTF8 (u8"Undo Move band   ⌘Z"));

    // The undo goes through the menu result handler, the way a chosen item would, and the step
    // then moves from the undo item to the redo item.
    graph->handleBandMenuResult (EqCurve::undoId, graph->makeBandMenuContext (2, node));
    EXPECT_FLOAT_EQ (band (2, "freq"), 1000.0f);
    MenuContents afterUndo (graph->buildBandMenu (graph->makeBandMenuContext (2, node)));
    EXPECT_EQ (afterUndo.items.at (406).text, juce::String::fromUTF8 (u8"Redo Move band   ⇧⌘Z"));
    EXPECT_TRUE (afterUndo.items.at (406).isEnabled);

    graph->handleBandMenuResult (EqCurve::redoId, graph->makeBandMenuContext (2, node));
    EXPECT_GT (band (2, "freq"), 1000.0f);
}

TEST_F (EditingTest, EachMenuResultIsOneNamedStep)
{
    // The name serves both as the trace text and as the expected undo name. The check gets the
    // fixture as an argument, so the table entries need no captures.
    struct Case
    {
        const char* name;
        int id;
        std::function<void (EditingTest&)> check;
    };

    const Case cases[] {
        { "Change shape", 104, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "type"), 4.0f); } },
        { "Change slope", 202, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "slope"), 2.0f); } },
        { "Change placement", 303, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "channel"), 3.0f); } },
        { "Toggle band", 400, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "on"), 0.0f); } },
        { "Toggle dynamic", 401, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "dyn"), 0.0f); } },
        { "Remove band", 402, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "active"), 0.0f);
                                                    EXPECT_EQ (t.removals, juce::Array<int> ({ 3 })); } },
        { "Reset band", 403, [] (EditingTest& t)
            {
                EXPECT_EQ (t.band (3, "gain"), 0.0f);
                EXPECT_NEAR (t.band (3, "q"), 0.707f, 1e-4);
                EXPECT_EQ (t.band (3, "channel"), 0.0f);
                EXPECT_EQ (t.band (3, "dyn"), 0.0f);
                EXPECT_EQ (t.band (3, "dynSource"), 0.0f);
                EXPECT_EQ (t.band (3, "on"), 1.0f);
                // Shape, frequency and slope stay.
                EXPECT_EQ (t.band (3, "type"), 1.0f);
                EXPECT_FLOAT_EQ (t.band (3, "freq"), 700.0f);
                EXPECT_EQ (t.band (3, "slope"), 1.0f);
            } },
        { "Add band", 404, [] (EditingTest& t) { EXPECT_EQ (t.band (0, "active"), 1.0f);
                                                 // f (300 px) = 122.07 Hz
                                                 EXPECT_NEAR (t.band (0, "freq"), 122.068f, 0.01f); } },
        { "Change dynamic source", 500, [] (EditingTest& t) { EXPECT_EQ (t.band (3, "dynSource"), 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        deactivateAll();
        // The starting values differ from what the items write, for example dynamic source 1 for
        // item 500, which sets 0. If they were equal, the item would have nothing visible to
        // change.
        setBand (3, { shapeLowShelf, 700.0f, 5.0f, 2.0f, 1, placeSide, true, true });
        set (makeBandParamId (3, bandDynSource), 1.0f);
        graph->setSelectedBand (3);
        startClean();

        // Item 404 needs a context for empty space, hence band -1. It takes its frequency from x =
        // 300, and slot 0 is the lowest free one, as band 3 is the only active band.
        graph->handleBandMenuResult (c.id, graph->makeBandMenuContext (c.id == 404 ? -1 : 3, { 300.0f, 100.0f }));
        c.check (*this);
        EXPECT_EQ (undoName(), c.name);
        EXPECT_TRUE (balanced());

        // One undo takes the whole item back.
        ASSERT_TRUE (undoStep (processor.undoManager));
        // This matters most for Reset band, which writes several parameters yet must be undone in
        // one go.
        EXPECT_FALSE (processor.undoManager.canUndo());
    }
}

TEST_F (EditingTest, MenuForABandThatWentAwayDoesNothingToTheBandThatTookItsSlot)
{
    setBand (0, { shapeBell, 100.0f });
    setBand (1, { shapeBell, 1000.0f, 3.0f });
    const auto context = graph->makeBandMenuContext (1, graph->nodeCentre (1));

    // While the menu is open, band 1 is removed and a new band takes its slot.
    graph->removeBand (1);
    // Band 0 is still active, so slot 1 is the lowest free one and the new band ends up where the
    // removed one was.
    EXPECT_EQ (graph->addBand ({ 800.0f, 200.0f }, false), 1);
    startClean();

    // The context was made for the removed band. Comparing slot numbers alone would not be enough,
    // since slot 1 is active again but holds another band.
    for (int id : { 104, 202, 303, 400, 401, 402, 403, 500, 501 })
        graph->handleBandMenuResult (id, context);

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (band (1, "type"), 0.0f);
    EXPECT_EQ (band (1, "active"), 1.0f);

    // The same when the band only went away.
    const auto second = graph->makeBandMenuContext (0, graph->nodeCentre (0));
    // Here the band is switched off through its parameter instead of removeBand, so the check must
    // also notice changes that do not come from the graph.
    set (makeBandParamId (0, ::bandActive), 0.0f);
    recorder.clear();
    graph->handleBandMenuResult (104, second);
    EXPECT_TRUE (recorder.events.empty());

    // The graph-wide items still act.
    set (makeBandParamId (0, ::bandActive), 1.0f);
    const auto third = graph->makeBandMenuContext (0, {});
    graph->removeBand (0);
    // Undo does not depend on a band, so it works although band 0 of this context is gone, and it
    // brings that band back.
    graph->handleBandMenuResult (EqCurve::undoId, third);
    EXPECT_EQ (band (0, "active"), 1.0f);

    // A band changed while the menu was open (but not removed) is still that band.
    const auto fourth = graph->makeBandMenuContext (0, {});
    set (makeBandParamId (0, bandGain), 6.0f);
    // Called directly so that the graph takes in the changed gain now. That update must not make
    // the open menu's context outdated, as the band itself is the same.
    graph->timerCallback();
    graph->handleBandMenuResult (105, fourth);
    EXPECT_EQ (band (0, "type"), 5.0f);
}

//==============================================================================
TEST_F (EditingTest, DoubleClickOnANodeOpensTheValueBubbleBesideIt)
{
    setBand (2, { shapeBell, 1000.0f, 6.0f });
    graph->setSelectedBand (-1);
    startClean();

    // Node at (552.18, 133.33). The bubble goes right of it: x = 552.18 + 16 = 568.18 (568.18 + 208
    // fits before 960 - 4); above it: 133.33 - 136 - 12 < 4, so held at y = 4.
    const auto node = graph->nodeCentre (2);
    doubleClick (node);

    auto* bubble = graph->getValueBubble();
    // The test cannot go on without the bubble, since every later check uses this pointer.
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getParentComponent(), graph.get());
    EXPECT_EQ (bubble->getBand(), 2);
    // The node is at y = (0.5 - 6/36) x 400 = 133.33, and 133.33 - 136 - 12 is negative, so the
    // lower bound of 4 applies; x drops its fraction from 568.18 to 568.
    EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (568, 4, 208, 136));
    EXPECT_EQ (graph->getDragBand(), -1);
    EXPECT_TRUE (recorder.events.empty());

    // A press in the graph closes it and does nothing else, even on a node.
    const int selectedBefore = graph->getSelectedBand();
    // Alt on a node would normally switch the band. The empty event list below shows that this
    // press was spent on closing the bubble alone.
    graph->mouseDown (mouseAt (*graph, node, juce::ModifierKeys (left | alt)));
    graph->mouseUp (mouseAt (*graph, node, {}));
    EXPECT_FALSE (bubble->isVisible());
    EXPECT_EQ (graph->getSelectedBand(), selectedBefore);
    EXPECT_TRUE (recorder.events.empty());

    // Escape to the graph closes it before it clears the selection.
    graph->openValueBubble (2);
    graph->setSelectedBand (2);
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (bubble->isVisible());
    // The first Escape stops at the bubble; it takes a second one to clear the selection.
    EXPECT_EQ (graph->getSelectedBand(), 2);

    // A resize closes it too; reopening reuses the same bubble.
    graph->openValueBubble (2);
    graph->setSize (950, 400);
    EXPECT_FALSE (bubble->isVisible());
    graph->openValueBubble (2);
    // The same pointer comes back, so the bubble is hidden and shown again rather than rebuilt,
    // and the pointer taken above stays valid.
    EXPECT_EQ (graph->getValueBubble(), bubble);

    // Typed values land as one named step.
    bubble->getField (BandValueBubble::freqField).editor.setText ("A4");
    // The frequency field also understands note names: A4 is 440 Hz. Both fields are filled before
    // applying, so two changed parameters have to end up in one step.
    bubble->getField (BandValueBubble::gainField).editor.setText ("-3");
    bubble->applyTypedValues();
    EXPECT_NEAR (band (2, "freq"), 440.0f, 0.01f);
    EXPECT_FLOAT_EQ (band (2, "gain"), -3.0f);
    EXPECT_EQ (undoName(), "Edit band values");
    EXPECT_TRUE (balanced());

    // An inactive band gets no bubble.
    set (makeBandParamId (2, ::bandActive), 0.0f);
    graph->openValueBubble (2);
    EXPECT_FALSE (bubble->isVisible());
}

TEST_F (EditingTest, TwoQuickEditsUndoOneAtATime)
{
    setBand (3, { shapeBell, 1000.0f, 0.0f });
    graph->setSelectedBand (3);
    startClean();

    // No time passes between the edits: the parameter state has recorded neither when the second begins.
    key (juce::KeyPress::upKey);
    graph->toggleBand (3);
    // The first and third edits have the same step name, with a toggle between them, so steps that
    // were wrongly joined would show up in the values checked after each undo.
    key (juce::KeyPress::rightKey, cmd);

    EXPECT_EQ (undoName(), "Nudge band");
    // Unlike the key helper, this press also carries its text character, as a real key event can.
    ASSERT_TRUE (graph->keyPressed (juce::KeyPress ('z', juce::ModifierKeys (cmd), 'z')));
    EXPECT_NEAR (band (3, "freq"), 1000.0f, 0.01f);
    // Only the frequency nudge has been taken back; the band is still off and the toggle is next
    // in line.
    EXPECT_EQ (band (3, "on"), 0.0f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Toggle band");

    graph->undoLastStep();
    EXPECT_EQ (band (3, "on"), 1.0f);
    // The toggle is undone on its own while the earlier gain nudge of 0.5 dB stays until the third
    // undo.
    EXPECT_FLOAT_EQ (band (3, "gain"), 0.5f);

    graph->undoLastStep();
    EXPECT_FLOAT_EQ (band (3, "gain"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_TRUE (balanced());
}
