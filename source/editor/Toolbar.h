#pragma once

#include "graph/CallThroughCopy.h"
#include "graph/ClickStartingButton.h"
#include "graph/RawParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class PendraAudioProcessor;

namespace pendra::ui
{
    // The bar across the top of the editor: logo, preset button, options, output trim and
    // meter, A/B snapshots, analyser tap and bypass. Reports to the editor through its three
    // callbacks. Message thread only.
    class Toolbar : public juce::Component,
                    public juce::Timer
    {
    public:
        // The settings chip: a glass pill with three dots.
        class MenuChip : public juce::Button
        {
        public:
            MenuChip();
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

            float scale = 1.0f;
        };

        // Toggles on click; its toggle state on means bypassed.
        class BypassChip : public ClickStartingButton<juce::Button>
        {
        public:
            BypassChip();
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

            float scale = 1.0f;
        };

        // A two-segment switch that acts on mouse-up, never on a press or a sync.
        class Segmented : public juce::Component,
                          public juce::SettableTooltipClient
        {
        public:
            Segmented (const juce::String& leftLabel, const juce::String& rightLabel);

            std::function<void (int)> onChange;
            float scale = 1.0f;
            std::array<juce::String, 2> labels;

            int getIndex() const noexcept   { return index; }
            int getHover() const noexcept   { return hover; }

            // Clamped into 0..1; repaints and (when asked) calls onChange only on a change.
            void setIndex (int newIndex, bool notify);

            // 0 or 1 for a point inside, -1 outside.
            int segmentAt (juce::Point<int> point) const noexcept;

            void paint (juce::Graphics&) override;
            void mouseMove (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;

        private:
            int index = 0;
            int hover = -1;
            void setHover (int newHover);
        };

        Toolbar (PendraAudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                 const RawParameterTable& parameterTable);
        ~Toolbar() override;

        //==============================================================================
        std::function<void()> onStateLoaded;
        std::function<void()> onDisplayOptionsChanged;
        std::function<void (juce::PopupMenu&)> onAddOptionsSection;

        // What the menus show and launch outside the editor; tests put their own in.
        // Defaults: an asynchronous warning box, and the desktop's file browser run directly.
        std::function<void (const juce::String& title, const juce::String& message)> showMessageBox;
        std::function<bool (const juce::File& folder)> openFolder;

        //==============================================================================
        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

        void setScale (float newScale);
        float getScale() const noexcept   { return scale; }

        // Where each part of the bar goes, in whole pixels, for a bar of the given size and scale.
        struct Layout
        {
            juce::Rectangle<int> title, preset, settings, meter, outLabel, slider, ab, tap, bypass;
        };

        static Layout computeLayout (int width, int height, float scale, juce::Point<int> logoSize);

        void refreshPresetLabel();
        void syncSnapshotSwitch();
        void refresh();

        void toggleSnapshot();
        void switchSnapshot (int newIndex);

        // Bypass flips as the step of its own that the chip's click makes.
        void toggleBypass();
        void beginBypassStep();
        void setAnalyzerTap (int newIndex);
        void syncAnalyzerTapSwitch (float value);

        static juce::String formatOutputValue (float decibels);

        // Options menu (ToolbarOptionsMenu.cpp).
        void showOptionsMenu();
        juce::PopupMenu buildOptionsMenu();
        void handleOptionsResult (int id);
        void promptMonoFrequency();
        void finishMonoFrequencyDialog (int result);
        void setMonoFrequency (float hz);

        // Presets menu and save dialog (ToolbarPresetsMenu.cpp). The menu is built from the file
        // list taken when it opens, and its result is read against that same list.
        void showPresetMenu();
        juce::PopupMenu buildPresetMenu (const juce::Array<juce::File>& userFiles);
        void handlePresetResult (int result, const juce::Array<juce::File>& userFiles);
        void promptSavePreset();
        void savePresetNamed (int result);
        void finishReplacePresetDialog (int result);
        void loadUserPreset (const juce::File& file);

        // Helpers of both menus.
        juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;
        void toggleParameter (juce::RangedAudioParameter& parameter, const std::atomic<float>* currentValue);
        void setDisplayProperty (const juce::Identifier& name, const juce::var& value);
        bool readStateBool (const juce::Identifier& name, bool fallback = false) const;
        int readStateInt (const juce::Identifier& name, int fallback) const;

        //==============================================================================
        // The bar's state and widgets, open to the editor and the tests.
        float scale = 1.0f;

        PendraAudioProcessor& processor;
        juce::AudioProcessorValueTreeState& state;
        const RawParameterTable& parameterTable;

        juce::Image logo;
        juce::Label titleLabel;
        juce::TextButton presetButton;
        juce::Label outLabel;
        juce::Slider outputSlider;
        juce::Label outputReadout;
        std::unique_ptr<juce::SliderParameterAttachment> outputAttachment;
        MenuChip settingsChip;
        Segmented abSwitch;
        Segmented tapSwitch;
        std::unique_ptr<juce::ParameterAttachment> tapAttachment;
        BypassChip bypassChip;
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        juce::Rectangle<int> meterArea;
        float peakDisplayDb = -100.0f;
        float rmsDisplayDb = -100.0f;
        float peakHoldDb = -100.0f;
        int peakHoldTicks = 0;

        std::unique_ptr<juce::AlertWindow> savePresetDialog;
        std::unique_ptr<juce::AlertWindow> monoFrequencyDialog;
        std::unique_ptr<juce::AlertWindow> replacePresetDialog;   // asks before a preset file is overwritten
        juce::String pendingPresetName;                            // the name that dialog asks about

        // Meter ticks since the processor last measured a chunk.
        int meterIdleTicks = 0;
        std::uint32_t lastLevelUpdates = 0;

        static constexpr int meterIntervalMs = 33;
        static constexpr int holdTicks = 30;

        // Ticks without a new chunk after which the output counts as silent: a few, and
        // always more than two of the processor's blocks.
        int meterStallTicks() const;

    private:
        using DialogSlot = std::unique_ptr<juce::AlertWindow> Toolbar::*;

        // Opens a prompt owned by `slot` (replacing the one there) with a confirm button (result 1,
        // Return), "Cancel" (result 0, Escape) and an optional text field. Its completion calls
        // `finish` only while it is still the prompt in `slot`.
        void openDialog (DialogSlot slot, void (Toolbar::* finish) (int), const juce::String& title,
                         const juce::String& message, const juce::String& confirmText,
                         const juce::String& fieldName = {}, const juce::String& fieldText = {});

        // Takes the prompt out of its modal state and deletes it; returns its field's text.
        static juce::String closeDialog (std::unique_ptr<juce::AlertWindow>& dialog, const juce::String& fieldName);

        void applyScaledFonts();
        void paintMeter (juce::Graphics&);
        juce::Rectangle<float> meterTrack() const;   // the hairline the levels draw on
        void writePreset (const juce::String& name);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
    };

    // The logo: decoded once from the program's data, empty when it cannot be decoded.
    const juce::Image& toolbarImage();

    // Opens a folder in the desktop's file browser, running the opener directly with the
    // path as its one argument (no shell). False when it could not be started.
    bool revealFolderInFileBrowser (const juce::File& folder);
}
