/*
 * Draws the toolbar's bypass chip, a glass pill with a status dot and a label, and makes it a
 * toggle. A click flips the toggle state, and paintButton reads that state to choose the outline,
 * dot and text colours. Positions and font size follow scale, while the outline stays 1 px wide.
 */
#include "Toolbar.h"

#include "framework/GlassFont.h"
#include "framework/GlassLookAndFeel.h"
#include "framework/GlassPainters.h"
#include "graph/ThemePalette.h"

namespace pendra::ui
{
    Toolbar::BypassChip::BypassChip() : ClickStartingButton<juce::Button> ("Bypass")
    {
        setClickingTogglesState (true);
    }

    void Toolbar::BypassChip::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        namespace tp = ThemePalette;
        const orvex::glass::ScopedControlFrame frame (g, *this);
        const bool bypassed = getToggleState();

        const auto body = getLocalBounds().toFloat().reduced (0.5f);
        const auto radius = juce::jmin (body.getHeight() * 0.5f, 8.0f * scale);
        orvex::glass::drawGlassPill (g, body, radius, highlighted, down);

        if (bypassed || highlighted)
        {
            // Bypass takes precedence over hover: alpha 140 of 255 is about 55 %, hover alone
            // gives 89, about 35 %.
            g.setColour (tp::active.withAlpha ((juce::uint8) (bypassed ? 140 : 89)));
            g.drawRoundedRectangle (body, radius, 1.0f);
        }

        const auto diameter = 7.0f * scale;
        g.setColour (bypassed ? tp::active : tp::textFaint);
        // At scale 1 the centre is x = 15, so the dot covers 11.5 to 18.5, clear of the text.
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter)
                           .withCentre ({ 11.0f * scale + 0.5f + 3.5f * scale, (float) getHeight() * 0.5f }));

        const int textX = juce::roundToInt (25.0f * scale + 0.5f);
        g.setFont (orvex::glass::makeFont (10.0f * scale, true));
        g.setColour (bypassed ? tp::textPrimary : tp::textMuted);
        g.drawText (getButtonText(), juce::Rectangle<int> (textX, 0, juce::jmax (getWidth() - textX, 0), getHeight()),
                    juce::Justification::centredLeft, false);
    }
}
