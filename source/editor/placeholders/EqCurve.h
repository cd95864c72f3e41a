/*
 * Holds the selected band, display range, sample rate and opacity, each forced into a valid range
 * when it is set. Nothing here is drawn unless drawGrid is called, and the callbacks are stored
 * but never invoked.
 */
#pragma once

#include "graph/RawParameterTable.h"
#include "graph/ThemePalette.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pendra::ui
{
    // Stand-in until the response graph is in the tree: selection, range, rate and opacity only.
    class EqCurve : public juce::Component
    {
    public:
        // A rate that is zero, negative or NaN becomes 48000.
        EqCurve (juce::AudioProcessorValueTreeState&, RawParameterTable&, juce::UndoManager*, double rate)
            : sampleRate (rate > 0 ? rate : 48000.0)
        {
            setWantsKeyboardFocus (true);
        }

        std::function<void (int)> onBandSelected, onBandRemoved;
        std::function<float (int)> getDynamicGain;

        // Every negative band becomes -1, meaning no selection, and anything above 23 becomes 23.
        void setSelectedBand (int band)              { selectedBand = juce::jlimit (-1, 23, band < 0 ? -1 : band); }
        int getSelectedBand() const noexcept         { return selectedBand; }
        void setDisplayRange (float db)              { displayRangeDb = juce::jlimit (1.0f, 60.0f, db); }
        float getDisplayRange() const noexcept       { return displayRangeDb; }
        // An unusable rate is ignored and the last good one kept.
        void setSampleRate (double r)                { if (r > 0) sampleRate = r; }
        double getSampleRate() const noexcept        { return sampleRate; }
        void setOpacity (float o)                    { opacity = juce::jlimit (0.0f, 1.0f, o); }
        float getOpacity() const noexcept            { return opacity; }
        // The same centre point for every band.
        juce::Point<float> nodeCentre (int) const    { return { getWidth() * 0.5f, getHeight() * 0.5f }; }
        void cancelInteraction() {}

        void drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const
        {
            g.setColour (ThemePalette::gridLine);
            g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());
        }

        // Returning false passes the key on to the parent component.
        bool keyPressed (const juce::KeyPress&) override   { return false; }

    private:
        double sampleRate;
        float displayRangeDb = 18.0f, opacity = 1.0f;
        int selectedBand = -1;
    };
}
