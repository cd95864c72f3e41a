#pragma once

#include "framework/GlassLookAndFeel.h"

namespace pendra::ui
{
    // The product's look: the glass look in the product's colours, scaled with the UI, with
    // flat "plate" buttons and compact knobs for the band panel. Components pick the variants
    // through their properties (see the property keys below).
    class PendraLookAndFeel : public orvex::glass::GlassLookAndFeel
    {
    public:
        static constexpr const char* plateKey = "quarlPlate";                    // buttons: flat plate drawing
        static constexpr const char* compactKey = "quarlCompact";                // rotary sliders: compact knob
        static constexpr const char* rangeRingKey = "quarlRangeRing";            // compact sliders: bipolar ring
        static constexpr const char* inactiveToggleKey = "korvathInactiveToggle"; // toggles: never lit

        PendraLookAndFeel();

        // The editor's UI scale: font sizes and several stroke widths follow it.
        void setScale (float newScale) noexcept { scale = newScale; }
        float getScale() const noexcept         { return scale; }

        // The pill shared by glass buttons and glass toggles.
        void drawGlassButtonShape (juce::Graphics&, juce::Button&, juce::Rectangle<float> area,
                                   bool lit, bool highlighted, bool down);

        // Text of plate buttons and plate toggles.
        juce::Font getPlateFont() const;

        // Button::LookAndFeelMethods
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // PopupMenu::LookAndFeelMethods
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;

        // ComboBox::LookAndFeelMethods
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        // Slider::LookAndFeelMethods
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        // ResizableWindow::LookAndFeelMethods
        void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    private:
        void drawRangeRing (juce::Graphics&, juce::Point<float> centre, float radius, float angle,
                            float startAngle, float endAngle, juce::Slider&);
        void drawCompactKnob (juce::Graphics&, juce::Point<float> centre, float radius, float angle,
                              float startAngle, float endAngle, juce::Slider&);

        float scale = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendraLookAndFeel)
    };
}
