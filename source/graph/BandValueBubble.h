#pragma once

#include "RawParameterTable.h"
#include "ValueConverters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace pendra::ui
{
    // The small floating editor the graph opens beside a band node to type exact values:
    // frequency, gain, and Q or (pass shapes) slope. Only edited fields are written, all of one
    // confirmation in one "Edit band values" undo step, and then it closes.
    class BandValueBubble : public juce::Component,
                            public juce::SettableTooltipClient
    {
    public:
        static constexpr int bubbleWidth = 208;
        static constexpr int bubbleHeight = 136;
        static constexpr int maxTextLength = 32;

        struct Field
        {
            juce::Label caption;
            juce::TextEditor editor;
            ValueParser parse;
            const char* parameterKey = nullptr;
            juce::String textAtOpen;
        };

        enum FieldIndex { freqField, gainField, widthField, numFields };

        BandValueBubble (juce::AudioProcessorValueTreeState& state, const RawParameterTable* params,
                         juce::UndoManager* undoManager);
        ~BandValueBubble() override;

        // Fills the fields from the band's live values, places the bubble beside the node
        // (both in the parent's coordinates, inside the area), shows it and focuses FREQ.
        void openForBand (int band, juce::Point<float> node, juce::Rectangle<float> area);

        // Writes the fields whose text was edited, then closes.
        void applyTypedValues();

        // Hides the bubble and tells onClose; nothing when already hidden.
        void close();

        std::function<void()> onClose;

        Field& getField (int index) noexcept             { return fields[(size_t) index]; }
        int getBand() const noexcept                     { return band; }
        int getShapeAtOpen() const noexcept              { return shapeAtOpen; }

        // Top-left corner for a node and area: beside the node (left when the right has no room),
        // above it, held 4 px inside the area.
        static juce::Point<int> placementFor (juce::Point<float> node, juce::Rectangle<float> area);

        void mouseDown (const juce::MouseEvent&) override {}   // swallowed: reaches neither graph nor fields
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

    private:
        int focusedFieldIndex() const;

        juce::AudioProcessorValueTreeState& state;
        const RawParameterTable* params;
        juce::UndoManager* undoManager;

        int band = -1;
        int shapeAtOpen = 0;
        std::array<Field, numFields> fields;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandValueBubble)
    };
}
