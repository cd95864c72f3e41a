#pragma once

#include "ChannelSelector.h"
#include "ClickStartingButton.h"
#include "RawParameterTable.h"
#include "ShapeSelector.h"
#include "ValueControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace pendra::ui
{
    // The floating plate that edits the band selected in the response graph: title, ON, SOLO and
    // DYN switches, EQ and DYN tabs, a close button, and either the EQ controls (frequency, gain,
    // Q or slope, shape, placement) or the dynamics controls (threshold, range, attack, release).
    // It never touches the editor, the graph or the processor: placement, pinning, closing and
    // listening go through the callbacks the editor fills. Message thread only.
    class ControlBar : public juce::Component,
                       public juce::SettableTooltipClient,
                       private juce::Timer
    {
    public:
        using ValueControl = pendra::ui::ValueControl;
        using ValueLabel = pendra::ui::ValueLabel;
        using CoordinatedSlider = pendra::ui::CoordinatedSlider;
        using ShapeSelector = pendra::ui::ShapeSelector;
        using ChannelSelector = pendra::ui::ChannelSelector;

        ControlBar (juce::AudioProcessorValueTreeState& state, RawParameterTable* params, juce::UndoManager* undoManager);
        ~ControlBar() override;

        std::function<void()> onLayoutChanged;
        std::function<void()> onClose;
        std::function<void()> onRefreshPlacement;
        std::function<void (juce::Point<int>)> onPlateMoved;
        std::function<void()> onGripDoubleClicked;
        std::function<int (int)> setListenBand;
        std::function<int()> getListenBand;

        // Binds the plate to a band 0..23, or to none with -1 (the plate then hides).
        void setBand (int newBand);
        int getBand() const noexcept { return band; }

        void setScale (float newScale);
        float getScale() const noexcept { return scale; }
        int preferredWidth() const;
        int preferredHeight() const;

        // Ends every edit in progress: drafts, readout drags, held knob presses, plate drag.
        void finishAllEdits();

        // True while the user is using the plate; the editor then does not move it.
        bool isUserInteracting() const;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        // 0 for the EQ tab, 1 for the DYN tab.
        void selectTab (int tab);
        bool isDynamicsTabShown() const noexcept { return dynamicsTabShown; }
        bool isWidthSlope() const noexcept { return widthIsSlope; }

        static constexpr int timerPeriodMs = 66;

    private:
        juce::AudioProcessorValueTreeState& state;
        RawParameterTable* params;
        juce::UndoManager* undoManager;
        int band = -1;
        int lastOrdinal = -1;
        bool widthIsSlope = false;
        bool dynamicsOn = false;
        bool dynamicsTabShown = false;
        bool plateDragging = false;
        juce::Point<int> pressScreenPos, dragStartTopLeft;
        std::array<bool, numBands> rememberedTab {};
        float scale = 1.0f;

    public:
        juce::Label title;
        // ON and DYN open their named steps as a click starts, before the attachment writes.
        ClickStartingButton<juce::ToggleButton> onButton;
        juce::ToggleButton soloButton;
        ClickStartingButton<juce::ToggleButton> dynButton;
        ValueControl freqControl, gainControl, widthControl, thresholdControl, rangeControl, attackControl, releaseControl;
        std::unique_ptr<ShapeSelector> shapeSelector;
        std::unique_ptr<ChannelSelector> channelSelector;

    private:
        std::unique_ptr<juce::ButtonParameterAttachment> onAttachment, dynAttachment;

    public:
        juce::TextButton eqTab { "EQ" }, dynamicsTab { "DYN" }, closeButton { "x" };

    private:

        std::array<ValueControl*, 7> valueControls() noexcept;
        std::array<const ValueControl*, 7> valueControls() const noexcept;

        void timerCallback() override;

        // Value controls.
        void setUpValueControl (ValueControl&, ValueControlKind);
        void applyRow (ValueControl&, const ValueControlRow&);
        void bindValueControl (ValueControl&, const juce::String& key);
        void bindDynamicsControl (ValueControl&, const juce::String& key);
        void bindWidthControl();
        void refreshValueText (ValueControl&);
        void openEditorFor (ValueControl&);
        void commitTypedValue (ValueControl&);
        void unbindValueControls();

        // Layout.
        juce::Rectangle<int> scaled (double x, double y, double w, double h) const;
        int scaledLength (double v) const;
        void layoutControls();
        void layoutValueControl (ValueControl&, double x, double width, double knobTop, double knobSize, bool visible);
        void setControlEnabled (ValueControl&, bool enabled);

        // Band reading.
        const RawParameterTable& table() const noexcept;
        int displayOrdinal() const;
        juce::Colour bandColour() const;
        bool supportsDynamics() const;
        bool isPassShape() const;
        bool bandDynOn() const;
        int currentShape() const;
        int currentPlacement() const;
        void setChoiceParameter (BandKey key, int index, const char* undoName);

        // Handlers.
        void soloClicked();
        void dynClicked();
        void shapeChosen (int index);
        void placementChosen (int index);
        void openUndoStep (const juce::String& name);
        void openSwitchStep (const juce::Button& button, BandKey key, const char* name);
        bool endEditsOfAllControls (bool endStepRuns);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBar)
    };
}
