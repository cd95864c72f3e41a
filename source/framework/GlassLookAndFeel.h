#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace orvex::glass
{
    // Value font height of a slider: 10.5 when its "oxTightValue" property is true, else 13.5.
    float sliderValueFontHeight (const juce::Slider& slider);

    // Frame of every custom button and slider drawing: saves the graphics state and, for a
    // disabled component, draws everything inside a transparency layer at 0.38 opacity.
    class ScopedControlFrame
    {
    public:
        static constexpr float disabledOpacity = 0.38f;

        ScopedControlFrame (juce::Graphics& g, const juce::Component& component);
        ~ScopedControlFrame();

    private:
        juce::Graphics& graphics;
        juce::Graphics::ScopedSaveState state;
        bool inLayer = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedControlFrame)
    };

    // The framework's dark glass look.
    class GlassLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        struct KnobSlot
        {
            int diameter = 0;            // logical pixels; 0 = never used
            std::uint32_t colourKey = 0; // quantised accent the image was rendered with
            juce::Image image;
            float scale = 0.0f;          // display scale the image was rendered for
            std::uint64_t lastUse = 0;   // use counter at the last hit or render; 0 = never used
        };

        static constexpr int knobSlotCount = 24;

        GlassLookAndFeel();
        ~GlassLookAndFeel() override;

        void setAccentColours (juce::Colour accent, juce::Colour accentLight);
        juce::Colour getAccentColour() const noexcept      { return accent; }
        juce::Colour getAccentLightColour() const noexcept { return accentLight; }

        // A cached knob image of the given logical diameter, rendered for the given display scale.
        const juce::Image& getKnobImage (int diameter, float scale);

        // Button::LookAndFeelMethods
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // PopupMenu::LookAndFeelMethods
        juce::Font getPopupMenuFont() override;

        // ComboBox::LookAndFeelMethods
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        // Label::LookAndFeelMethods
        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Font getLabelFont (juce::Label&) override;

        // Slider::LookAndFeelMethods
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        // The physical pixel scale of a graphics context, at least 1.
        static float physicalScaleOf (juce::Graphics& g);

    private:
        juce::Image renderKnob (int diameter, float scale, juce::Colour keyColour) const;

        std::uint64_t useCounter = 0;
        std::array<KnobSlot, knobSlotCount> knobCache {};
        juce::Colour accent { 0xffff4a2b };
        juce::Colour accentLight { 0xffff7861 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
    };
}
