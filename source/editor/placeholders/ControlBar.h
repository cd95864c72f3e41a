/*
 * Provides a plain filled bar that remembers a band and a scale and derives its preferred size
 * from the scale. The band also controls visibility: a negative one hides the bar.
 */
#pragma once

#include "graph/RawParameterTable.h"
#include "graph/ThemePalette.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendra::ui
{
    // Stand-in until the band panel is in the tree: binding, scale and size only.
    class ControlBar : public juce::Component
    {
    public:
        // Starts hidden. The callbacks are still empty at this point, so setBand notifies nobody.
        ControlBar (juce::AudioProcessorValueTreeState&, RawParameterTable*, juce::UndoManager*) { setBand (-1); }

        std::function<void()> onLayoutChanged, onClose, onRefreshPlacement, onGripDoubleClicked;
        std::function<void (juce::Point<int>)> onPlateMoved;
        std::function<int (int)> setListenBand;
        std::function<int()> getListenBand;

        // The callback comes after the visibility change, so a layout done in it sees the new
        // state. It also fires when the band stays the same.
        void setBand (int newBand)
        {
            band = newBand;
            setVisible (band >= 0);
            if (onLayoutChanged)
                onLayoutChanged();
        }

        int getBand() const noexcept           { return band; }
        // The floor keeps the preferred size above zero: at 0.05 it is 21 by 6 pixels.
        void setScale (float s)                { scale = juce::jmax (0.05f, s); }
        float getScale() const noexcept        { return scale; }
        int preferredWidth() const             { return juce::roundToInt (416.0f * scale); }
        int preferredHeight() const            { return juce::roundToInt (128.0f * scale); }
        bool isUserInteracting() const         { return false; }
        void finishAllEdits() {}

        void paint (juce::Graphics& g) override   { g.fillAll (ThemePalette::surface); }

    private:
        int band = -1;
        float scale = 1.0f;
    };
}
