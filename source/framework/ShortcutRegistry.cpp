/*
 * Builds the ordered rows of a shortcut list. The section builders set the section member first
 * and add copies it into each row, so rows added after a builder stay in its section until the
 * member changes. addKey derives the shown text from the key press, while the gesture rows carry
 * written text with no keys and no action.
 */
#include "ShortcutRegistry.h"
#include "FeelSettings.h"

namespace orvex::ui
{
    namespace
    {
        juce::String keyName (const juce::KeyPress& key)
        {
            const int code = key.getKeyCode();

            // Named keys are tested before the text character, which could otherwise decide the
            // label. Backspace and delete share one.
            if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)  return "DELETE";
            if (code == juce::KeyPress::tabKey)         return "TAB";
            if (code == juce::KeyPress::returnKey)      return "ENTER";
            if (code == juce::KeyPress::escapeKey)      return "ESC";
            if (code == juce::KeyPress::spaceKey)       return "SPACE";
            if (code == juce::KeyPress::leftKey)        return "LEFT";
            if (code == juce::KeyPress::upKey)          return "UP";
            if (code == juce::KeyPress::rightKey)       return "RIGHT";
            if (code == juce::KeyPress::downKey)        return "DOWN";

            const auto character = key.getTextCharacter();

            // The typed character wins when it is printable. Control characters fall through to
            // the key code: Z with text character 26 has code 90 and still reads "Z".
            if (character >= 33)
                return juce::String::charToString (juce::CharacterFunctions::toUpperCase (character));

            // Codes outside 33 to 126, such as function keys, are no printable ASCII character, so
            // the framework's description names them.
            if (code < 33 || code > 126)
                return key.getTextDescription().toUpperCase();

            return juce::String::charToString ((juce::juce_wchar) code).toUpperCase();
        }
    }

    juce::String ShortcutRegistry::keysTextFor (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        juce::StringArray tokens;

        // The fixed order gives one text per combination, however the modifiers were pressed.
        if (mods.isCommandDown())   tokens.add ("CTRL");
        if (mods.isAltDown())       tokens.add ("ALT");
        if (mods.isShiftDown())     tokens.add ("SHIFT");

        tokens.add (keyName (key));
        // Spaces separate the tokens because the shortcut sheet splits the text at them.
        return tokens.joinIntoString (" ");
    }

    void ShortcutRegistry::add (const juce::Array<juce::KeyPress>& keys, const juce::String& keysText,
                                const juce::String& description, std::function<void()> action)
    {
        // The values must follow the field order of ShortcutEntry. The section is copied, so
        // changing it later leaves this row alone.
        entries.push_back ({ keysText, description, section, keys, std::move (action) });
    }

    void ShortcutRegistry::addKey (const juce::KeyPress& key, const juce::String& description, std::function<void()> action)
    {
        add ({ key }, keysTextFor (key), description, std::move (action));
    }

    void ShortcutRegistry::addControlsSection()
    {
        // Asked each time: the same plug-in binary runs in Pro Tools and elsewhere.
        const bool proTools = hostIsProToolsNow();

        // Set before the rows, since add reads it for each one.
        section = "CONTROLS";
        add ({}, "Drag", "Adjust", {});
        add ({}, proTools ? "CMD + drag" : "SHIFT + drag", "Fine adjust, 10x finer", {});
        add ({}, "Wheel", "Step on the parameter grid", {});
        add ({}, "SHIFT + wheel", "Fine steps", {});
        add ({}, "Double-click", "Reset to default; value box: type an exact value", {});
        add ({}, proTools ? "ALT + click" : "CMD + click", "Reset to default", {});
        add ({}, "ARROWS", "Nudge one grid step; SHIFT = fine", {});
    }

    void ShortcutRegistry::addDisplayObjectsSection()
    {
        // A second call would append these rows again; nothing here removes duplicates.
        section = "DISPLAY OBJECTS";
        add ({}, "Double-click empty", "Create object; hold to keep dragging it", {});
        add ({}, "Drag object", "Adjust both axes, anchored under the pointer", {});
        add ({}, "SHIFT + drag", "Lock gain: horizontal only; fine adjustment is on CMD", {});
        add ({}, "ALT SHIFT + drag", "Lock frequency: vertical only", {});
        add ({}, "CMD + drag", "Fine adjust, 0.25x", {});
        add ({}, "Wheel over object", "Q / width / lane axis, grid steps; SHIFT = fine", {});
        add ({}, "ALT + click", "Toggle object bypass", {});
        add ({}, "Double-click object", "Type exact values", {});
        add ({}, "DELETE", "Remove selected object", {});
        add ({}, "ARROWS", "Nudge selected object; SHIFT = fine", {});
    }
}
