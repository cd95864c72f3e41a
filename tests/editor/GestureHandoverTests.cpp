/*
 * Plays pairs of edits on one processor through the graph, the band panel and the toolbar, and
 * checks what the host and the undo history see when one control takes a parameter over from
 * another. A Rig brings an editor into a known state and feeds mouse and key input straight to its
 * components. Each Scenario names a first edit that leaves a run open, a second edit of the same
 * parameter and the undo steps expected. The second test covers the opposite case, in which edits
 * of other parameters must not close the run.
 */
#include "EditorTestSupport.h"
#include "graph/PanelTestSupport.h"

#include "graph/BandValueBubble.h"
#include "graph/UndoSteps.h"

#include <functional>

using namespace quarl::test;
using Kind = HostGestureRecorder::Kind;

namespace
{
    // An index counted from 0, like the loop over numBands in the Rig, so this is the second band.
    constexpr int band1 = 1;

    // On the graph the modifier picks the parameter a wheel move changes: with none it is Q, with
    // cmd it is gain.
    const juce::ModifierKeys none, left { juce::ModifierKeys::leftButtonModifier },
                             cmd { juce::ModifierKeys::commandModifier };

    // The whole editor on one processor, band 1 alone (a bell at 1 kHz, 0 dB, Q 0.707), selected
    // in the graph and bound to the band panel; a recording host; no undo history.
    struct Rig
    {
        PendraAudioProcessor& processor;
        // Must stay declared before graph, panel and toolbar. Members are initialised in
        // declaration order, and those three take references out of the editor, which are valid
        // only as long as it lives.
        std::unique_ptr<PendraAudioProcessorEditor> editor;
        pendra::ui::EqCurve& graph = editor->getGraph();
        pendra::ui::ControlBar& panel = editor->getBandPanel();
        pendra::ui::Toolbar& toolbar = editor->getToolbar();
        HostGestureRecorder host { processor };
        // A made-up clock for the input events. nextTime moves it on by 50 ms per event, so event
        // times always grow and do not depend on how fast the test runs.
        juce::int64 timeMs = 10'000'000;

        Rig (PendraAudioProcessor& p, std::unique_ptr<PendraAudioProcessorEditor> e)
            : processor (p), editor (std::move (e))
        {
            // Clears the active flag of every band. Only band1 gets it back, as the last of its
            // writes, when its values are in place.
            for (int b = 0; b < numBands; ++b)
                set (makeBandParamId (b, bandActive), 0.0f);

            set (makeBandParamId (band1, bandType), (float) shapeBell);
            set (makeBandParamId (band1, bandFreq), 1000.0f);
            set (makeBandParamId (band1, bandGain), 0.0f);
            set (makeBandParamId (band1, bandQ), 0.707f);
            set (makeBandParamId (band1, bandOn), 1.0f);
            set (makeBandParamId (band1, bandActive), 1.0f);
            graph.setSelectedBand (band1);
            panel.setBand (band1);
            // Pending parameter writes have to reach the state before the history is cleared.
            // Otherwise the setup itself would turn up later as an undo step. The recorder is
            // cleared last for the same reason.
            quarl::test::flushParameterWrites (processor.apvts);
            processor.undoManager.clearUndoHistory();
            host.clear();
        }

        void set (const juce::String& id, float plain)
        {
            // The id must name an existing parameter. setValueNotifyingHost takes a value from 0
            // to 1, so the plain value in dB or Hz is converted first.
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        float value (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        juce::StringArray undoNames()
        {
            // Edits reach the undo manager only when the parameter writes are flushed, so without
            // this the latest step could be absent from the names.
            quarl::test::flushParameterWrites (processor.apvts);
            return processor.undoManager.getUndoDescriptions();
        }

        juce::int64 nextTime() { return timeMs += 50; }

        // Inputs, each as the component receives it.
        void wheel (juce::Component& c, juce::Point<float> at, int notches, juce::ModifierKeys mods = none)
        {
            // Each notch is an event of its own with a later time, so several notches form a run
            // as they would from a real wheel.
            for (int i = 0; i < notches; ++i)
                c.mouseWheelMove (mouseAt (c, at, mods, at, 1, juce::Time (nextTime())), wheelNotch (0.1f));
        }

        void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
        {
            // Press, half way, full way, release. Every event carries the press position as well,
            // because a drag is measured from there.
            c.mouseDown (mouseAt (c, from, left, from, 1, juce::Time (nextTime())));
            c.mouseDrag (mouseAt (c, from + (to - from) * 0.5f, left, from, 1, juce::Time (nextTime())));
            c.mouseDrag (mouseAt (c, to, left, from, 1, juce::Time (nextTime())));
            c.mouseUp (mouseAt (c, to, left, from, 1, juce::Time (nextTime())));
        }

        // Asked anew for each use, so the position follows the band: after a gain change the node
        // is found at its new height.
        juce::Point<float> node() const { return graph.nodeCentre (band1); }
        static juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

        void readoutWheel (pendra::ui::ValueControl& c, int notches) { wheel (c.label, centreOf (c.label), notches); }
        void knobWheel (pendra::ui::ValueControl& c, int notches)    { wheel (c.knob, centreOf (c.knob), notches); }
        void graphWheel (int notches, juce::ModifierKeys mods)       { wheel (graph, node(), notches, mods); }
        // Moves 60 px right and 40 px up, which changes frequency and gain together. So it can
        // take over a run on either parameter.
        void nodeDrag()                                              { drag (graph, node(), node() + juce::Point<float> (60.0f, -40.0f)); }
        void knobDrag (pendra::ui::ValueControl& c)                  { drag (c.knob, centreOf (c.knob), centreOf (c.knob) - juce::Point<float> (0.0f, 30.0f)); }
        void readoutDrag (pendra::ui::ValueControl& c)               { drag (c.label, centreOf (c.label), centreOf (c.label) - juce::Point<float> (0.0f, 24.0f)); }

        void keySteps (juce::Component& c, int steps)
        {
            // Calls the component directly, so the key needs neither a window nor the keyboard
            // focus.
            for (int i = 0; i < steps; ++i)
                c.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        }

        void typeInBubble (int field, const juce::String& text)
        {
            // The bubble has to be open before its pointer is fetched. The text is set without
            // notification, so the value changes only when applyTypedValues commits it.
            graph.openValueBubble (band1);
            auto* bubble = graph.getValueBubble();
            bubble->getField (field).editor.setText (text, false);
            bubble->applyTypedValues();
        }
    };

    // One takeover. The watched parameter must change in both edits, and its gesture must begin
    // and end exactly twice.
    struct Scenario
    {
        const char* name;
        std::function<void (Rig&)> first, second;   // the first leaves a run open
        juce::String watched;                       // the parameter the second edit also writes
        std::vector<const char*> steps;             // undo step names, the latest first
        std::function<void (Rig&)> checkValues;
    };

    struct GestureHandoverTest : public EditorTest {};
}

TEST_F (GestureHandoverTest, AControlTakingOverAParameterEndsTheRunHoldingItFirst)
{
    const auto gain = makeBandParamId (band1, bandGain);
    const auto freq = makeBandParamId (band1, bandFreq);
    const auto q = makeBandParamId (band1, bandQ);

    // A nullptr at the end of a row means that only a change of the value is checked, not the
    // value reached, as for drags whose result depends on the component's size.
    const Scenario scenarios[] = {
        { "gain readout wheel run, then a node drag",
          [] (Rig& r) { r.readoutWheel (r.panel.gainControl, 3); },
          [] (Rig& r) { r.nodeDrag(); },
          gain, { "Move band", "Change gain" }, nullptr },
        { "gain readout wheel run, then Cmd-wheel on the node",
          [] (Rig& r) { r.readoutWheel (r.panel.gainControl, 3); },
          [] (Rig& r) { r.graphWheel (1, cmd); },
          gain, { "Change gain", "Change gain" },
          [gain] (Rig& r) { EXPECT_FLOAT_EQ (r.value (gain), 4.0f); } },   // 3 dB, then one more whole dB
        { "graph Q wheel run, then a Q knob drag",
          [] (Rig& r) { r.graphWheel (1, none); },
          [] (Rig& r) { r.knobDrag (r.panel.widthControl); },
          q, { "Change Q", "Change Q" }, nullptr },
        { "graph Q wheel run, then a Q readout wheel run",
          [] (Rig& r) { r.graphWheel (1, none); },
          [] (Rig& r) { r.readoutWheel (r.panel.widthControl, 1); },
          q, { "Change Q", "Change Q" }, nullptr },
        { "gain knob key run, then Cmd-wheel on the node",
          [] (Rig& r) { r.keySteps (r.panel.gainControl.knob, 2); },
          [] (Rig& r) { r.graphWheel (1, cmd); },
          gain, { "Change gain", "Change gain" }, nullptr },
        { "graph gain wheel run, then an arrow-key nudge",
          [] (Rig& r) { r.graphWheel (2, cmd); },
          [] (Rig& r) { r.keySteps (r.graph, 1); },
          gain, { "Nudge band", "Change gain" },
          [gain] (Rig& r) { EXPECT_FLOAT_EQ (r.value (gain), 2.5f); } },   // 2 dB, then a 0.5 dB nudge
        { "graph gain wheel run, then a gain readout drag",
          [] (Rig& r) { r.graphWheel (2, cmd); },
          [] (Rig& r) { r.readoutDrag (r.panel.gainControl); },
          gain, { "Change gain", "Change gain" }, nullptr },
        { "gain readout wheel run, then Reset band from the node's menu",
          [] (Rig& r) { r.readoutWheel (r.panel.gainControl, 3); },
          [] (Rig& r) { r.graph.handleBandMenuResult (pendra::ui::EqCurve::resetBandId, r.graph.makeBandMenuContext (band1, r.node())); },
          gain, { "Reset band", "Change gain" },
          [gain] (Rig& r) { EXPECT_FLOAT_EQ (r.value (gain), 0.0f); } },
        { "gain knob wheel run, then a gain typed in the value bubble",
          [] (Rig& r) { r.knobWheel (r.panel.gainControl, 2); },
          [] (Rig& r) { r.typeInBubble (pendra::ui::BandValueBubble::gainField, "6"); },
          gain, { "Edit band values", "Change gain" },
          [gain] (Rig& r) { EXPECT_FLOAT_EQ (r.value (gain), 6.0f); } },
        { "gain knob wheel run, then a gain readout drag",
          [] (Rig& r) { r.knobWheel (r.panel.gainControl, 2); },
          [] (Rig& r) { r.readoutDrag (r.panel.gainControl); },
          gain, { "Change gain", "Change gain" }, nullptr },
        { "frequency readout key run, then a node drag",
          [] (Rig& r) { r.keySteps (r.panel.freqControl.label, 2); },
          [] (Rig& r) { r.nodeDrag(); },
          freq, { "Move band", "Change frequency" }, nullptr },
        { "output wheel, then an output drag",
          [] (Rig& r) { r.wheel (r.toolbar.outputSlider, Rig::centreOf (r.toolbar.outputSlider), 1); },
          [] (Rig& r) { r.drag (r.toolbar.outputSlider, Rig::centreOf (r.toolbar.outputSlider),
                                Rig::centreOf (r.toolbar.outputSlider) + juce::Point<float> (40.0f, 0.0f)); },
          "output", { "Change output", "Change output" }, nullptr },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        // A processor for each row, so that no value or undo step carries over. It is declared
        // before the rig and therefore outlives the editor made from it.
        PendraAudioProcessor scenarioProcessor;
        Rig rig (scenarioProcessor, makeEditor (scenarioProcessor));
        const auto& watched = s.watched;
        const auto atStart = rig.value (watched);

        s.first (rig);
        const auto afterFirst = rig.value (watched);
        // Guards the row itself: a first edit that did nothing would leave no run to take over.
        EXPECT_NE (afterFirst, atStart);

        // No messages are pumped between the two edits. A run closes on its own after a while, and
        // then there would be nothing left to hand over.
        s.second (rig);
        EXPECT_NE (rig.value (watched), afterFirst);

        // Never two gestures open on one parameter; every run closes on its own.
        EXPECT_EQ (rig.host.nestingErrors, 0);
        // Wheel and key runs have no release event that ends them, so their end is waited for.
        EXPECT_TRUE (pumpUntil ([&rig] { return rig.host.openGestures() == 0; }, 3000));
        EXPECT_TRUE (rig.host.balanced());
        EXPECT_EQ (rig.host.count (Kind::begin, watched), 2);
        EXPECT_EQ (rig.host.count (Kind::end, watched), 2);

        juce::StringArray expectedSteps;
        for (auto* name : s.steps)
            expectedSteps.add (name);

        EXPECT_EQ (rig.undoNames(), expectedSteps);

        if (s.checkValues != nullptr)
            s.checkValues (rig);

        // One undo takes back the second edit alone.
        ASSERT_TRUE (pendra::ui::undoStep (scenarioProcessor.undoManager));
        // In the row with Cmd-wheel after three readout notches, for example, the undo goes from 4
        // dB back to 3 dB and not to 0.
        EXPECT_FLOAT_EQ (rig.value (watched), afterFirst);
        // Destroys the editor while the recorder and the processor still exist. The rig's
        // references into the editor must not be used after this.
        rig.editor.reset();
    }
}

TEST_F (GestureHandoverTest, GesturesOnOtherParametersLeaveARunOpen)
{
    Rig rig (processor, makeEditor());
    const auto gain = makeBandParamId (band1, bandGain);

    rig.readoutWheel (rig.panel.gainControl, 2);
    rig.toolbar.bypassChip.setToggleState (true, juce::sendNotification);   // what a click does
    rig.graphWheel (1, none);                                                 // Q of the same band

    // Checked before any messages are pumped, so the run cannot have ended by itself yet.
    EXPECT_TRUE (rig.panel.gainControl.label.isStepRunOpen());
    rig.readoutWheel (rig.panel.gainControl, 1);
    EXPECT_FLOAT_EQ (rig.value (gain), 3.0f);
    // One begin covers both wheel moves, two notches and then one more. The last notch joined the
    // run that had stayed open through the bypass and Q edits.
    EXPECT_EQ (rig.host.count (Kind::begin, gain), 1);
    EXPECT_EQ (rig.host.nestingErrors, 0);
    EXPECT_TRUE (pumpUntil ([&rig] { return rig.host.openGestures() == 0; }, 3000));
    EXPECT_TRUE (rig.host.balanced());
}
