/*
 * Checks the options menu from both ends: the menu that buildOptionsMenu makes, written out as
 * text lines by describeMenu, and the state left after an item id is handed straight to
 * handleOptionsResult. The ids join the two halves, so a menu never has to be opened on screen.
 * Choices end either in a parameter, written inside a host gesture, or in a display property,
 * which raises displayChanges instead. The typed mono frequency takes a longer path: a prompt
 * opens a dialog, and finishMonoFrequencyDialog reads its text and closes it. Those tests need a
 * display and skip themselves without one.
 */
#include "ToolbarTestSupport.h"

#include "editor/DisplayProperties.h"

using namespace quarl::test;
using namespace pendra::ui;

namespace
{
    // One string per menu line: two spaces of indent per submenu level, "> " for a submenu, "[x]"
    // or "[ ]" for the tick, then the item id and its text. In the lists of choices the id is a
    // base plus the index, so 203 is index 3 of the curve ranges, 18 dB. Order and spacing count,
    // because the whole array is compared, and its size tells a later test where the editor's
    // section starts.
    const juce::StringArray defaultMenu {
        "> Quality",
        "  [x] 100 Zero Latency",
        "  [ ] 101 2x Oversampled",
        "  [ ] 102 4x Oversampled",
        "[ ] 700 Proportional Q",
        "[ ] 701 Auto gain",
        "[ ] 702 Mono below 120 Hz",
        "> Mono-maker frequency",
        "  [ ] 800 30 Hz", "  [ ] 801 40 Hz", "  [ ] 802 60 Hz", "  [ ] 803 80 Hz", "  [ ] 804 100 Hz",
        "  [x] 805 120 Hz", "  [ ] 806 150 Hz", "  [ ] 807 200 Hz", "  [ ] 808 250 Hz", "  [ ] 809 300 Hz",
        "  [ ] 810 400 Hz", "  [ ] 811 500 Hz",
        "  ---",
        "  [ ] 799 Other...",
        "---",
        "> Curve range",
        "  [ ] 200 3 dB", "  [ ] 201 6 dB", "  [ ] 202 12 dB", "  [x] 203 18 dB", "  [ ] 204 30 dB",
        "> Analyzer",
        "  [ ] 703 Show pre and post together",
        "  [ ] 704 Freeze",
        "  ---",
        "  > Range",
        "    [ ] 300 60 dB", "    [x] 301 90 dB", "    [ ] 302 120 dB",
        "  > Tilt",
        "    [ ] 400 None", "    [ ] 401 3.0 dB/oct", "    [x] 402 4.5 dB/oct", "    [ ] 403 6.0 dB/oct",
        "  > Speed",
        "    [ ] 500 Slow", "    [x] 501 Medium", "    [ ] 502 Fast",
        "  > Resolution",
        "    [ ] 600 Low (4096)", "    [x] 601 Medium (8192)", "    [ ] 602 High (16384)",
    };
}

TEST (ToolbarOptionsMenu, ShowsEveryItemWithTheDefaultsTickedInAFreshState)
{
    ToolbarRig rig;
    EXPECT_EQ (describeMenu (rig.toolbar.buildOptionsMenu()), defaultMenu);
}

TEST (ToolbarOptionsMenu, TicksFollowTheParametersAndTheDisplayProperties)
{
    ToolbarRig rig;
    rig.set ("quality", 2.0f);
    rig.set ("propQ", 1.0f);
    rig.set ("autoGain", 1.0f);
    rig.set ("monoOn", 1.0f);
    rig.set ("monoFreq", 123.4f);
    // Display properties store the index in their list, not the quantity: 0 here ticks 200 (3 dB),
    // and 2 in anaRangeDb ticks 302 (120 dB).
    writeDisplayProperty (rig.processor, displayIds::dispRangeDb, 0);
    writeDisplayProperty (rig.processor, displayIds::anaShowBoth, true);
    writeDisplayProperty (rig.processor, displayIds::anaFreeze, true);
    writeDisplayProperty (rig.processor, displayIds::anaRangeDb, 2);
    writeDisplayProperty (rig.processor, displayIds::anaTilt, 0);
    writeDisplayProperty (rig.processor, displayIds::anaSpeed, 2);
    writeDisplayProperty (rig.processor, displayIds::anaRes, 0);

    // 123.4 rounds to 123, which no preset matches: "Other" shows it and is ticked.
    EXPECT_EQ (tickedLines (describeMenu (rig.toolbar.buildOptionsMenu())),
               juce::StringArray ({ "[x] 102 4x Oversampled", "[x] 700 Proportional Q", "[x] 701 Auto gain",
                                    "[x] 702 Mono below 123 Hz", "[x] 799 Other (123 Hz)...", "[x] 200 3 dB",
                                    "[x] 703 Show pre and post together", "[x] 704 Freeze", "[x] 302 120 dB",
                                    "[x] 400 None", "[x] 502 Fast", "[x] 600 Low (4096)" }));

    // A stored index outside its list, or a number that is no number, ticks nothing.
    writeDisplayProperty (rig.processor, displayIds::dispRangeDb, 9);
    // This overwrites the index 0 written above, so the tick on 402 can come only from the
    // default, index 2, and not from the earlier choice.
    writeDisplayProperty (rig.processor, displayIds::anaTilt, std::numeric_limits<double>::quiet_NaN());
    const auto ticked = tickedLines (describeMenu (rig.toolbar.buildOptionsMenu()));
    // The space before 20 ties the match to the start of a number. Without it the ticked line "302
    // 120 dB" would match too and fail the check.
    EXPECT_FALSE (ticked.joinIntoString ("|").contains (" 20"));
    EXPECT_TRUE (ticked.contains ("[x] 402 4.5 dB/oct")) << "a NaN reads as absent, so the default";
}

TEST (ToolbarOptionsMenu, EditorSectionFollowsASeparatorAtTheEnd)
{
    ToolbarRig rig;
    rig.toolbar.onAddOptionsSection = [] (juce::PopupMenu& menu)
    {
        menu.addSectionHeader ("OPTIONS");
        menu.addItem (9001, "Show tooltips", true, true);
    };

    const auto lines = describeMenu (rig.toolbar.buildOptionsMenu());
    // The callback adds two entries, a header and an item. The third extra line is the separator,
    // which buildOptionsMenu puts in front of them itself.
    ASSERT_EQ (lines.size(), defaultMenu.size() + 3);
    EXPECT_EQ (lines[defaultMenu.size()], "---");
    EXPECT_EQ (lines[defaultMenu.size() + 1], "# OPTIONS");
    EXPECT_EQ (lines[defaultMenu.size() + 2], "[x] 9001 Show tooltips");

    // Its items act on their own: here they change nothing.
    const auto before = rawValues (rig.processor);
    // None of these ids belongs to the toolbar: 9001 is the editor's item, 0 is what a JUCE menu
    // returns when it is dismissed, and 250 and 750 fall in the gaps between the id groups.
    rig.toolbar.handleOptionsResult (9001);
    rig.toolbar.handleOptionsResult (0);
    rig.toolbar.handleOptionsResult (-1);
    rig.toolbar.handleOptionsResult (250);
    rig.toolbar.handleOptionsResult (750);
    EXPECT_EQ (rawValues (rig.processor), before);
    EXPECT_EQ (rig.displayChanges, 0);
}

TEST (ToolbarOptionsMenu, EveryDisplayChoiceSetsItsPropertyAndTellsTheEditor)
{
    struct Case { int id; const juce::Identifier& property; int value; };
    // The first and last entry of each list, where an offset error would show: the stored value is
    // the id minus the base of its group, as in 403 - 400 = 3.
    const Case cases[] = {
        { 200, displayIds::dispRangeDb, 0 }, { 204, displayIds::dispRangeDb, 4 },
        { 300, displayIds::anaRangeDb, 0 }, { 302, displayIds::anaRangeDb, 2 },
        { 400, displayIds::anaTilt, 0 }, { 403, displayIds::anaTilt, 3 },
        { 500, displayIds::anaSpeed, 0 }, { 502, displayIds::anaSpeed, 2 },
        { 600, displayIds::anaRes, 0 }, { 602, displayIds::anaRes, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ToolbarRig rig;
        rig.toolbar.handleOptionsResult (c.id);
        EXPECT_EQ (readDisplayProperty (rig.processor, c.property), juce::var (c.value));
        EXPECT_EQ (rig.displayChanges, 1);
        // Display choices stay out of the undo history, so undo steps back through the curve and
        // not through the view.
        EXPECT_FALSE (rig.processor.undoManager.canUndo());

        // It travels with the saved state.
        ToolbarRig reopened;
        loadState (reopened.processor, saveState (rig.processor));
        EXPECT_EQ ((int) readDisplayProperty (reopened.processor, c.property), c.value);
    }
}

TEST (ToolbarOptionsMenu, ShowBothAndFreezeToggleBackAndForth)
{
    ToolbarRig rig;

    for (const auto& property : { displayIds::anaFreeze, displayIds::anaShowBoth })
    {
        SCOPED_TRACE (property.toString());
        const int id = property == displayIds::anaFreeze ? 704 : 703;
        // Both passes share one rig, and the first leaves the count at 2, so each pass measures
        // the difference from its own start.
        const int before = rig.displayChanges;

        rig.toolbar.handleOptionsResult (id);
        EXPECT_TRUE ((bool) readDisplayProperty (rig.processor, property));
        rig.toolbar.handleOptionsResult (id);
        EXPECT_FALSE ((bool) readDisplayProperty (rig.processor, property));
        EXPECT_EQ (rig.displayChanges - before, 2);
    }
}

TEST (ToolbarOptionsMenu, ParameterChoicesWriteInsideHostGestures)
{
    struct Case { int id; const char* parameter; float value; };
    const Case cases[] = {
        { 100, "quality", 0.0f }, { 101, "quality", 1.0f }, { 102, "quality", 2.0f },
        { 700, "propQ", 1.0f }, { 701, "autoGain", 1.0f }, { 702, "monoOn", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ToolbarRig rig;
        // Quality already starts at 0, so choosing 100 would prove nothing. It is moved to 2
        // first, and before the recorder exists, so that this write is not counted as a gesture.
        if (c.id == 100)
            rig.set ("quality", 2.0f);

        HostGestureRecorder host (rig.processor);
        rig.toolbar.handleOptionsResult (c.id);
        EXPECT_FLOAT_EQ (rig.raw (c.parameter), c.value);
        EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin, c.parameter), 1);
        // The list must hold this one id, so a choice that also wrote another parameter would fail
        // here.
        EXPECT_EQ (host.writtenIds(), juce::StringArray (c.parameter));
        EXPECT_TRUE (host.balanced());
        EXPECT_EQ (rig.displayChanges, 0);
    }

    // A toggle turns an on switch off.
    ToolbarRig rig;
    // The table above starts its switches from off. Starting from on shows that the item inverts
    // the value and does not just set it to 1.
    rig.set ("autoGain", 1.0f);
    rig.toolbar.handleOptionsResult (701);
    EXPECT_FLOAT_EQ (rig.raw ("autoGain"), 0.0f);
}

TEST (ToolbarOptionsMenu, AMonoPresetSetsTheFrequencyAndSwitchesTheMonoMakerOn)
{
    ToolbarRig rig;
    ASSERT_FLOAT_EQ (rig.raw ("monoOn"), 0.0f);
    // One menu choice writes two parameters here, and each needs its own complete begin and end
    // for the host.
    HostGestureRecorder host (rig.processor);

    rig.toolbar.handleOptionsResult (802);
    EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), 60.0f);
    EXPECT_FLOAT_EQ (rig.raw ("monoOn"), 1.0f);
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin, "monoFreq"), 1);
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin, "monoOn"), 1);
    EXPECT_TRUE (host.balanced());

    const auto ticked = tickedLines (describeMenu (rig.toolbar.buildOptionsMenu()));
    EXPECT_TRUE (ticked.contains ("[x] 802 60 Hz"));
    EXPECT_TRUE (ticked.contains ("[x] 702 Mono below 60 Hz"));

    const int presets[] = { 30, 40, 60, 80, 100, 120, 150, 200, 250, 300, 400, 500 };
    // The array repeats the menu's order, so the id is 800 plus the index: 811 gives presets[11],
    // 500 Hz.
    for (int i = 0; i < 12; ++i)
    {
        rig.toolbar.handleOptionsResult (800 + i);
        EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), (float) presets[i]);
    }

    // Frequencies outside 20..500 are clamped, not refused.
    rig.toolbar.setMonoFrequency (1000.0f);
    EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), 500.0f);
    rig.toolbar.setMonoFrequency (5.0f);
    EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), 20.0f);
}

TEST (ToolbarOptionsMenu, FrequencyDialogSetsTheTypedFrequencyOrNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Case { const char* typed; int result; float expected; };
    // A result of 1 is Set and 0 is Cancel. An expected 120 is the untouched default and stands
    // for "nothing changed".
    const Case cases[] = {
        { "1000", 1, 500.0f },     // clamped
        { "80 Hz", 1, 80.0f },
        { "0.2k", 1, 200.0f },
        { "A1", 1, 55.0f },        // a note name reads as its frequency
        { "0", 1, 120.0f },        // not a frequency: nothing changes
        { "-50", 1, 120.0f },
        { "abc", 1, 120.0f },
        { "300", 0, 120.0f },      // Cancel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ToolbarRig rig;
        rig.toolbar.handleOptionsResult (799);
        auto* dialog = rig.toolbar.monoFrequencyDialog.get();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Mono-maker frequency");
        EXPECT_EQ (dialog->getTextEditorContents ("hz"), "120 Hz");
        EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ("Set", "Cancel"));

        dialog->getTextEditor ("hz")->setText (c.typed);
        rig.toolbar.finishMonoFrequencyDialog (c.result);
        // The dialog is released after Cancel and refused text as well as after Set, so the raw
        // pointer must not be used from here on.
        EXPECT_EQ (rig.toolbar.monoFrequencyDialog, nullptr);
        EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), c.expected);
        // The mono maker goes on only when a frequency was accepted. Because 120 marks a refusal,
        // a row that types a valid 120 could not be told apart here.
        EXPECT_EQ (rig.raw ("monoOn") > 0.5f, c.expected != 120.0f);

        // Completing again, with no dialog, does nothing.
        rig.toolbar.finishMonoFrequencyDialog (1);
        pumpMessages (20);
    }
}

TEST (ToolbarOptionsMenu, FrequencyDialogAnswersReturnAndEscape)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        ToolbarRig rig;
        rig.toolbar.promptMonoFrequency();
        auto* dialog = rig.toolbar.monoFrequencyDialog.get();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("hz")->setText ("250 Hz");

        // The call goes through the Component base, where keyPressed is public, and virtual
        // dispatch still reaches the dialog's own handler.
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (key));
        // The answer to a key arrives through the message loop, so messages have to be pumped
        // until the toolbar has let go of its dialog.
        ASSERT_TRUE (pumpUntil ([&] { return rig.toolbar.monoFrequencyDialog == nullptr; }, 5000));
        EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), key == juce::KeyPress::returnKey ? 250.0f : 120.0f);
    }
}

TEST (ToolbarOptionsMenu, AReplacedDialogsLateAnswerDoesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ToolbarRig rig;
    rig.toolbar.promptMonoFrequency();
    rig.toolbar.promptMonoFrequency();   // the first is deleted and reports later

    // Gives the first dialog's answer time to arrive. It must not touch the second dialog, which
    // the toolbar now owns.
    pumpMessages (100);
    ASSERT_NE (rig.toolbar.monoFrequencyDialog, nullptr) << "the first dialog's answer closed the second";

    rig.toolbar.monoFrequencyDialog->getTextEditor ("hz")->setText ("90");
    // The second dialog must still work after that: a bare "90" is read as hertz.
    rig.toolbar.finishMonoFrequencyDialog (1);
    EXPECT_FLOAT_EQ (rig.raw ("monoFreq"), 90.0f);
}

TEST (ToolbarOptionsMenu, DialogAnswerAfterTheToolbarIsGoneIsIgnored)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Held by pointer so that the whole rig can be destroyed in the middle of the test, while an
    // answer is still on its way.
    auto rig = std::make_unique<ToolbarRig>();
    rig->toolbar.promptMonoFrequency();
    auto* dialog = rig->toolbar.monoFrequencyDialog.get();
    dialog->exitModalState (1);   // answered, but the toolbar goes before the answer arrives
    rig.reset();
    // The pending answer is delivered here, after the toolbar has gone. Getting past this line
    // without a crash is the whole check.
    pumpMessages (100);
    SUCCEED();
}
