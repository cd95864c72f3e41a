#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orvex::ui
{
    // One row of the shortcut list: what to press, what it does, and optionally the action.
    struct ShortcutEntry
    {
        juce::String keysText;      // space-separated tokens, e.g. "SHIFT + drag"
        juce::String description;
        juce::String section;
        juce::Array<juce::KeyPress> keys;
        std::function<void()> action;
    };

    // An editor's keyboard shortcuts and gestures, in the order they are shown.
    class ShortcutRegistry
    {
    public:
        void add (const juce::Array<juce::KeyPress>& keys, const juce::String& keysText,
                  const juce::String& description, std::function<void()> action);

        void addKey (const juce::KeyPress& key, const juce::String& description, std::function<void()> action);

        void addControlsSection();
        void addDisplayObjectsSection();

        // The keys text of a key press: modifiers as separate tokens, then the key ("CTRL SHIFT Z").
        static juce::String keysTextFor (const juce::KeyPress& key);

        juce::String section;   // stamped on the rows added next
        std::vector<ShortcutEntry> entries;
    };
}
