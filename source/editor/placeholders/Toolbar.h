/*
 * Draws a filled bar and offers the A/B flip, which works on the processor's two snapshot slots.
 * The label and switch updates do nothing here.
 */
#pragma once

#include "engine/PluginProcessor.h"
#include "graph/RawParameterTable.h"
#include "graph/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pendra::ui
{
    // Stand-in until the toolbar is in the tree: a plain bar with the A/B flip.
    class Toolbar : public juce::Component
    {
    public:
        Toolbar (PendraAudioProcessor& p, juce::AudioProcessorValueTreeState&, RawParameterTable&) : processor (p) {}

        std::function<void()> onStateLoaded, onDisplayOptionsChanged;
        std::function<void (juce::PopupMenu&)> onAddOptionsSection;

        void setScale (float s)         { scale = s; }
        float getScale() const noexcept { return scale; }
        void refreshPresetLabel() {}
        void syncSnapshotSwitch() {}

        void toggleSnapshot()
        {
            // False names slot A and true slot B. With A live, the current state is first stored
            // in A and then B is recalled. The other order would overwrite the live state before
            // it was saved.
            const bool toB = processor.isSlotA();
            processor.storeSnapshot (! toB);
            processor.recallSnapshot (toB);
            if (onStateLoaded)
                onStateLoaded();
        }

        void paint (juce::Graphics& g) override   { g.fillAll (ThemePalette::surface); }

    private:
        PendraAudioProcessor& processor;
        float scale = 1.0f;
    };
}
