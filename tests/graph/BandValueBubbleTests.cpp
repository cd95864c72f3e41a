/*
 * Checks the small editing bubble of a band: where it is placed, what its three rows show, when
 * typed text becomes parameter writes, and how it paints. Most tests build a BubbleRig, open the
 * bubble on band 4, put text into a field, then apply it directly or through a key. Results are
 * read back through the raw parameter table, the gesture recorder and the undo manager. Parameter
 * changes reach the undo manager only when the state is flushed, so tests that look at undo flush
 * first and clear the history left by their own setup. The focus test needs a display and is
 * skipped without one.
 */
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "framework/GlassTestImages.h"
#include "graph/WindowTestSupport.h"

#include "engine/PluginProcessor.h"
#include "graph/BandValueBubble.h"
#include "graph/RawParameterTable.h"
#include "graph/ThemePalette.h"
#include "graph/UndoSteps.h"

#include <gtest/gtest.h>

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    using Recorder = HostGestureRecorder;

    // A processor, the editor's table and a bubble on it; band 4 is an active bell.
    struct BubbleRig
    {
        // The member initialisers have run before this body, so processor, table and bubble exist
        // and band is already 4 when the parameters are set.
        BubbleRig()
        {
            // Exactly two bands are on. Band 1 lies below band 4, which makes band 4 the second
            // active band; the title and dot colour in the paint test depend on that.
            for (int b = 0; b < numBands; ++b)
                set (b, "active", b == 1 || b == 4 ? 1.0f : 0.0f);

            set (band, "type", (float) shapeBell);
            set (band, "freq", 400.0f);   // 400 Hz survives the normalised round trip exactly
            set (band, "gain", -3.5f);
            set (band, "q", 0.707f);
            set (band, "slope", 2.0f);

            // The writes above are still waiting to be copied into the state's tree. Flushing
            // first turns them into undo actions that the next line can discard; clearing without
            // the flush would let them turn up later as an undo step of the test.
            quarl::test::flushParameterWrites (processor.apvts);
            processor.undoManager.clearUndoHistory();
        }

        juce::RangedAudioParameter& parameter (int b, const char* key)
        {
            return *processor.apvts.getParameter (makeBandParamId (b, juce::String (key)));
        }

        // Takes the value in the parameter's own units (Hz, dB, choice index) and normalises it,
        // because setValueNotifyingHost expects 0 to 1. The round trip can shift a value slightly,
        // which is why some tests compare with a tolerance.
        void set (int b, const char* key, float value)
        {
            auto& p = parameter (b, key);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        // The default node and area are those of the "free space" placement case, so neither a
        // flip nor a clamp is involved.
        void open (int b = 4) { bubble.openForBand (b, { 500.0f, 200.0f }, { 0.0f, 0.0f, 960.0f, 400.0f }); }

        // Replaces the text without sending a change message and leaves textAtOpen alone, so the
        // bubble can still tell what the field held when it opened.
        void type (int field, const juce::String& text) { bubble.getField (field).editor.setText (text, false); }

        // The state copies parameter changes to its tree on a timer, and only then does the undo
        // manager see them. Without the flush this could answer false although a write had been
        // made.
        bool undoable()
        {
            quarl::test::flushParameterWrites (processor.apvts);
            return processor.undoManager.canUndo();
        }

        // Declaration order matters: the table is built from the processor's state, and the bubble
        // takes references and pointers to the processor's members and the table. They must be
        // constructed before the bubble and outlive it.
        PendraAudioProcessor processor;
        RawParameterTable table = makeRawParameterTable (processor.apvts);
        BandValueBubble bubble { processor.apvts, &table, &processor.undoManager };
        int band = 4;
    };

    // A graph-sized window holding the bubble and one other focusable field.
    struct BubbleWindow : TestWindow
    {
        explicit BubbleWindow (BandValueBubble& bubble) : TestWindow ({ 50, 50, 960, 400 })
        {
            addAndMakeVisible (other);
            other.setBounds (10, 300, 100, 30);
            // Added without being made visible, so that openForBand is what shows the bubble. The
            // window does not own it; the rig does.
            addChildComponent (bubble);
            pumpMessages (50);
        }

        juce::TextEditor other;
    };
}

//==============================================================================
TEST (BandValueBubble, PlacementBesideTheNodeWithFlipsAndClamps)
{
    // The cases follow one rule for the 208 x 136 bubble. It goes 16 to the right of the node and
    // 12 above it, flips to the left side if its right edge would pass the area's right edge less
    // 4, and is then held 4 inside the area on both axes.
    struct Case { const char* what; juce::Point<float> node; juce::Rectangle<float> area; juce::Point<int> expected; };

    const Case cases[] {
        // x = 500 + 16 = 516 (516 + 208 = 724 <= 956); y = 200 - 136 - 12 = 52.
        { "free space",        { 500, 200 },     { 0, 0, 960, 400 },   { 516, 52 } },
        // x = 916 overflows (1124 > 956): left of the node, 900 - 208 - 16 = 676.
        { "near the right",    { 900, 200 },     { 0, 0, 960, 400 },   { 676, 52 } },
        // y = 60 - 148 = -88 is above the area: held at 0 + 4.
        { "near the top",      { 300, 60 },      { 0, 0, 960, 400 },   { 316, 4 } },
        { "near the left",     { 2, 200 },       { 0, 0, 960, 400 },   { 18, 52 } },
        // Offset area (10, 20) - (310, 170): y = 17 < 24 -> 24; x = 28 stays.
        { "offset area",       { 12, 165 },      { 10, 20, 300, 150 }, { 28, 24 } },
        // Flipped to -74 on a narrow area: held at 0 + 4; y = 152 fits under 400 - 140 = 260.
        { "flip past the left", { 150, 300 },    { 0, 0, 300, 400 },   { 4, 152 } },
        // Node below a short area: y = 272 held at 200 - 136 - 4 = 60.
        { "below a short area", { 400, 420 },    { 0, 0, 960, 200 },   { 416, 60 } },
        // Node right of the area: flipped to 476, held at 400 - 208 - 4 = 188.
        { "right of the area", { 700, 200 },     { 0, 0, 400, 400 },   { 188, 52 } },
        // Rounded to the nearest pixel: 116.4 -> 116, 52.6 -> 53.
        { "fractional node",   { 100.4f, 200.6f }, { 0, 0, 960, 400 }, { 116, 53 } },
    };

    BubbleRig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The calculation is checked alone first, then through openForBand, which must apply the
        // same position along with the fixed size. The bubble is not closed between cases, so
        // opening must also move one that is already visible.
        EXPECT_EQ (BandValueBubble::placementFor (c.node, c.area), c.expected);

        rig.bubble.openForBand (4, c.node, c.area);
        EXPECT_EQ (rig.bubble.getBounds(), juce::Rectangle<int> (c.expected.x, c.expected.y, 208, 136));
        EXPECT_TRUE (rig.bubble.isVisible());
    }
}

TEST (BandValueBubble, OpeningFillsTheRowsForTheShape)
{
    BubbleRig rig;

    rig.open();
    EXPECT_EQ (rig.bubble.getBand(), 4);
    EXPECT_EQ (rig.bubble.getShapeAtOpen(), (int) shapeBell);

    // Each unit has its own precision: three decimals for Hz, one for dB and two for Q, so the
    // stored 0.707 is shown as 0.71. The field therefore holds less than the parameter does, and
    // textAtOpen keeps that exact text for the comparison on Return.
    const char* bellCaptions[] { "FREQ", "GAIN", "Q" };
    const char* bellTexts[] { "400.000", "-3.5", "0.71" };
    const char* bellKeys[] { "freq", "gain", "q" };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& field = rig.bubble.getField (i);
        EXPECT_EQ (field.caption.getText(), bellCaptions[i]);
        EXPECT_EQ (field.editor.getText(), bellTexts[i]);
        EXPECT_STREQ (field.parameterKey, bellKeys[i]);
        EXPECT_EQ (field.textAtOpen, bellTexts[i]);
    }

    // Pass shapes show the slope (index 2 -> 48 dB/oct) instead of Q.
    for (auto shape : { shapeHighPass, shapeLowPass })
    {
        SCOPED_TRACE ((int) shape);
        // The bubble is still open from the previous pass. Calling open again has to rebuild the
        // third row for the new shape: caption, text and parameter key together, since a leftover
        // "q" key would send a slope to the wrong parameter.
        rig.set (4, "type", (float) shape);
        rig.open();
        EXPECT_EQ (rig.bubble.getField (2).caption.getText(), "SLOPE");
        EXPECT_EQ (rig.bubble.getField (2).editor.getText(), "48");
        EXPECT_STREQ (rig.bubble.getField (2).parameterKey, "slope");
    }

    // Kilohertz from 1000 Hz up (8000.0005 Hz after the round trip).
    rig.set (4, "freq", 8000.0f);
    rig.open();
    EXPECT_EQ (rig.bubble.getField (0).editor.getText(), "8.000k");

    // No field takes more than 32 characters.
    auto& editor = rig.bubble.getField (0).editor;
    // The whole text is selected first so that the insertion replaces it, and the 32 characters
    // counted afterwards come from the 40 inserted ones alone. insertTextAtCaret passes through
    // the editor's input filter, which setText does not.
    editor.setHighlightedRegion ({ 0, editor.getTotalNumChars() });
    editor.insertTextAtCaret (juce::String::repeatedString ("1", 40));
    EXPECT_EQ (editor.getTotalNumChars(), 32);
}

// Rounding -0.04 to one decimal would naturally give "-0.0"; the field must offer "0.0" instead.
// Parsing that text back gives 0, which differs from the stored -0.04, so opening and pressing
// Return must not be taken as an edit.
TEST (BandValueBubble, GainThatReadsAsZeroIsOfferedAsZeroAndReturnKeepsIt)
{
    // -0.05 is stored as the float -0.0500000007, beyond the half-way point.
    struct Case { float gain; juce::String text; };
    const Case cases[] { { -0.04f, "0.0" }, { -0.05f, "-0.1" }, { -0.06f, "-0.1" }, { 0.0f, "0.0" }, { 0.04f, "0.0" } };

    BubbleRig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        rig.set (4, "gain", c.gain);
        quarl::test::flushParameterWrites (rig.processor.apvts);
        rig.processor.undoManager.clearUndoHistory();
        // Read back after the round trip through the normalised value, so the later exact
        // comparison detects even a tiny rewrite of the parameter.
        const auto stored = rig.table.band (4, bandGain);

        rig.open();
        EXPECT_EQ (rig.bubble.getField (BandValueBubble::gainField).editor.getText(), c.text);

        // The zeroed text is what the field opened with, so Return writes nothing.
        rig.bubble.applyTypedValues();
        EXPECT_FALSE (rig.bubble.isVisible());
        EXPECT_EQ (rig.table.band (4, bandGain), stored);
        EXPECT_FALSE (rig.undoable());
    }
}

// One rig serves the whole list, which works because no case may change a parameter. The last two
// checks confirm that frequency and gain still hold their starting values after the full run.
TEST (BandValueBubble, UnchangedFieldsWriteNothing)
{
    BubbleRig rig;
    int closes = 0;
    rig.bubble.onClose = [&] { ++closes; };
    // Created after the rig, so the rig's own setup writes are not among the recorded events.
    Recorder recorder (rig.processor);

    struct Case { const char* what; int field; const char* text; };
    // The cases cover three reasons for not writing: the text is untouched, it differs from the
    // opening text but means the stored value ("0.4k" against "400.000", both 400 Hz), or it is
    // refused. In each of them the bubble still closes, and onClose is called exactly once.
    const Case cases[] {
        { "nothing typed",                   -1, "" },
        { "same frequency in another form",   0, "400" },
        { "same frequency in kilohertz",      0, "0.4k" },
        { "same frequency with a unit",       0, " 400 Hz " },
        { "same gain with its unit",          1, "-3.5 dB" },
        { "refused frequency text",           0, "abc" },
        { "refused comma decimal",            1, "1,5" },
        { "refused Q of zero",                2, "0" },
        { "empty text",                       2, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        closes = 0;
        recorder.clear();
        rig.open();

        if (c.field >= 0)
            rig.type (c.field, c.text);

        rig.bubble.applyTypedValues();

        EXPECT_TRUE (recorder.events.empty());
        EXPECT_FALSE (rig.undoable());
        EXPECT_FALSE (rig.bubble.isVisible());
        EXPECT_EQ (closes, 1);
    }

    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 400.0f);
    EXPECT_FLOAT_EQ (rig.table.band (4, bandGain), -3.5f);
}

TEST (BandValueBubble, TypedValuesAreParsedClampedAndWrittenInsideGestures)
{
    // The expected value is in the parameter's units after clamping, so "40k" ends at 30000 and
    // "3" at 10. For the slope it is the choice index rather than dB/oct: 30 is 6 away from 24 and
    // 18 away from 48, so it becomes index 1.
    struct Case { const char* what; int shape; int field; const char* text; const char* key; float expected; };

    const Case cases[] {
        { "note name",             shapeBell,     0, "A4",     "freq",  440.0f },
        { "kilohertz",             shapeBell,     0, "2.5k",   "freq",  2500.0f },
        { "above the range",       shapeBell,     0, "40k",    "freq",  30000.0f },
        { "below the range",       shapeBell,     0, "3",      "freq",  10.0f },
        { "gain with unit",        shapeBell,     1, "+4.5 DB", "gain", 4.5f },
        { "Q",                     shapeBell,     2, "2.5",    "q",     2.5f },
        { "slope between two",     shapeHighPass, 2, "30",     "slope", 1.0f },   // 24 dB/oct
        { "slope with unit",       shapeLowPass,  2, "96 dB/oct", "slope", 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BubbleRig rig;
        rig.set (4, "type", (float) c.shape);
        // Changing the type is setup, not part of the edit. It is flushed and removed from the
        // history here, and the recorder starts after it, so that only the bubble's write is
        // counted.
        quarl::test::flushParameterWrites (rig.processor.apvts);
        rig.processor.undoManager.clearUndoHistory();

        Recorder recorder (rig.processor);
        rig.open();
        rig.type (c.field, c.text);
        rig.bubble.applyTypedValues();

        const auto id = makeBandParamId (4, juce::String (c.key));
        EXPECT_NEAR (rig.parameter (4, c.key).convertFrom0to1 (rig.parameter (4, c.key).getValue()), c.expected, 0.02f);
        // Just the edited parameter may be touched, inside one begin and one end. The other two
        // fields keep their opening text and must not produce a gesture.
        EXPECT_EQ (recorder.writtenIds(), juce::StringArray (id));
        EXPECT_EQ (recorder.count (Recorder::Kind::begin, id), 1);
        EXPECT_EQ (recorder.count (Recorder::Kind::end, id), 1);
        EXPECT_TRUE (recorder.balanced());

        ASSERT_TRUE (rig.undoable());
        EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "Edit band values");
        EXPECT_FALSE (rig.bubble.isVisible());
    }
}

// Checks that the accepted fields share one named undo step, that a refused field leaves its
// parameter alone, and that the step neither swallows the edit before it nor loses its writes to
// the one after it.
TEST (BandValueBubble, SeveralFieldsFormOneUndoStep)
{
    BubbleRig rig;

    // An earlier edit of its own, which must stay when the bubble's step is undone.
    beginUndoStep (rig.processor.undoManager, "Move band");
    writeAsEditor (rig.parameter (1, "gain"), 2.0f);

    Recorder recorder (rig.processor);
    rig.open();
    rig.type (0, "250");
    rig.type (1, "6");
    rig.type (2, "nonsense");   // refused: does not stop the other fields
    rig.bubble.applyTypedValues();

    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 250.0f);
    EXPECT_FLOAT_EQ (rig.table.band (4, bandGain), 6.0f);
    EXPECT_NEAR (rig.table.band (4, bandQ), 0.707f, 1e-4f);
    EXPECT_EQ (recorder.writtenIds(), juce::StringArray (makeBandParamId (4, "freq"), makeBandParamId (4, "gain")));
    EXPECT_TRUE (recorder.balanced());

    // The next gesture opens its own unnamed step (as a knob's attachment does) before the
    // state's timer has run: the bubble's writes must already be in its own step.
    rig.processor.undoManager.beginNewTransaction();
    quarl::test::flushParameterWrites (rig.processor.apvts);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "Edit band values");

    // One undo must bring back both frequency and gain, while band 1 keeps the 2 dB of the earlier
    // step, which then becomes the next one to undo.
    ASSERT_TRUE (undoStep (rig.processor.undoManager));
    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 400.0f);
    EXPECT_FLOAT_EQ (rig.table.band (4, bandGain), -3.5f);
    EXPECT_FLOAT_EQ (rig.table.band (1, bandGain), 2.0f);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "Move band");

    ASSERT_TRUE (redoStep (rig.processor.undoManager));
    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 250.0f);
    EXPECT_FLOAT_EQ (rig.table.band (4, bandGain), 6.0f);
}

// The values were typed for a band as it was at opening. If it has since been switched off or
// given another shape, Return must close the bubble and drop them, even for frequency, which a
// notch or a pass filter has as well.
TEST (BandValueBubble, BandRemovedOrReshapedMeanwhileTakesNothing)
{
    struct Case { const char* what; const char* key; float value; };
    const Case cases[] {
        { "band removed",            "active", 0.0f },
        { "shape changed to notch",  "type", (float) shapeNotch },
        { "shape changed to a pass", "type", (float) shapeHighPass },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BubbleRig rig;
        rig.open();
        rig.type (0, "250");
        rig.type (1, "6");

        // The change comes from outside while the bubble is open. Flushing and clearing afterwards
        // keeps it out of the history, so a step found later could only come from the bubble.
        rig.set (4, c.key, c.value);
        quarl::test::flushParameterWrites (rig.processor.apvts);
        rig.processor.undoManager.clearUndoHistory();

        Recorder recorder (rig.processor);
        rig.bubble.applyTypedValues();

        EXPECT_TRUE (recorder.events.empty());
        EXPECT_FALSE (rig.undoable());
        EXPECT_FALSE (rig.bubble.isVisible());
        EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 400.0f);
    }
}

TEST (BandValueBubble, MissingParameterSkipsOnlyItsField)
{
    // A state holding band 4's active, type, freq and gain but no q.
    struct PartialProcessor : juce::AudioProcessor
    {
        PartialProcessor() : state (*this, &undoManager, "PARAMETERS", makeLayout()) {}

        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { makeBandParamId (4, bandActive), 1 }, "Active", true));
            // The default index 0 is the bell shape, so the third row is Q, the very parameter
            // this layout leaves out.
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { makeBandParamId (4, bandType), 1 }, "Type", shapeChoices(), 0));
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { makeBandParamId (4, bandFreq), 1 }, "Freq",
                                                                     juce::NormalisableRange<float> (10.0f, 30000.0f), 400.0f));
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { makeBandParamId (4, bandGain), 1 }, "Gain",
                                                                     juce::NormalisableRange<float> (-30.0f, 30.0f), 0.0f));
            return layout;
        }

        const juce::String getName() const override { return "partial"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        // Must stay above state, whose constructor is given its address. Members are destroyed in
        // reverse order, so the undo manager also outlives the state that uses it.
        juce::UndoManager undoManager;
        juce::AudioProcessorValueTreeState state;
    };

    PartialProcessor processor;
    const auto table = makeRawParameterTable (processor.state);
    // Confirms the precondition: the table marks the absent parameter with a null pointer instead
    // of leaving out the band.
    ASSERT_EQ (table.bands[4][bandQ], nullptr);

    BandValueBubble bubble (processor.state, &table, &processor.undoManager);
    bubble.openForBand (4, { 500.0f, 200.0f }, { 0.0f, 0.0f, 960.0f, 400.0f });
    EXPECT_EQ (bubble.getField (2).editor.getText(), "0.00");   // a missing pointer reads 0

    Recorder recorder (processor);
    bubble.getField (0).editor.setText ("2k", false);
    // "3" is a valid Q and differs from the "0.00" shown, so only the missing parameter can stop
    // this write. The frequency typed beside it must still get through.
    bubble.getField (2).editor.setText ("3", false);
    bubble.applyTypedValues();

    EXPECT_FLOAT_EQ (table.band (4, bandFreq), 2000.0f);
    EXPECT_EQ (recorder.writtenIds(), juce::StringArray (makeBandParamId (4, bandFreq)));
    EXPECT_TRUE (recorder.balanced());
    EXPECT_FALSE (bubble.isVisible());
}

// Calls keyPressed on the bubble directly, so it needs neither focus nor a window. The return
// value matters: true consumes the key, false leaves it to other components.
TEST (BandValueBubble, KeysOfTheBubble)
{
    BubbleRig rig;
    int closes = 0;
    rig.bubble.onClose = [&] { ++closes; };

    // Escape closes without writing, also when already hidden.
    rig.open();
    rig.type (0, "250");
    EXPECT_TRUE (rig.bubble.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.bubble.isVisible());
    // The hidden bubble still consumes Escape but must not report a second close, so the counter
    // stays at 1.
    EXPECT_TRUE (rig.bubble.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 400.0f);

    // Return applies.
    rig.open();
    rig.type (0, "250");
    EXPECT_TRUE (rig.bubble.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FLOAT_EQ (rig.table.band (4, bandFreq), 250.0f);
    EXPECT_EQ (closes, 2);

    // Keys other than Return and Escape, here a letter and an arrow, are passed on.
    EXPECT_FALSE (rig.bubble.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (rig.bubble.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}

// Sends keys through a real window, so the route from the focused text editor to the bubble is
// tested as well, along with the focus moves that a direct keyPressed call cannot show.
TEST (BandValueBubble, RealKeysTabReturnEscapeAndFocusLoss)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto failures = runFocusScenario ([] (ScenarioChecks& checks)
    {
        BubbleRig rig;
        BubbleWindow window (rig.bubble);
        // Passing false asks whether the editor itself has the focus, not one of its children.
        auto focused = [&] (int i) { return rig.bubble.getField (i).editor.hasKeyboardFocus (false); };
        auto& gain = rig.bubble.getField (1).editor;
        const juce::KeyPress tab (juce::KeyPress::tabKey), shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

        rig.open();
        checks.check (focused (0), "FREQ focused at opening");
        checks.check (rig.bubble.getField (0).editor.getHighlightedText() == "400.000", "whole text selected on focus");

        // Tab is not taken by the fields; it reaches the bubble and cycles with wrap-around.
        window.press (tab);      checks.check (focused (1), "Tab from FREQ to GAIN");
        window.press (tab);      checks.check (focused (2), "Tab from GAIN to the third field");
        window.press (tab);      checks.check (focused (0), "Tab wraps to FREQ");
        window.press (shiftTab); checks.check (focused (2), "Shift+Tab from FREQ to the third field");
        window.press (shiftTab); checks.check (focused (1), "Shift+Tab back to GAIN");

        // Typing replaces the selected text; focus moving away writes nothing and keeps the bubble.
        window.press (juce::KeyPress ('6', {}, '6'));
        checks.check (gain.getText() == "6", "typed text replaces the selection");
        window.other.grabKeyboardFocus();
        pumpMessages (30);
        checks.check (rig.bubble.isVisible(), "focus loss keeps the bubble open");
        checks.check (rig.table.band (4, bandGain) == -3.5f, "focus loss writes nothing");

        // Return in a field applies and closes.
        gain.grabKeyboardFocus();
        window.press (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for the close instead of testing it at once, which allows for a Return that the
        // editor hands on through the message queue.
        checks.check (pumpUntil ([&] { return ! rig.bubble.isVisible(); }, 1000), "Return closes");
        checks.check (rig.table.band (4, bandGain) == 6.0f, "Return writes the typed gain");

        // Escape in a field closes without writing.
        rig.open();
        rig.type (0, "250");
        window.press (juce::KeyPress (juce::KeyPress::escapeKey));
        checks.check (pumpUntil ([&] { return ! rig.bubble.isVisible(); }, 1000), "Escape closes");
        checks.check (rig.table.band (4, bandFreq) == 400.0f, "Escape writes nothing");
    });

    EXPECT_TRUE (failures.empty()) << describe (failures);
}

TEST (BandValueBubble, RowLayout)
{
    BubbleRig rig;
    auto& bubble = rig.bubble;

    // 208 x 136: inner width 184, captions 48, gap 6, editors 130 at x 66; rows of 28 at 30, 62, 94.
    bubble.setSize (208, 136);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (bubble.getField (i).caption.getBounds(), juce::Rectangle<int> (12, 30 + 32 * i, 48, 28));
        EXPECT_EQ (bubble.getField (i).editor.getBounds(), juce::Rectangle<int> (66, 30 + 32 * i, 130, 28));
    }

    // 100 x 60: inner 76 -> editors 22 wide; height 40 - title 20 leaves one row of 20, then nothing.
    bubble.setSize (100, 60);
    EXPECT_EQ (bubble.getField (0).editor.getBounds(), juce::Rectangle<int> (66, 30, 22, 20));
    EXPECT_EQ (bubble.getField (1).caption.getBounds(), juce::Rectangle<int> (12, 50, 48, 0));
    EXPECT_EQ (bubble.getField (2).editor.getBounds(), juce::Rectangle<int> (66, 50, 22, 0));

    // Too small for anything.
    bubble.setSize (20, 20);
    // With margins of 12 and 10 on each side, a 20 x 20 bubble has no inner area left: 20 - 24 is
    // below zero and 20 - 20 is zero, so both sizes end at 0.
    EXPECT_EQ (bubble.getField (0).editor.getBounds(), juce::Rectangle<int> (12, 10, 0, 0));
}

TEST (BandValueBubble, PanelDotAndTitle)
{
    BubbleRig rig;
    rig.open();   // band 4 with band 1 active below it: ordinal 1, "BAND 2" in the second colour

    const juce::Colour black (0xff000000);
    // Calls paint alone, which draws the panel without its child fields. That is why pixel (104,
    // 120), inside the third editor's rectangle, can be used below to read the plain panel fill.
    auto image = renderImage (208, 136, black, [&] (juce::Graphics& g) { rig.bubble.paint (g); });

    // Dot (10, 8 + 5, 6, 6): centre (13, 16).
    EXPECT_LE (channelDifference (image.getPixelAt (13, 16), juce::Colour (0xFFF0883C)), 2);
    // Panel fill: surface at alpha 245 over black.
    const auto fill = black.overlaidWith (ThemePalette::surface.withAlpha ((juce::uint8) 245));
    EXPECT_LE (channelDifference (image.getPixelAt (104, 120), fill), 2);
    // Rounded corners leave the very corner pixel nearly untouched.
    EXPECT_LE (channelDifference (image.getPixelAt (0, 0), black), 8);
    // Title text in the band strip (21, 8, 177, 16).
    EXPECT_GT (countPixelsDifferentFrom (image, { 21, 8, 60, 16 }, fill, 60), 15);

    // The whole bubble with its fields, for a look.
    juce::Component holder;
    holder.setSize (260, 180);
    holder.addAndMakeVisible (rig.bubble);
    rig.bubble.setTopLeftPosition (20, 20);
    // Unlike the paint call above, a component snapshot includes the child fields. At scale 2 the
    // saved image is 416 x 272 pixels, and nothing is asserted about it.
    saveTestImage (rig.bubble.createComponentSnapshot (rig.bubble.getLocalBounds(), true, 2.0f), "band_value_bubble.png");
}
