#pragma once

#include <juce_data_structures/juce_data_structures.h>

class PendraAudioProcessor;

namespace pendra::ui
{
    // The editor's display settings, kept as properties of the live "PARAMETERS" tree so that
    // they are saved with the state and travel with presets and snapshots. Written without undo.
    namespace displayIds
    {
        const juce::Identifier uiWidth { "uiWidth" }, uiHeight { "uiHeight" },
                               compactViewRevision { "compactViewRevision" },
                               panelPinned { "quarlPanelPinned" }, panelX { "quarlPanelX" }, panelY { "quarlPanelY" },
                               dispRangeDb { "dispRangeDb" }, anaRangeDb { "anaRangeDb" }, anaTilt { "anaTilt" },
                               anaSpeed { "anaSpeed" }, anaRes { "anaRes" }, anaShowBoth { "anaShowBoth" },
                               anaFreeze { "anaFreeze" };
    }

    // The one road to the display settings: both take the processor's state lock, so a host
    // saving the state on another thread never sees a half-written tree.
    juce::var readDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                                   const juce::var& fallback = {});

    // Typed reads: a missing value, or a number that is not finite (a file can hold any),
    // gives the fallback; an int is clamped into range so the conversion stays defined.
    int readDisplayInt (PendraAudioProcessor& processor, const juce::Identifier& key, int fallback);
    bool readDisplayBool (PendraAudioProcessor& processor, const juce::Identifier& key, bool fallback = false);

    // Writes only when the value differs from what is stored; returns true when it wrote.
    bool writeDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                               const juce::var& value);
}
