/*
 * Drives the band panel's readouts and knobs with synthesised mouse, wheel and key events, and
 * checks what reaches the parameters, the host gestures and the undo history. The path is the same
 * in most tests: set a start value, clear the history, act on a control, then compare value, text
 * and undo names. A readout can be changed by typing, dragging, stepping or resetting, and these
 * ways share its state, so several tests check that starting one closes or discards another.
 * Clearing the history after the setup matters, as the setup's own writes would otherwise be
 * counted as edits. The formatters and the table of control properties are checked first, without
 * a processor.
 */
#include "PanelTestSupport.h"

#include "graph/ThemePalette.h"
#include "graph/ValueControl.h"

#include <cmath>

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    constexpr int band1 = 1; // default layout: Bell at 100 Hz

    // Presses a readout, optionally drags it through the given y positions, and releases.
    struct ReadoutDrag
    {
        ValueLabel& label;
        juce::Point<float> down { 30.0f, 10.0f };
        juce::ModifierKeys mods = leftButton;

        void press() { label.mouseDown (mouseAt (label, down, mods, down)); }
        // The press position stays the same for the whole drag, while extra adds modifiers to this
        // one move, so a test can go fine halfway through.
        void moveTo (float y, juce::ModifierKeys extra = {})
        {
            const auto m = juce::ModifierKeys (mods.getRawFlags() | extra.getRawFlags());
            label.mouseDrag (mouseAt (label, { down.x, y }, m, down));
        }
        void release (float y) { label.mouseUp (mouseAt (label, { down.x, y }, mods, down)); }
    };

    juce::TextEditor& openEditor (ValueLabel& label)
    {
        label.openEditor();
        auto* editor = label.getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    void typeDraft (juce::TextEditor& editor, const juce::String& text)
    {
        // Selecting everything makes the insertion replace the old draft. The editor reports text
        // changes by a posted message, so the label hears of this one only after the pump.
        editor.selectAll();
        editor.insertTextAtCaret (text);
        pumpMessages (30);
    }

    // The editor posts Return and Escape to itself; the handlers run once the messages are pumped.
    bool pressKey (juce::TextEditor& editor, int keyCode)
    {
        // The result is taken before the pump, because pumping can close the editor. After an
        // accepted Return or an Escape the caller must not use the reference again.
        const auto handled = editor.keyPressed (juce::KeyPress (keyCode));
        pumpMessages (30);
        return handled;
    }
}

//==============================================================================
TEST (ValueControlFormatters, ReadoutTextsFollowTheDisplayRules)
{
    struct Case { juce::String (*format) (double); double value; const char* expected; };
    // The slope rows pass a choice index, not decibels: 2.5 rounds to 3, which names 72 dB/oct,
    // while -1 and 9 are held at the ends of the list, 12 and 96. Frequencies of 31.5 keep a
    // decimal, but at 100.5 it is dropped, and the same goes for milliseconds.
    const Case cases[] = {
        { formatFrequency, 1000.0, "1.00 kHz" },
        { formatFrequency, 12500.0, "12.5 kHz" },
        { formatFrequency, 9999.0, "10.00 kHz" },     // below 10000: two decimals
        { formatFrequency, 440.0, "440 Hz" },
        { formatFrequency, 100.5, "100 Hz" },         // halves to even
        { formatFrequency, 101.5, "102 Hz" },
        { formatFrequency, 31.5, "31.5 Hz" },
        { formatDecibels, 3.0, "+3.0 dB" },
        { formatDecibels, -24.0, "-24.0 dB" },
        { formatDecibels, 0.04, "0.0 dB" },
        { formatDecibels, -0.04, "0.0 dB" },          // no "-0.0"
        { formatMilliseconds, 10.0, "10.0 ms" },
        { formatMilliseconds, 0.5, "0.5 ms" },
        { formatMilliseconds, 120.0, "120 ms" },
        { formatMilliseconds, 100.5, "100 ms" },
        { formatSlopeName, 2.0, "48 dB/oct" },
        { formatSlopeName, 2.5, "72 dB/oct" },        // halves away from zero
        { formatSlopeName, -1.0, "12 dB/oct" },
        { formatSlopeName, 9.0, "96 dB/oct" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (c.format (c.value), juce::String (c.expected));
    }
}

// There are eight kinds here, because slope has a row of its own although it is shown in
// widthControl when the band's shape calls for it.
TEST (ValueControlTable, SevenControlsCarryTheirKeysUndoNamesAndFeel)
{
    struct Case { ValueControlKind kind; const char* caption; const char* key; const char* undo; double ppu; double defaultValue; };
    const Case cases[] = {
        { ValueControlKind::freq, "FREQ", "freq", "Change frequency", 0.0, 1000.0 },
        { ValueControlKind::gain, "GAIN", "gain", "Change gain", 8.0, 0.0 },
        { ValueControlKind::q, "Q", "q", "Change Q", 0.0, (double) 0.707f },
        { ValueControlKind::slope, "SLOPE", "slope", "Change slope", 0.0, 0.0 },
        { ValueControlKind::threshold, "THR", "dynThresh", "Change threshold", 8.0, -24.0 },
        { ValueControlKind::range, "RNG", "dynRange", "Change range", 8.0, 0.0 },
        { ValueControlKind::attack, "ATK", "dynAttack", "Change attack", 0.0, 10.0 },
        { ValueControlKind::release, "REL", "dynRelease", "Change release", 0.0, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        const auto& row = valueControlRow (c.kind);
        EXPECT_STREQ (row.caption, c.caption);
        EXPECT_STREQ (row.key, c.key);
        EXPECT_STREQ (row.undoName, c.undo);
        // Zero stands for no fixed distance per unit. Frequency is such a case: its drag covers
        // the whole range in 300 px instead.
        EXPECT_EQ (row.pixelsPerUnit, c.ppu);
        EXPECT_TRUE (row.feel.hasDefault);
        // The comparison is exact, so the Q row widens 0.707f to double; the literal 0.707 would
        // differ in its last digits and fail.
        EXPECT_EQ (row.feel.defaultValue, c.defaultValue);
        // The space after the caption keeps a short one such as "Q" from matching a longer word
        // with the same first letter.
        EXPECT_TRUE (row.tooltip.startsWith (juce::String (c.caption) + " "));
    }

    // A semitone is 2^(1/12) = 1.0594631.
    EXPECT_NEAR (valueControlRow (ValueControlKind::freq).feel.step, 1.0594631, 1e-7);
}

//==============================================================================
struct ValueControlTest : public ::testing::Test
{
    PanelRig rig;
    // Bound to the rig's panel, so it has to be declared after the rig.
    ControlBar& panel = *rig.panel;

    // Binding comes before the clearing, so the history a test reads starts empty with band 1
    // already on show.
    void SetUp() override
    {
        panel.setBand (band1);
        rig.flushAndClearUndo();
    }
};

TEST_F (ValueControlTest, TypedFrequenciesAreParsedClampedAndWrittenAsOneNamedStep)
{
    struct Case { const char* typed; float expectedHz; const char* readout; };
    // The rows run one after another on the same band, starting from 100 Hz. Each typed value has
    // to differ from the one before, since an unchanged entry writes nothing and would leave no
    // undo name.
    const Case cases[] = {
        { "1k", 1000.0f, "1.00 kHz" },
        { "A4", 440.0f, "440 Hz" },
        { "40k", 30000.0f, "30.0 kHz" },     // clamped to the top of 10..30000 Hz
        { " 2.5 kHz ", 2500.0f, "2.50 kHz" },
    };

    auto& label = panel.freqControl.label;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        rig.flushAndClearUndo();
        // Made anew for each row, so a count of 1 means one gesture for this entry and not a
        // running total.
        HostGestureRecorder gestures (rig.processor);

        auto& editor = openEditor (label);
        typeDraft (editor, c.typed);
        EXPECT_TRUE (pressKey (editor, juce::KeyPress::returnKey));

        EXPECT_FALSE (label.isBeingEdited());
        // The tolerance is relative, 0.044 Hz at 440 Hz and 3 Hz at 30000 Hz, to allow for the
        // float trip through the normalised range.
        EXPECT_NEAR (rig.value (band1, bandFreq), c.expectedHz, c.expectedHz * 1e-4f);
        EXPECT_EQ (label.getText(), juce::String (c.readout));
        EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change frequency"));
        EXPECT_EQ (gestures.count (HostGestureRecorder::Kind::begin), 1);
        EXPECT_TRUE (gestures.balanced());
    }
}

TEST_F (ValueControlTest, UnreadableDraftShowsTheErrorAndEscapeLeavesTheValue)
{
    auto& label = panel.freqControl.label;
    auto& editor = openEditor (label);
    typeDraft (editor, "abc");
    pressKey (editor, juce::KeyPress::returnKey);

    // A refused Return keeps the editor open with the draft in it, so the user can correct the
    // text.
    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.invalid);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xFFFF806A));
    // The description is what assistive technology reads out, so the error is not told by colour
    // alone.
    EXPECT_EQ (label.getDescription(), juce::String (ValueLabel::invalidValueDescription));

    // Any change of the draft clears the error; the same bad text brings it back.
    typeDraft (editor, "abcd");
    EXPECT_FALSE (label.invalid);
    pressKey (editor, juce::KeyPress::returnKey);
    EXPECT_TRUE (label.invalid);

    pressKey (editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.invalid);
    // 100 Hz is what band 1 held before the editor opened; neither refused draft may have touched
    // it or left an undo step.
    EXPECT_FLOAT_EQ (rig.value (band1, bandFreq), 100.0f);
    EXPECT_EQ (label.getText(), "100 Hz");
    EXPECT_TRUE (rig.undoNames().isEmpty());
}

TEST_F (ValueControlTest, ErrorMarkIsDrawnOverTheReadout)
{
    auto& label = panel.freqControl.label;
    // Sets the mark directly, with no editor open, so the snapshot shows the label's own drawing.
    label.setInvalid (true);
    const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    saveTestImage (image, "value_label_invalid.png");

    // The 1.5 px outline crosses the left edge's middle, and the "!" sits in the rightmost 10 px.
    EXPECT_GT (image.getPixelAt (0, label.getHeight() / 2).getRed(), 200);
    int markPixels = 0;

    // The margins of 2 px at the right and 4 px above and below keep the outline out of the count.
    // Strong red with weak blue picks the error colour and passes over light grey text.
    for (int x = label.getWidth() - 10; x < label.getWidth() - 2; ++x)
        for (int y = 4; y < label.getHeight() - 4; ++y)
            markPixels += image.getPixelAt (x, y).getRed() > 150 && image.getPixelAt (x, y).getBlue() < 150 ? 1 : 0;

    // A low bar on purpose of tolerance: the exact number of pixels depends on the font and its
    // smoothing.
    EXPECT_GT (markPixels, 3);
}

TEST_F (ValueControlTest, ClickElsewhereWithAnInvalidDraftRestoresTheValueInsteadOfTrappingTheWindow)
{
    auto& label = panel.gainControl.label;
    auto& editor = openEditor (label);
    typeDraft (editor, "loud");
    // The refused Return leaves the label modal with a bad draft, which is the state a click
    // elsewhere must be able to end.
    pressKey (editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (label.isBeingEdited());

    // What the framework calls when a click lands outside the modal editor.
    label.inputAttemptWhenModal();

    EXPECT_FALSE (label.isBeingEdited());
    // A label that stayed modal would go on blocking input to the other controls of the window.
    EXPECT_FALSE (label.isCurrentlyModal());
    // Unlike Escape, which clears the mark, this way out keeps it, so the user can see that the
    // draft was not taken although the old value is back.
    EXPECT_TRUE (label.invalid);
    EXPECT_EQ (label.getText(), "0.0 dB");
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);
    EXPECT_TRUE (rig.undoNames().isEmpty());
}

TEST_F (ValueControlTest, FocusLossWithAValidDraftCommitsIt)
{
    auto& label = panel.gainControl.label;
    auto& editor = openEditor (label);
    typeDraft (editor, "-6db");
    // Calls the listener's callback directly, so the test does not depend on real window focus.
    // The draft also shows that the unit may be typed in lower case and without a space.
    label.textEditorFocusLost (editor);

    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.invalid);
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), -6.0f);
    EXPECT_EQ (label.getText(), "-6.0 dB");
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change gain"));
}

TEST_F (ValueControlTest, UnchangedEntryWritesNothing)
{
    rig.hostSet (band1, bandGain, 3.0f);
    rig.flushAndClearUndo();
    HostGestureRecorder gestures (rig.processor);

    auto& label = panel.gainControl.label;
    auto& editor = openEditor (label);
    // The field offers the bare number: the readout's plus sign and unit are left off.
    EXPECT_EQ (editor.getText(), "3.0");
    // The range 0 to 3 covers the whole of "3.0", so the first key typed replaces it.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 3));

    pressKey (editor, juce::KeyPress::returnKey);
    EXPECT_FALSE (label.isBeingEdited());
    // No gesture may even be opened, since a host could record an empty one as a touch of the
    // parameter.
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_TRUE (rig.undoNames().isEmpty());
    EXPECT_EQ (label.getText(), "+3.0 dB");
}

TEST_F (ValueControlTest, DecibelsThatReadAsZeroAreOfferedAsZeroAndReturnKeepsThem)
{
    // -0.05 is stored as the float -0.0500000007, beyond the half-way point. THR and RNG
    // are typed on the dynamics tab of a dynamic band.
    struct Case { const char* what; ValueControl& control; int tab; BandKey key; float value; juce::String entry, readout; };
    // One decimal is kept, so -0.04 rounds to zero and must lose its sign, while -0.06 rounds to
    // -0.1. The entry text and the readout have to agree on this for each row.
    const Case cases[] = {
        { "gain -0.04", panel.gainControl, 0, bandGain, -0.04f, "0.0", "0.0 dB" },
        { "gain -0.05", panel.gainControl, 0, bandGain, -0.05f, "-0.1", "-0.1 dB" },
        { "gain -0.06", panel.gainControl, 0, bandGain, -0.06f, "-0.1", "-0.1 dB" },
        { "gain 0", panel.gainControl, 0, bandGain, 0.0f, "0.0", "0.0 dB" },
        { "gain 0.04", panel.gainControl, 0, bandGain, 0.04f, "0.0", "0.0 dB" },
        { "range -0.04", panel.rangeControl, 1, bandDynRange, -0.04f, "0.0", "0.0 dB" },
        { "range -0.06", panel.rangeControl, 1, bandDynRange, -0.06f, "-0.1", "-0.1 dB" },
        { "threshold -0.04", panel.thresholdControl, 1, bandDynThresh, -0.04f, "0.0", "0.0 dB" },
    };

    rig.hostSet (band1, bandDyn, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.selectTab (c.tab);
        rig.hostSet (band1, c.key, c.value);
        rig.flushAndClearUndo();
        // Read back from the table instead of taken from the row, because the parameter may round
        // what it is given and the check below is exact.
        const auto stored = rig.value (band1, c.key);
        // The enabled and visible states may follow the tab and the dynamics switch with a delay,
        // and the editor is opened only once both are set.
        ASSERT_TRUE (pumpUntil ([&] { return c.control.label.isEnabled() && c.control.label.isVisible(); }, 2000));
        EXPECT_EQ (c.control.label.getText(), c.readout);

        auto& editor = openEditor (c.control.label);
        EXPECT_EQ (editor.getText(), c.entry);

        // The zeroed text is what the field opened with, so Return writes nothing.
        pressKey (editor, juce::KeyPress::returnKey);
        EXPECT_FALSE (c.control.label.isBeingEdited());
        // Committing the displayed text would turn -0.06 into -0.1 and -0.04 into 0, so exact
        // equality catches a write made from the rounded text.
        EXPECT_EQ (rig.value (band1, c.key), stored);
        EXPECT_TRUE (rig.undoNames().isEmpty());
    }
}

TEST_F (ValueControlTest, SlopeIsTypedInDecibelsPerOctave)
{
    rig.hostSet (band1, bandType, (float) shapeHighPass);
    // Bound after the change of shape, so the width control shows slope before its caption and
    // entry are read.
    panel.setBand (band1);
    ASSERT_TRUE (panel.isWidthSlope());
    rig.flushAndClearUndo();

    auto& control = panel.widthControl;
    EXPECT_EQ (control.caption.getText(), "SLOPE");
    auto& editor = openEditor (control.label);
    // The band's slope choice is index 0 here, offered as its decibel figure without the unit.
    EXPECT_EQ (editor.getText(), "12");
    typeDraft (editor, "48");
    pressKey (editor, juce::KeyPress::returnKey);

    // The typed 48 is stored as choice index 2; the parameter does not hold decibels per octave.
    EXPECT_EQ (rig.table.bandChoice (band1, bandSlope), 2);
    EXPECT_EQ (control.label.getText(), "48 dB/oct");
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change slope"));
}

//==============================================================================
TEST_F (ValueControlTest, GainDragMovesEightPixelsPerDecibelWithDetents)
{
    auto& label = panel.gainControl.label;
    HostGestureRecorder gestures (rig.processor);
    ReadoutDrag drag { label };
    drag.down = { 40.0f, 100.0f };

    drag.press();
    drag.moveTo (97.0f);                     // 3 px: below the threshold
    EXPECT_FALSE (label.dragging);
    drag.moveTo (96.0f);                     // 4 px: the drag starts, no change yet
    EXPECT_TRUE (label.dragging);
    EXPECT_TRUE (label.gestureOpen);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));
    // The 4 px that started the drag are not counted. The next move is measured from 96, so it
    // gives 40 / 8 = 5 dB and not 44 / 8 = 5.5.
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);

    drag.moveTo (56.0f);                     // 40 px up / 8 px per dB = +5 dB
    EXPECT_NEAR (rig.value (band1, bandGain), 5.0f, 1e-4f);

    // Shift scales just the travel made while it is held: the 5 dB already reached stay and 0.5 is
    // added. Scaling all 80 px would give 1 dB.
    drag.moveTo (16.0f, juce::ModifierKeys::shiftModifier); // fine: 40 px x 0.1 / 8 = +0.5 dB, unsnapped
    EXPECT_NEAR (rig.value (band1, bandGain), 5.5f, 1e-4f);

    drag.release (16.0f);
    EXPECT_FALSE (label.gestureOpen);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), ThemePalette::textPrimary);
    EXPECT_TRUE (gestures.balanced());
    // Normal and fine travel belong to one gesture, so switching to Shift midway must not start a
    // second one.
    EXPECT_EQ (gestures.count (HostGestureRecorder::Kind::begin), 1);
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change gain"));
    EXPECT_FALSE (label.isEditorOpenPending()); // a drag opens no editor
}

TEST_F (ValueControlTest, GainDragHoldsAtZeroForPointThreeFiveDecibelsEitherSide)
{
    rig.hostSet (band1, bandGain, -1.0f);
    auto& label = panel.gainControl.label;
    ReadoutDrag drag { label };
    drag.down = { 40.0f, 200.0f };
    drag.press();
    drag.moveTo (190.0f); // starts the drag at -1 dB

    // Each pixel up is 1/8 dB: -1 + n/8. Within 0.35 dB of 0 the value holds at 0;
    // elsewhere it snaps only within 0.15 dB of a whole dB.
    struct Step { int pixels; float expected; };
    // Traced: 5 px is -0.375, just outside the hold; 6 px is -0.25 and 10 px is +0.25, both held
    // at 0; 17 px is 1.125, within 0.15 of 1, so it snaps; 18 px is 1.25 and stays.
    const Step steps[] = { { 5, -0.375f }, { 6, 0.0f }, { 8, 0.0f }, { 10, 0.0f }, { 11, 0.375f }, { 16, 1.0f }, { 17, 1.0f }, { 18, 1.25f } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.pixels);
        // Travel goes on counting while the value is held, so at 11 px the drag continues at 0.375
        // and not from 0.
        drag.moveTo (190.0f - (float) s.pixels);
        EXPECT_NEAR (rig.value (band1, bandGain), s.expected, 0.006f); // the parameter keeps 0.01 dB steps
    }

    drag.release (190.0f - 18.0f);
}

TEST_F (ValueControlTest, FrequencyDragCoversTheSkewedRangeInThreeHundredPixels)
{
    rig.hostSet (band1, bandFreq, 10.0f);
    auto& label = panel.freqControl.label;

    // Fine movement runs at a tenth of the speed, so 1500 px count as 150 and 3000 px as 300.
    struct Case { float pixels; bool fine; float expectedHz; };
    // The range is skewed to put 1000 Hz at its middle: 150 px from the bottom, or 1500 px fine.
    const Case cases[] = { { 150.0f, false, 1000.0f }, { 300.0f, false, 30000.0f }, { 1500.0f, true, 1000.0f }, { 3000.0f, true, 30000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixels);
        rig.hostSet (band1, bandFreq, 10.0f);
        ReadoutDrag drag { label };
        // The press starts this far down so that 3000 px upwards still end at a positive y.
        drag.down = { 40.0f, 5000.0f };
        drag.press();
        // Spends the threshold: the drag starts here, and the distance in the row is counted from
        // 4990.
        drag.moveTo (4990.0f);
        drag.moveTo (4990.0f - c.pixels, c.fine ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR (rig.value (band1, bandFreq), c.expectedHz, c.expectedHz * 1e-3f);
        drag.release (4990.0f - c.pixels);
    }
}

TEST_F (ValueControlTest, PlainClickOpensTheEditorAfterTheDoubleClickTime)
{
    auto& label = panel.gainControl.label;
    ReadoutDrag drag { label };
    drag.press();
    drag.moveTo (drag.down.y - 3.4f);   // rounds to 3 px: still a click
    drag.release (drag.down.y - 3.4f);

    EXPECT_FALSE (label.isBeingEdited());
    // The opening is put off rather than done at the release, so that a second click can still
    // turn it into a reset.
    EXPECT_TRUE (label.isEditorOpenPending());
    EXPECT_TRUE (pumpUntil ([&] { return label.isBeingEdited(); }, 3000));
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);
    // Closes the modal editor before the rig is taken down.
    pressKey (*label.getCurrentTextEditor(), juce::KeyPress::escapeKey);
}

TEST_F (ValueControlTest, DoubleClickResetsTheReadoutToTheParameterDefault)
{
    rig.hostSet (band1, bandFreq, 5000.0f);
    rig.flushAndClearUndo();
    auto& label = panel.freqControl.label;
    const juce::Point<float> p { 20.0f, 10.0f };

    // The order in which the framework reports a double click: two full presses with the counts 1
    // and 2, then the double-click callback.
    label.mouseDown (mouseAt (label, p, leftButton, p, 1));
    label.mouseUp (mouseAt (label, p, leftButton, p, 1));
    label.mouseDown (mouseAt (label, p, leftButton, p, 2));
    label.mouseUp (mouseAt (label, p, leftButton, p, 2));
    label.mouseDoubleClick (mouseAt (label, p, leftButton, p, 2));

    // Band 1's own default from the default layout, not the knob's 1000 Hz.
    EXPECT_FLOAT_EQ (rig.value (band1, bandFreq), 100.0f);
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change frequency"));
    // The first release queued an opening, as a plain click does. Running on past it shows that
    // the double click cancelled it.
    pumpMessages (700);
    EXPECT_FALSE (label.isBeingEdited());
}

TEST_F (ValueControlTest, ResetClickOnReadoutAndKnobUseTheirOwnDefaults)
{
    auto& control = panel.freqControl;
    const juce::Point<float> p { 20.0f, 10.0f };
    // The rig's host uses Ctrl-click for reset, so this combination has to be recognised at the
    // press.
    const juce::ModifierKeys ctrlClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    rig.hostSet (band1, bandFreq, 5000.0f);
    control.label.mouseDown (mouseAt (control.label, p, ctrlClick, p));
    control.label.mouseUp (mouseAt (control.label, p, ctrlClick, p));
    EXPECT_FLOAT_EQ (rig.value (band1, bandFreq), 100.0f);
    EXPECT_FALSE (control.label.isEditorOpenPending());

    // Ctrl with Shift as well is no reset.
    rig.hostSet (band1, bandFreq, 5000.0f);
    const juce::ModifierKeys ctrlShift (ctrlClick.getRawFlags() | juce::ModifierKeys::shiftModifier);
    control.label.mouseDown (mouseAt (control.label, p, ctrlShift, p));
    control.label.mouseUp (mouseAt (control.label, p, ctrlShift, p));
    EXPECT_FLOAT_EQ (rig.value (band1, bandFreq), 5000.0f);
    // Without a reset this press may count as a plain click, so an editor opening that it queued
    // is dropped before the knob is used.
    control.label.abandonEdit();

    control.knob.setBounds (0, 0, 66, 66);
    control.knob.mouseDown (mouseAt (control.knob, { 33.0f, 33.0f }, ctrlClick, { 33.0f, 33.0f }));
    control.knob.mouseUp (mouseAt (control.knob, { 33.0f, 33.0f }, ctrlClick, { 33.0f, 33.0f }));
    // The knob resets to the 1000 Hz of its row in the control table, not to the band's 100 Hz.
    EXPECT_NEAR (rig.value (band1, bandFreq), 1000.0f, 0.01f);
}

TEST_F (ValueControlTest, WheelRunIsOneGestureAndOneNamedStepUntilAPressEndsIt)
{
    auto& label = panel.gainControl.label;
    HostGestureRecorder gestures (rig.processor);
    const juce::Point<float> p { 20.0f, 10.0f };

    // The events carry times 50 ms apart, well inside the 400 ms that end a run. Five notches of 1
    // dB each make the 5 dB below.
    for (int i = 0; i < 5; ++i)
        label.mouseWheelMove (mouseAt (label, p, {}, p, 1, juce::Time (2'000'000 + i * 50)), wheelNotch (0.1f));

    EXPECT_NEAR (rig.value (band1, bandGain), 5.0f, 1e-4f);
    EXPECT_TRUE (label.isStepRunOpen());
    EXPECT_TRUE (panel.isUserInteracting());
    // Five steps share one open gesture; one per notch would flood the host and the history.
    EXPECT_EQ (gestures.openGestures(), 1);

    // A press ends it at once.
    label.mouseDown (mouseAt (label, p, leftButton, p));
    label.mouseUp (mouseAt (label, { p.x, p.y + 30.0f }, leftButton, p));
    EXPECT_FALSE (label.isStepRunOpen());
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (gestures.count (HostGestureRecorder::Kind::begin), 1);
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change gain"));
    label.abandonEdit();

    // Left alone, the next run ends 400 ms after its last step.
    label.mouseWheelMove (mouseAt (label, p, juce::ModifierKeys::shiftModifier, p, 1, juce::Time (3'000'000)), wheelNotch (-0.1f));
    EXPECT_NEAR (rig.value (band1, bandGain), 4.9f, 1e-4f);   // Shift: 0.1 dB
    EXPECT_TRUE (pumpUntil ([&] { return ! label.isStepRunOpen(); }, 3000));
    EXPECT_TRUE (gestures.balanced());
    // The second run gets a step of its own although the name is the same: equal names must not
    // merge separate runs.
    EXPECT_EQ (rig.undoNames(), juce::StringArray ({ "Change gain", "Change gain" }));
}

TEST_F (ValueControlTest, ArrowKeysStepTheReadoutAndOtherModifiersAreLeftToTheEditor)
{
    auto& label = panel.freqControl.label;
    rig.hostSet (band1, bandFreq, 440.0f);

    // A frequency step multiplies: 440 * 1.0594631 is about 466.16 Hz.
    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (rig.value (band1, bandFreq), 440.0 * std::pow (2.0, 1.0 / 12.0), 0.01); // a semitone above A4
    // Returning false passes the key on, so shortcuts of the surrounding editor still work while a
    // readout has the focus.
    EXPECT_FALSE (label.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (label.keyPressed (juce::KeyPress ('a')));
    // The arrow key opened a step run, which is closed here instead of waiting for its timeout.
    label.coalescer.endGesture();
}

TEST_F (ValueControlTest, EachKnobGestureIsItsOwnNamedStep)
{
    // A graph edit just before: its step must not swallow the knob's drag.
    beginUndoStep (rig.undo, "Move band");
    rig.hostSet (band1, bandFreq, 200.0f);

    auto& knob = panel.gainControl.knob;
    knob.setBounds (0, 0, 80, 80);
    HostGestureRecorder gestures (rig.processor);
    const juce::Point<float> c { 40.0f, 40.0f };
    knob.mouseDown (mouseAt (knob, c, leftButton, c));
    // Dragged 30 px upwards. The check below asks just for a clear rise, so it does not tie the
    // test to the knob's exact travel.
    knob.mouseDrag (mouseAt (knob, { 40.0f, 10.0f }, leftButton, c));
    knob.mouseUp (mouseAt (knob, { 40.0f, 10.0f }, leftButton, c));
    EXPECT_GT (rig.value (band1, bandGain), 0.5f);

    EXPECT_EQ (rig.undoNames(), juce::StringArray ({ "Change gain", "Move band" }));
    EXPECT_TRUE (gestures.balanced());

    // Undo takes back the gain and leaves the frequency at 200 Hz. Had the drag joined the open
    // "Move band" step, both would have gone back together.
    undoStep (rig.undo);
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);
    EXPECT_FLOAT_EQ (rig.value (band1, bandFreq), 200.0f);

    // Wheel steps on the knob: one run, one step.
    rig.flushAndClearUndo();
    // Three notches 40 ms apart, 1 dB each, counted from the 0 dB that the undo restored.
    for (int i = 0; i < 3; ++i)
        knob.mouseWheelMove (mouseAt (knob, c, {}, c, 1, juce::Time (4'000'000 + i * 40)), wheelNotch (0.1f));
    EXPECT_NEAR (rig.value (band1, bandGain), 3.0f, 1e-4f);
    EXPECT_TRUE (panel.isUserInteracting());
    // Ends the run at once, so that the name and the balance can be checked without waiting for it
    // to time out.
    knob.endKeyboardGesture();
    EXPECT_EQ (rig.undoNames(), juce::StringArray ("Change gain"));
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (ValueControlTest, HeldKnobPressIsReleasedByRebindingAndTheDraftDiscarded)
{
    auto& knob = panel.freqControl.knob;
    knob.setBounds (0, 0, 66, 66);
    HostGestureRecorder gestures (rig.processor);
    const juce::Point<float> c { 33.0f, 33.0f };
    knob.mouseDown (mouseAt (knob, c, leftButton, c));
    // The button is not released after this, so the gesture is still open when the band changes.
    knob.mouseDrag (mouseAt (knob, { 33.0f, 20.0f }, leftButton, c));
    EXPECT_EQ (gestures.openGestures(), 1);
    EXPECT_TRUE (knob.isHoldingGesture());

    auto& editor = openEditor (panel.gainControl.label);
    typeDraft (editor, "12");

    // Rebinding must end the held gesture on the old band's parameter first; otherwise the host
    // would see a begin without its end.
    panel.setBand (2);
    EXPECT_FALSE (knob.pressed);
    EXPECT_TRUE (gestures.balanced());
    EXPECT_FALSE (panel.gainControl.label.isBeingEdited());
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);
    // The draft "12" may reach neither band. Band 2 is checked as well because a late commit would
    // go to the band now bound.
    EXPECT_FLOAT_EQ (rig.value (2, bandGain), 0.0f);
}

TEST_F (ValueControlTest, SwitchingBandsMidReadoutDragEndsItsGesture)
{
    auto& label = panel.gainControl.label;
    HostGestureRecorder gestures (rig.processor);
    ReadoutDrag drag { label };
    drag.press();
    drag.moveTo (drag.down.y - 10.0f);
    // The first move passes the threshold, and this one adds 16 px, or 2 dB, so the gesture has
    // really written something when the band changes.
    drag.moveTo (drag.down.y - 26.0f);
    EXPECT_EQ (gestures.openGestures(), 1);

    panel.setBand (3);
    EXPECT_TRUE (gestures.balanced());
    EXPECT_FALSE (label.gestureOpen);

    // The rest of the gesture writes nothing anywhere.
    const auto before = rig.snapshot();
    // The same label now shows band 3, so without the cut these moves would change that band's
    // gain.
    drag.moveTo (drag.down.y - 60.0f);
    drag.release (drag.down.y - 60.0f);
    EXPECT_EQ (rig.snapshot(), before);
}

TEST_F (ValueControlTest, UnboundReadoutsWriteNothing)
{
    panel.setBand (-1);
    // All ranged parameters are compared, since a table read of band -1 gives band 0 and checking
    // that one gain could not tell where a stray write went.
    const auto before = rig.snapshot();
    auto& label = panel.gainControl.label;
    ReadoutDrag drag { label };
    drag.press();
    drag.moveTo (drag.down.y - 10.0f);
    drag.moveTo (drag.down.y - 50.0f);
    drag.release (drag.down.y - 50.0f);
    label.mouseWheelMove (mouseAt (label, drag.down, {}, drag.down), wheelNotch (0.1f));
    label.mouseDoubleClick (mouseAt (label, drag.down, leftButton, drag.down, 2));
    // Drops an editor opening that the clicks above may have left waiting.
    label.abandonEdit();
    EXPECT_EQ (rig.snapshot(), before);
}

TEST_F (ValueControlTest, UsingTheKnobDiscardsTheReadoutsDraft)
{
    auto& control = panel.gainControl;
    auto& editor = openEditor (control.label);
    typeDraft (editor, "9");

    control.knob.setBounds (0, 0, 80, 80);
    const juce::Point<float> c { 40.0f, 40.0f };
    // A press without movement is enough to take over from the readout. As the knob did not turn
    // either, the gain has to stay at 0 and not become 9.
    control.knob.mouseDown (mouseAt (control.knob, c, leftButton, c));
    control.knob.mouseUp (mouseAt (control.knob, c, leftButton, c));

    EXPECT_FALSE (control.label.isBeingEdited());
    EXPECT_FLOAT_EQ (rig.value (band1, bandGain), 0.0f);
    EXPECT_EQ (control.label.getText(), "0.0 dB");
}

TEST_F (ValueControlTest, ReadoutIsHighlightedWhileHoveredAndUnderlinedOtherwise)
{
    auto& label = panel.gainControl.label;
    // The pixel positions below are worked out for this size, so they change with it.
    label.setBounds (0, 0, 86, 22);
    const auto render = [&label]
    {
        // Starts out transparent, so the alpha of a pixel shows what the label itself painted
        // there.
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g (image);
        label.paintEntireComponent (g, true);
        return image;
    };

    // Idle: an underline in textMuted at alpha 0x38 on row h - 2 = 20, from x 1 + 7 to 85 - 7.
    auto idle = render();
    // The underline starts at x 8, so x 4 is still empty and x 10 lies on it.
    EXPECT_EQ (idle.getPixelAt (4, 20).getAlpha(), 0);
    EXPECT_EQ (idle.getPixelAt (10, 20).getAlpha(), 0x38);
    // Stored premultiplied at alpha 0x38, so each channel comes back within a few steps.
    EXPECT_NEAR (idle.getPixelAt (10, 20).getRed(), ThemePalette::textMuted.getRed(), 5);
    // At alpha 0x38, which is 56, one stored step is worth 255 / 56, or about 4.6, hence the
    // tolerance of 5.
    EXPECT_NEAR (idle.getPixelAt (10, 20).getBlue(), ThemePalette::textMuted.getBlue(), 5);

    label.mouseEnter (mouseAt (label, { 5.0f, 5.0f }, {}, { 5.0f, 5.0f }));
    auto hovered = render();
    saveTestImage (hovered, "value_label_hovered.png");
    // The box fill 0xDB151920 away from the text and the outline.
    EXPECT_EQ (hovered.getPixelAt (6, 4).getAlpha(), 0xDB);
    // At alpha 0xDB, which is 219, a step is worth about 1.2, so a tolerance of 1 is enough here.
    EXPECT_NEAR (hovered.getPixelAt (6, 4).getRed(), 0x15, 1);
    // The position lies outside the label, as it does when the pointer has really left.
    label.mouseExit (mouseAt (label, { -5.0f, 5.0f }, {}, { 5.0f, 5.0f }));
    EXPECT_FALSE (label.hovered);
}
