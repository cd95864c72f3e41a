/*
 * Drives the editor's keyboard shortcuts by sending keys and mouse buttons through a window that
 * holds the editor, then checks what changed in the processor and on screen. The fixture builds
 * editor and window and puts the focus on the editor. Tests then press keys, whose result tells
 * whether the key was taken, and read the bypass parameter, the A/B slot, the undo history or the
 * shortcut sheet. A taken key need not have done anything, so result and effect are checked apart.
 * Where the focus lies decides who sees a key, so tests that need it elsewhere move it first.
 */
#include "EditorTestSupport.h"

using quarl::test::EditorTest;
using quarl::test::HostGestureRecorder;
using quarl::test::TestWindow;

namespace
{
    const juce::KeyPress plainB ('b', juce::ModifierKeys(), 'b');

    class EditorKeysTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here ends SetUp and skips the test body. TearDown still runs, which
            // is fine because resetting an empty pointer does nothing.
            ASSERT_TRUE (quarl::test::hasDisplay());
            editor = makeEditor();
            // The window is built around the existing editor, and a component can take the
            // keyboard focus only while it is showing, so the order is editor, window, focus.
            window = std::make_unique<TestWindow> (*editor, 1200, 720);
            TestWindow::focus (*editor);
        }

        void TearDown() override
        {
            // The window was given a reference to the editor, so it goes first.
            window.reset();
            editor.reset();
        }

        float bypass()   { return parameter ("bypass"); }

        std::unique_ptr<PendraAudioProcessorEditor> editor;
        std::unique_ptr<TestWindow> window;
    };
}

TEST_F (EditorKeysTest, BKeyTogglesBypassInsideOneHostGesture)
{
    // Created before the first press, so that it sees the gestures of both.
    HostGestureRecorder recorder (processor);
    ASSERT_FLOAT_EQ (bypass(), 0.0f);

    EXPECT_TRUE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 1.0f);

    // A capital B without Shift matches the same shortcut, since JUCE compares letter key codes
    // without regard to case. This second press takes bypass from 1 back to 0.
    EXPECT_TRUE (window->press (juce::KeyPress ('B', juce::ModifierKeys(), 'B')));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);

    // Two presses give two begins and two ends, so each toggle is a complete gesture for the host
    // to record.
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::begin, "bypass"), 2);
    EXPECT_EQ (recorder.count (HostGestureRecorder::Kind::end, "bypass"), 2);
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (EditorKeysTest, BKeyIsAStepOfItsOwnAfterABandEdit)
{
    const auto gain = makeBandParamId (0, bandGain);
    setParameter (gain, 0.0f);
    // Starts from an empty history, so the list read below holds just the steps made by the two
    // keys.
    processor.undoManager.clearUndoHistory();
    // The up key nudges the selected band, so band 0 must be selected before it is pressed.
    editor->getGraph().setSelectedBand (0);

    // A band edit by key, then B at once.
    EXPECT_TRUE (window->press (juce::KeyPress (juce::KeyPress::upKey)));
    ASSERT_FLOAT_EQ (parameter (gain), 0.5f);
    EXPECT_TRUE (window->press (plainB));
    ASSERT_FLOAT_EQ (bypass(), 1.0f);
    // Newest step first. If B had joined the nudge's transaction there would be one entry, and the
    // undo below would also take the gain from 0.5 back to 0.
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "Toggle bypass", "Nudge band" }));

    // One undo takes back the bypass alone.
    EXPECT_TRUE (window->press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);
    EXPECT_FLOAT_EQ (parameter (gain), 0.5f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Nudge band");
}

TEST_F (EditorKeysTest, AKeyMatchesOnlyWithExactlyTheRowsModifiers)
{
    const auto none = juce::ModifierKeys();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    // The flag gives both expectations for a row: whether the press is taken and whether the A/B
    // slot flips.
    struct Case { const char* name; juce::KeyPress key; bool toggles; };

    // Letter case and the text character do not matter, but modifiers must be equal. Shift + a is
    // therefore refused for its Shift and not for its capital A, while a press with the text 'q'
    // still matches because a text of 0 on either side is ignored.
    const Case cases[] = {
        { "a", juce::KeyPress ('a', none, 'a'), true },
        { "A without modifiers", juce::KeyPress ('A', none, 'A'), true },
        { "a without a text character", juce::KeyPress ('a', none, 0), true },
        { "Shift + a", juce::KeyPress ('A', shift, 'A'), false },
        { "Ctrl + a", juce::KeyPress ('a', ctrl, 0), false },
        { "Alt + a", juce::KeyPress ('a', alt, 'a'), false },
        { "a with any text character: the row has none", juce::KeyPress ('a', none, 'q'), true },
        { "another key", juce::KeyPress ('c', none, 'c'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The slot carries over from case to case, so it is compared with its value just before
        // the press. The first three cases flip it three times, which leaves Shift + a starting on
        // the other slot.
        const bool wasA = processor.isSlotA();
        EXPECT_EQ (window->press (c.key), c.toggles);
        EXPECT_EQ (processor.isSlotA(), c.toggles ? ! wasA : wasA);
    }
}

TEST_F (EditorKeysTest, NoShortcutWhileATextEditorHasTheFocus)
{
    juce::TextEditor field;
    field.setReadOnly (true);   // a read-only field passes letters on to its parents
    editor->addAndMakeVisible (field);
    field.setBounds (10, 60, 100, 20);
    ASSERT_TRUE (TestWindow::focus (field));

    EXPECT_FALSE (window->press (plainB));
    // Asking the editor directly shows that it refuses the key itself while a text field has the
    // focus, whatever route the key takes through the window.
    EXPECT_FALSE (editor->keyPressed (plainB));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);
    // The sheet is created on first opening, so null means it was never asked for.
    EXPECT_EQ (editor->getShortcutSheet(), nullptr);
}

TEST_F (EditorKeysTest, QuestionMarkOpensTheSheetWhichPassesEveryKeyButEscape)
{
    EXPECT_TRUE (window->press (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));

    auto* sheet = editor->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (sheet->hasKeyboardFocus (false));
    EXPECT_EQ (sheet->getList().getEntries().size(), editor->getShortcuts().entries.size());

    // False means that nobody took the key: the sheet lets it go by, and the editor's bypass
    // shortcut does not run either.
    EXPECT_FALSE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);

    EXPECT_FALSE (window->press (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sheet->isVisible());

    EXPECT_TRUE (window->press (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape hides the sheet without deleting it, so the pointer stays usable here.
    EXPECT_FALSE (sheet->isVisible());

    EXPECT_TRUE (TestWindow::focus (*editor));
    EXPECT_TRUE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 1.0f);
}

TEST_F (EditorKeysTest, ShortcutsDoNothingWhileAButtonIsHeldOnTheGraphOrThePanel)
{
    const auto graphPoint = editor->getGraph().getBounds().getTopLeft().toFloat() + juce::Point<float> (40.0f, 40.0f);

    window->mouse (graphPoint, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (editor->isPointerHeldOnGraphOrPanel());
    const bool wasA = processor.isSlotA();
    // While the button is held the key is taken but has no effect, so the result is true although
    // bypass and slot stay as they were.
    EXPECT_TRUE (window->press (plainB));
    EXPECT_TRUE (window->press (juce::KeyPress ('a', juce::ModifierKeys(), 'a')));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);
    EXPECT_EQ (processor.isSlotA(), wasA);
    window->mouse (graphPoint, {});

    // The panel shows only while a band is selected, so one is selected before pressing on it.
    editor->selectFirstActiveBand();
    auto& panel = editor->getBandPanel();
    ASSERT_TRUE (panel.isVisible());
    const auto panelPoint = panel.getBounds().getTopLeft().toFloat() + juce::Point<float> (6.0f, 64.0f);

    window->mouse (panelPoint, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (editor->isPointerHeldOnGraphOrPanel());
    EXPECT_TRUE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 0.0f);
    window->mouse (panelPoint, {});

    ASSERT_FALSE (editor->isPointerHeldOnGraphOrPanel());
    EXPECT_TRUE (TestWindow::focus (*editor));
    EXPECT_TRUE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 1.0f);
}

TEST_F (EditorKeysTest, OptionsMenuSectionEndsWithTheShortcutSheetItem)
{
    juce::PopupMenu menu;
    editor->addOptionsSection (menu);

    juce::StringArray texts;
    std::function<void()> openSheet;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        texts.add (item.text);

        if (item.text == juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"))
            openSheet = item.action;
    }

    juce::StringArray expected { "OPTIONS", "Show tooltips", "Check for updates" };
    expected.add (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    EXPECT_EQ (texts, expected);
    ASSERT_TRUE (openSheet != nullptr);
    // Runs the item's action directly, without showing the menu.
    openSheet();
    ASSERT_NE (editor->getShortcutSheet(), nullptr);
    EXPECT_TRUE (editor->getShortcutSheet()->isVisible());
}

TEST_F (EditorKeysTest, EditorRowsFollowTheFrameworkSections)
{
    const auto& rows = editor->getShortcuts().entries;
    // The editor's own eight rows come last, so they start at index 7 + 10 = 17.
    ASSERT_EQ (rows.size(), 7u + 10u + 8u);

    EXPECT_EQ (rows[0].section, "CONTROLS");
    EXPECT_EQ (rows[7].section, "DISPLAY OBJECTS");

    const char* expected[][2] = {
        { "ALT + double-click empty", "Add a dynamic band" },
        { "CMD + wheel over node", "Band gain, 1.0 dB steps; SHIFT = 0.1" },
        { "ALT + wheel over node", "Dynamic range, 1.0 dB steps (dyn on)" },
        { "TAB / SHIFT TAB", "Select next / previous band" },
        { "CMD Z / CMD SHIFT Z", "Undo / redo" },
        { "A", "Toggle A/B" },
        { "B", "Toggle bypass" },
        { "?", "Open this shortcut sheet" },
    };

    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (expected[i][1]);
        const auto& row = rows[17 + i];
        EXPECT_EQ (row.section, "QUARL EQ");
        EXPECT_EQ (row.keysText, expected[i][0]);
        EXPECT_EQ (row.description, expected[i][1]);
        // Only the A and B rows, at indices 22 and 23, carry an action; the other six only
        // describe.
        EXPECT_EQ (row.action != nullptr, i == 5 || i == 6);
    }
}

TEST_F (EditorKeysTest, EditorTakesTheFocusFromItsWindowButNotFromItsChildren)
{
    auto& outer = window->get();
    // Without this the window would refuse the focus and the next assertion would fail.
    outer.setWantsKeyboardFocus (true);
    ASSERT_TRUE (TestWindow::focus (outer));

    // The upkeep moves it from the window to the editor.
    editor->takeFocusFromEnclosingWindow();
    // Passing false leaves children out, so this holds only if the editor itself has the focus.
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    // A child with the focus keeps it.
    ASSERT_TRUE (TestWindow::focus (editor->getGraph()));
    editor->takeFocusFromEnclosingWindow();
    EXPECT_TRUE (editor->getGraph().hasKeyboardFocus (false));

    // Keys the graph does not use still reach the editor's shortcuts.
    EXPECT_TRUE (window->press (plainB));
    EXPECT_FLOAT_EQ (bypass(), 1.0f);
}
