#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    // Lays a tooltip out in two weights: a short heading before " — " in bold, the rest regular.
    juce::TextLayout layoutTooltipText (const juce::String& text, float maximumWidth);

    // The tooltip look: sizes the popup around the laid-out text and paints a dark glass panel.
    class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // Widest text line a tooltip wraps at.
        static constexpr float maximumTextWidth = 316.0f;

        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                               juce::Point<int> screenPosition,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
    };

    // A tooltip window that draws with its own glass look; the owner creates it to switch
    // tooltips on and deletes it to switch them off.
    class GlassTooltipWindow : public juce::TooltipWindow
    {
    public:
        GlassTooltipWindow (juce::Component* parentComponent, int millisecondsBeforeTipAppears);
        ~GlassTooltipWindow() override;

    private:
        GlassTooltipLookAndFeel look;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassTooltipWindow)
    };
}
