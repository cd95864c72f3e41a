/*
 * Routes the editor's key presses and fills the table of shortcuts that the shortcut sheet is
 * opened with. keyPressed asks in a fixed order: a focused text editor or a visible sheet ends the
 * search early, then come the question mark, the graph and last the rows added by
 * registerShortcuts. A row's action therefore runs only for a key that the graph has declined.
 */
#include "PluginEditor.h"

namespace
{
    // A row's key press matches when the modifiers are exactly the same, the text characters agree
    // (or either is 0) and the key codes agree, letters and other codes below 256 ignoring case.
    bool matchesShortcut (const juce::KeyPress& rowKey, const juce::KeyPress& pressed)
    {
        // Mouse buttons are dropped on both sides, so a key pressed during a drag still finds its
        // row and keyPressed can swallow it.
        if (rowKey.getModifiers().withoutMouseButtons() != pressed.getModifiers().withoutMouseButtons())
            return false;

        const auto rowText = rowKey.getTextCharacter(), pressedText = pressed.getTextCharacter();

        if (rowText != 0 && pressedText != 0 && rowText != pressedText)
            return false;

        const int rowCode = rowKey.getKeyCode(), pressedCode = pressed.getKeyCode();

        if (rowCode == pressedCode)
            return true;

        // A row for 'a' (97) matches a pressed code of 65, as both become 97 in lower case. Codes
        // from 256 up must be equal.
        return rowCode < 256 && pressedCode < 256
            && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) rowCode)
                   == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) pressedCode);
    }
}

void PendraAudioProcessorEditor::registerShortcuts()
{
    shortcuts.addControlsSection();
    shortcuts.addDisplayObjectsSection();
    shortcuts.section = "QUARL EQ";

    // Rows with a null action are text for the sheet; keyPressed skips them.
    shortcuts.add ({}, "ALT + double-click empty", "Add a dynamic band", nullptr);
    shortcuts.add ({}, "CMD + wheel over node", "Band gain, 1.0 dB steps; SHIFT = 0.1", nullptr);
    shortcuts.add ({}, "ALT + wheel over node", "Dynamic range, 1.0 dB steps (dyn on)", nullptr);
    shortcuts.add ({}, "TAB / SHIFT TAB", "Select next / previous band", nullptr);
    shortcuts.add ({}, "CMD Z / CMD SHIFT Z", "Undo / redo", nullptr);
    shortcuts.addKey (juce::KeyPress ('a', juce::ModifierKeys(), 0), "Toggle A/B", [this] { toggleSnapshotShortcut(); });
    shortcuts.addKey (juce::KeyPress ('b', juce::ModifierKeys(), 0), "Toggle bypass", [this] { toggleBypassShortcut(); });
    shortcuts.add ({}, "?", "Open this shortcut sheet", nullptr);
}

bool PendraAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            shortcutSheet->dismiss();
            return true;
        }

        // Everything but Escape is declined while the sheet is up, so A or B cannot switch
        // anything behind it.
        return false;
    }

    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    if (graph.keyPressed (key))
        return true;

    for (const auto& row : shortcuts.entries)
    {
        if (! row.action)
            continue;

        for (const auto& rowKey : row.keys)
        {
            if (! matchesShortcut (rowKey, key))
                continue;

            // A drag in progress must not write into a snapshot or a bypassed state it did not start in.
            if (! isPointerHeldOnGraphOrPanel())
            {
                // The copy keeps the callable alive even if running it changes the table; the loop
                // is left straight afterwards.
                const auto action = row.action;
                action();
            }

            return true;
        }
    }

    return false;
}
